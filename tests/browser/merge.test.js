// Two versions of one budget come together by themselves: a version saved elsewhere while this
// window has changes of its own is merged with them and saved at once when nothing clashes, as
// one step that undo takes back; where both changed the same thing the couple chooses, row by
// row; both versions before a merge wait in the store.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { opened, budget, group, item, pay, PATH, written } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const BASE = budget(
    [
        group("g1", "Venue", [item("i1", "Hall", 450, 0, [pay("p1", 100, "2027-03-01")]), item("i2", "Meal", 65)]),
        group("g2", "Flowers", [item("i3", "Bouquet", 300)]),
    ],
    { location: "Oia", guests: 100, created: "2026-01-01T00:00:00.000Z" },
);

// Their version: the base with `change` made to it, saved to the file behind this window's back.
async function theirsSaved(page, change) {
    const theirs = structuredClone(BASE);
    change(theirs);
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, JSON.stringify(theirs)]);
}

// Edits here, each a path into the budget and a value, which the autosave takes.
const editHere = (page, edits) =>
    app(
        page,
        (a, edits) => {
            for (const [path, value] of edits) {
                const keys = path.split(".");
                const last = keys.pop();
                keys.reduce((r, k) => r[k], __S.doc)[last] = value;
            }
            a.changed();
        },
        edits,
    );

const waiting = (page) => page.evaluate(() => __fakeWaiting.map((b) => b.name.replace(/__.*$/, "")));

test("changes made in two places to different things are merged and saved, and one undo takes the merge back", async () => {
    const page = await opened(t, BASE);
    await theirsSaved(page, (d) => {
        d.groups[1].items[0].est = 320;
        d.groups[0].items[0].payments[0].paid = true;
        d.groups[1].items.push(item("i9", "Corsage", 40));
    });
    await editHere(page, [
        ["groups.0.items.1.est", 70],
        ["location", "Oia, Santorini"],
    ]);
    const merged = await written(page, (d) => d.location === "Oia, Santorini" && d.groups[1].items.length === 2);
    assert.deepEqual(
        [merged.groups[0].items[1].est, merged.groups[1].items[0].est, merged.groups[0].items[0].payments[0].paid],
        [70, 320, true],
    );
    assert.equal(await dialog(page).count(), 0);
    await page.waitForFunction(() => document.querySelector("#toast").textContent.startsWith("Merged"));
    assert.equal(await page.textContent("#toast"), "Merged 3 changes made elsewhere with yours.");
    assert.deepEqual((await waiting(page)).sort(), ["Test (their version)", "Test (your version)"]);

    await page.keyboard.press("Control+z");
    const back = await written(page, (d) => d.groups[1].items.length === 1, "the merge undone");
    assert.deepEqual([back.groups[1].items[0].est, back.location], [300, "Oia, Santorini"]);
    await page.close();
});

test("where both changed the same thing the couple chooses, row by row; ours stays where nothing is chosen", async () => {
    const page = await opened(t, BASE);
    await theirsSaved(page, (d) => {
        d.groups[0].items[0].est = 500;
        d.location = "Fira";
        d.guests = 120;
    });
    await editHere(page, [
        ["groups.0.items.0.est", 480],
        ["location", "Imerovigli"],
    ]);
    await dialog(page).waitFor({ timeout: 5000 });
    const rows = await dialog(page)
        .locator("tbody tr")
        .evaluateAll((trs) => trs.map((tr) => [...tr.children].slice(0, 3).map((c) => c.textContent)));
    assert.deepEqual(rows, [
        ["Location", "Fira", "Imerovigli"],
        ["Venue › Hall › Estimate", "€500", "€480"],
    ]);
    await dialog(page).getByRole("checkbox", { name: "Take theirs for Venue › Hall › Estimate" }).check();
    await answer(page, "Merge");
    const merged = await written(page, (d) => d.guests === 120);
    assert.deepEqual([merged.location, merged.groups[0].items[0].est], ["Imerovigli", 500]);
    assert.deepEqual((await waiting(page)).sort(), ["Test (their version)", "Test (your version)"]);
    await page.close();
});

test("without a version to merge from (theirs locked with another password) the three answers stay", async () => {
    const page = await opened(t, BASE);
    const locked = await page.evaluate(
        async (text) => {
            const { makeSession, seal } = await import("./js/crypto.js");
            return seal(text, await makeSession("another1", undefined, 1000));
        },
        JSON.stringify({ ...BASE, location: "Fira" }),
    );
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [PATH, locked]);
    await editHere(page, [["location", "Ours"]]);
    await dialog(page).waitFor({ timeout: 5000 });
    assert.deepEqual(await dialog(page).locator(".mf button").allTextContents(), [
        "Cancel",
        "Open theirs",
        "Replace theirs",
        "Keep both",
    ]);
    await answer(page, "Cancel");
    assert.equal(await page.evaluate((p) => __fakeFiles.get(p), PATH), locked);
    await page.close();
});

