// Passwords: the check of a new one, creating a locked budget, adding and removing a password.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });
const formatOf = (text) => JSON.parse(text).format;

test("pwCheck names the first problem, counting UTF-16 code units and trimming nothing", async () => {
    const page = await t.open();
    const cases = [
        ["", "", "Please type a password."],
        ["abcde", "abcde", "Use at least 6 characters."],
        ["😀😀", "😀😀", "Use at least 6 characters."],
        ["  abc ", "  abc ", ""],
        ["abcdef", "abcdeg", "The two passwords don’t match."],
        ["abcdef", "abcdef ", "The two passwords don’t match."],
        ["😀😀😀", "😀😀😀", ""],
    ];
    const got = await app(page, (a, cs) => cs.map(([x, y]) => a.pwCheck(x, y)), cases);
    assert.deepEqual(
        got,
        cases.map(([, , text]) => text),
    );
    await page.close();
});

async function fillWelcome(page, { p1 = "Vure", pw1, pw2 = pw1 } = {}) {
    await page.fill("#welcomeForm [name=p1]", p1);
    if (pw1 === undefined) return;
    await page.check("#welcomeForm [name=pw][value=yes]");
    assert.equal(await page.isVisible("#pwFields"), true);
    await page.fill("#welcomeForm [name=pw1]", pw1);
    await page.fill("#welcomeForm [name=pw2]", pw2);
}

test("the welcome form refuses a short password and a budget without categories", async () => {
    const page = await t.open();
    await fillWelcome(page, { pw1: "abcde" });
    await page.click("[data-act=create]");
    await dialog(page).waitFor();
    assert.deepEqual(
        [await dialog(page).locator("h2").textContent(), await dialog(page).locator(".mb").textContent()],
        ["Check the password.", "Use at least 6 characters."],
    );
    await answer(page, "OK");
    for (const box of await page.$$("#welcomeForm .chips input:checked")) await box.uncheck();
    await page.fill("#welcomeForm [name=pw2]", "abcdef");
    await page.fill("#welcomeForm [name=pw1]", "abcdef");
    await page.click("[data-act=create]");
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("h2").textContent(), "Pick at least one category.");
    await answer(page, "OK");
    assert.deepEqual(await page.evaluate(() => [__S.doc, __fakeApp.has("autosave.qlr")]), [null, false]);
    await page.close();
});

test("a budget created with a password is locked in its autosave and in its file", async () => {
    const page = await t.open();
    await fillWelcome(page, { p1: "Vure: Ana", pw1: "secret1" });
    await page.fill("#welcomeForm [name=p2]", "Davev");
    await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        const pick = host.pickSave;
        host.pickSave = async (name) => {
            globalThis.__suggested = name;
            globalThis.__autosaveAtDialog = __fakeApp.get("autosave.qlr");
            return pick(name);
        };
        globalThis.__nextSave = "/w/Ours";
    });
    await page.click("[data-act=create]");
    await page.waitForFunction(() => __S.path === "/w/Ours.qlr");
    const got = await page.evaluate(() => [
        __suggested,
        __autosaveAtDialog,
        __fakeFiles.get("/w/Ours.qlr"),
        __fakeApp.has("autosave.qlr"),
        __S.view,
    ]);
    assert.equal(got[0], "Vure Ana & Davev wedding budget.qlr");
    assert.equal(formatOf(got[1]), "qlr-locked", "kept locked in autosave.qlr before the dialog");
    assert.equal(formatOf(got[2]), "qlr-locked");
    assert.deepEqual(got.slice(3), [false, "expenses"]);
    assert.match(await page.textContent("#footer .status"), / · password protected$/);
    await page.close();
});

test("adding, changing and removing the password rewrites the file in the matching form", async () => {
    const page = await t.open({
        files: { "/w/Plan.qlr": budget("Plan") },
        app: { "state.json": JSON.stringify({ lastPath: "/w/Plan.qlr" }) },
    });
    await page.click(".tab[data-v=settings]");
    await page.click("[data-act=setPw]");
    assert.equal(await dialog(page).locator("h2").textContent(), "Add a password.");
    await dialog(page).locator("[name=a]").fill("secret1");
    await dialog(page).locator("[name=b]").fill("secret2");
    await page.keyboard.press("Enter");
    const error = dialog(page).locator(".err");
    assert.equal(await error.textContent(), "The two passwords don’t match.");
    assert.equal(await error.isVisible(), true);
    await dialog(page).locator("[name=b]").fill("secret1");
    await answer(page, "Use this password");
    await page.waitForFunction(() => JSON.parse(__fakeFiles.get("/w/Plan.qlr")).format === "qlr-locked");
    assert.equal(await page.textContent("#toast"), "Password set. The file is now encrypted.");
    const salt = await page.evaluate(() => JSON.parse(__fakeFiles.get("/w/Plan.qlr")).salt);

    await page.click("text=Change password");
    assert.equal(await dialog(page).locator("h2").textContent(), "Change the password.");
    await dialog(page).locator("[name=a]").fill("another1");
    await dialog(page).locator("[name=b]").fill("another1");
    await page.keyboard.press("Enter");
    await page.waitForFunction((old) => JSON.parse(__fakeFiles.get("/w/Plan.qlr")).salt !== old, salt);

    await page.click("text=Remove password");
    assert.equal(await dialog(page).locator("h2").textContent(), "Remove the password?");
    await answer(page, "Remove password");
    await page.waitForFunction(() => JSON.parse(__fakeFiles.get("/w/Plan.qlr")).format === "qlr");
    assert.equal(await page.textContent("#toast"), "Password removed.");
    // The redraw runs on its own turn, which may come after the write that the wait saw.
    await page.waitForFunction(() =>
        [...document.querySelectorAll("#view h2")].some((h) => h.textContent === "No password."),
    );
    await page.close();
});
