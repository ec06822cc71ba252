// The three-way merge of two versions of one budget, rule by rule, on a small budget.
import { test } from "node:test";
import assert from "node:assert/strict";
import { merge, resolve, normalize, unknownBase } from "../../page/js/model.js";

const BASE = normalize({
    format: "qlr",
    couple: { p1: "Ann", p2: "Bo" },
    guests: 80,
    budget: 20000,
    home: { code: "GBP", rate: 0.84 },
    created: "2026-01-01T00:00:00.000Z",
    groups: [
        {
            id: "g1",
            name: "Flowers",
            items: [
                {
                    id: "i1",
                    name: "Bouquet",
                    est: 300,
                    payments: [
                        { id: "p1", amount: 100, paid: true, note: "deposit" },
                        { id: "p2", amount: 200, due: "2027-05-01" },
                    ],
                },
                { id: "i2", name: "Buttonholes", est: 80 },
            ],
        },
        {
            id: "g2",
            name: "Music",
            items: [
                { id: "i3", name: "Band", est: 2000 },
                { id: "i4", name: "DJ" },
            ],
        },
        { id: "g3", key: "p1", name: "{p1} attire", items: [{ id: "i5", name: "Dress", est: 1500 }] },
    ],
});

// A copy of the base with some records found by id and changed.
function edited(change = () => {}) {
    const d = structuredClone(BASE);
    const at = {};
    for (const g of d.groups) {
        at[g.id] = g;
        for (const it of g.items) {
            at[it.id] = it;
            for (const p of it.payments) at[p.id] = p;
        }
    }
    change(at, d);
    return d;
}

const newItem = (id, name) => ({ id, name, perGuest: false, est: 0, act: 0, notes: "", payments: [] });
const newPay = (id, amount) => ({ id, amount, due: "", paid: false, note: "" });
const without = (list, id) =>
    list.splice(
        list.findIndex((r) => r.id === id),
        1,
    )[0];
const byIds = (list, ids) => ids.map((id) => list.find((r) => r.id === id));

// A conflict as a dialog row shows it: the place, the field, ours, theirs.
const row = (c) => [c.where.join(" › "), c.field, c.ours, c.theirs];

