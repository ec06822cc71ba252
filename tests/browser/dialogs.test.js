// The dialog kit and the toast.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, dialog } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const ui = (page, fn) =>
    page.evaluate(async (src) => new Function("ui", `return (${src})(ui)`)(await import("./js/ui.js")), fn.toString());

test("a confirmation opens on Cancel, so Enter answers no; a click beside the box leaves it open", async () => {
    const page = await t.open();
    await ui(page, (u) => {
        globalThis.__answer = u.confirmBox("Delete this item?", "“Cake” & co.", "Delete", "danger");
    });
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Cancel");
    assert.equal(await dialog(page).locator(".mb").innerHTML(), "<p>“Cake” &amp; co.</p>");
    assert.equal(await dialog(page).locator(".btn.danger").textContent(), "Delete");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => __answer), false);
    assert.equal(await dialog(page).count(), 0);

    await ui(page, (u) => {
        globalThis.__answer = u.confirmBox("Remove the password?", "x");
    });
    await page.mouse.click(10, 10);
    await page.waitForTimeout(30);
    assert.equal(await dialog(page).count(), 1);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => __answer), null);
    await page.close();
});

test("Enter in a field presses the primary button; Escape answers null and gives the focus back", async () => {
    const page = await t.open();
    await page.focus("#welcomeForm [name=location]");
    await ui(page, (u) => {
        globalThis.__answer = u.modal({
            title: "Add a category.",
            body: '<input class="input" name="n"><input type="checkbox" name="c" checked>',
            buttons: [
                { label: "Cancel", value: null },
                { label: "Add", value: "form", kind: "small primary" },
            ],
        });
    });
    await page.keyboard.type("Welcome party");
    await page.keyboard.press("Enter");
    assert.deepEqual(await page.evaluate(() => __answer), { n: "Welcome party", c: true });

    await ui(page, (u) => {
        globalThis.__answer = u.alertBox("Could not save the file.", "<b>x</b>");
    });
    assert.equal(await dialog(page).locator(".mb").innerHTML(), "<p>&lt;b&gt;x&lt;/b&gt;</p>");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => __answer), null);
    assert.equal(await page.evaluate(() => document.activeElement.name), "location");
    await page.close();
});

test("a newer toast replaces the text and restarts its 2600 ms", async () => {
    const page = await t.open();
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60000);
    await ui(page, (u) => u.toast("Saved."));
    await page.clock.runFor(1000);
    await ui(page, (u) => u.toast("Password removed."));
    await page.clock.runFor(2500);
    assert.deepEqual(await page.evaluate(() => [toast.textContent, toast.classList.contains("show")]), [
        "Password removed.",
        true,
    ]);
    await page.clock.runFor(150);
    assert.equal(await page.evaluate(() => toast.classList.contains("show")), false);
    await page.close();
});

test("a dialog's amounts carry no tooltip, which the window would draw over its other values", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.click(".tab[data-v=expenses]");
    await page.click("[data-act=suggest]");
    await dialog(page).locator(".ptable").waitFor();
    const found = await dialog(page).evaluate((d) => ({
        amounts: d.querySelectorAll(".ptable td.r").length,
        titled: [...d.querySelectorAll("[title]")].map((el) => el.title),
    }));
    assert.ok(found.amounts > 0);
    assert.deepEqual(found.titled, []);
    await page.close();
});
