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
