// Every edit on the working screens reaches the budget's file through the autosave by itself,
// and the actions that only change the view write nothing.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, settled, app } from "./lib.js";
import { budget, group, item, pay, opened, go, written, PATH } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const DOC = budget(
    [
        group("g1", "Venue", [item("i1", "Hall", 450, 480), item("i2", "Meal", 65), item("i3", "Spare")]),
        group("g2", "Flowers", [item("i4", "Bouquet", 300, 0, [pay("p1", 100, "2030-01-01")])], { open: false }),
    ],
    { guests: 100, budget: 20000 },
);

const items = (d) => d.groups[0].items;
const hall = (d) => items(d)[0];

async function commit(page, selector, value, key = "Tab") {
    await page.fill(selector, value);
    await page.press(selector, key);
}

test("each edit on every screen reaches the file by itself within about a second", async () => {
    const page = await opened(t, DOC, "expenses");
    // One edit at a time, each waited for on its own, so none rides on the save of another.
    const steps = [
        [
            "item name",
            () => commit(page, '[data-f="it.name"][data-i=i1]', "Grand hall"),
            (d) => hall(d).name === "Grand hall",
        ],
        ["estimate", () => commit(page, '[data-f="it.est"][data-i=i1]', "500", "Enter"), (d) => hall(d).est === 500],
        ["per guest", () => page.check('[data-f="it.perGuest"][data-i=i2]'), (d) => items(d)[1].perGuest === true],
        [
            "limit",
            () => commit(page, '[data-f="g.limit"][data-g=g1]', "2000", "Enter"),
            (d) => d.groups[0].limit === 2000,
        ],
        ["guests", () => commit(page, '[data-f="doc.guests"]', "90"), (d) => d.guests === 90],
        ["fold", () => page.click("button[data-act=toggleCat][data-g=g2]"), (d) => d.groups[1].open === true],
        ["add item", () => page.click("[data-act=addItem][data-g=g1]"), (d) => items(d).length === 4],
        [
            "delete item",
            () => page.click("[data-act=delItem][data-i=i3]"),
            (d) => !items(d).some((it) => it.id === "i3"),
        ],
        [
            "add payment",
            () => page.click("[data-act=togglePay][data-i=i1]").then(() => page.click("[data-act=addPay][data-i=i1]")),
            (d) => hall(d).payments.length === 1,
        ],
        [
            "payment amount",
            () => commit(page, '[data-f="p.amount"][data-i=i1]', "120"),
            (d) => hall(d).payments[0]?.amount === 120,
        ],
        [
            "payment date",
            () => commit(page, '[data-f="p.due"][data-i=i1]', "1/2/2030"),
            (d) => hall(d).payments[0]?.due === "2030-02-01",
        ],
        [
            "payment note",
            () => commit(page, '[data-f="p.note"][data-i=i1]', "deposit"),
            (d) => hall(d).payments[0]?.note === "deposit",
        ],
        ["payment paid", () => page.check('[data-f="p.paid"][data-i=i1]'), (d) => hall(d).payments[0]?.paid === true],
        ["add the rest", () => page.click("[data-act=addPayRest][data-i=i1]"), (d) => hall(d).payments.length === 2],
        [
            "paid on the schedule",
            () => go(page, "payments").then(() => page.check('#view [data-f="p.paid"][data-p=p1]')),
            (d) => d.groups[1].items[0].payments[0].paid,
        ],
        [
            "add form",
            () => page.fill('#view [data-pf="amount"]', "75").then(() => page.click("#view [data-act=payFormAdd]")),
            (d) => hall(d).payments.some((p) => p.amount === 75),
        ],
        [
            "delete payment",
            () => page.click("#view [data-act=delPay][data-p=p1]"),
            (d) => d.groups[1].items[0].payments.length === 0,
        ],
        [
            "scenario applied",
            () =>
                go(page, "overview")
                    .then(() => page.locator("#view input[type=range][data-f=scenario]").fill("110"))
                    .then(() => page.click("#view [data-act=applyScenario]")),
            (d) => d.guests === 110,
        ],
        [
            "settings",
            () => go(page, "settings").then(() => commit(page, '[data-f="doc.location"]', "Hydra")),
            (d) => d.location === "Hydra",
        ],
    ];
    for (const [what, act, check] of steps) {
        await settled(page);
        await act();
        await written(page, check, what);
    }
    await page.close();
});

test("a category folded while a write is under way is written by the next save", async () => {
    const page = await opened(t, DOC, "expenses");
    // The file's writes wait for the test's word, so the fold lands in the middle of one.
    await app(page, async () => {
        const { host } = await import("./js/host.js");
        const write = host.writeChecked;
        host.writeChecked = (...args) =>
            new Promise((done) => {
                globalThis.__release = () => {
                    host.writeChecked = write;
                    done(write(...args));
                };
            });
    });
    await commit(page, '[data-f="it.name"][data-i=i1]', "Grand hall");
    await page.waitForFunction(() => globalThis.__release, null, { timeout: 2500 });
    await page.click("button[data-act=toggleCat][data-g=g2]");
    await page.evaluate(() => __release());
    const first = await written(page, (d) => hall(d).name === "Grand hall", "the name");
    assert.deepEqual([first.groups[1].open, await page.evaluate(() => __S.dirty)], [false, true]);
    await written(page, (d) => d.groups[1].open === true, "the fold");
    await page.close();
});

test("folding all, opening a category from the overview, the what-if and the payment editor write nothing", async () => {
    const page = await opened(t, DOC);
    await page.evaluate((path) => {
        const set = __fakeFiles.set.bind(__fakeFiles);
        globalThis.__writes = 0;
        __fakeFiles.set = (k, v) => (k === path && __writes++, set(k, v));
    }, PATH);
    const slider = page.locator("#view input[type=range][data-f=scenario]");
    await slider.fill("150");
    await page.fill("#view input:not([type=range])[data-f=scenario]", "80");
    await page.press("#view input:not([type=range])[data-f=scenario]", "Enter");
    await page.click("#view [data-act=resetScenario]");
    await page.click("#view [data-act=opencat][data-g=g2]");
    await page.waitForFunction(() => __S.view === "expenses");
    await page.click("[data-act=expandAll]");
    await page.click("[data-act=collapseAll]");
    await page.click("[data-act=expandAll]");
    await page.click("[data-act=togglePay][data-i=i1]");
    await page.waitForTimeout(1500);
    const state = await page.evaluate(() => [
        __writes,
        __S.dirty,
        __S.doc.groups.map((g) => g.open),
        __S.scenario,
        __S.doc.guests,
    ]);
    assert.deepEqual(state, [0, false, [true, true], null, 100]);
    await page.close();
});
