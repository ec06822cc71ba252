// A budget made to break the screens: 500 categories, names at their longest, amounts of 1e15,
// emoji and right-to-left text everywhere, and markup in every name and note. Every screen
// and dialog shows the texts as typed and runs none of them.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, dialog, answer, settled } from "./lib.js";
import { budget, group, item, pay, opened, go, look, daysAfter } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const PWN = "<img src=x onerror=globalThis.__pwned=1>";
// A text of exactly n code units (the longest each field keeps), padded with ASCII so no cut
// falls inside an emoji.
const text = (n, k = "") => (`${PWN} 💍👰🏽‍♀️ مرحبا بالعالم שלום ${k} ` + "x".repeat(n)).slice(0, n);
const BIG = 1e15;
const N = 500;

const names = Array.from({ length: N }, (_, k) => text(120, "c" + k));
const itemNames = Array.from({ length: N }, (_, k) => text(160, "i" + k));
const notes = Array.from({ length: N }, (_, k) => text(200, "n" + k));
const short = (k) => (`${PWN}💍שלום${k}` + "x".repeat(60)).slice(0, 60);
const DOC = budget(
    names.map((name, k) =>
        group(
            "g" + k,
            name,
            [
                item("i" + k, itemNames[k], BIG, BIG, [
                    pay("p" + k, BIG, daysAfter("2030-01-01", k), k % 2 === 1, notes[k]),
                ]),
            ],
            { open: false },
        ),
    ),
    { budget: BIG, guests: 1, couple: { p1: short(1), p2: short(2) }, location: text(120, "loc") },
);

// No markup of the texts became an element, and none of their scripts ran.
const harmless = (page) =>
    page.evaluate(() => [
        globalThis.__pwned,
        [...document.querySelectorAll("img")].filter((i) => i.getAttribute("src") === "x").length,
    ]);

// The view never grows wider than the window: long names are cut, not spilled.
const fits = (page) =>
    page.evaluate(() => document.querySelector("#view").scrollWidth <= document.querySelector("#view").clientWidth);

test("a budget of hostile texts and huge amounts draws every screen with the texts as typed and runs no script", async () => {
    const page = await opened(t, DOC);
    await page.waitForTimeout(200);

    const overview = await look(
        page,
        (h, { first }) => {
            const view = document.querySelector("#view");
            const rows = [...view.querySelectorAll("[data-act=opencat]")];
            return {
                rows: rows.length,
                title: rows[0].firstElementChild.textContent,
                hover: rows[0].dataset.hover.startsWith(
                    first + ": estimate €1,000,000,000,000,000, cost €1,000,000,000,000,000, paid ",
                ),
                line: h.leaf(view, "Your wedding, budgeted.").previousElementSibling.textContent,
                cost: h.cell(view, "Total cost")[1],
                over: h.cell(view, "Over budget")[1],
                coming: [...h.card("Coming up.").lastElementChild.children].map(
                    (l) => l.querySelector("p").textContent,
                ),
            };
        },
        { first: names[0] },
    );
    assert.deepEqual(overview, {
        rows: N,
        title: names[0],
        hover: true,
        line: `${short(1)} & ${short(2)} · ${text(120, "loc")}`,
        cost: "€500,000,000,000,000,000",
        over: "€499,000,000,000,000,000",
        coming: [0, 2, 4, 6, 8, 10].map((k) => itemNames[k]),
    });
    assert.deepEqual([await harmless(page), await fits(page)], [[undefined, 0], true], "overview");

    await go(page, "expenses");
    await page.click("[data-act=expandAll]");
    await page.waitForFunction((n) => document.querySelectorAll('#view [data-f="it.name"]').length === n, N);
    await page.click("[data-act=togglePay][data-i=i0]");
    await settled(page);
    const expenses = await look(page, (h) => {
        const view = document.querySelector("#view");
        return {
            blocks: view.querySelectorAll("[data-cat]").length,
            names: [...view.querySelectorAll('[data-f="it.name"]')].map((f) => f.value),
            titles: [...view.querySelectorAll("[data-cat]")].map(
                (c) => c.querySelector("[data-act=toggleCat] h2").textContent,
            ),
            note: view.querySelector('[data-f="p.note"][data-i=i0]').value,
            amount: view.querySelector('[data-f="it.est"][data-i=i0]').value,
            total: h.cell(view, "Total cost")[1],
        };
    });
    assert.deepEqual(expenses, {
        blocks: N,
        names: itemNames,
        titles: names,
        note: notes[0],
        amount: "1,000,000,000,000,000",
        total: "€500,000,000,000,000,000",
    });
    assert.deepEqual([await harmless(page), await fits(page)], [[undefined, 0], true], "expenses");

    // The dialogs that quote a name show it as text too.
    await page.click("[data-act=renameCat][data-g=g0]");
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("input[name=n]").inputValue(), names[0]);
    await answer(page, "Cancel");
    await page.click("[data-act=delItem][data-i=i0]");
    await dialog(page).waitFor();
    assert.equal(
        await dialog(page).locator("p").first().textContent(),
        `“${itemNames[0]}” and its 1 payment(s) will be removed.`,
    );
    assert.deepEqual(await harmless(page), [undefined, 0], "dialogs");
    await answer(page, "Cancel");

    await go(page, "payments");
    const payments = await page.evaluate(() => {
        const view = document.querySelector("#view");
        const rows = [...view.querySelectorAll('[data-f="p.paid"]')].map((b) => b.closest("tr").children);
        const list = view.querySelector('[data-pf="item"]');
        return {
            notes: rows.map((cells) => cells[2].textContent).sort(),
            items: rows.map((cells) => cells[1].firstElementChild.textContent).sort(),
            amounts: [...new Set(rows.map((cells) => cells[3].textContent))],
            groups: [...list.querySelectorAll("optgroup")].map((g) => g.label),
            options: [...list.options].map((o) => o.textContent),
        };
    });
    assert.deepEqual(payments, {
        notes: [...notes].sort(),
        items: [...itemNames].sort(),
        amounts: ["€1,000,000,000,000,000"],
        groups: names,
        options: itemNames,
    });
    assert.deepEqual([await harmless(page), await fits(page)], [[undefined, 0], true], "payments");
    await page.close();
});
