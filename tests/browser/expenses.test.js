// The expenses screen: folding, adding and deleting items and categories, renaming, the
// suggested limits, the payment editor, what each item row shows, the totals bar, and fields
// committed by Tab and Enter.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer, settled } from "./lib.js";
import { budget, group, item, pay, opened, show, go, look, written } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const WARN = "rgb(163, 74, 46)";
const GOOD = "rgb(47, 107, 79)";
const SLATE = "rgb(62, 76, 85)";

const DOC = budget(
    [
        group(
            "g1",
            "Venue",
            [
                item("i1", "Hall", 450, 480),
                item("i2", "Meal", 65, 0, [], { perGuest: true }),
                item("i3", "", 0, 0, [pay("p1", 0)]),
                item("i4", "Spare"),
            ],
            { limit: 5000 },
        ),
        group("g2", "Flowers", [item("i5", "Bouquet", 2400, 2200)], { open: false }),
        group("g3", "Empty", [], { open: false }),
    ],
    { guests: 120, budget: 10000 },
);

const folds = (page) => page.evaluate(() => __S.doc.groups.map((g) => g.open));

async function question(page) {
    await dialog(page).waitFor();
    return [await dialog(page).locator("h2").textContent(), await dialog(page).locator("p").first().textContent()];
}

test("a click on a category's head folds it and is saved; a click or typing in its limit field does not fold", async () => {
    const page = await opened(t, DOC, "expenses");
    await page.locator('[data-cat="g2"]').getByText("Flowers", { exact: true }).click();
    assert.deepEqual(await folds(page), [true, true, false]);
    assert.equal(await page.evaluate(() => __S.dirty), true);
    await written(page, (d) => d.groups[1].open === true);
    assert.equal(await page.locator('[data-f="it.name"][data-i="i5"]').inputValue(), "Bouquet");

    const limit = page.locator('[data-f="g.limit"][data-g="g2"]');
    await limit.click();
    await page.locator('[data-cat="g2"] [data-stop]').getByText("Limit").click();
    await limit.fill("300");
    await limit.press("Enter");
    await page.waitForFunction(() => __S.doc.groups[1].limit === 300);
    assert.deepEqual(await folds(page), [true, true, false]);
    await page.close();
});

test("expand all and collapse all fold every category without marking the budget changed", async () => {
    const page = await opened(t, DOC, "expenses");
    for (const [act, want, fields] of [
        ["expandAll", [true, true, true], 5],
        ["collapseAll", [false, false, false], 0],
    ]) {
        await page.click(`[data-act=${act}]`);
        await settled(page);
        assert.deepEqual(
            [await folds(page), await page.evaluate(() => __S.dirty), await page.locator('[data-f="it.name"]').count()],
            [want, false, fields],
            act,
        );
    }
    await page.close();
});

test("a new item is appended empty and its name field takes the focus in the redraw that draws it", async () => {
    const page = await opened(t, DOC, "expenses");
    // Whether the new name field has the focus once the redraw that put it in the page is done:
    // a focus given in a later task would show the row first without it.
    await page.evaluate(() => {
        const watch = new MutationObserver(() => {
            const id = __S.doc.groups[0].items[4]?.id;
            const field = id && document.querySelector(`#view [data-f="it.name"][data-i="${id}"]`);
            if (!field) return;
            window.focusedWhenDrawn = document.activeElement === field;
            watch.disconnect();
        });
        watch.observe(document.getElementById("view"), { childList: true, subtree: true });
    });
    await page.click("[data-act=addItem][data-g=g1]");
    await page.waitForFunction(() => {
        const el = document.activeElement;
        return el?.dataset.f === "it.name" && el.dataset.i === __S.doc.groups[0].items.at(-1).id;
    });
    assert.equal(await page.evaluate(() => window.focusedWhenDrawn), true);
    await page.keyboard.type("Cake");
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => __S.doc.groups[0].items.at(-1).name === "Cake");
    assert.deepEqual(await page.evaluate(() => __S.doc.groups[0].items.map((it) => it.name)), [
        "Hall",
        "Meal",
        "",
        "Spare",
        "Cake",
    ]);
    await page.close();
});

