// A budget's file changed elsewhere (another window, a partner, a sync tool): never overwritten
// unasked; the dialog's three answers; a removed file written again; the budget opened again
// when the window gets the focus back and nothing here is unsaved.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { opened, budget, group, item, PATH, written } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const OURS = budget([group("g1", "Flowers", [item("i1", "Bouquet", 300)])], { location: "Oia" });
const THEIRS = JSON.stringify(budget([group("g9", "Music", [item("i9", "Band", 900)])], { location: "Fira" }));

// The file replaced behind this window's back, then an edit here that the autosave takes.
async function conflict(page, theirs = THEIRS) {
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, theirs]);
    await app(page, (a) => {
        __S.doc.location = "Ours";
        a.changed();
    });
    await dialog(page).waitFor({ timeout: 5000 });
}

const file = (page) => page.evaluate((p) => __fakeFiles.get(p), PATH);

test("a file changed elsewhere is not overwritten: the dialog asks, and this window's text waits in autosave.qlr", async () => {
    const page = await opened(t, OURS);
    await conflict(page);
    assert.equal(await dialog(page).locator("h2").textContent(), "This budget was changed elsewhere.");
    assert.deepEqual(await dialog(page).locator(".mf button").allTextContents(), [
        "Cancel",
        "Open theirs",
        "Replace theirs",
        "Keep both",
        "Merge",
    ]);
    assert.equal(await file(page), THEIRS);
    assert.equal(JSON.parse(await page.evaluate(() => __fakeApp.get("autosave.qlr"))).location, "Ours");
    await answer(page, "Cancel");
    assert.deepEqual(await page.evaluate(() => [__S.dirty, __S.saveError, __S.doc.location]), [
        true,
        "The file was changed elsewhere.",
        "Ours",
    ]);
    assert.match(await page.textContent("#footer"), /Could not save: The file was changed elsewhere\./);
    await page.close();
});

test("the three answers: open theirs (ours kept as a backup), keep both, replace theirs", async () => {
    const cases = [
        [
            "Open theirs",
            async (page) => {
                await page.waitForFunction(() => __S.doc.location === "Fira");
                const kept = await page.evaluate(() => __fakeWaiting.map((b) => [b.name, JSON.parse(b.text).location]));
                assert.deepEqual(
                    kept.map(([, location]) => location),
                    ["Ours"],
                    "this window's version waits in the store",
                );
                assert.match(kept[0][0], /^Test \(your version\)__\d{4}-\d\d-\d\d_\d{9}\.qlr$/);
                // The forced backup of their file, made once it is on the screen, replaced nothing.
                await page.waitForFunction(() => __fakeBackups.some((b) => JSON.parse(b.text).location === "Fira"));
                assert.deepEqual(await page.evaluate(() => [__S.path, __S.dirty]), ["/w/Test.qlr", false]);
            },
        ],
        [
            "Keep both",
            async (page) => {
                await page.waitForFunction(() => __S.path === "/w/Mine.qlr" && !__S.dirty);
                assert.equal(JSON.parse(await page.evaluate(() => __fakeFiles.get("/w/Mine.qlr"))).location, "Ours");
                assert.equal(await file(page), THEIRS);
            },
        ],
        [
            "Replace theirs",
            async (page) => {
                await written(page, (d) => d.location === "Ours", "this window's version");
                assert.deepEqual(await page.evaluate(() => [__S.dirty, __S.saveError]), [false, null]);
                // Their version waits in the store.
                assert.deepEqual(await page.evaluate(() => __fakeWaiting.map((b) => [b.name.split("__")[0], b.text])), [
                    ["Test (their version)", THEIRS],
                ]);
            },
        ],
    ];
    for (const [label, check] of cases) {
        const page = await opened(t, OURS);
        await page.evaluate(() => (globalThis.__nextSave = "/w/Mine.qlr"));
        await conflict(page);
        await answer(page, label);
        await check(page);
        await page.close();
    }
});

test("their file is not a budget: the dialog still asks, and opening theirs shows why and keeps ours", async () => {
    const page = await opened(t, OURS);
    await conflict(page, "not a budget");
    await answer(page, "Open theirs");
    await page.waitForFunction(
        () => document.querySelector("#layer .scrim h2")?.textContent === "Could not open the file.",
    );
    assert.equal(await dialog(page).locator(".mb p").textContent(), "This file is damaged or is not a Quillory file.");
    await answer(page, "OK");
    assert.deepEqual(await page.evaluate(() => [__S.doc.location, __S.path]), ["Ours", "/w/Test.qlr"]);
    await page.close();
});

