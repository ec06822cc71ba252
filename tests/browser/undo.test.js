// Undo and redo: every kind of change is one step that Ctrl+Z takes back and Ctrl+Shift+Z or
// Ctrl+Y brings again, saved like any change; a text field's own edit comes first; opening a
// budget starts a new history; the history keeps its newest steps within its caps.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { opened, budget, group, item, pay, written } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const DOC = budget(
    [
        group("g1", "Flowers", [
            item("i1", "Bouquet", 300, 0, [pay("p1", 100, "2030-01-01")]),
            item("i2", "Florist", 50, 60),
        ]),
        group("g2", "{p1} attire", [item("i3", "Dress", 900)], { open: false }),
    ],
    { guests: 100, budget: 20000, couple: { p1: "Zoë", p2: "" } },
);

const docText = (page) => page.evaluate(() => JSON.stringify(__S.doc));
const toastText = (page) => page.evaluate(() => document.querySelector("#toast").textContent);

// A committed edit of the control found by `selector`, as Tab or Enter would commit it.
const commit = (selector, value) => (page) =>
    page.evaluate(
        ([selector, value]) => {
            const el = document.querySelector(selector);
            if (el.type === "checkbox") el.checked = value;
            else el.value = value;
            el.dispatchEvent(new Event("change", { bubbles: true }));
        },
        [selector, value],
    );
const click = (selector) => (page) => page.click(selector);
const confirm = (selector, label) => async (page) => {
    await page.click(selector);
    await answer(page, label);
};
const named = (selector, name, label) => async (page) => {
    await page.click(selector);
    await dialog(page).locator("[name=n]").fill(name);
    await answer(page, label);
};

test("each kind of change is one step: undone with Ctrl+Z, redone with Ctrl+Shift+Z and Ctrl+Y", async () => {
    const page = await opened(t, DOC, "expenses");
    const cases = [
        ["an estimate", commit('[data-f="it.est"][data-i="i1"]', "350"), "changed an estimate"],
        [
            "the per-guest switch (estimate, cost and mark)",
            commit('[data-f="it.perGuest"][data-i="i2"]', true),
            "changed an item’s price per guest",
        ],
        ["a setting", commit('[data-f="doc.guests"]', "120"), "changed the guest count"],
        ["an added item", click('[data-act="addItem"][data-g="g1"]'), "added an item"],
        ["a deleted item", confirm('[data-act="delItem"][data-i="i2"]', "Delete"), "deleted item “Florist”"],
        ["a fold", click('[data-act="toggleCat"][data-g="g2"].chev'), "opened “Zoë's attire”"],
        ["an added category", named("[data-act=addCat]", "Cake", "Add"), "added category “Cake”"],
        [
            "a renamed category",
            named('[data-act="renameCat"][data-g="g1"]', "Blooms", "Rename"),
            "renamed category “Blooms”",
        ],
        ["a deleted category", confirm('[data-act="delCat"][data-g="g1"]', "Delete"), "deleted category “Blooms”"],
        ["the suggested limits", confirm("[data-act=suggest]", "Use these limits"), "set the suggested limits"],
    ];
    for (const [what, act, label] of cases) {
        const before = await docText(page);
        await act(page);
        await page.waitForFunction((b) => JSON.stringify(__S.doc) !== b, before);
        const changed = await docText(page);
        await page.locator("#view").focus();
        await page.keyboard.press("Control+z");
        await page.waitForFunction((b) => JSON.stringify(__S.doc) === b, before);
        assert.equal(await toastText(page), `Undone: ${label}.`, what);
        await page.keyboard.press("Control+Shift+Z");
        await page.waitForFunction((c) => JSON.stringify(__S.doc) === c, changed);
        assert.equal(await toastText(page), `Redone: ${label}.`, what);
        await page.keyboard.press("Control+z");
        await page.keyboard.press("Control+y");
        await page.waitForFunction((c) => JSON.stringify(__S.doc) === c, changed);
    }
    // Undone like any change: marked, saved and drawn.
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    assert.equal(await page.evaluate(() => __S.dirty), true);
    const doc = await written(page, (d) => d.groups.some((g) => g.name === "Blooms"), "the undone deletion");
    assert.deepEqual(
        doc.groups.map((g) => [g.name, g.limit]),
        [
            ["Blooms", null],
            ["{p1} attire", null],
            ["Cake", null],
        ],
    );
    await page.waitForSelector('[data-cat="g1"]');
    await page.close();
});

