// Saving and opening: the 900 ms pause, save as, leaving an unsaved budget, failed writes, the
// password loop and files that cannot be opened.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { makeSession, seal } from "../../page/js/crypto.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });
const locked = async (text, pw) => seal(text, await makeSession(pw, undefined, 100000));
const filed = (files = {}) =>
    t.open({
        files: { "/w/Plan.qlr": budget("Plan"), ...files },
        app: { "state.json": JSON.stringify({ lastPath: "/w/Plan.qlr" }) },
    });

// Writes to one of the in-memory stores fail with `message` while the path matches.
function failWrites(page, store, pattern, message) {
    return page.evaluate(
        ([store, pattern, message]) => {
            const map = globalThis[store];
            const set = Map.prototype.set.bind(map);
            map.set = (k, v) => {
                if (new RegExp(pattern).test(k)) throw new Error(message);
                return set(k, v);
            };
        },
        [store, pattern, message],
    );
}

const edit = (page, location) =>
    app(
        page,
        (a, v) => {
            a.S.doc.location = v;
            a.changed();
        },
        location,
    );

test("ten edits 100 ms apart give one write, 900 ms after the last", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.click(".tab[data-v=settings]");
    await page.evaluate(() => {
        const map = __fakeApp;
        const set = map.set.bind(map);
        globalThis.__writes = [];
        map.set = (k, v) => (k === "autosave.qlr" && __writes.push([Date.now(), JSON.parse(v).location]), set(k, v));
    });
    await page.clock.install();
    // Paused, time moves only with runFor, so the figures below are exact.
    await page.clock.pauseAt(Date.now() + 60000);
    const field = page.locator('[data-f="doc.location"]');
    let last;
    for (let i = 0; i < 10; i++) {
        await field.fill("Crete " + i);
        await field.dispatchEvent("change");
        last = await page.evaluate(() => Date.now());
        await page.clock.runFor(100);
    }
    await page.clock.runFor(750);
    assert.deepEqual(await page.evaluate(() => __writes), []);
    await page.clock.runFor(100);
    const writes = await page.evaluate(() => __writes);
    assert.equal(writes.length, 1);
    assert.equal(writes[0][1], "Crete 9");
    assert.equal(writes[0][0] - last, 900);
    await page.close();
});

test("save as adds the extension unless it is there in any case, then every save goes to the file", async () => {
    const cases = [
        ["/w/Ours", "/w/Ours.qlr"],
        ["/w/Ours.txt", "/w/Ours.txt.qlr"],
        ["/w/OURS.QLR", "/w/OURS.QLR"],
    ];
    for (const [typed, path] of cases) {
        const page = await t.open();
        await page.click("text=Look around with an example");
        await edit(page, "Kos");
        await app(page, (a) => a.flush());
        assert.ok(await page.evaluate(() => __fakeApp.has("autosave.qlr")));
        await page.evaluate((p) => (globalThis.__nextSave = p), typed);
        await page.keyboard.press("Control+Shift+S");
        await page.waitForFunction(() => __S.path);
        assert.equal(await page.evaluate(() => __S.path), path, typed);
        assert.equal(await page.textContent("#toast"), "Saved. From now on every change saves by itself.");
        await edit(page, "Rhodes");
        await app(page, (a) => a.flush());
        const store = await page.evaluate(
            (p) => [
                JSON.parse(__fakeFiles.get(p)).location,
                __fakeApp.has("autosave.qlr"),
                JSON.parse(__fakeApp.get("state.json")).lastPath,
            ],
            path,
        );
        assert.deepEqual(store, ["Rhodes", false, path]);
        await page.close();
    }
});

test("a failed save as keeps the old path and shows its alert", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await edit(page, "Kos");
    await app(page, (a) => a.flush());
    await failWrites(page, "__fakeFiles", "^/ro/", "Permission denied (os error 13)");
    await page.evaluate(() => (globalThis.__nextSave = "/ro/Ours.qlr"));
    const saved = app(page, (a) => a.saveAs());
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("h2").textContent(), "Could not save the file.");
    assert.equal(await dialog(page).locator(".mb").textContent(), "Permission denied (os error 13)");
    await answer(page, "OK");
    assert.equal(await saved, false);
    assert.deepEqual(await page.evaluate(() => [__S.path, JSON.parse(__fakeApp.get("autosave.qlr")).location]), [
        null,
        "Kos",
    ]);
    await page.close();
});