test("a removed file is written again without asking", async () => {
    const page = await opened(t, OURS);
    await page.evaluate((p) => __fakeFiles.delete(p), PATH);
    await app(page, (a) => {
        __S.doc.location = "Again";
        a.changed();
    });
    await page.waitForFunction((p) => __fakeFiles.has(p) && !__S.dirty, PATH);
    assert.equal(JSON.parse(await file(page)).location, "Again");
    assert.equal(await page.locator("#layer .scrim").count(), 0);
    await page.close();
});

test("back in the window, a file changed elsewhere opens again by itself when nothing here is unsaved", async () => {
    const page = await opened(t, OURS, "expenses");
    const focus = () => page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, THEIRS]);
    // The screen each frame shows, until the budget has been opened again and its digest made.
    await page.evaluate(() => {
        globalThis.__shown = [];
        const look = () => {
            __shown.push(document.querySelector("#menubar [aria-current=page]")?.dataset.v);
            if (__shown.length < 30) requestAnimationFrame(look);
        };
        look();
    });
    await focus();
    await page.waitForFunction(() => __S.doc.location === "Fira");
    assert.deepEqual(await page.evaluate(() => [__S.view, __S.dirty, document.querySelector("#toast").textContent]), [
        "expenses",
        false,
        "“Test.qlr” was changed elsewhere and has been opened again.",
    ]);
    await page.waitForFunction(() => __shown.length === 30);
    assert.deepEqual([...new Set(await page.evaluate(() => __shown))], ["expenses"]);
    // With a change not yet saved here, it waits for the dialog of the next write instead.
    await app(page, () => (__S.dirty = true));
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text.replace("Fira", "Kamari")), [PATH, THEIRS]);
    await focus();
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => __S.doc.location), "Fira");
    await page.close();
});

test("a locked file changed elsewhere with the same password opens again without asking; with another, it waits", async () => {
    const page = await opened(t, OURS);
    const reseal = (password, location) =>
        app(
            page,
            async (a, [password, location]) => {
                const c = await import("./js/crypto.js");
                const session = password ? await c.makeSession(password, undefined, 100000) : __S.session;
                return c.seal(JSON.stringify({ ...JSON.parse(JSON.stringify(__S.doc)), location }), session);
            },
            [password, location],
        );
    await app(page, async (a) => {
        __S.session = await (await import("./js/crypto.js")).makeSession("secret1", undefined, 100000);
        a.changed();
    });
    await page.waitForFunction((p) => __fakeFiles.get(p).includes("qlr-locked") && !__S.dirty, PATH);
    const focus = () => page.evaluate(() => window.dispatchEvent(new Event("focus")));

    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, await reseal(null, "Same key")]);
    await focus();
    await page.waitForFunction(() => __S.doc.location === "Same key");
    assert.equal(await page.locator("#layer .scrim").count(), 0);

    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, await reseal("other12", "Other key")]);
    await focus();
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => [__S.doc.location, document.querySelectorAll("#layer .scrim").length]), [
        "Same key",
        0,
    ]);
    await page.close();
});

test("a save given the moment a file has opened waits for the file's digest, and is written as no change elsewhere", async () => {
    const page = await opened(t, OURS);
    const other = "/w/Other.qlr";
    const outcome = await page.evaluate(
        async ([path, text]) => {
            __fakeFiles.set(path, text);
            const { openPath } = await import("./js/controller/files.js");
            const { saveNow } = await import("./js/controller/saving.js");
            // Ctrl+S in the very turn that the opened budget takes the window's place.
            let saving = null;
            let shown = __S.path;
            Object.defineProperty(__S, "path", {
                configurable: true,
                get: () => shown,
                set(value) {
                    shown = value;
                    if (value === path && !saving) queueMicrotask(() => (saving = saveNow()));
                },
            });
            await openPath(path);
            return [await saving, __S.saveError, JSON.parse(__fakeFiles.get(path)).location];
        },
        [other, THEIRS],
    );
    assert.deepEqual(outcome, [true, null, "Fira"]);
    assert.equal(await dialog(page).count(), 0);
    await page.close();
});
