// What is on screen is what is kept: a deleted category leaves no rows behind, a committed field
// shows what its rule kept, a field's text is saved by every command, typed input survives a
// redraw, repeated ids reach their own records, and messages say what happened.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer, settled } from "./lib.js";
import { budget, group, item, pay, opened, go, written, PATH } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const fileOf = (page, path = PATH) => page.evaluate((p) => JSON.parse(__fakeFiles.get(p)), path);

test("deleting an open category draws the categories after it, and their rows take edits", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    await go(page, "expenses");
    // Every category open but the last, so that each deleted one has others after it.
    await page.evaluate(() => __S.doc.groups.forEach((g, k, all) => (g.open = k < all.length - 1)));
    await app(page, (a) => a.renderNow());
    for (const k of [0, 3]) {
        const g = await page.evaluate((k) => __S.doc.groups[k].id, k);
        await page.click(`[data-act=delCat][data-g="${g}"]`);
        await answer(page, "Delete");
        await settled(page);
        const drawn = await page.evaluate(() =>
            [...document.querySelectorAll("#view section[data-cat]")].map((s) => [
                s.dataset.cat,
                s.querySelector(".cn")?.textContent,
                [...s.querySelectorAll('[data-f="it.name"]')].map((el) => [el.dataset.g, el.value]),
            ]),
        );
        const kept = await page.evaluate(() =>
            __S.doc.groups.map((g) => [
                g.id,
                g.name.replace("{p1}", "Vure's").replace("{p2}", "Davev's"),
                g.open ? g.items.map((it) => [g.id, it.name]) : [],
            ]),
        );
        assert.deepEqual(drawn, kept, `after deleting category ${k}`);
        const total = await page.evaluate(async () => {
            const { fmt } = await import("./js/ui.js");
            const { totals } = await import("./js/model.js");
            return fmt(totals(__S.doc).cost);
        });
        assert.equal(await page.locator("#totals .num").nth(1).textContent(), total);
    }
    // A row of the next category takes an edit for its own item.
    const first = page.locator('#view [data-f="it.est"]').first();
    const [g, i] = [await first.getAttribute("data-g"), await first.getAttribute("data-i")];
    await first.fill("999");
    await first.press("Tab");
    await page.waitForFunction(
        ([g, i]) => __S.doc.groups.find((x) => x.id === g).items.find((x) => x.id === i).est === 999,
        [g, i],
    );
    await page.close();
});

test("a committed field shows what its rule kept, not what was typed", async () => {
    const doc = budget([group("g1", "Venue", [item("i1", "Hall", 0, 0, [pay("p1", 100)])])], { guests: 10 });
    const page = await opened(t, doc, "expenses");
    await page.click('[data-act=togglePay][data-i="i1"]');
    for (const [selector, typed, shown] of [
        ['[data-f="it.act"][data-i="i1"]', "-14", ""],
        ['[data-f="it.est"][data-i="i1"]', "12.3456", "12.35"],
        ['[data-f="it.est"][data-i="i1"]', "12.35", "12.35"],
        ['[data-f="doc.guests"]', "7000", "5000"],
        ['[data-f="it.name"][data-i="i1"]', "N".repeat(200), "N".repeat(160)],
        ['[data-f="p.amount"][data-p="p1"]', "abc", ""],
        ['[data-f="g.limit"]', "0", ""],
    ]) {
        const field = page.locator(selector);
        await field.fill(typed);
        await field.press("Tab");
        await settled(page);
        assert.equal(await field.inputValue(), shown, `${selector} typed ${typed.slice(0, 12)}`);
    }
    await go(page, "overview");
    const scenario = page.locator('#view input[data-f=scenario]:not([type="range"])');
    await scenario.fill("7000");
    await scenario.press("Tab");
    await settled(page);
    assert.equal(await scenario.inputValue(), "5000");
    await page.close();
});

test("a field's text not yet committed is saved by Ctrl+S, and kept by Ctrl+N and Ctrl+O", async () => {
    const doc = budget([], { location: "Santorini" });
    const page = await opened(t, doc, "settings");
    const location = page.locator('[data-f="doc.location"]');
    await location.fill("Lindos");
    await location.press("Control+s");
    await page.waitForSelector("#toast.show");
    assert.equal(await page.textContent("#toast"), "Saved.");
    assert.equal((await fileOf(page)).location, "Lindos");

    for (const [keys, typed] of [
        ["Control+n", "Oia"],
        ["Control+o", "Fira"],
    ]) {
        await page.evaluate(() => (globalThis.__nextOpen = null));
        if (!(await page.evaluate(() => __S.doc)))
            await app(page, (a, p) => a.openPath(p), PATH).then(() => go(page, "settings"));
        await location.fill(typed);
        await location.press(keys);
        await written(page, (d) => d.location === typed, `${typed} by ${keys}`);
    }
    await page.close();
});

