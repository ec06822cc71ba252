// The payments screen: the schedule's order with its late and soon notes, the summary strip,
// and the add form with its refusals.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, dialog, answer, settled } from "./lib.js";
import { budget, group, item, pay, opened, show, today, daysAfter, look } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const WARN = "rgb(163, 74, 46)";
const DAY = "2026-03-10";

// The schedule's rows in order: payment id, due cell, item cell, note, amount, and the colour of the due cell.
const schedule = (page) =>
    page.$$eval('#view [data-f="p.paid"]', (boxes) =>
        boxes.map((box) => {
            const cells = [...box.closest("tr").children];
            return [
                box.dataset.p,
                cells[0].textContent,
                cells[1].textContent,
                cells[2].textContent,
                cells[3].textContent,
                getComputedStyle(cells[0]).color,
            ];
        }),
    );

// The summary strip: each card's value and small line.
const summary = (page) =>
    look(page, (h) =>
        ["Planned", "Paid", "Overdue", "Not planned yet"].map((l) => h.cell(document.querySelector("#view"), l)),
    );

test("the schedule lists unpaid payments by date, undated ones after them and paid ones last, with how late or soon each is", async () => {
    const doc = budget([
        group("g", "Venue", [
            item("ih", "Hall", 0, 1000, [pay("ph1", 100, daysAfter(DAY, -10), true), pay("ph2", 50)]),
            item("ib", "Band", 0, 0, [
                pay("pb1", 200, daysAfter(DAY, 15)),
                pay("pb2", 300, daysAfter(DAY, -1), false, "deposit"),
            ]),
            item("ic", "Cake", 0, 0, [
                pay("pc1", 40, DAY),
                pay("pc2", 60, daysAfter(DAY, 1)),
                pay("pc3", 70, "", true),
            ]),
        ]),
    ]);
    const page = await opened(t, doc, "payments");
    await today(page, DAY);
    const rows = await schedule(page);
    const GREY = "rgb(125, 135, 141)";
    const INK = rows[1][5];
    assert.deepEqual(rows, [
        ["pb2", "9 Mar 2026Overdue", "BandVenue", "deposit", "€300", WARN],
        ["pc1", "10 Mar 2026In 0 days", "CakeVenue", "", "€40", INK],
        ["pc2", "11 Mar 2026In 1 day", "CakeVenue", "", "€60", INK],
        ["pb1", "25 Mar 2026", "BandVenue", "", "€200", INK],
        ["ph2", "No date", "HallVenue", "", "€50", INK],
        ["ph1", "28 Feb 2026", "HallVenue", "", "€100", GREY],
        ["pc3", "No date", "CakeVenue", "", "€70", GREY],
    ]);
    assert.notEqual(INK, WARN);
    assert.deepEqual(await summary(page), [
        ["Planned", "€820", "7 payments"],
        ["Paid", "€170"],
        ["Overdue", "€300", "1 payment"],
        ["Not planned yet", "€180", "Cost not yet in the schedule"],
    ]);
    const overdueColour = await look(
        page,
        (h) => getComputedStyle(h.leaf(document.querySelector("#view"), "Overdue").nextElementSibling).color,
    );
    assert.equal(overdueColour, WARN);

    // Ticked as paid, a late payment leaves the late ones and goes below every unpaid one.
    await page.check('#view [data-f="p.paid"][data-p="pb2"]');
    await page.waitForFunction(() => __S.doc.groups[0].items[1].payments[1].paid);
    await settled(page);
    const moved = await schedule(page);
    assert.deepEqual(
        moved.map((r) => r[0]),
        ["pc1", "pc2", "pb1", "ph2", "ph1", "pb2", "pc3"],
    );
    assert.deepEqual(moved[5].slice(1, 2).concat(moved[5][5]), ["9 Mar 2026", GREY]);
    await page.close();
});

