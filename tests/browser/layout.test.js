// The screens' geometry as the style sheet lays it out: the stacked bar's smallest parts, and
// hostile values (long names, huge amounts, right-to-left text) kept inside the cell that holds them.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, settled, app } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

async function example() {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await settled(page);
    return page;
}

// Changes the open document, draws it again and waits for the frame.
async function redraw(page, fn, arg) {
    await page.evaluate(
        ([src, a]) => new Function("d", "a", `(${src})(d, a)`)(globalThis.__S.doc, a),
        [fn.toString(), arg],
    );
    await app(page, (a) => a.renderNow());
    await page.evaluate(() => new Promise(requestAnimationFrame));
}

// A part too small to see is still drawn 2 px wide; the rest then share what is left, and
// the row still reaches both ends of the bar.
test("parts held at 2 px leave the others to fill the bar edge to edge, 2 px apart", async () => {
    const page = await example();
    const cases = [
        ["over by a sliver: the overrun is held at 2 px", 51150, 1],
        ["a budget far above everything: paid, booked and estimated are held at 2 px", 1e8, 3],
    ];
    for (const [name, budget, held] of cases) {
        await redraw(page, (d, b) => (d.budget = b), budget);
        const m = await page.evaluate(() => {
            const bar = document.querySelector(".stack").getBoundingClientRect();
            const segs = [...document.querySelectorAll(".stack .seg")].map((s) => ({
                basis: parseFloat(s.style.flexBasis),
                r: s.getBoundingClientRect(),
            }));
            return {
                left: bar.left,
                right: bar.right,
                segs: segs.map((s) => ({ basis: s.basis, left: s.r.left, right: s.r.right, width: s.r.width })),
            };
        });
        const { segs } = m;
        assert.equal(segs.length, 4, name);
        assert.equal(
            segs.filter((s) => Math.abs(s.width - 2) < 0.01).length,
            held,
            `${name}: ${segs.map((s) => s.width)}`,
        );
        assert.ok(Math.abs(segs[0].left - m.left) < 0.5, `${name}: first part at the bar's left edge`);
        assert.ok(
            Math.abs(segs.at(-1).right - m.right) < 0.5,
            `${name}: last part at the bar's right edge (${segs.at(-1).right} vs ${m.right})`,
        );
        for (let k = 1; k < segs.length; k++)
            assert.ok(Math.abs(segs[k].left - segs[k - 1].right - 2) < 0.5, `${name}: 2 px before part ${k}`);
        const free = segs.filter((s) => s.width > 2.01);
        const room = m.right - m.left - 2 * (segs.length - 1) - 2 * held;
        const basis = free.reduce((a, s) => a + s.basis, 0);
        for (const s of free)
            assert.ok(Math.abs(s.width - (s.basis / basis) * room) < 1, `${name}: part of ${s.basis}% in proportion`);
    }
    await page.close();
});

// Every box that holds one figure or one name, per screen; nothing drawn inside it may reach past it.
const CELLS = [
    ["overview", ".hero-in, .kpi, .stack, .legend > div, .bar > *, .alerts .a, .list .li > *, .whatif, .res > div"],
    ["expenses", ".toolbar, .cat-h > :not(.chev), .items td, tr.pays td, .payrow > *, .totalsbar > *"],
    ["payments", ".sumstrip .card, .addpay > *, .ptable td, .pair > .card"],
];

