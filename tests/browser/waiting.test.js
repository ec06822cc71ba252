// Budgets waiting for their owner: kept apart from the twenty rotating backups, listed first in
// Settings, restored or deleted there; the unsaved budget of a window without the slot, a
// read-only file, a file written again after it had gone, and what the next start says.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { opened, budget, group, item, PATH, written, go } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const OURS = budget([group("g1", "Flowers", [item("i1", "Bouquet", 300)])], { location: "Oia" });

async function edit(page, location) {
    await app(
        page,
        async (a, location) => {
            a.S.doc.location = location;
            a.changed();
            await a.flush();
        },
        location,
    );
}

test("the in-memory host never lets a backup replace another, and keeps waiting budgets unpruned", async () => {
    const page = await t.open();
    const got = await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        const names = [];
        for (let i = 0; i < 3; i++) names.push(await host.backupWrite("Plan__2027-03-05_140709045.qlr", `b${i}`));
        names.push(await host.waitingWrite("Unsaved budget__2027-03-05_140709045.qlr", "w"));
        for (let i = 0; i < 25; i++) await host.backupWrite(`Other__r${i}.qlr`, "{}");
        return {
            names,
            backups: __fakeBackups.length,
            waiting: (await host.waitingList()).map((b) => b.name),
            first: await host.backupRead("Plan__2027-03-05_140709045.qlr"),
        };
    });
    assert.deepEqual(got.names, [
        "Plan__2027-03-05_140709045.qlr",
        "Plan__2027-03-05_140709045 (2).qlr",
        "Plan__2027-03-05_140709045 (3).qlr",
        "Unsaved budget__2027-03-05_140709045.qlr",
    ]);
    assert.equal(got.backups, 20);
    assert.deepEqual(got.waiting, ["Unsaved budget__2027-03-05_140709045.qlr"]);
    await page.close();
});

test("a window without the slot keeps one waiting budget of its own, and moves it into the slot once it is free", async () => {
    const page = await t.open();
    await page.evaluate(() => (globalThis.__fakeLockTaken = true));
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    for (const place of ["First", "Second", "Third"]) await edit(page, place);
    const waiting = await page.evaluate(() => __fakeWaiting.map((b) => [b.name, JSON.parse(b.text).location]));
    assert.equal(waiting.length, 1, "one name, written once and then updated");
    assert.match(waiting[0][0], /^Unsaved budget \(another window\)__\d{4}-\d\d-\d\d_\d{9}\.qlr$/);
    assert.equal(waiting[0][1], "Third");
    assert.equal(await page.evaluate(() => __fakeApp.has("autosave.qlr")), false);
    assert.match(await page.textContent("#footer"), /kept with the backups while another window is open/);

    // Twenty-five backups of other files leave it where it is.
    await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        for (let i = 0; i < 25; i++) await host.backupWrite(`Other__r${i}.qlr`, "{}");
    });
    assert.equal(await page.evaluate(() => __fakeWaiting.length), 1);

    await page.evaluate(() => (globalThis.__fakeLockTaken = false));
    await edit(page, "Fourth");
    assert.deepEqual(
        await page.evaluate(() => [JSON.parse(__fakeApp.get("autosave.qlr")).location, __fakeWaiting.length]),
        ["Fourth", 0],
    );
    await page.close();
});

test("Settings lists waiting budgets first; one restored leaves the store once saved, one deleted is gone", async () => {
    const waiting = [
        {
            name: "Test (your version)__2027-03-05_140709045.qlr",
            text: JSON.stringify(budget([], { location: "Kept" })),
        },
        { name: "Unsaved budget__2027-03-05_140710000.qlr", text: JSON.stringify(budget([], { location: "Other" })) },
    ];
    const page = await opened(t, OURS);
    await page.evaluate((w) => (globalThis.__fakeWaiting = w.map((b) => ({ ...b, modified: 0, size: 1 }))), waiting);
    await go(page, "settings");
    const groups = await page.$$eval(".backups .bgroup", (gs) =>
        gs.map((g) => [
            g.querySelector("h3").textContent,
            g.querySelectorAll(".brow").length,
            g.querySelectorAll("button").length,
        ]),
    );
    assert.deepEqual(groups, [
        ["Test (your version) · waiting", 1, 2],
        ["Unsaved budget · waiting", 1, 2],
        ["Test", 1, 1],
    ]);

    await page.locator(".backups .brow").first().locator("[data-act=restore]").click();
    await answer(page, "Restore");
    await written(page, (d) => d.location === "Kept", "the restored budget");
    await page.waitForFunction(() => __fakeWaiting.length === 1);

    await go(page, "settings");
    await page.locator(".backups .brow").first().locator("[data-act=dropWaiting]").click();
    assert.equal(await dialog(page).locator("h2").textContent(), "Delete this budget?");
    await answer(page, "Delete");
    await page.waitForFunction(() => __fakeWaiting.length === 0);
    await page.waitForFunction(() => document.querySelector(".backups .bgroup h3")?.textContent === "Test");
    await page.close();
});