test("a sync tool's conflict copy beside the budget is offered, merged from a common backup, and moved to the store", async () => {
    const COPY = "/w/Test.sync-conflict-20261230-121314-ABCDEFG.qlr";
    const page = await opened(t, BASE);
    // The budget as the copy forked from it, backed up when it was opened; then edits on each side.
    const copy = structuredClone(BASE);
    copy.groups[1].items[0].est = 330;
    copy.groups[0].items[0].payments[0].paid = true;
    await editHere(page, [["groups.0.items.1.est", 72]]);
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [COPY, JSON.stringify(copy)]);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.waitForFunction(() => document.querySelector("#footer [data-act=mergeCopy]"));
    assert.match(await page.textContent("#footer .status"), /A conflict copy lies beside it Bring it in$/);

    await page.click("#footer [data-act=mergeCopy]");
    const merged = await written(page, (d) => d.groups[1].items[0].est === 330);
    assert.deepEqual([merged.groups[0].items[1].est, merged.groups[0].items[0].payments[0].paid], [72, true]);
    assert.equal(await dialog(page).count(), 0, "a common backup: nothing to ask");
    assert.equal(await page.evaluate((p) => __fakeFiles.has(p), COPY), false);
    assert.ok((await waiting(page)).includes("Test (conflict copy)"));
    await page.waitForFunction(() => !document.querySelector("#footer [data-act=mergeCopy]"));
    await page.close();
});

test("a conflict copy with no backup in common asks about every difference", async () => {
    const COPY = "/w/Test (Ann's conflicted copy 2026-12-30).qlr";
    const copy = structuredClone(BASE);
    copy.location = "Fira";
    const page = await t.open({
        files: { [PATH]: JSON.stringify(BASE), [COPY]: JSON.stringify(copy) },
        app: { "state.json": JSON.stringify({ lastPath: PATH }) },
    });
    await page.waitForFunction(() => document.querySelector("#footer [data-act=mergeCopy]"));
    // Its backups hold other budgets only.
    await page.evaluate(() => __fakeBackups.splice(0, Infinity));
    await page.click("#footer [data-act=mergeCopy]");
    await dialog(page).waitFor();
    const rows = await dialog(page)
        .locator("tbody tr")
        .evaluateAll((trs) => trs.map((tr) => [...tr.children].slice(0, 3).map((c) => c.textContent)));
    assert.deepEqual(rows, [["Location", "Fira", "Oia"]]);
    await dialog(page).getByRole("checkbox").check();
    await answer(page, "Merge");
    await written(page, (d) => d.location === "Fira");
    await page.close();
});

test("a conflict copy that is not a budget says so; one locked with another password asks for it; nothing changes", async () => {
    const NOT = "/w/Test (conflicted copy 2026-12-30 121314).qlr";
    const page = await t.open({
        files: { [PATH]: JSON.stringify(BASE), [NOT]: "<html>not a budget</html>" },
        app: { "state.json": JSON.stringify({ lastPath: PATH }) },
    });
    await page.waitForFunction(() => document.querySelector("#footer [data-act=mergeCopy]"));
    await page.click("#footer [data-act=mergeCopy]");
    await dialog(page).waitFor();
    assert.deepEqual(
        [await dialog(page).locator("h2").textContent(), await dialog(page).locator(".mb p").textContent()],
        ["Could not bring the copy in.", "This file is damaged or is not a Quillory file."],
    );
    await answer(page, "OK");

    const locked = await page.evaluate(
        async (text) => {
            const { makeSession, seal } = await import("./js/crypto.js");
            return seal(text, await makeSession("another1", undefined, 1000));
        },
        JSON.stringify({ ...BASE, location: "Fira" }),
    );
    await page.evaluate(([p, text]) => __fakeFiles.set(p, text), [NOT, locked]);
    await page.click("#footer [data-act=mergeCopy]");
    await dialog(page).locator("input[name=pw]").waitFor();
    await answer(page, "Cancel");
    await page.waitForTimeout(50);
    assert.deepEqual(await page.evaluate((p) => [__S.doc.location, __fakeFiles.has(p), __S.dirty], NOT), [
        "Oia",
        true,
        false,
    ]);
    await page.close();
});