test("deleting an item asks only when it has an amount or a payment, naming it and its payments", async () => {
    const cases = [
        ["i4", null],
        ["i1", "“Hall” and its 0 payment(s) will be removed."],
        ["i3", "“Untitled item” and its 1 payment(s) will be removed."],
    ];
    const page = await opened(t, DOC, "expenses");
    const ids = () => page.evaluate(() => __S.doc.groups[0].items.map((it) => it.id));
    for (const [id, text] of cases) {
        const del = page.locator(`[data-act=delItem][data-i="${id}"]`);
        if (text) {
            await del.click();
            assert.deepEqual(await question(page), ["Delete this item?", text], id);
            await answer(page, "Cancel");
            assert.ok((await ids()).includes(id), `${id} kept`);
            await del.click();
            await answer(page, "Delete");
        } else {
            await del.click();
            assert.equal(await page.locator("#layer .scrim").count(), 0, `${id} asks nothing`);
        }
        await page.waitForFunction((id) => !__S.doc.groups[0].items.some((it) => it.id === id), id);
    }
    assert.deepEqual(await ids(), ["i2"]);
    await page.close();
});

test("deleting a category always asks, an empty one too, and a no keeps it", async () => {
    const page = await opened(t, DOC, "expenses");
    await page.click("[data-act=expandAll]");
    await page.click("[data-act=delCat][data-g=g1]");
    assert.deepEqual(await question(page), [
        "Delete this category?",
        "“Venue” and its 4 item(s) and their payments will be removed.",
    ]);
    await answer(page, "Cancel");
    await page.click("[data-act=delCat][data-g=g3]");
    assert.deepEqual(await question(page), [
        "Delete this category?",
        "“Empty” and its 0 item(s) and their payments will be removed.",
    ]);
    await answer(page, "Delete");
    await page.waitForFunction(() => __S.doc.groups.length === 2);
    assert.deepEqual(await page.evaluate(() => __S.doc.groups.map((g) => g.id)), ["g1", "g2"]);
    await page.close();
});

test("renaming offers the title as shown, so a partner's name becomes fixed text; an empty name changes nothing", async () => {
    const doc = budget([group("gp", "{p1} attire & beauty", [], { key: "p1" })], { couple: { p1: "Zoë", p2: "" } });
    const page = await opened(t, doc, "expenses");
    const cases = [
        // typed (null: left as offered), button, stored name
        [null, "Rename", "Zoë's attire & beauty"],
        ["  Outfits  ", "Rename", "Outfits"],
        ["   ", "Rename", "Outfits"],
        ["Shoes", "Cancel", "Outfits"],
    ];
    for (const [typed, button, want] of cases) {
        await page.click("[data-act=renameCat][data-g=gp]");
        await dialog(page).waitFor();
        const field = dialog(page).locator("input[name=n]");
        if (typed === null)
            assert.deepEqual(
                [await dialog(page).locator("h2").textContent(), await field.inputValue()],
                ["Rename the category.", "Zoë's attire & beauty"],
            );
        else await field.fill(typed);
        await answer(page, button);
        await settled(page);
        assert.equal(await page.evaluate(() => __S.doc.groups[0].name), want, JSON.stringify(typed));
    }
    // The partner's new name no longer reaches the renamed title.
    await page.evaluate(() => (__S.doc.couple.p1 = "Ana"));
    await page.click("[data-act=renameCat][data-g=gp]");
    assert.equal(await dialog(page).locator("input[name=n]").inputValue(), "Outfits");
    await answer(page, "Cancel");
    await page.close();
});

