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

// What `read` gives of each element that `selector` finds, by the element's id or data-i, read
// on the way down the screen a screen at a time (a long list draws what is in sight), in
// the screen's order.
const throughout = (page, selector, read) =>
    page.evaluate(
        async ([selector, source]) => {
            const read = new Function(`return (${source})`)();
            const view = document.getElementById("view");
            const seen = new Map();
            for (view.scrollTop = 0; ; view.scrollTop += view.clientHeight) {
                await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
                for (const el of view.querySelectorAll(selector)) seen.set(el.id || el.dataset.i, read(el));
                if (view.scrollTop + view.clientHeight >= view.scrollHeight - 1) break;
            }
            view.scrollTop = 0;
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            return [...seen.values()];
        },
        [selector, read.toString()],
    );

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
    await page.waitForFunction(() => __S.doc.groups.every((g) => g.open));
    await page.click("[data-act=togglePay][data-i=i0]");
    await settled(page);
    // A long list draws what is in sight: every name is read on the way down the screen.
    const drawn = await throughout(page, '#view [data-f="it.name"]', (f) => f.value);
    const expenses = await look(page, (h) => {
        const view = document.querySelector("#view");
        return {
            blocks: view.querySelectorAll("[data-cat]").length,
            titles: [...view.querySelectorAll("[data-cat]")].map((c) => c.querySelector("h2").textContent),
            note: view.querySelector('[data-f="p.note"][data-i=i0]').value,
            amount: view.querySelector('[data-f="it.est"][data-i=i0]').value,
            total: h.cell(view, "Total cost")[1],
        };
    });
    assert.deepEqual(drawn, itemNames);
    assert.deepEqual(expenses, {
        blocks: N,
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
    const cells = await throughout(page, '#view tr[id^="pay-"]', (row) => [
        row.children[2].textContent,
        row.children[1].firstElementChild.textContent,
        row.children[3].textContent,
    ]);
    // The form's list of items is filled as it takes the focus.
    await page.focus('#view [data-pf="item"]');
    const payments = await page.evaluate((rows) => {
        const list = document.querySelector('#view [data-pf="item"]');
        return {
            notes: rows.map((cells) => cells[0]).sort(),
            items: rows.map((cells) => cells[1]).sort(),
            amounts: [...new Set(rows.map((cells) => cells[2]))],
            groups: [...list.querySelectorAll("optgroup")].map((g) => g.label),
            options: [...list.options].map((o) => o.textContent),
        };
    }, cells);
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