test("long names, huge amounts and right-to-left text stay inside their cells on every screen", async () => {
    const page = await example();
    await page.setViewportSize({ width: 1100, height: 800 });
    await redraw(page, (d) => {
        const long = (s) => s.repeat(Math.ceil(160 / s.length)).slice(0, 160);
        d.couple.p1 = long("Zoë ");
        d.couple.p2 = "مريم العربية";
        d.location = long("Łódź ");
        d.budget = 1e15;
        d.guests = 5000;
        d.groups.forEach((g, k) => {
            g.open = true;
            g.name = k % 2 ? long("حفل الزفاف ") : long("W");
            g.limit = 1e15;
            g.items.forEach((it, j) => {
                it.name = j % 2 ? long("שמלת כלה ") : long("M");
                it.est = 1e15;
                it.act = 1e15;
                it.payments.forEach((p) => ((p.amount = 1e15), (p.note = long("N"))));
            });
        });
        globalThis.__S.openPay = d.groups[0].items[0].id;
    });
    for (const [view, cells] of CELLS) {
        await page.click(`.tab[data-v="${view}"]`);
        await page.evaluate(() => new Promise(requestAnimationFrame));
        const spills = await page.evaluate((cells) => {
            const out = [];
            // Content that a box between it and the cell (or the cell itself) cuts off cannot spill.
            const clips = (n, cell) => {
                for (let e = n.parentElement; e; e = e.parentElement) {
                    if (getComputedStyle(e).overflowX !== "visible") return true;
                    if (e === cell) return false;
                }
                return false;
            };
            for (const cell of document.querySelectorAll(cells)) {
                const box = cell.getBoundingClientRect();
                const walker = document.createTreeWalker(cell, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
                for (let n = walker.nextNode(); n; n = walker.nextNode()) {
                    if (n.nodeType === Node.TEXT_NODE && !n.textContent.trim()) continue;
                    const el = n.nodeType === Node.TEXT_NODE ? n.parentElement : n;
                    if (clips(n, cell) || el.matches(".bl")) continue;
                    const range = document.createRange();
                    range.selectNodeContents(n);
                    const r = n.nodeType === Node.TEXT_NODE ? range.getBoundingClientRect() : n.getBoundingClientRect();
                    if (!r.width) continue;
                    if (
                        r.left < box.left - 1 ||
                        r.right > box.right + 1 ||
                        r.top < box.top - 1 ||
                        r.bottom > box.bottom + 1
                    )
                        out.push(
                            `${cell.className || cell.tagName} holds ${el.tagName}.${el.className} "${n.textContent.slice(0, 20)}"`,
                        );
                }
            }
            return out;
        }, cells);
        assert.deepEqual(spills, [], view);
    }
    await page.close();
});

// The window at its first size and at its smallest (1100 × 680), on the example budget.
const SIZES = { first: { width: 1360, height: 880 }, smallest: { width: 1100, height: 680 } };

test("the welcome form's button and the side panel's logo are in view without scrolling at 1360 × 880", async () => {
    const page = await t.open();
    await page.setViewportSize(SIZES.first);
    const [create, logo, view] = await page.evaluate(() =>
        ["[data-act=create]", ".side .tz", "#view"].map(
            (s) => document.querySelector(s).getBoundingClientRect().bottom,
        ),
    );
    assert.ok(create <= view, `Create my budget ends at ${create}, the view at ${view}`);
    assert.ok(logo <= view, `the logo ends at ${logo}, the view at ${view}`);
    await page.close();
});

test("at 1100 × 680 Expenses shows six item rows above its totals, and every item's name whole", async () => {
    const page = await example();
    await page.setViewportSize(SIZES.smallest);
    await page.click(".tab[data-v=expenses]");
    await page.click("[data-act=expandAll]");
    await settled(page);
    const { rows, clipped } = await page.evaluate(() => {
        const top = document.querySelector("#view").getBoundingClientRect().top;
        const bar = document.querySelector(".totalsbar").getBoundingClientRect().top;
        const shown = [...document.querySelectorAll("table.items tbody tr")].filter((r) => {
            const b = r.getBoundingClientRect();
            return b.top >= top && b.bottom <= bar;
        });
        const names = [...document.querySelectorAll(".items .nm")];
        return { rows: shown.length, clipped: names.filter((i) => i.scrollWidth > i.clientWidth).map((i) => i.value) };
    });
    assert.ok(rows >= 6, `${rows} item rows in view`);
    assert.deepEqual(clipped, []);
    await page.close();
});

// Relative luminance and contrast ratio of CSS colours, as WCAG defines them.
function contrast(a, b) {
    const lum = (c) => {
        const [r, g, bl] = c
            .match(/[\d.]+/g)
            .slice(0, 3)
            .map(Number);
        const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
        return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(bl);
    };
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
}

// Each state: the window's size, how to reach it, and what the toast must leave uncovered.
const UNDER_TOAST = [
    ["the expenses screen", "first", async () => {}, ".totalsbar"],
    ["the expenses screen in the smallest window", "smallest", async () => {}, ".totalsbar"],
    [
        "the suggested limits, a tall dialog, in the smallest window",
        "smallest",
        (p) => p.click("[data-act=suggest]"),
        "#layer .mf button, .totalsbar",
    ],
    ["a confirmation", "first", (p) => p.locator("[data-act=delCat]").first().click(), "#layer .mf button, .totalsbar"],
];

for (const [name, size, reach, uncovered] of UNDER_TOAST) {
    test(`a toast covers neither the totals bar nor a dialog's buttons, and stands out from navy: ${name}`, async () => {
        const page = await example();
        await page.setViewportSize(SIZES[size]);
        await page.click(".tab[data-v=expenses]");
        await settled(page);
        await reach(page);
        await page.evaluate(async () =>
            (await import("./js/ui.js")).toast("Undone: changed a payment’s paid mark. Try it again any time."),
        );
        // The toast slides into place in 0.2 s.
        await page.waitForTimeout(400);
        const { toast, covered, colours } = await page.evaluate((sel) => {
            const el = document.getElementById("toast");
            const r = el.getBoundingClientRect();
            const meets = (b) => r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom;
            const s = getComputedStyle(el);
            return {
                toast: [r.top, r.bottom, innerHeight],
                covered: [...document.querySelectorAll(sel)].filter((b) => meets(b.getBoundingClientRect())).length,
                colours: { text: s.color, ground: s.backgroundColor, edge: s.borderTopColor, width: s.borderTopWidth },
            };
        }, uncovered);
        assert.equal(covered, 0, `the toast at ${toast} covers ${uncovered}`);
        assert.ok(toast[0] >= 0 && toast[1] <= toast[2], "the toast is in the window");
        assert.ok(contrast(colours.text, colours.ground) >= 4.5, JSON.stringify(colours));
        // Its edge against the navy of the hero, the totals bar and a dimmed page.
        assert.ok(
            parseFloat(colours.width) >= 1 && contrast(colours.edge, "rgb(1, 37, 57)") >= 3,
            JSON.stringify(colours),
        );
        await page.close();
    });
}