test("a new category takes the trimmed name, comes open with one empty item, and an empty name adds none", async () => {
    const page = await opened(t, DOC, "expenses");
    for (const typed of ["   ", "  Welcome party  "]) {
        await page.click("[data-act=addCat]");
        await dialog(page).waitFor();
        assert.equal(await dialog(page).locator("h2").textContent(), "Add a category.");
        assert.equal(await dialog(page).locator("input[name=n]").getAttribute("placeholder"), "e.g. Welcome party");
        await dialog(page).locator("input[name=n]").fill(typed);
        await answer(page, "Add");
        await settled(page);
    }
    const added = await page.evaluate(() => {
        const g = __S.doc.groups.at(-1);
        return {
            count: __S.doc.groups.length,
            name: g.name,
            open: g.open,
            items: g.items.map((it) => it.name),
            fields: document.querySelectorAll(`[data-cat="${g.id}"] [data-f="it.name"]`).length,
        };
    });
    assert.deepEqual(added, { count: 4, name: "Welcome party", open: true, items: [""], fields: 1 });
    await page.close();
});

test("suggested limits need a budget, show the split beside the limits of now, and are applied on request", async () => {
    const doc = budget([group("r", "Reception", [], { key: "reception", limit: 500 }), group("o", "Own")]);
    const page = await opened(t, doc, "expenses");
    await page.click("[data-act=suggest]");
    assert.deepEqual(await question(page), ["Set your budget first.", "Type your total budget, then try again."]);
    await answer(page, "OK");

    const total = page.locator('[data-f="doc.budget"]');
    await total.fill("1000");
    await total.press("Enter");
    await page.waitForFunction(() => __S.doc.budget === 1000);
    await page.click("[data-act=suggest]");
    const shown = await question(page);
    const rows = await dialog(page)
        .locator("tr")
        .evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
    assert.deepEqual(shown, [
        "Suggested limits.",
        "A typical split of your €1,000 budget. Treat it as a starting point, then adjust any limit in Expenses.",
    ]);
    assert.deepEqual(rows, [
        ["Category", "Now", "Suggested"],
        ["Reception", "€500", "€940"],
        ["Own", "—", "€60"],
    ]);
    await answer(page, "Use these limits");
    await page.waitForFunction(() => __S.doc.groups[1].limit === 60);
    assert.equal(await page.textContent("#toast"), "Limits set.");
    await settled(page);
    assert.deepEqual(await page.locator('[data-f="g.limit"]').evaluateAll((els) => els.map((e) => e.value)), [
        "940",
        "60",
    ]);
    await page.close();
});

// The open payment editor: its heading, its facts, its amount fields and its buttons.
const editor = (page, heading) =>
    look(
        page,
        (h, heading) => {
            const el = h.leaf(document.querySelector("#view"), heading);
            if (!el) return null;
            const row = el.closest("tr");
            return {
                facts: el.nextElementSibling.textContent,
                amounts: [...row.querySelectorAll('[data-f="p.amount"]')].map((f) => f.value),
                empty: !!h.leaf(row, "No payments yet."),
                buttons: [...row.querySelectorAll("[data-act]:not([data-p])")].map((b) => b.textContent),
            };
        },
        heading,
    );

