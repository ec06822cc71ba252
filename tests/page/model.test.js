// Records, tables, constructors and every figure computed from a budget.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
    CURRENCIES,
    TEMPLATE,
    OPTIONAL,
    STATUS,
    uid,
    symbolOf,
    possessive,
    groupTitle,
    newItem,
    newGroup,
    newPayment,
    newDoc,
    r2,
    itemCalc,
    groupCalc,
    totals,
    scenario,
    suggestSplit,
    daysTo,
    allPayments,
    dueSoon,
} from "../../page/js/model.js";
import { KEYS } from "./sound.js";

// A small budget from plain descriptions: [est, act, perGuest, payments [[amount, paid, due]]].
function item(est, act = 0, { perGuest = false, pays = [], name = "" } = {}) {
    const it = newItem(name, perGuest);
    it.est = est;
    it.act = act;
    it.payments = pays.map(([amount, paid, due = ""]) => newPayment(amount, due, paid));
    return it;
}

function group(items, limit = null) {
    const g = newGroup({ name: "Own", items: [] });
    g.items = items;
    g.limit = limit;
    return g;
}

function doc(groups, { budget = 0, guests = 0 } = {}) {
    const d = newDoc({ keys: [], budget, guests });
    d.groups = groups;
    return d;
}

const localDay = (y, m, d, h = 12, min = 0) => new Date(y, m - 1, d, h, min);

test("the tables hold what the screens and the split rely on", () => {
    assert.equal(CURRENCIES.length, 14);
    assert.equal(new Set(CURRENCIES.map((c) => c.code)).size, 14);
    for (const { code, symbol } of CURRENCIES) {
        assert.equal(symbol.endsWith(" "), /\p{L}$/u.test(symbol.trimEnd()), `symbol of ${code}`);
    }
    assert.equal(
        TEMPLATE.reduce((s, t) => s + t.share, 0),
        100,
    );
    assert.equal(
        TEMPLATE.reduce((s, t) => s + t.items.length, 0),
        51,
    );
    assert.ok(OPTIONAL.every((t) => t.share === 0 && t.items.every((i) => !i.perGuest)));
    const keys = [...TEMPLATE, ...OPTIONAL].map((t) => t.key);
    assert.equal(new Set(keys).size, 14);
    assert.deepEqual(
        TEMPLATE[0].items.filter((i) => i.perGuest).map((i) => i.name),
        ["Welcome drinks & canapés", "Meal", "Open bar", "Favours"],
    );
    assert.deepEqual(Object.keys(STATUS), ["plan", "estimate", "booked", "deposit", "paid"]);
    assert.throws(() => TEMPLATE[0].items.push({ name: "x" }), TypeError, "tables cannot be changed by a caller");
});

test("ids carry their prefix and differ even within one millisecond", () => {
    const ids = Array.from({ length: 2000 }, () => uid("g"));
    assert.equal(new Set(ids).size, ids.length);
    for (const id of ids.slice(0, 5)) assert.match(id, /^g[0-9a-z]{13,}$/);
    assert.match(uid(), /^i/);
});

test("symbolOf and possessive", () => {
    for (const [code, symbol] of [
        ["CHF", "CHF "],
        ["USD", "$"],
        ["ILS", "₪"],
        ["usd", "usd "],
        ["XYZ", "XYZ "],
    ]) {
        assert.equal(symbolOf(code), symbol, code);
    }
    for (const [name, form] of [
        ["", ""],
        ["Vure", "Vure's"],
        ["Davev", "Davev's"],
        ["James", "James'"],
        ["JAMES", "JAMES'"],
        ["Ana ", "Ana 's"],
    ]) {
        assert.equal(possessive(name), form, name);
    }
});