test("a read-only file is not written: the footer says so and the budget is kept in autosave.qlr", async () => {
    const page = await opened(t, OURS);
    await page.evaluate((p) => __fakeReadOnly.add(p), PATH);
    await edit(page, "Not here");
    assert.equal(
        await page.textContent("#footer .status"),
        "Could not save: This file is read-only. Your changes are kept safe on this computer.",
    );
    assert.equal(JSON.parse(await page.evaluate((p) => __fakeFiles.get(p), PATH)).location, "Oia");
    assert.equal(await page.evaluate(() => JSON.parse(__fakeApp.get("autosave.qlr")).location), "Not here");
    // The next start brings it back and names the file that refused it.
    assert.deepEqual(JSON.parse(await page.evaluate(() => __fakeApp.get("state.json"))), {
        lastPath: PATH,
        kept: PATH,
    });
    // With the version they were made to, they come back as the file's budget, and the file,
    // writable again there, takes them.
    const app2 = await page.evaluate(() => Object.fromEntries(__fakeApp));
    assert.ok(Object.keys(app2).some((n) => /^base-[0-9a-f]{16}\.qlr$/.test(n)));
    const next = await t.open({ files: { [PATH]: JSON.stringify(OURS) }, app: app2 });
    await next.waitForFunction(() => __S.doc?.location === "Not here" && document.querySelector("#toast.show"));
    assert.equal(
        await next.textContent("#toast"),
        "Your last changes to “Test.qlr” could not be saved to it before; they were kept, and are saved to it now.",
    );
    assert.deepEqual(await next.evaluate((p) => [__S.path, JSON.parse(__fakeFiles.get(p)).location], PATH), [
        PATH,
        "Not here",
    ]);
    await next.close();

    // Once the file takes the changes again, the kept copy and its note go.
    await page.evaluate((p) => __fakeReadOnly.delete(p), PATH);
    await edit(page, "Here again");
    assert.deepEqual(
        await page.evaluate(() => [__fakeApp.has("autosave.qlr"), JSON.parse(__fakeApp.get("state.json"))]),
        [false, { lastPath: PATH }],
    );
    await page.close();
});

test("a file this window wrote again after it had gone is not reopened over ours when it changes: the window asks", async () => {
    const page = await opened(t, OURS);
    await page.evaluate((p) => __fakeFiles.delete(p), PATH);
    await edit(page, "Ours again");
    assert.equal(JSON.parse(await page.evaluate((p) => __fakeFiles.get(p), PATH)).location, "Ours again");
    // The sync tool puts its own version back.
    await page.evaluate(
        ([p, text]) => __fakeFiles.set(p, text),
        [PATH, JSON.stringify(budget([], { location: "Synced" }))],
    );
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("h2").textContent(), "This budget was changed elsewhere.");
    assert.equal(await page.evaluate(() => __S.doc.location), "Ours again");
    await answer(page, "Cancel");
    await page.close();
});

test("the next start says how many budgets wait in Settings", async () => {
    const text = JSON.stringify(budget([], { location: "W" }));
    for (const [waiting, said] of [
        [["a__x.qlr"], "A budget is waiting in Settings, under Backups."],
        [["a__x.qlr", "b__x.qlr"], "2 budgets are waiting in Settings, under Backups."],
    ]) {
        const page = await t.open({ waiting: waiting.map((name) => ({ name, text })) });
        await page.waitForFunction(() => document.querySelector("#toast")?.textContent);
        assert.equal(await page.textContent("#toast"), said);
        await page.close();
    }
});