test("the summary counts one payment in the singular, none as 0 payments twice, and never plans below nothing", async () => {
    const cases = [
        [
            "no payments",
            budget([group("g", "Venue", [item("i", "Hall", 500)])]),
            [
                ["Planned", "€0", "0 payments"],
                ["Paid", "€0"],
                ["Overdue", "€0", "0 payments"],
                ["Not planned yet", "€500", "Cost not yet in the schedule"],
            ],
        ],
        [
            "one payment",
            budget([group("g", "Venue", [item("i", "Hall", 500, 0, [pay("p", 200)])])]),
            [
                ["Planned", "€200", "1 payment"],
                ["Paid", "€0"],
                ["Overdue", "€0", "0 payments"],
                ["Not planned yet", "€300", "Cost not yet in the schedule"],
            ],
        ],
        [
            "more planned than it costs",
            budget([group("g", "Venue", [item("i", "Hall", 0, 500, [pay("p", 400, "", true), pay("q", 300)])])]),
            [
                ["Planned", "€700", "2 payments"],
                ["Paid", "€400"],
                ["Overdue", "€0", "0 payments"],
                ["Not planned yet", "€0", "Cost not yet in the schedule"],
            ],
        ],
    ];
    const page = await t.open();
    for (const [label, doc, want] of cases) {
        await show(page, doc, "payments");
        assert.deepEqual(await summary(page), want, label);
    }
    await show(page, cases[0][1], "payments");
    assert.equal(await page.locator('#view [data-f="p.paid"]').count(), 0);
    assert.ok(
        await page
            .getByText("No payments yet. Add your first one above, or from any item in Expenses.", { exact: true })
            .isVisible(),
    );
    await page.close();
});

// The add form's fields as the screen shows them.
const form = (page) =>
    page.evaluate(() => {
        const read = (k) => document.querySelector(`#view [data-pf="${k}"]`).value;
        const list = document.querySelector('#view [data-pf="item"]');
        return {
            groups: [...list.querySelectorAll("optgroup")].map((g) => [
                g.label,
                ...[...g.children].map((o) => `${o.textContent}=${o.value}`),
            ]),
            loose: [...list.children].filter((c) => c.tagName !== "OPTGROUP").length,
            values: ["item", "amount", "due", "note"].map(read),
        };
    });

test("the add form offers every item by category, refuses a payment without an amount, and keeps the item after an add", async () => {
    const doc = budget([
        group("g1", "Venue", [item("i1", "Hall"), item("i2", "")]),
        group("g2", "Empty"),
        group("g3", "Flowers", [item("i3", "Bouquet")]),
    ]);
    const page = await opened(t, doc, "payments");
    await today(page, DAY);
    assert.deepEqual(await form(page), {
        groups: [
            ["Venue", "Hall=g1|i1", "Untitled item=g1|i2"],
            ["Flowers", "Bouquet=g3|i3"],
        ],
        loose: 0,
        values: ["g1|i1", "", "", ""],
    });

    await page.selectOption('#view [data-pf="item"]', "g3|i3");
    await page.fill('#view [data-pf="due"]', "2026-05-01");
    await page.fill('#view [data-pf="note"]', " balance ");
    await page.click("#view [data-act=payFormAdd]");
    await dialog(page).waitFor();
    assert.deepEqual(
        [await dialog(page).locator("h2").textContent(), await dialog(page).locator("p").textContent()],
        ["Add an amount.", "Type how much this payment is."],
    );
    await answer(page, "OK");
    assert.deepEqual((await form(page)).values, ["g3|i3", "", "2026-05-01", " balance "]);

    await page.fill('#view [data-pf="amount"]', "1.250,50");
    await page.click("#view [data-act=payFormAdd]");
    await page.waitForFunction(() => __S.doc.groups[2].items[0].payments.length === 1);
    assert.equal(await page.textContent("#toast"), "Payment added.");
    const p = await page.evaluate(() => __S.doc.groups[2].items[0].payments[0]);
    assert.deepEqual([p.amount, p.due, p.paid, p.note], [1250.5, "2026-05-01", false, " balance "]);
    await settled(page);
    assert.deepEqual((await form(page)).values, ["g3|i3", "", "", ""]);
    assert.deepEqual(
        (await schedule(page)).map((r) => r.slice(0, 5)),
        [[p.id, "1 May 2026", "BouquetFlowers", " balance ", "€1,250.50"]],
    );
    await page.close();
});

test("without any item the add form's list is empty and an add asks for an item first", async () => {
    const page = await opened(t, budget([group("g", "Empty")]), "payments");
    assert.deepEqual(await form(page), { groups: [], loose: 0, values: ["", "", "", ""] });
    await page.fill('#view [data-pf="amount"]', "100");
    await page.click("#view [data-act=payFormAdd]");
    await dialog(page).waitFor();
    assert.deepEqual(
        [await dialog(page).locator("h2").textContent(), await dialog(page).locator("p").textContent()],
        ["Choose an item.", "Every payment belongs to an item. Add items in Expenses first."],
    );
    await answer(page, "OK");
    assert.equal(await page.locator('#view [data-pf="amount"]').inputValue(), "100");
    await page.close();
});