test("groupTitle resolves the first of each placeholder from the couple's names", () => {
    const d = newDoc();
    const [p1Group, p2Group] = [d.groups[6], d.groups[7]];
    d.couple = { p1: "Vure", p2: "Davev" };
    assert.equal(groupTitle(d, p1Group), "Vure's attire & beauty");
    assert.equal(groupTitle(d, p2Group), "Davev's attire");
    d.couple = { p1: "", p2: "" };
    assert.equal(groupTitle(d, p1Group), "Partner one’s attire & beauty");
    assert.equal(groupTitle(d, p2Group), "Partner two’s attire");
    d.couple = { p1: "Jo$&", p2: "Cas$'" };
    for (const [name, title] of [
        ["Stag night of {p2} friends", "Stag night of Cas$''s friends"],
        ["{p1} and {p1}", "Jo$&'s and {p1}"],
        ["{p2}{p1}", "Cas$''sJo$&'s"],
        ["Plain", "Plain"],
    ]) {
        assert.equal(groupTitle(d, { name }), title, name);
    }
});

test("a new document has the eleven template categories and nothing spent", () => {
    const d = newDoc();
    assert.deepEqual(Object.keys(d), KEYS.doc);
    assert.deepEqual(
        d.groups.map((g) => g.key),
        TEMPLATE.map((t) => t.key),
    );
    const items = d.groups.flatMap((g) => g.items);
    assert.equal(items.length, 51);
    assert.ok(items.every((i) => i.est === 0 && i.act === 0 && i.payments.length === 0));
    assert.equal(d.groups[0].items[2].name, "Meal");
    assert.equal(d.groups[0].items[2].perGuest, true);
    assert.deepEqual([d.currency, d.home, d.scenarioGuests], ["EUR", { code: "", rate: 0 }, null]);
    assert.match(d.created, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(d.groups[6].name, "{p1} attire & beauty", "names are stored unresolved");
});

test("newDoc takes the template keys in template order, once each", () => {
    const keysOf = (keys) => newDoc({ keys }).groups.map((g) => g.key);
    assert.deepEqual(keysOf(["honeymoon", "reception"]), ["reception", "honeymoon"]);
    assert.deepEqual(keysOf(["music", "music", "nope"]), ["music"]);
    assert.deepEqual(keysOf([]), []);
});

test("newDoc converts its numeric options and defaults the rest", () => {
    const d = newDoc({
        guests: "80",
        budget: "abc",
        homeRate: 0.5,
        currency: "",
        homeCode: "GBP",
        p1: "A",
        date: "2027-01-02",
    });
    assert.deepEqual(
        [d.guests, d.budget, d.home, d.currency, d.couple, d.date, d.location],
        [80, 0, { code: "GBP", rate: 0.5 }, "EUR", { p1: "A", p2: "" }, "2027-01-02", ""],
    );
});

test("constructors make independent records with truth values and numbers", () => {
    for (const [flag, want] of [
        [undefined, false],
        [false, false],
        [0, false],
        ["", false],
        [null, false],
        [true, true],
        [1, true],
        ["no", true],
        [[], true],
        [NaN, true],
        [-0, false],
    ]) {
        assert.equal(newItem("x", flag).perGuest, want, `perGuest ${String(flag)}`);
        assert.equal(newPayment(1, "", flag).paid, want, `paid ${String(flag)}`);
    }
    const g = newGroup(TEMPLATE[0]);
    assert.deepEqual([g.key, g.name, g.limit, g.open, g.items.length], ["reception", "Reception", null, false, 8]);
    assert.deepEqual(newGroup({ name: "Mine" }).items, []);
    assert.equal(newGroup({ name: "Mine" }).key, "");
    assert.notEqual(newGroup(TEMPLATE[0]).items[0].id, g.items[0].id);
    const p = newPayment("250", "2027-01-01", 1);
    assert.deepEqual([p.amount, p.due, p.paid, p.note], [250, "2027-01-01", true, ""]);
    assert.deepEqual([newPayment("x").amount, newPayment().due, newPayment().paid], [0, "", false]);
});

test("r2 rounds cents half toward positive infinity", () => {
    for (const [x, want] of [
        [0.125, 0.13],
        [-0.125, -0.12],
        [1.005, 1],
        [2.675, 2.68],
        [0.1 + 0.2, 0.3],
        [-2.5, -2.5],
        [1234.5678, 1234.57],
        [0, 0],
    ]) {
        assert.equal(r2(x), want, String(x));
    }
});

test("itemCalc of the per-guest Meal", () => {
    const meal = item(65, 68, {
        perGuest: true,
        pays: [
            [3000, true],
            [5160, false],
        ],
    });
    assert.deepEqual(itemCalc(meal, 120), {
        est: 7800,
        act: 8160,
        paid: 3000,
        cost: 8160,
        toPay: 5160,
        diff: -360,
        status: "deposit",
        scheduled: 8160,
    });
    assert.deepEqual(
        [itemCalc(meal, 0).est, itemCalc(meal, 0).act, itemCalc(meal, 0).cost, itemCalc(meal, 0).toPay],
        [0, 0, 0, 0],
    );
});

test("itemCalc status, toPay and diff", () => {
    const cases = [
        // est, act, payments, status, toPay, diff
        [0, 0, [], "plan", 0, 0],
        [0, 0, [[50, true]], "plan", 0, 0],
        [100, 0, [], "estimate", 100, 0],
        [100, 0, [[100, true]], "deposit", 0, 0],
        [100, 0, [[500, true]], "deposit", 0, 0],
        [100, 0, [[100, false]], "estimate", 100, 0],
        [400, 500, [], "booked", 500, -100],
        [
            600,
            500,
            [
                [100, true],
                [400, false],
            ],
            "deposit",
            400,
            100,
        ],
        [
            0,
            500,
            [
                [300, true],
                [300, true],
            ],
            "paid",
            0,
            0,
        ],
        [0, 500, [[499.99, true]], "deposit", 0.01, 0],
    ];
    for (const [est, act, pays, status, toPay, diff] of cases) {
        const c = itemCalc(item(est, act, { pays }), 10);
        assert.deepEqual([c.status, c.toPay, c.diff], [status, toPay, diff], JSON.stringify([est, act, pays]));
    }
});

test("groupCalc sums, splits what is left to pay and never lets booked go below 0", () => {
    const c = groupCalc(
        group([
            item(0, 500, { pays: [[600, true]] }),
            item(300, 200, { pays: [[50, true]] }),
            item(100, 0, {
                pays: [
                    [30, true],
                    [70, false],
                ],
            }),
            item(0.1),
            item(0.2),
        ]),
        1,
    );
    assert.deepEqual(
        [c.est, c.act, c.paid, c.cost, c.toPay, c.booked, c.estOnly, c.items],
        [400.3, 700, 680, 800.3, 220.3, 150, 70.3, 5],
    );
    assert.equal(c.pct, 85);
    const empty = groupCalc(group([], 1000), 1);
    assert.deepEqual(
        [empty.est, empty.cost, empty.paid, empty.items, empty.pct, empty.over, empty.near],
        [0, 0, 0, 0, 0, 0, false],
    );
});

test("a category is near from 90 % of its limit up to the limit and over above it", () => {
    for (const [cost, limit, over, near] of [
        [899.99, 1000, 0, false],
        [900, 1000, 0, true],
        [1000, 1000, 0, true],
        [1000.01, 1000, 0.01, false],
        [6000, 5500, 500, false],
        [2810, 3100, 0, true],
        [5000, null, 0, false],
        [5000, 0, 0, false],
    ]) {
        const c = groupCalc(group([item(cost)], limit), 1);
        assert.deepEqual([c.over, c.near], [over, near], `cost ${cost}, limit ${limit}`);
    }
});

test("pct is the rounded paid share of the cost, at most 100", () => {
    for (const [cost, paid, pct] of [
        [2810, 2510, 89],
        [200, 1, 1],
        [200, 0.99, 0],
        [100, 250, 100],
    ]) {
        assert.equal(groupCalc(group([item(cost, 0, { pays: [[paid, true]] })]), 1).pct, pct, `${paid} of ${cost}`);
    }
});

test("totals adds the categories, divides by guests and lists those over their limit", () => {
    const over = group([item(6000, 0, { pays: [[1000, true]] })], 5500);
    const under = group([item(10, 0, { perGuest: true })], 5000);
    const d = doc([over, under], { budget: 6500, guests: 100 });
    const t = totals(d);
    assert.deepEqual([t.est, t.cost, t.paid, t.toPay, t.left, t.perGuest], [7000, 7000, 1000, 6000, -500, 70]);
    assert.deepEqual(
        t.groups.map((e) => e.g),
        [over, under],
    );
    assert.deepEqual(
        t.overLimits.map((e) => [e.g, e.c.over]),
        [[over, 500]],
    );
    const none = totals(d, 0);
    assert.deepEqual([none.cost, none.perGuest, none.left], [6000, 0, 500]);
});

test("scenario changes only the per-guest items", () => {
    const d = doc([group([item(4500), item(65, 0, { perGuest: true })])], { budget: 15000, guests: 120 });
    assert.equal(totals(d).cost, 12300);
    assert.deepEqual(scenario(d, 100), { guests: 100, cost: 11000, left: 4000, perGuest: 110, delta: -1300 });
    assert.equal(scenario(d, 120).delta, 0);
});

test("suggestSplit shares the budget in tens and gives the rest to the largest share", () => {
    const withKeys = (budget, keys) => {
        const d = newDoc({ budget, keys: [] });
        d.groups = keys.map((key) => newGroup({ key, name: key }));
        return suggestSplit(d);
    };
    assert.deepEqual(withKeys(1000, ["reception", ""]), [940, 60]);
    const standard = withKeys(
        55000,
        TEMPLATE.map((t) => t.key),
    );
    assert.deepEqual(standard, [22000, 5500, 4400, 3850, 2750, 2750, 3850, 1650, 3850, 1100, 3300]);
    assert.deepEqual(withKeys(0, ["reception", "photo"]), [0, 0]);
    assert.deepEqual(withKeys(5000, []), []);
    assert.deepEqual(
        withKeys(100, ["honeymoon", "mine", "welcome"]),
        [40, 30, 30],
        "the first of equal shares takes the rest",
    );
    assert.deepEqual(withKeys(1000.6, ["music", "decor"]), [621, 380], "the rest is rounded");
});

test("daysTo counts local calendar days", () => {
    const cases = [
        ["", localDay(2026, 6, 1), null],
        [undefined, localDay(2026, 6, 1), null],
        ["12 June", localDay(2026, 6, 1), null],
        ["2026-06-01", localDay(2026, 6, 1, 0, 0), 0],
        ["2026-06-01", localDay(2026, 6, 1, 23, 59), 0],
        ["2026-06-02", localDay(2026, 6, 1, 23, 59), 1],
        ["2026-05-31", localDay(2026, 6, 1, 0, 1), -1],
        // across the changes of daylight saving time of both hemispheres
        ["2026-07-15", localDay(2026, 1, 15, 23, 30), 181],
        ["2026-01-15", localDay(2026, 7, 15, 0, 30), -181],
        ["2027-01-01", localDay(2026, 1, 1), 365],
        ["2028-03-01", localDay(2028, 2, 28), 2],
    ];
    for (const [date, today, want] of cases) assert.equal(daysTo(date, today), want, `${date} from ${today}`);
    const year100 = new Date(2000, 0, 1, 12);
    year100.setFullYear(100, 0, 1);
    assert.equal(daysTo("0099-12-31", year100), -1, "years below 100 are not taken as 19xx");
    assert.equal(typeof daysTo("2026-06-12"), "number");
});

test("daysTo of a date that names no real day still gives a number", () => {
    const today = localDay(2026, 1, 1);
    for (const date of ["2026-02-30", "2026-13-45", "0000-00-00", "9999-99-99"]) {
        assert.ok(Number.isInteger(daysTo(date, today)), date);
    }
    assert.equal(daysTo("2026-02-30", today), daysTo("2026-03-02", today));
});

test("allPayments orders by due date, then by item name, keeping the document order for ties", () => {
    const mk = (name, due, tag) => {
        const it = item(0, 0, { name });
        it.payments = [newPayment(1, due)];
        it.payments[0].note = tag;
        return it;
    };
    const twice = mk("Banana", "2026-05-01", "b1");
    twice.payments.push(Object.assign(newPayment(2, "2026-05-01"), { note: "b2" }));
    const d = doc([
        group([mk("Fig", "", "undated fig"), twice, mk("apple", "2026-05-01", "apple")]),
        group([mk("Ant", "2026-05-01", "ant"), mk("Zebra", "2025-12-31", "zebra"), mk("Éclair", "", "undated eclair")]),
        group([mk("Late", "9998-12-31", "late"), mk("Banana", "2026-05-01", "b3")]),
    ]);
    assert.deepEqual(
        allPayments(d).map((e) => e.p.note),
        ["zebra", "ant", "apple", "b1", "b2", "b3", "late", "undated eclair", "undated fig"],
    );
    const [first] = allPayments(d);
    assert.equal(first.it.name, "Zebra");
    assert.equal(first.g, d.groups[1]);
});

test("allPayments, asked again after a change made in place, gives what a fresh order gives", () => {
    const mk = (name, ...dues) => {
        const it = item(0, 0, { name });
        it.payments = dues.map((due) => newPayment(1, due));
        return it;
    };
    const d = doc([
        group([mk("Cake", "2026-05-01", ""), mk("Band", "2026-05-01"), mk("Venue", "2026-04-02", "2026-06-01")]),
        group([mk("Flowers", "2026-05-01"), mk("Dress", "", "2026-04-02")]),
    ]);
    const [a, b] = d.groups;
    const edits = [
        ["a date moved", () => (a.items[0].payments[0].due = "2026-03-01")],
        ["an item renamed", () => (b.items[0].name = "Alpine horns")],
        ["an item moved to another category", () => b.items.push(a.items.splice(1, 1)[0])],
        ["two items swapped", () => a.items.reverse()],
        ["a payment added", () => b.items[1].payments.push(newPayment(5, "2026-04-02"))],
        ["a payment removed", () => a.items[1].payments.shift()],
        ["a payment replaced by its copy", () => (b.items[0].payments[0] = { ...b.items[0].payments[0] })],
        ["an item replaced by its copy", () => (a.items[0] = { ...a.items[0] })],
        ["a payment ticked as paid", () => (b.items[1].payments[0].paid = true)],
        ["a date taken away", () => (b.items[0].payments[0].due = "")],
    ];
    const shown = (list) => list.map((e) => [e.p.id, e.it.name, e.g.id].join(" "));
    const unpaid = (e) => !e.p.paid;
    for (const [what, edit] of edits) {
        allPayments(d);
        edit();
        const fresh = structuredClone(d);
        const [got, gotUnpaid] = [allPayments(d), allPayments(d, unpaid)];
        assert.deepEqual(shown(got), shown(allPayments(fresh)), what);
        assert.deepEqual(shown(gotUnpaid), shown(allPayments(fresh, unpaid)), what + ", unpaid only");
        assert.ok(
            got.every((e) => e.g.items.includes(e.it) && e.it.payments.includes(e.p)),
            what + ": live records",
        );
    }
});

test("dueSoon sorts unpaid dated payments into overdue and soon by whole days", () => {
    const today = localDay(2026, 3, 20, 23, 45);
    const dated = [
        ["2026-03-19", false, "overdue"],
        ["2025-01-01", false, "overdue"],
        ["2026-03-20", false, "soon"],
        ["2026-04-03", false, "soon"],
        ["2026-04-04", false, "neither"],
        ["2026-03-01", true, "neither"],
        ["", false, "neither"],
    ];
    const d = doc([group(dated.map(([due, paid], k) => item(1, 0, { name: `n${k}`, pays: [[1, paid, due]] })))]);
    const { overdue, soon } = dueSoon(d, undefined, today);
    assert.deepEqual(
        overdue.map((e) => e.p.due),
        ["2025-01-01", "2026-03-19"],
    );
    assert.deepEqual(
        soon.map((e) => e.p.due),
        ["2026-03-20", "2026-04-03"],
    );
    assert.deepEqual(
        dueSoon(d, 0, today).soon.map((e) => e.p.due),
        ["2026-03-20"],
    );
});
