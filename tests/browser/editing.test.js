// Field edits: every data-f key with its limits, the per-guest switch, the scenario that is never
// saved, and fields whose records are gone.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const DOC = {
    format: "qlr",
    version: 1,
    guests: 100,
    groups: [
        {
            id: "g1",
            name: "Venue",
            limit: 500,
            items: [
                {
                    id: "i1",
                    name: "Hall",
                    est: 6500,
                    act: 0,
                    perGuest: false,
                    payments: [{ id: "p1", amount: 10, due: "", paid: false, note: "" }],
                },
            ],
        },
    ],
};
const filed = () =>
    t.open({
        files: { "/w/Edit.qlr": JSON.stringify(DOC) },
        app: { "state.json": JSON.stringify({ lastPath: "/w/Edit.qlr" }) },
    });

// A control outside any screen, changed the way the page sees a committed edit.
function change(page, f, ids, value) {
    return app(
        page,
        (a, [f, ids, value]) => {
            const el = document.createElement("input");
            if (typeof value === "boolean") el.type = "checkbox";
            for (const [k, v] of Object.entries({ "data-f": f, ...ids })) el.setAttribute(k, v);
            document.body.appendChild(el);
            if (el.type === "checkbox") el.checked = value;
            else el.value = value;
            el.dispatchEvent(new Event("change", { bubbles: true }));
            el.remove();
            const it = a.S.doc.groups[0]?.items[0];
            return {
                doc: a.S.doc,
                it,
                p: it?.payments[0],
                g: a.S.doc.groups[0],
                scenario: a.S.scenario,
                dirty: a.S.dirty,
            };
        },
        [f, ids, value],
    );
}

const G = { "data-g": "g1" };
const I = { ...G, "data-i": "i1" };
const P = { ...I, "data-p": "p1" };

test("each field key applies its rule: cut, clamp, the date form, and 0 for what cannot be read", async () => {
    const x = (n, c = "x") => c.repeat(n);
    const cases = [
        ["doc.p1", {}, " Ana ", (s) => s.doc.couple.p1, " Ana "],
        ["doc.p2", {}, x(70), (s) => s.doc.couple.p2, x(60)],
        ["doc.date", {}, "12/6/2027", (s) => s.doc.date, "2027-06-12"],
        ["doc.date", {}, "2027-13-01", (s) => s.doc.date, "2027-06-12", false],
        ["doc.date", {}, "２０２７-06-01", (s) => s.doc.date, "2027-06-01"],
        ["doc.date", {}, "", (s) => s.doc.date, ""],
        ["doc.location", {}, x(130), (s) => s.doc.location, x(120)],
        ["doc.budget", {}, "€ 30,000", (s) => s.doc.budget, 30000],
        ["doc.guests", {}, "6000", (s) => s.doc.guests, 5000],
        ["doc.guests", {}, "12.5", (s) => s.doc.guests, 13],
        ["doc.guests", {}, "-5", (s) => s.doc.guests, 0],
        ["doc.currency", {}, "GBP", (s) => s.doc.currency, "GBP"],
        ["doc.homeCode", {}, "CHF", (s) => s.doc.home.code, "CHF"],
        ["doc.homeRate", {}, "0,84", (s) => s.doc.home.rate, 0.84],
        ["g.limit", G, "1.200,50", (s) => s.g.limit, 1200.5],
        ["g.limit", G, "0", (s) => s.g.limit, null],
        ["g.limit", G, "", (s) => s.g.limit, null],
        ["it.name", I, x(170, "z"), (s) => s.it.name, x(160, "z")],
        ["it.est", I, "abc", (s) => s.it.est, 0],
        ["it.act", I, "12,5", (s) => s.it.act, 12.5],
        ["p.amount", P, "99.9999", (s) => s.p.amount, 100],
        ["p.due", P, "2027/06/01", (s) => s.p.due, "2027-06-01"],
        ["p.due", P, "31/02/2027", (s) => s.p.due, "2027-06-01", false],
        ["p.paid", P, true, (s) => s.p.paid, true],
        ["p.note", P, x(105, " n"), (s) => s.p.note, x(100, " n")],
    ];
    const page = await filed();
    // A date that is no date is refused: nothing changes.
    for (const [f, ids, typed, read, want, dirty = true] of cases) {
        const s = await change(page, f, ids, typed);
        assert.deepEqual([read(s), s.dirty], [want, dirty], `${f} ${JSON.stringify(typed).slice(0, 20)}`);
        await app(page, (a) => a.flush());
    }
    await page.close();
});

test("the scenario follows its field within 0 and 5000 without touching or saving the document", async () => {
    const page = await filed();
    const before = await page.evaluate(() => __fakeFiles.get("/w/Edit.qlr"));
    for (const [typed, want] of [
        ["7000", 5000],
        ["12.5", 13],
        ["none", 0],
    ]) {
        const s = await change(page, "scenario", {}, typed);
        assert.deepEqual([s.scenario, s.dirty, s.doc.guests], [want, false, 100], typed);
    }
    await page.waitForTimeout(1000);
    assert.equal(await page.evaluate(() => __fakeFiles.get("/w/Edit.qlr")), before);
    await page.close();
});

test("a field whose category, item or payment is gone changes nothing and saves nothing", async () => {
    const page = await filed();
    const cases = [
        ["g.limit", { "data-g": "gone" }],
        ["it.name", { ...G, "data-i": "gone" }],
        ["p.note", { ...I, "data-p": "gone" }],
    ];
    for (const [f, ids] of cases) {
        const s = await change(page, f, ids, "7");
        assert.deepEqual([s.dirty, s.g.limit, s.it.name, s.p.note], [false, 500, "Hall", ""], f);
    }
    await page.close();
});

test("switching per guest keeps the item's total, and a box already in that state moves nothing", async () => {
    const cases = [
        // guests, amount, per guest, after ticking again, switched back
        [100, 6500, 65, 65, 6500],
        [0, 6500, 6500, 6500, 6500],
        [3, 100, 33.33, 33.33, 99.99],
    ];
    const page = await filed();
    for (const [guests, amount, on, again, off] of cases) {
        await app(
            page,
            (a, [guests, amount]) =>
                Object.assign(a.S.doc, { guests }) &&
                Object.assign(a.S.doc.groups[0].items[0], { est: amount, act: amount, perGuest: false }),
            [guests, amount],
        );
        const got = [];
        for (const tick of [true, true, false]) {
            const { it } = await change(page, "it.perGuest", I, tick);
            got.push([it.est, it.act, it.perGuest]);
        }
        assert.deepEqual(
            got,
            [
                [on, on, true],
                [again, again, true],
                [off, off, false],
            ],
            `${guests} guests`,
        );
    }
    await page.close();
});
