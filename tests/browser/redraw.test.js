// The redraw against its oracle: after every step of random sequences of what a couple does, on
// random budgets, the page equals a fresh draw of the same state. QUILLORY_ORACLE_RUNS sets how
// many sequences (a longer run on demand: QUILLORY_ORACLE_RUNS=1000).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fc from "fast-check";
import { setup, settled } from "./lib.js";
import { runSteps, step, budget, view, PATH, OTHER } from "./oracle.js";
import { exampleDoc } from "../../page/js/model.js";
import { generated } from "../../bench/shared.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const RUNS = Number(process.env.QUILLORY_ORACLE_RUNS ?? 150);

const EMPTY = { format: "qlr", version: 1, groups: [] };
// Sequences that once drew something else than the state: kept, and run first.
const FOUND = [
    // The rows of a deleted open category stayed where the next category's head belongs.
    { doc: exampleDoc(new Date("2026-12-30T12:00:00")), view: "expenses", steps: [{ a: "delCat", n: 0 }] },
    // A field committed with a text its rule changes went on showing the text.
    {
        doc: EMPTY,
        view: "overview",
        steps: [
            { a: "field", n: 0, text: "" },
            { a: "go", n: 0 },
        ],
    },
    { doc: { ...EMPTY, scenarioGuests: 150 }, view: "overview", steps: [{ a: "scenario", n: 0, text: "0" }] },
    // A checkbox that had the focus was given a value attribute of its own.
    {
        doc: { ...EMPTY, groups: [{ id: "a", name: "", open: false, items: [{ id: "a", payments: [{ id: "a" }] }] }] },
        view: "payments",
        steps: [{ a: "paid", n: 0 }],
    },
];

test("the sequences once found draw what a fresh draw of the same state draws", async () => {
    const page = await t.open();
    for (const [k, found] of FOUND.entries()) {
        const r = await page.evaluate(runSteps, { other: EMPTY, ...found, path: PATH, otherPath: OTHER });
        assert.ok(r.ok, `sequence ${k}, after step ${r.step} (${r.kind}): ${r.diff}`);
    }
    await page.close();
});

test("every redraw draws what a fresh draw of the same state draws", { timeout: 30 * 60000 }, async () => {
    const page = await t.open();
    await fc.assert(
        fc.asyncProperty(
            budget,
            budget,
            view,
            fc.array(step, { minLength: 1, maxLength: 30 }),
            async (doc, other, v, steps) => {
                // Each sequence on a page of its own, so that a failing one is found again as it is.
                await page.reload();
                await settled(page);
                const r = await page.evaluate(runSteps, { doc, other, view: v, steps, path: PATH, otherPath: OTHER });
                assert.ok(r.ok, `after step ${r.step} (${r.kind}): ${r.diff}`);
            },
        ),
        { numRuns: RUNS, includeErrorInReport: true },
    );
    await page.close();
});

// Long budgets, whose lists are drawn as windows onto them: one long category or several.
const long = fc
    .record({ items: fc.constantFrom(160, 420), groups: fc.constantFrom(1, 3, 12), open: fc.boolean() })
    .map(({ items, groups, open }) => {
        const doc = generated({ items, groups });
        for (const g of doc.groups) g.open = open;
        return JSON.parse(JSON.stringify(doc));
    });
const scrolling = fc.oneof(step, fc.record({ a: fc.constant("scroll"), n: fc.nat(60), text: fc.constant("") }));

test(
    "a long list draws the whole list's rows in their places, every row in sight",
    { timeout: 30 * 60000 },
    async () => {
        const page = await t.open();
        await fc.assert(
            fc.asyncProperty(
                long,
                fc.constantFrom("expenses", "payments"),
                fc.array(scrolling, { minLength: 1, maxLength: 20 }),
                async (doc, v, steps) => {
                    await page.reload();
                    await settled(page);
                    const r = await page.evaluate(runSteps, {
                        doc,
                        other: EMPTY,
                        view: v,
                        steps,
                        path: PATH,
                        otherPath: OTHER,
                    });
                    assert.ok(r.ok, `after step ${r.step} (${r.kind}): ${r.diff}`);
                },
            ),
            { numRuns: Math.ceil(RUNS / 6), includeErrorInReport: true },
        );
        await page.close();
    },
);

test("a committed estimate redraws its row, its category's head and the totals, and nothing else", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    await page.click(".tab[data-v=expenses]");
    await page.click("[data-act=expandAll]");
    await settled(page);
    // The lists' margins are drawn after the frame that shows them open.
    for (let k = 0; k < 2; k++)
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
    const [g, i] = await page.evaluate(() => [__S.doc.groups[0].id, __S.doc.groups[0].items[4].id]);
    await page.evaluate(() => {
        globalThis.__touched = new Set();
        new MutationObserver((records) => {
            for (const r of records) {
                const el = r.target.nodeType === Node.ELEMENT_NODE ? r.target : r.target.parentElement;
                const block = el.closest("[id^=it-], [id^=head-], #totals");
                // The totals bar put in anew whole, as WebKitGTK would not repaint it changed.
                const bar =
                    r.type === "childList" && [...r.addedNodes, ...r.removedNodes].every((n) => n.id === "totals");
                __touched.add(bar ? "totals" : block ? block.id : el.tagName + "." + el.className);
            }
        }).observe(document.getElementById("view"), {
            subtree: true,
            childList: true,
            attributes: true,
            characterData: true,
        });
    });
    const estimate = page.locator(`[data-f="it.est"][data-i="${i}"]`);
    await estimate.fill("1234");
    await estimate.press("Tab");
    await page.waitForFunction((i) => __S.doc.groups[0].items[4].est === 1234, i);
    await settled(page);
    assert.deepEqual((await page.evaluate(() => [...__touched])).sort(), [`head-${g}`, `it-${i}`, "totals"].sort());
    await page.close();
});
