// Start-up: which budget comes back, the password question at start, and the unsaved budget
// that could not be brought back being kept as a backup before anything replaces it.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { makeSession, seal } from "../../page/js/crypto.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });
// The lowest count an envelope is opened with, to keep the tests quick.
const locked = async (text, pw) => seal(text, await makeSession(pw, undefined, 100000));
const state = (lastPath) => JSON.stringify({ lastPath });

const seen = (page) =>
    page.evaluate(() => ({
        location: __S.doc?.location ?? null,
        path: __S.path,
        view: __S.view,
        dialogs: document.querySelectorAll("#layer .scrim").length,
        toast: document.querySelector("#toast.show")?.textContent ?? "",
    }));

test("start-up brings back the unsaved budget, else the last file, else the welcome screen", async () => {
    const RESTORED = "Welcome back. Your unsaved budget was restored.";
    const cases = [
        [
            "the autosave beats the last file",
            { "autosave.qlr": budget("A"), "state.json": state("/b.qlr") },
            { location: "A", path: null, toast: RESTORED },
        ],
        ["the last file", { "state.json": state("/b.qlr") }, { location: "B", path: "/b.qlr", toast: "" }],
        [
            "a last file that is gone is skipped silently",
            { "state.json": state("/gone.qlr") },
            { location: null, path: null, toast: "" },
        ],
        ["nothing to bring back", {}, { location: null, path: null, toast: "" }],
        [
            "a state file that is not JSON",
            { "state.json": "{lastPath", "autosave.qlr": budget("A") },
            { location: "A", path: null, toast: RESTORED },
        ],
        [
            "a damaged autosave is skipped",
            { "autosave.qlr": '{"format":"qlr",', "state.json": state("/b.qlr") },
            { location: "B", path: "/b.qlr", toast: "" },
        ],
    ];
    for (const [name, appStore, want] of cases) {
        const page = await t.open({ files: { "/b.qlr": budget("B") }, app: appStore });
        const got = await seen(page);
        assert.deepEqual(
            { location: got.location, path: got.path, toast: got.toast, dialogs: got.dialogs, view: got.view },
            { ...want, dialogs: 0, view: want.location ? "overview" : "welcome" },
            name,
        );
        await page.close();
    }
});

test("a locked autosave asks for its password at start, again after a wrong one", async () => {
    const page = await t.open({ app: { "autosave.qlr": await locked(budget("Lindos"), "secret1") } }, { wait: false });
    const prompt = dialog(page).locator(".mb p");
    await assert.doesNotReject(prompt.waitFor());
    assert.equal(await prompt.textContent(), "“your unsaved budget” is locked with a password.");
    await dialog(page).locator("input[name=pw]").fill("wrong");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector("#layer .mb p")?.textContent.startsWith("That"));
    assert.equal(await prompt.textContent(), "That password does not open this file. Try again.");
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await answer(page, "Open");
    await page.waitForFunction(() => __S.doc);
    const got = await app(page, (a) => [a.S.doc.location, a.S.path, !!a.S.session]);
    assert.deepEqual(got, ["Lindos", null, true]);
    assert.match(await page.textContent("#footer"), /Not saved to a file yet/);
    await page.close();
});

// The unsaved budget could not be brought back; the user starts another one and it must not
// silently take the old one's place.
test("an autosave left behind at start waits in the store before it is replaced, and can be restored", async () => {
    const old = await locked(budget("Left behind"), "secret1");
    const page = await t.open({ app: { "autosave.qlr": old } }, { wait: false });
    await dialog(page).locator("input[name=pw]").waitFor();
    await answer(page, "Cancel");
    await page.waitForFunction(() => document.querySelector("#welcomeForm"));
    assert.equal(await page.evaluate(() => __fakeApp.get("autosave.qlr")), old, "cancelling leaves the file alone");

    await page.click("text=Look around with an example");
    await app(page, async (a) => {
        a.S.doc.location = "New one";
        a.changed();
        await a.flush();
    });
    const store = await page.evaluate(() => ({
        autosave: __fakeApp.get("autosave.qlr"),
        backups: __fakeWaiting.map((b) => [b.name, b.text]),
    }));
    assert.match(store.autosave, /New one/);
    assert.equal(store.backups.length, 1);
    assert.match(store.backups[0][0], /^Unsaved budget__\d{4}-\d\d-\d\d_\d{9}\.qlr$/);
    assert.equal(store.backups[0][1], old);

    // Only once: later writes do not back the new budget up again.
    await app(page, async (a) => {
        a.changed();
        await a.flush();
    });
    assert.equal(await page.evaluate(() => __fakeWaiting.length), 1);

    // Restored from Settings with its password, it comes back locked.
    await page.click(".tab[data-v=settings]");
    const row = page.locator(".backups .brow").first();
    await row.waitFor();
    assert.equal(await page.locator(".backups .bgroup h3").first().textContent(), "Unsaved budget · waiting");
    await row.locator("[data-act=restore]").click();
    await answer(page, "Restore");
    const prompt = dialog(page).locator(".mb p");
    await page.waitForFunction(() => document.querySelector("#layer input[name=pw]"));
    assert.equal(await prompt.textContent(), `“${store.backups[0][0]}” is locked with a password.`);
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await answer(page, "Open");
    await page.waitForFunction(() => __S.doc.location === "Left behind");
    await app(page, (a) => a.flush());
    const saved = await page.evaluate(() => JSON.parse(__fakeApp.get("autosave.qlr")));
    assert.equal(saved.format, "qlr-locked");
    await page.close();
});

test("a page loaded again after its view stopped brings the last file back and says so", async () => {
    const page = await t.open(
        { files: { "/w/Last.qlr": budget("Last") }, app: { "state.json": state("/w/Last.qlr") } },
        { wait: false },
    );
    await page.goto(page.url().replace(/#.*$/, "").replace(/\/?$/, "/index.html#restarted"));
    await page.waitForFunction(() => __S.doc && document.querySelector("#toast.show"));
    const got = await seen(page);
    assert.deepEqual([got.location, got.path], ["Last", "/w/Last.qlr"]);
    assert.equal(got.toast, "The view stopped and has been restarted.");
    await page.close();
});