// Each case: what ours and theirs changed, the budget the merge gives (as a change of the base),
// the count of changes taken from theirs, and the conflicts as rows.
const RULES = [
    {
        rule: "a change on one side only is taken",
        ours: (at) => (at.i1.est = 350),
        theirs: (at) => (at.i3.name = "Live band"),
        doc: (at) => ((at.i1.est = 350), (at.i3.name = "Live band")),
        taken: 1,
    },
    {
        rule: "the same change on both sides is taken once",
        ours: (at) => ((at.i1.est = 350), at.i2.payments.push(newPay("p9", 20))),
        theirs: (at) => ((at.i1.est = 350), at.i2.payments.push(newPay("p9", 20))),
        doc: (at) => ((at.i1.est = 350), at.i2.payments.push(newPay("p9", 20))),
        taken: 0,
    },
    {
        rule: "a field changed on both sides to different values is a conflict, and ours stays",
        ours: (at) => (at.i1.est = 350),
        theirs: (at) => (at.i1.est = 400),
        doc: (at) => (at.i1.est = 350),
        taken: 0,
        conflicts: [["Flowers › Bouquet", "Estimate", 350, 400]],
    },
    {
        rule: "a payment's place is its note, else its place among the item's payments",
        ours: (at) => ((at.p1.paid = false), (at.p2.due = "2027-06-01")),
        theirs: (at) => ((at.p1.paid = false), (at.p1.note = "first"), (at.p2.due = "2027-04-01")),
        doc: (at) => ((at.p1.paid = false), (at.p1.note = "first"), (at.p2.due = "2027-06-01")),
        taken: 1,
        conflicts: [["Flowers › Bouquet › Payment 2", "Due", "2027-06-01", "2027-04-01"]],
    },
    {
        rule: "the couple and the home currency merge field by field",
        ours: (at, d) => ((d.couple.p1 = "Anna"), (d.home.code = "USD")),
        theirs: (at, d) => ((d.couple.p2 = "Bob"), (d.home.rate = 0.8), (d.guests = 90)),
        doc: (at, d) => (
            (d.couple = { p1: "Anna", p2: "Bob" }),
            (d.home = { code: "USD", rate: 0.8 }),
            (d.guests = 90)
        ),
        taken: 3,
    },
    {
        rule: "a name changed on both sides is a conflict of that name alone; a category is named with ours",
        ours: (at, d) => ((d.couple.p1 = "Anna"), (at.i5.est = 1600)),
        theirs: (at, d) => ((d.couple.p1 = "Annie"), (d.couple.p2 = "Bob"), (at.i5.est = 1700)),
        doc: (at, d) => ((d.couple = { p1: "Anna", p2: "Bob" }), (at.i5.est = 1600)),
        taken: 1,
        conflicts: [
            ["", "Your name", "Anna", "Annie"],
            ["Anna's attire › Dress", "Estimate", 1600, 1700],
        ],
    },
    {
        rule: "a record added on either side is kept, where the side that added it put it",
        ours: (at) => at.i1.payments.push(newPay("p9", 50)),
        theirs: (at) => at.g2.items.splice(1, 0, newItem("i9", "Singer")),
        doc: (at) => (at.i1.payments.push(newPay("p9", 50)), at.g2.items.splice(1, 0, newItem("i9", "Singer"))),
        taken: 1,
    },
    {
        rule: "records added at one place on both sides: ours first, then theirs",
        ours: (at) => at.g1.items.splice(1, 0, newItem("i8", "Corsage"), newItem("i9", "Petals")),
        theirs: (at) => at.g1.items.splice(1, 0, newItem("i7", "Garland")),
        doc: (at) =>
            at.g1.items.splice(1, 0, newItem("i8", "Corsage"), newItem("i9", "Petals"), newItem("i7", "Garland")),
        taken: 1,
    },
    {
        rule: "a category added with its items and payments counts as one change",
        ours: () => {},
        theirs: (at, d) => d.groups.push({ id: "g9", key: "", name: "Cake", limit: null, open: true, items: [] }),
        doc: (at, d) => d.groups.push({ id: "g9", key: "", name: "Cake", limit: null, open: true, items: [] }),
        taken: 1,
    },
    {
        rule: "a record deleted on one side and unchanged on the other is deleted, with all it holds as one change",
        ours: (at) => without(at.i1.payments, "p2"),
        theirs: (at, d) => without(d.groups, "g2"),
        doc: (at, d) => (without(at.i1.payments, "p2"), without(d.groups, "g2")),
        taken: 1,
    },
    {
        rule: "deleted there and changed here is one conflict for the deleted record, and ours stays",
        ours: (at) => ((at.p1.paid = false), (at.i2.est = 90)),
        theirs: (at) => without(at.g1.items, "i1"),
        doc: (at) => ((at.p1.paid = false), (at.i2.est = 90)),
        taken: 0,
        conflicts: [["Flowers › Bouquet", "", "changed", "deleted"]],
    },
    {
        rule: "deleted here and changed there is one conflict for the deleted record, and the deletion stays",
        ours: (at, d) => without(d.groups, "g2"),
        theirs: (at) => ((at.i3.act = 1800), at.i4.payments.push(newPay("p9", 30))),
        doc: (at, d) => without(d.groups, "g2"),
        taken: 0,
        conflicts: [["Music", "", "deleted", "changed"]],
    },
    {
        rule: "opening a category is no change: it keeps no deleted category and is not counted",
        ours: (at) => (at.g1.open = true),
        theirs: (at, d) => (without(d.groups, "g1"), (at.g2.open = true)),
        doc: (at, d) => (without(d.groups, "g1"), (at.g2.open = true)),
        taken: 1,
    },
    {
        rule: "an order changed on one side is taken; what the other added follows the record it followed there",
        ours: (at) => ((at.i1.est = 320), at.g1.items.push(newItem("i9", "Petals"))),
        theirs: (at) => at.g1.items.reverse(),
        doc: (at) => ((at.i1.est = 320), at.g1.items.reverse(), at.g1.items.splice(1, 0, newItem("i9", "Petals"))),
        taken: 1,
    },
    {
        rule: "the same order on both sides is no conflict",
        ours: (at, d) => d.groups.reverse(),
        theirs: (at, d) => (d.groups.reverse(), without(at.g2.items, "i4")),
        doc: (at, d) => (d.groups.reverse(), without(at.g2.items, "i4")),
        taken: 1,
    },
    {
        rule: "two different orders are a conflict, and ours stays",
        ours: (at, d) => (d.groups = byIds(d.groups, ["g2", "g1", "g3"])),
        theirs: (at, d) => (d.groups = byIds(d.groups, ["g1", "g3", "g2"])),
        doc: (at, d) => (d.groups = byIds(d.groups, ["g2", "g1", "g3"])),
        taken: 0,
        conflicts: [
            ["", "Order of categories", ["Music", "Flowers", "Ann's attire"], ["Flowers", "Ann's attire", "Music"]],
        ],
    },
    {
        rule: "a reordering of what the other side deleted is no conflict",
        ours: (at, d) => (d.groups = byIds(d.groups, ["g2", "g1"])),
        theirs: (at, d) => (d.groups = byIds(d.groups, ["g1", "g3", "g2"])),
        doc: (at, d) => (d.groups = byIds(d.groups, ["g2", "g1"])),
        taken: 0,
    },
    {
        rule: "an item moved to another category on one side moves, with the other side's changes",
        ours: (at) => (at.i2.est = 90),
        theirs: (at) => at.g2.items.push(without(at.g1.items, "i2")),
        doc: (at) => ((at.i2.est = 90), at.g2.items.push(without(at.g1.items, "i2"))),
        taken: 1,
    },
    {
        rule: "an item moved to two different categories is a conflict, and ours stays",
        ours: (at) => at.g2.items.push(without(at.g1.items, "i2")),
        theirs: (at) => at.g3.items.unshift(without(at.g1.items, "i2")),
        doc: (at) => at.g2.items.push(without(at.g1.items, "i2")),
        taken: 0,
        conflicts: [["Music › Buttonholes", "Category", "Music", "Ann's attire"]],
    },
    {
        rule: "an item moved into a category deleted on the other side stays where that side had it",
        ours: (at, d) => without(d.groups, "g3"),
        theirs: (at) => at.g3.items.push(without(at.g1.items, "i2")),
        doc: (at, d) => without(d.groups, "g3"),
        taken: 0,
        conflicts: [["Ann's attire", "", "deleted", "changed"]],
    },
];