test("a failed autosave shows only in the footer, keeps its text safe, and the next change tries again", async () => {
    const page = await filed();
    await failWrites(page, "__fakeFiles", "^/w/Plan\\.qlr$", "No space left on device (os error 28)");
    await edit(page, "Paros");
    await app(page, (a) => a.flush());
    assert.equal(
        await page.textContent("#footer .status"),
        "Could not save: No space left on device (os error 28) Your changes are kept safe on this computer.",
    );
    assert.equal(await dialog(page).count(), 0);
    assert.equal(await page.evaluate(() => __S.dirty), true);
    // The refused text waits in autosave.qlr, and leaving the budget asks first.
    assert.equal(await page.evaluate(() => JSON.parse(__fakeApp.get("autosave.qlr")).location), "Paros");
    await page.keyboard.press("Control+n");
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("h2").textContent(), "Keep this budget?");
    await answer(page, "Cancel");
    assert.equal(await page.evaluate(() => __S.path), "/w/Plan.qlr");

    await page.evaluate(() => delete __fakeFiles.set);
    await edit(page, "Naxos");
    await app(page, (a) => a.flush());
    assert.match(await page.textContent("#footer .status"), /^Saved \d\d:\d\d · autosave on$/);
    assert.deepEqual(
        await page.evaluate(() => [JSON.parse(__fakeFiles.get("/w/Plan.qlr")).location, __fakeApp.has("autosave.qlr")]),
        ["Naxos", false],
    );
    await page.close();
});

test("a change made while a write is under way stays dirty, and flush writes it", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    const result = await app(page, async (a) => {
        const { host } = await import("./js/host.js");
        const write = host.appWrite;
        host.appWrite = async (n, text) => {
            await new Promise((r) => setTimeout(r, 50));
            return write(n, text);
        };
        a.S.doc.location = "first";
        a.changed();
        const step = a.autosave();
        await new Promise((r) => setTimeout(r, 10));
        a.S.doc.location = "second";
        a.changed();
        await step;
        const dirty = a.S.dirty;
        await a.flush();
        return [dirty, a.S.dirty, JSON.parse(__fakeApp.get("autosave.qlr")).location];
    });
    assert.deepEqual(result, [true, false, "second"]);
    await page.close();
});

test("leaving an unsaved budget: Cancel keeps it, Don’t save drops it, Save… saves it first", async () => {
    const cases = [
        ["Cancel", null, { doc: true, autosave: true, file: false }],
        ["Don’t save", null, { doc: false, autosave: false, file: false }],
        ["Save…", "cancelled", { doc: true, autosave: true, file: false }],
        ["Save…", "/w/Kept.qlr", { doc: false, autosave: false, file: true }],
    ];
    for (const [button, saveTo, want] of cases) {
        const page = await t.open();
        await page.click("text=Look around with an example");
        await edit(page, "Kos");
        await app(page, (a) => a.flush());
        if (saveTo === "cancelled")
            await page.evaluate(async () => ((await import("./js/host.js")).host.pickSave = async () => null));
        else await page.evaluate((p) => (globalThis.__nextSave = p), saveTo);
        await page.keyboard.press("Control+n");
        await dialog(page).waitFor();
        assert.equal(await dialog(page).locator("h2").textContent(), "Keep this budget?");
        await answer(page, button);
        await page.waitForFunction(() => !document.querySelector("#layer .scrim"));
        await page.waitForTimeout(30);
        const got = await page.evaluate(() => ({
            doc: !!__S.doc,
            autosave: __fakeApp.has("autosave.qlr"),
            file: __fakeFiles.has("/w/Kept.qlr"),
        }));
        assert.deepEqual(got, want, `${button} ${saveTo ?? ""}`);
        await page.close();
    }
});