test("the payments screen's steps, and the scenario applied from the overview", async () => {
    const page = await opened(t, DOC, "payments");
    const steps = [
        [
            async () => {
                await page.fill('[data-pf="amount"]', "75");
                await page.click("[data-act=payFormAdd]");
            },
            "added a payment",
        ],
        [() => commit('[data-f="p.paid"][data-p="p1"]', true)(page), "changed a payment’s paid mark"],
        [() => page.click('[data-act="delPay"][data-p="p1"]'), "deleted a payment"],
    ];
    for (const [act, label] of steps) {
        const before = await docText(page);
        await act();
        await page.waitForFunction((b) => JSON.stringify(__S.doc) !== b, before);
        await page.locator("#view").focus();
        await page.keyboard.press("Control+z");
        await page.waitForFunction((b) => JSON.stringify(__S.doc) === b, before);
        assert.equal(await toastText(page), `Undone: ${label}.`);
    }
    await page.click('#menubar [data-v="overview"]');
    await page.waitForSelector('input[type="text"][data-f="scenario"]');
    await commit('input[type="text"][data-f="scenario"]', "150")(page);
    await page.click("[data-act=applyScenario]");
    await page.waitForFunction(() => __S.doc.guests === 150);
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => __S.doc.guests === 100);
    assert.equal(await toastText(page), "Undone: changed the guest count.");
    await page.close();
});

test("in a text field with an edit not yet committed, Ctrl+Z undoes the typing, not the budget", async () => {
    const page = await opened(t, DOC, "expenses");
    await commit('[data-f="it.est"][data-i="i1"]', "444")(page);
    await page.waitForFunction(() => __S.doc.groups[0].items[0].est === 444);
    await page.click('[data-f="it.name"][data-i="i1"]');
    await page.keyboard.type("s");
    await page.keyboard.press("Control+z");
    await page.waitForTimeout(50);
    assert.deepEqual(await page.evaluate(() => [document.activeElement.value, __S.doc.groups[0].items[0].est]), [
        "Bouquet",
        444,
    ]);
    // Once the field holds nothing uncommitted, the budget's history answers.
    await page.keyboard.press("Control+z");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].est === 300);
    await page.close();
});

test("opening another budget starts a new history", async () => {
    const page = await opened(t, DOC, "expenses");
    await commit('[data-f="it.est"][data-i="i1"]', "444")(page);
    await app(page, async (a) =>
        a.setDoc((await import("./js/model.js")).normalize(JSON.parse(JSON.stringify(__S.doc))), null, null),
    );
    await page.keyboard.press("Control+z");
    await page.waitForTimeout(50);
    assert.deepEqual(await page.evaluate(() => __S.doc.groups[0].items[0].est), 444);
    assert.deepEqual(await app(page, (a) => a.historySize()), { steps: 0, bytes: 0 });
    await page.close();
});

test("the history keeps its newest 200 steps, and stays within its bytes with huge records", async () => {
    const page = await opened(t, DOC, "expenses");
    const kept = await app(page, (a) => {
        const it = __S.doc.groups[0].items[0];
        for (let i = 1; i <= 250; i++) {
            a.put(it, "est", i);
            a.changed("changed an estimate");
        }
        const steps = a.historySize().steps;
        for (let i = 0; i < 300; i++) a.undo();
        return [steps, it.est];
    });
    assert.deepEqual(kept, [200, 50]);

    // A hundred deletions of records of about a megabyte each: the oldest give way.
    const held = await app(page, (a) => {
        a.resetHistory();
        const g = __S.doc.groups[0];
        const big = "x".repeat(500000);
        for (let i = 0; i < 100; i++) {
            const it = { id: "big" + i, name: "Big", perGuest: false, est: 0, act: 0, notes: big + i, payments: [] };
            g.items.push(it);
            a.remove(g.items, it);
            a.changed("deleted item “Big”");
        }
        const size = a.historySize();
        a.undo();
        return [size.steps < 100, size.bytes <= 64 * 1024 * 1024, g.items.at(-1).id];
    });
    assert.deepEqual(held, [true, true, "big99"]);
    await page.close();
});