test("the payment editor adds payments, the exact rest of the cost, and deletes them", async () => {
    const doc = budget([group("g", "Venue", [item("ih", "Hall", 0, 100.3, [pay("p1", 50.1)]), item("ie", "")])]);
    const page = await opened(t, doc, "expenses");
    const paidButton = page.locator("[data-act=togglePay][data-i=ih]");
    const amounts = () => page.evaluate(() => __S.doc.groups[0].items[0].payments.map((p) => p.amount));
    assert.equal(await paidButton.textContent(), "Add 1 payment");
    await paidButton.click();
    await settled(page);
    assert.deepEqual(await editor(page, "Payments for Hall"), {
        facts: "Cost €100.30 · planned €50.10 · €50.20 not planned yet",
        amounts: ["50.1"],
        empty: false,
        buttons: ["+ Add payment", "+ Add the remaining €50.20"],
    });

    await page.click("[data-act=addPayRest][data-i=ih]");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].payments.length === 2);
    await settled(page);
    assert.deepEqual(await amounts(), [50.1, 50.199999999999996]);
    assert.deepEqual(await editor(page, "Payments for Hall"), {
        facts: "Cost €100.30 · planned €100.30",
        amounts: ["50.1", "50.2"],
        empty: false,
        buttons: ["+ Add payment"],
    });
    assert.equal(await paidButton.textContent(), "Add 2 payments");

    await page.click("[data-act=addPay][data-i=ih]");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].payments.length === 3);
    const added = await page.evaluate(() => __S.doc.groups[0].items[0].payments[2]);
    assert.deepEqual([added.amount, added.due, added.paid, added.note], [0, "", false, ""]);
    await settled(page);
    await page.click(`[data-act=delPay][data-p="${added.id}"]`);
    await page.waitForFunction(() => __S.doc.groups[0].items[0].payments.length === 2);

    // The rest is written to the cent wherever the payment is listed.
    await go(page, "payments");
    assert.ok(await page.locator("#view td", { hasText: /^€50\.20$/ }).count(), "€50.20 in the schedule");
    await go(page, "expenses");

    // One editor at a time: opening another item's closes the first.
    await page.click("[data-act=togglePay][data-i=ie]");
    await settled(page);
    assert.equal(await editor(page, "Payments for Hall"), null);
    assert.deepEqual(await editor(page, "Payments for this item"), {
        facts: "Add a cost or estimate first, or just record what you pay.",
        amounts: [],
        empty: true,
        buttons: ["+ Add payment"],
    });
    const names = await page.evaluate(() =>
        ["it.est", "it.act"]
            .map((f) => document.querySelector(`[data-f="${f}"][data-i=ie]`).getAttribute("aria-label"))
            .concat(document.querySelector("[data-act=delItem][data-i=ie]").getAttribute("aria-label")),
    );
    assert.deepEqual(names, ["Estimate for Untitled item", "Cost for Untitled item", "Delete Untitled item"]);
    await page.click("[data-act=togglePay][data-i=ie]");
    await settled(page);
    assert.equal(await editor(page, "Payments for this item"), null);
    await page.close();
});

test("each item row shows its status chip, the difference with its sign and colour, and a per-guest item its total", async () => {
    const doc = budget(
        [
            group("g", "Venue", [
                item("a", "Idea"),
                item("b", "Cake", 450),
                item("c", "Hall", 450, 480),
                item("d", "Band", 2400, 2200, [pay("p1", 100, "", true)]),
                item("e", "Rings", 0, 500, [pay("p2", 500, "", true)]),
                item("f", "Meal", 65, 0, [], { perGuest: true }),
            ]),
        ],
        { guests: 120 },
    );
    const page = await opened(t, doc, "expenses");
    const rows = await page.$$eval('[data-f="it.name"]', (fields) =>
        fields.map((f) => {
            const cells = [...f.closest("tr").children];
            const chip = cells[7].firstElementChild;
            const style = getComputedStyle(chip);
            return [
                f.value,
                cells[2].querySelector("p")?.textContent ?? null,
                cells[3].querySelector("p")?.textContent ?? null,
                cells[4].textContent,
                cells[5].textContent,
                cells[6].textContent,
                getComputedStyle(cells[6]).color,
                chip.textContent,
                chip.title,
                style.color + " on " + style.backgroundColor,
            ];
        }),
    );
    const SEA = "rgb(14, 58, 82)";
    assert.deepEqual(rows, [
        ["Idea", null, null, "Add", "—", "—", SLATE, "To plan", "No estimate yet", `${SLATE} on rgb(238, 233, 223)`],
        [
            "Cake",
            null,
            null,
            "Add",
            "€450",
            "—",
            SLATE,
            "Estimate",
            "An estimate, no quote yet",
            `${SEA} on rgb(227, 234, 238)`,
        ],
        [
            "Hall",
            null,
            null,
            "Add",
            "€480",
            "−€30",
            WARN,
            "Booked",
            "Quote agreed, nothing paid",
            `rgb(247, 244, 238) on ${SEA}`,
        ],
        [
            "Band",
            null,
            null,
            "€100 1 payment",
            "€2,100",
            "+€200",
            GOOD,
            "Deposit paid",
            "Partly paid",
            "rgb(122, 95, 48) on rgb(241, 230, 207)",
        ],
        ["Rings", null, null, "€500 1 payment", "—", "—", SLATE, "Paid", "Fully paid", `${GOOD} on rgb(224, 236, 229)`],
        [
            "Meal",
            "× 120 = €7,800",
            "per guest",
            "Add",
            "€7,800",
            "—",
            SLATE,
            "Estimate",
            "An estimate, no quote yet",
            `${SEA} on rgb(227, 234, 238)`,
        ],
    ]);
    await page.close();
});