test("what is typed in the welcome and payment forms survives a redraw until it is used", async () => {
    const page = await t.open();
    const form = page.locator("#welcomeForm");
    await form.locator("[name=p1]").fill("Ann");
    await form.locator("[name=budget]").fill("25000");
    await form.locator("[name=cat_reception]").uncheck();
    await form.getByText("Lock it with a password").click();
    await form.locator("[name=pw1]").fill("secret1");
    await form.locator("[name=pw2]").fill("secret1");
    await page.keyboard.press("F1");
    await page.keyboard.press("F1");
    await page.click("#menubar [data-act=menu]");
    await page.click("#menubar [data-act=menu]");
    await page.click("#menubar [data-act=about]");
    await dialog(page).locator("[data-close]").click();
    await settled(page);
    assert.deepEqual(
        await form.evaluate((f) => ["p1", "budget", "pw1", "pw2"].map((n) => f.querySelector(`[name=${n}]`).value)),
        ["Ann", "25000", "secret1", "secret1"],
    );
    assert.equal(await form.locator("[name=cat_reception]").isChecked(), false);
    assert.equal(await form.locator('[name=pw][value="yes"]').isChecked(), true);
    // A new budget begins on an empty form.
    await page.keyboard.press("Control+n");
    await settled(page);
    assert.equal(await form.locator("[name=p1]").inputValue(), "");
    assert.equal(await form.locator("[name=cat_reception]").isChecked(), true);

    const doc = budget([group("g1", "Venue", [item("i1", "Hall", 0, 0, [pay("p1", 100), pay("p2", 50)])])]);
    const pays = await opened(t, doc, "payments");
    await pays.fill("[data-pf=amount]", "75");
    await pays.fill("[data-pf=note]", "balance");
    await pays.click('#view [data-f="p.paid"][data-p="p1"]');
    await settled(pays);
    assert.deepEqual(
        [await pays.inputValue("[data-pf=amount]"), await pays.inputValue("[data-pf=note]")],
        ["75", "balance"],
    );
    await pays.click("[data-act=payFormAdd]");
    await settled(pays);
    assert.deepEqual([await pays.inputValue("[data-pf=amount]"), await pays.inputValue("[data-pf=note]")], ["", ""]);
    assert.equal(await pays.evaluate(() => __S.doc.groups[0].items[0].payments.length), 3);
    await page.close();
    await pays.close();
});

test("a file whose ids are all the same draws each record once, and edits and deletions reach their own", async () => {
    const same = (name, more) => group("x", name, [item("x", name + " item", 10, 0, [pay("x", 5), pay("x", 7)])], more);
    const page = await opened(t, budget([same("First"), same("Second")]), "expenses");
    const second = await page.evaluate(() => __S.doc.groups[1]);
    const limit = page.locator(`[data-f="g.limit"][data-g="${second.id}"]`);
    await limit.fill("300");
    await limit.press("Tab");
    await page.waitForFunction(() => __S.doc.groups[1].limit === 300);
    assert.equal(await page.evaluate(() => __S.doc.groups[0].limit), null);

    await go(page, "payments");
    assert.equal(await page.locator("#view tbody tr[id]").count(), 4);
    await page.click(`#view [data-act=delPay][data-p="${second.items[0].payments[1].id}"]`);
    await settled(page);
    assert.deepEqual(await page.evaluate(() => __S.doc.groups.map((g) => g.items[0].payments.map((p) => p.amount))), [
        [5, 7],
        [5],
    ]);
    await go(page, "expenses");
    await page.click(`[data-act=delCat][data-g="${second.id}"]`);
    await answer(page, "Delete");
    await written(page, (d) => d.groups.length === 1 && d.groups[0].name === "First");
    await page.close();
});

test("messages match what happened: the password, the what-if's reset, the banner after a restore", async () => {
    // Removing the password when the save fails keeps it, and says so only in the footer.
    const page = await opened(t, budget([]), "settings");
    await app(page, async (a) => {
        const { makeSession } = await import("./js/crypto.js");
        a.S.session = await makeSession("secret1", undefined, 1000);
        a.changed();
        await a.flush();
    });
    await page.evaluate(() => {
        __fakeFiles.set = () => {
            throw new Error("This file is read-only.");
        };
    });
    await page.click("[data-act=removePw]");
    await answer(page, "Remove password");
    await page.waitForFunction(() => __S.saveError);
    await page.waitForTimeout(100);
    assert.notEqual(await page.textContent("#toast"), "Password removed.");
    assert.match(await page.textContent("#footer .status"), /^Could not save: This file is read-only\./);
    assert.equal(await page.locator("#view").getByText("Save as…").count(), 1);
    await page.close();

    // Reset ends a what-if that the file stores, and so does using it.
    const stored = await opened(t, budget([], { guests: 100, scenarioGuests: 150 }));
    for (const act of ["resetScenario", "applyScenario"]) {
        await stored.click(`[data-act=${act}]`);
        await settled(stored);
        assert.equal(await stored.locator("[data-act=applyScenario]").count(), 0, act);
        const want = act === "resetScenario" ? "100" : "150";
        assert.equal(await stored.inputValue('#view input[data-f=scenario]:not([type="range"])'), want, act);
        if (act === "resetScenario") await stored.evaluate(() => (__S.doc.scenarioGuests = 150));
        await stored.evaluate(async () => (await import("./js/controller/redraw.js")).renderNow());
    }
    await stored.close();

    // After a restore the banner tells of the restored budget.
    const due = budget([group("g1", "Venue", [item("i1", "Hall", 300, 0, [pay("p1", 300, "2020-01-01")])])]);
    const restored = await t.open({
        files: { [PATH]: JSON.stringify(due) },
        app: { "state.json": JSON.stringify({ lastPath: PATH }) },
        backups: [{ name: "Test__2026-01-02_030405.qlr", text: JSON.stringify(budget([])) }],
    });
    await restored.waitForFunction(() => __S.doc && !document.getElementById("banner").hidden);
    await go(restored, "settings");
    await restored.click('[data-act=restore][data-v="Test__2026-01-02_030405.qlr"]');
    await answer(restored, "Restore");
    await restored.waitForFunction(() => __S.doc.groups.length === 0);
    await settled(restored);
    assert.equal(await restored.locator("#banner").isHidden(), true);
    await restored.close();
});