for (const c of RULES) {
    test(c.rule, () => {
        const ours = edited(c.ours);
        const theirs = edited(c.theirs);
        const [oursText, theirsText] = [JSON.stringify(ours), JSON.stringify(theirs)];
        const r = merge(BASE, ours, theirs);
        assert.deepEqual(r.doc, edited(c.doc));
        assert.equal(r.taken, c.taken);
        assert.deepEqual(r.conflicts.map(row), c.conflicts ?? []);
        assert.ok(
            r.conflicts.every((x) => x.choice === "ours"),
            "ours by default",
        );
        assert.deepEqual(normalize(JSON.parse(JSON.stringify(r.doc))), r.doc);
        assert.equal(JSON.stringify(ours) + JSON.stringify(theirs), oursText + theirsText, "the sides are untouched");
    });
}

// Each case: a conflict of the rules above, what choosing theirs says it does, and the budget
// that choice gives.
const CHOSEN = [
    ["a field changed on both sides", "Their value replaces yours.", (at) => (at.i1.est = 400)],
    [
        "deleted there and changed here",
        "Deletes the item with its payments.",
        (at) => (without(at.g1.items, "i1"), (at.i2.est = 90)),
    ],
    [
        "deleted here and changed there",
        "Keeps the category with their changes.",
        (at) => ((at.i3.act = 1800), at.i4.payments.push(newPay("p9", 30))),
    ],
    [
        "two different orders",
        "Puts the categories in their order.",
        (at, d) => (d.groups = byIds(d.groups, ["g1", "g3", "g2"])),
    ],
    [
        "moved to two different categories",
        "Moves the item to their category.",
        (at) => at.g3.items.unshift(without(at.g1.items, "i2")),
    ],
    [
        "moved into a category deleted on the other side",
        "Keeps the category with their changes.",
        (at) => at.g3.items.push(without(at.g1.items, "i2")),
    ],
];