test("the totals bar sums the budget, turns to over budget past it, and says guests also for one", async () => {
    const hall = (budgetAmount) =>
        budget([group("g", "Venue", [item("h", "Hall", 300, 200, [pay("p", 50, "", true)])])], {
            guests: 1,
            budget: budgetAmount,
        });
    const bar = () =>
        look(page, (h) => {
            const bar = h.leaf(document.querySelector("#view"), "Still to pay").parentElement.parentElement;
            const last = bar.children[4].lastElementChild;
            return [...[...bar.children].map((c) => c.textContent), getComputedStyle(last).color];
        });
    const page = await opened(t, hall(1000), "expenses");
    assert.deepEqual((await bar()).slice(0, 6), [
        "Estimate€300",
        "Total cost€200",
        "Paid€50",
        "Still to pay€150",
        "Left of €1,000€800",
        "1 guests · €200 each",
    ]);
    await show(page, hall(100), "expenses");
    assert.deepEqual((await bar()).slice(4), ["Over budget€100", "1 guests · €200 each", "rgb(240, 166, 140)"]);
    await page.close();
});

test("Tab commits a field and the focus moves on with its text selected; Enter commits and keeps the focus there", async () => {
    const page = await opened(t, DOC, "expenses");
    const focus = () =>
        page.evaluate(() => {
            const el = document.activeElement;
            return [
                el.dataset.f ?? el.tagName,
                el.dataset.i ?? null,
                el.selectionStart ?? null,
                el.selectionEnd ?? null,
            ];
        });
    const estimate = page.locator('[data-f="it.est"][data-i="i1"]');
    await estimate.fill("1.234,5");
    await estimate.press("Tab");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].est === 1234.5);
    await settled(page);
    assert.deepEqual([await focus(), await estimate.inputValue()], [["it.act", "i1", 0, 3], "1,234.5"]);

    await page.keyboard.type("5");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].act === 5);
    await settled(page);
    assert.deepEqual(
        [(await focus()).slice(0, 2), await page.locator('[data-f="it.act"][data-i="i1"]').inputValue()],
        [["it.act", "i1"], "5"],
    );
    // Tab goes on from the field, to the item's payments.
    await page.keyboard.press("Tab");
    assert.deepEqual(
        await page.evaluate(() => [document.activeElement.dataset.act, document.activeElement.dataset.i]),
        ["togglePay", "i1"],
    );

    const name = page.locator('[data-f="it.name"][data-i="i1"]');
    await name.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" B");
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].name === "Hall B");
    await settled(page);
    assert.deepEqual((await focus()).slice(0, 2), ["it.perGuest", "i1"]);

    // Text typed and not yet committed keeps its caret when another row of the same category is redrawn.
    await name.click();
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.type("x");
    await app(page, (a) => {
        a.S.doc.groups[0].items[3].est = 70;
        a.renderNow();
    });
    assert.deepEqual(
        [await focus(), await name.inputValue(), await page.evaluate(() => __S.doc.groups[0].items[0].name)],
        [["it.name", "i1", 3, 3], "Haxll B", "Hall B"],
    );
    await page.close();
});
