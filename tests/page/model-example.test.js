// The example budget offered on the welcome screen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { exampleDoc, totals, groupTitle, daysTo, dueSoon, itemCalc, normalize, TEMPLATE } from "../../page/js/model.js";

test("the example's budget figures", () => {
    const t = totals(exampleDoc());
    assert.deepEqual(
        { est: t.est, cost: t.cost, paid: t.paid, toPay: t.toPay, left: t.left, perGuest: t.perGuest },
        { est: 50630, cost: 51160, paid: 16200, toPay: 34960, left: 3840, perGuest: 426.33 },
    );
});

test("exactly Photography & video is over its limit; the snug categories are near", () => {
    const d = exampleDoc();
    const t = totals(d);
    assert.deepEqual(
        t.overLimits.map((e) => [groupTitle(d, e.g), e.c.cost, e.g.limit, e.c.over]),
        [["Photography & video", 6000, 5500, 500]],
    );
    const state = (e) => (e.c.over > 0 ? "over" : e.c.near ? "near" : "neither");
    assert.deepEqual(Object.fromEntries(t.groups.map((e) => [groupTitle(d, e.g), state(e)])), {
        Reception: "neither",
        "Photography & video": "over",
        "Music & entertainment": "neither",
        Flowers: "neither",
        Decorations: "neither",
        "Ceremony & legal": "near",
        "Vure's attire & beauty": "near",
        "Davev's attire": "near",
        "Travel & accommodation": "near",
        "Printing & stationery": "near",
        Other: "near",
    });
    assert.deepEqual(
        d.groups.map((g) => g.limit),
        [22000, 5500, 4400, 3850, 2750, 3100, 3850, 1650, 4600, 1100, 4400],
    );
});

test("the example holds the template's items with its details", () => {
    const now = new Date(2026, 1, 3, 9);
    const d = exampleDoc(now);
    assert.deepEqual(
        d.groups.map((g) => [g.key, g.items.map((i) => [i.name, i.perGuest])]),
        TEMPLATE.map((t) => [t.key, t.items.map((i) => [i.name, i.perGuest])]),
    );
    assert.deepEqual(
        [d.couple, d.location, d.guests, d.budget, d.currency, d.home, d.date, d.scenarioGuests],
        [{ p1: "Vure", p2: "Davev" }, "Santorini", 120, 55000, "EUR", { code: "GBP", rate: 0.84 }, "2027-06-12", null],
    );
    assert.deepEqual(
        d.groups.map((g) => g.open),
        [true, ...Array(10).fill(false)],
    );
    const meal = d.groups[0].items[2];
    assert.deepEqual(
        [itemCalc(meal, 120).cost, itemCalc(meal, 120).paid, itemCalc(meal, 120).scheduled],
        [8160, 3000, 8160],
    );
    assert.ok(d.groups.every((g) => g.items.every((i) => i.notes === "" && i.payments.every((p) => p.note === ""))));
});

// [item, amount, paid, days from today], in document order. Due dates are UTC dates, so near
// local midnight away from UTC a date may lie one calendar day off.
const PAYMENTS = [
    ["Venue fee", 1500, true, -55],
    ["Venue fee", 1500, false, 60],
    ["Meal", 3000, true, -70],
    ["Meal", 5160, false, 120],
    ["Favours", 200, true, -42],
    ["Photographer", 1000, true, -50],
    ["Photographer", 1200, false, 20],
    ["Wedding DJ", 600, true, -46],
    ["Wedding DJ", 1600, false, 90],
    ["Reception flowers", 1000, false, 35],
    ["Decorator's fee", 300, true, -43],
    ["Ceremony venue fee", 400, true, -44],
    ["Documents & translations", 360, true, -44],
    ["Wedding rings", 1750, true, -58],
    ["Wedding dress", 1850, true, -59],
    ["Veil & headpiece", 220, true, -42],
    ["Shoes", 280, true, -43],
    ["Suit", 1100, true, -51],
    ["Flights", 1380, true, -54],
    ["Hotel rooms", 800, true, -48],
    ["Save the dates", 140, true, -41],
    ["Invitations", 420, true, -44],
    ["Wedding planner", 900, true, -49],
];

test("the example's payments lie their number of days from today", () => {
    const listed = (d, now) =>
        d.groups.flatMap((g) =>
            g.items.flatMap((it) => it.payments.map((p) => [it.name, p.amount, p.paid, daysTo(p.due, now)])),
        );
    // At noon within eleven hours of UTC the UTC date is the local one, before and after DST.
    const noon = new Date(2026, 5, 1, 12);
    if (Math.abs(noon.getTimezoneOffset()) < 11 * 60) assert.deepEqual(listed(exampleDoc(noon), noon), PAYMENTS);
    for (const now of [
        noon,
        new Date(2026, 2, 29, 0, 5),
        new Date(2026, 9, 25, 23, 55),
        new Date(2026, 11, 31, 23, 59),
    ]) {
        const d = exampleDoc(now);
        listed(d, now).forEach(([, , , days], k) => assert.ok(Math.abs(days - PAYMENTS[k][3]) <= 1, String(now)));
        assert.deepEqual(dueSoon(d, 14, now), { overdue: [], soon: [] });
        assert.deepEqual(
            dueSoon(d, 22, now).soon.map((e) => e.it.name),
            ["Photographer"],
        );
    }
});

test("each call makes a fresh example that loads back unchanged", () => {
    const now = new Date(2026, 5, 1, 12);
    const a = exampleDoc(now);
    const b = exampleDoc(now);
    const ids = (d) =>
        d.groups.flatMap((g) => [g.id, ...g.items.flatMap((i) => [i.id, ...i.payments.map((p) => p.id)])]);
    const idsA = ids(a);
    assert.equal(new Set([...idsA, ...ids(b)]).size, idsA.length * 2);
    const strip = (d) => JSON.parse(JSON.stringify(d, (k, v) => (k === "id" || k === "created" ? undefined : v)));
    assert.deepEqual(strip(a), strip(b));
    const text = JSON.stringify(a);
    assert.equal(JSON.stringify(normalize(JSON.parse(text))), text);
});

test("a due date is the UTC date of the moment moved by local calendar days", () => {
    const zone = process.env.TZ;
    // [time zone, local now, item, paid, due]
    const cases = [
        // 13 hours ahead: at 05:00 the UTC date is the day before, 20 days on and 59 days back.
        ["Pacific/Auckland", [2026, 11, 31, 5], "Photographer", false, "2027-01-19"],
        ["Pacific/Auckland", [2026, 11, 31, 5], "Wedding dress", true, "2026-11-01"],
        // 8 hours behind: at 22:00 the UTC date is the day after.
        ["America/Los_Angeles", [2026, 11, 31, 22], "Photographer", false, "2027-01-21"],
        // Across the spring change: 60 local days keep 01:30, now an hour further from UTC.
        ["Europe/Berlin", [2026, 2, 20, 1, 30], "Venue fee", false, "2026-05-18"],
    ];
    try {
        for (const [tz, local, name, paid, due] of cases) {
            process.env.TZ = tz;
            const d = exampleDoc(new Date(...local));
            const item = d.groups.flatMap((g) => g.items).find((i) => i.name === name);
            assert.equal(item.payments.find((p) => p.paid === paid).due, due, `${name} in ${tz}`);
        }
    } finally {
        if (zone === undefined) delete process.env.TZ;
        else process.env.TZ = zone;
    }
});