test("choosing theirs for a conflict builds their side of it and keeps the rest of the merge", () => {
    for (const [rule, ifTheirs, doc] of CHOSEN) {
        const c = RULES.find((x) => x.rule.includes(rule));
        const [ours, theirs] = [edited(c.ours), edited(c.theirs)];
        const { conflicts } = merge(BASE, ours, theirs);
        assert.deepEqual(
            conflicts.map((x) => x.ifTheirs),
            [ifTheirs],
            rule,
        );
        assert.deepEqual(resolve(BASE, ours, theirs, conflicts), merge(BASE, ours, theirs).doc, `${rule}: ours`);
        const picked = conflicts.map((x) => ({ ...x, choice: "theirs" }));
        assert.deepEqual(resolve(BASE, ours, theirs, picked), edited(doc), `${rule}: theirs`);
    }
});

test("each conflict is chosen on its own", () => {
    const ours = edited((at, d) => ((d.budget = 21000), (at.i1.est = 350), (at.p2.amount = 150)));
    const theirs = edited((at, d) => ((d.budget = 22000), (at.i1.est = 400), (at.p2.amount = 250)));
    const { conflicts } = merge(BASE, ours, theirs);
    assert.deepEqual(
        conflicts.map((c) => c.field),
        ["Total budget", "Estimate", "Amount"],
    );
    assert.equal(new Set(conflicts.map((c) => c.key)).size, 3);
    conflicts[1].choice = "theirs";
    const doc = resolve(BASE, ours, theirs, conflicts);
    assert.deepEqual(
        doc,
        edited((at, d) => ((d.budget = 21000), (at.i1.est = 400), (at.p2.amount = 150))),
    );
});

test("every conflict tells the kind of its values, so that a dialog can show both", () => {
    const ours = edited((at, d) => ((d.date = "2027-06-12"), (at.g1.limit = 500), (at.i2.perGuest = true)));
    const theirs = edited((at, d) => ((d.date = "2027-07-01"), (at.g1.limit = 0), at.g1.items.splice(1, 1)));
    assert.deepEqual(
        merge(BASE, ours, theirs).conflicts.map((c) => [c.field, c.kind]),
        [
            ["Wedding date", "date"],
            ["Limit", "money"],
            ["", "record"],
        ],
    );
});

test("the merged budget shares no record with the three it came from", () => {
    const ours = edited((at) => (at.i1.est = 350));
    const theirs = edited((at) => (at.i3.est = 1900));
    const { doc } = merge(BASE, ours, theirs);
    doc.couple.p1 = doc.home.code = doc.groups[0].name = doc.groups[0].items[0].payments[0].note = "changed";
    doc.groups[1].items.pop();
    for (const side of [BASE, ours, theirs]) {
        assert.equal(side.couple.p1, "Ann");
        assert.equal(side.home.code, "GBP");
        assert.equal(side.groups[0].name, "Flowers");
        assert.equal(side.groups[0].items[0].payments[0].note, "deposit");
        assert.equal(side.groups[1].items.length, 2);
    }
});

test("with no common base, every difference is asked about and only what both agree on is taken", () => {
    const ours = structuredClone(BASE);
    const theirs = structuredClone(BASE);
    ours.location = "Oia";
    theirs.location = "Fira";
    ours.budget = theirs.budget = 25000;
    theirs.groups[0].items[0].est = 350;
    theirs.groups[0].items.push({
        id: "i9",
        name: "Corsage",
        perGuest: false,
        est: 40,
        act: 0,
        notes: "",
        payments: [],
    });
    ours.groups[0].items[1].payments = [];

    const m = merge(unknownBase(ours, theirs), ours, theirs);
    assert.deepEqual(
        m.conflicts.map((c) => [c.where.join(" › "), c.field, c.ours, c.theirs]),
        [
            ["", "Location", "Oia", "Fira"],
            ["Flowers › Bouquet", "Estimate", 300, 350],
            ["Flowers › Corsage", "", "deleted", "changed"],
        ],
    );
    assert.equal(m.doc.budget, 25000);
    // Either side chosen throughout gives that side back.
    for (const side of ["ours", "theirs"]) {
        const doc = resolve(
            unknownBase(ours, theirs),
            ours,
            theirs,
            m.conflicts.map((c) => ({ ...c, choice: side })),
        );
        assert.deepEqual(doc, side === "ours" ? ours : theirs, side);
    }
    // A version against itself: nothing to ask, nothing changed.
    const same = merge(unknownBase(ours, ours), ours, ours);
    assert.deepEqual([same.conflicts, same.doc], [[], ours]);
});