test("a locked file asks again after a wrong password; cancelling keeps the open budget", async () => {
    const page = await filed({ "/w/Locked.qlr": await locked(budget("Secret"), "secret1") });
    await page.evaluate(() => (globalThis.__nextOpen = "/w/Locked.qlr"));
    await page.keyboard.press("Control+o");
    const prompt = dialog(page).locator(".mb p");
    await prompt.waitFor();
    assert.equal(await prompt.textContent(), "“Locked.qlr” is locked with a password.");
    await dialog(page).locator("input[name=pw]").fill("wrong");
    await answer(page, "Open");
    await page.waitForFunction(() => document.querySelector("#layer .mb p")?.textContent.startsWith("That"));
    assert.equal(await prompt.textContent(), "That password does not open this file. Try again.");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(30);
    assert.deepEqual(
        await page.evaluate(() => [__S.path, __S.doc.location, document.querySelectorAll("#layer .scrim").length]),
        ["/w/Plan.qlr", "Plan", 0],
    );

    // With the right password it opens locked, and its backup is the envelope as read.
    await page.keyboard.press("Control+o");
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.path === "/w/Locked.qlr" && __fakeBackups[0]?.name.startsWith("Locked__"));
    const got = await page.evaluate(() => [
        __S.doc.location,
        !!__S.session,
        __fakeBackups[0].name,
        __fakeBackups[0].text === __fakeFiles.get("/w/Locked.qlr"),
    ]);
    assert.deepEqual(got.slice(0, 2), ["Secret", true]);
    assert.match(got[2], /^Locked__\d{4}-\d\d-\d\d_\d{9}\.qlr$/);
    assert.equal(got[3], true);
    await page.close();
});

test("a file that cannot be opened gives the alert and leaves the open budget and the file alone", async () => {
    const DAMAGED = "This file is damaged or is not a Quillory file.";
    const cases = [
        ["not JSON", "not json at all", DAMAGED],
        ["empty", "", DAMAGED],
        ["truncated", budget("Half").slice(0, 30), DAMAGED],
        ["a byte-order mark", "\ufeff" + budget("Bom"), DAMAGED],
        ["foreign JSON", '{"name":"shopping list"}', "This is not a Quillory file."],
        [
            "from a newer version",
            '{"format":"qlr","version":2,"groups":[]}',
            "This file was made by a newer version of the app. Please update.",
        ],
        ["missing", null, "File not found"],
    ];
    const files = Object.fromEntries(
        cases.filter(([, text]) => text !== null).map(([name, text]) => [`/w/${name}.qlr`, text]),
    );
    const page = await filed(files);
    for (const [name, , message] of cases) {
        await page.evaluate((p) => (globalThis.__nextOpen = p), `/w/${name}.qlr`);
        await page.keyboard.press("Control+o");
        await dialog(page).waitFor();
        assert.deepEqual(
            [await dialog(page).locator("h2").textContent(), await dialog(page).locator(".mb").textContent()],
            ["Could not open the file.", message],
            name,
        );
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => !document.querySelector("#layer .scrim"));
    }
    await edit(page, "Still here");
    await app(page, (a) => a.flush());
    const after = await page.evaluate(() => [
        __S.path,
        __S.doc.location,
        Object.fromEntries([...__fakeFiles].filter(([p]) => p !== "/w/Plan.qlr")),
    ]);
    assert.deepEqual(after, ["/w/Plan.qlr", "Still here", files]);
    await page.close();
});

test("a locked file with a damaged envelope asks again with the reason, and cancels cleanly", async () => {
    const envelope = JSON.parse(await locked(budget("x"), "secret1"));
    const page = await filed({ "/w/Bad.qlr": JSON.stringify({ ...envelope, salt: "***" }) });
    await page.evaluate(() => (globalThis.__nextOpen = "/w/Bad.qlr"));
    await page.keyboard.press("Control+o");
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /Try again\.$/.test(document.querySelector("#layer .mb p")?.textContent));
    await answer(page, "Cancel");
    assert.deepEqual(await page.evaluate(() => [__S.path, document.querySelectorAll("#layer .scrim").length]), [
        "/w/Plan.qlr",
        0,
    ]);
    await page.close();
});

test("the save dialogs start in the budget's folder, and every opened or saved file joins the recent files", async () => {
    const page = await filed();
    const asked = await app(page, async (a) => {
        const { host } = await import("./js/host.js");
        const folders = [];
        host.pickSave = async (name, filters, folder) => (folders.push([name, folder]), null);
        await a.saveAs();
        await a.cmdExcel();
        a.setDoc(a.S.doc, null, null);
        await a.saveAs();
        return folders;
    });
    assert.deepEqual(asked, [
        ["wedding budget.qlr", "/w/"],
        ["wedding budget.xlsx", "/w/"],
        ["wedding budget.qlr", null],
    ]);
    await page.evaluate(() => (globalThis.__nextSave = "/w/Copy.qlr"));
    await app(page, async (a) => {
        const { host } = await import("./js/host.js");
        host.pickSave = async () => "/w/Copy.qlr";
        await a.saveAs();
    });
    assert.deepEqual(await page.evaluate(() => globalThis.__fakeRecent), ["/w/Plan.qlr", "/w/Copy.qlr"]);
    await page.close();
});
