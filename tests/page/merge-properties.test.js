// Properties of the three-way merge over generated budgets, each side made from the base by
// random edits: fields set, records added, deleted, reordered and moved.
import { test } from "node:test";
import assert from "node:assert/strict";
import fc from "fast-check";
import { merge, resolve, normalize } from "../../page/js/model.js";
import { assertSound } from "./sound.js";

// Few values a field, so that both sides often pick the same one, or the base's.
const POOLS = {
    doc: {
        "couple.p1": ["", "Ann", "Anna"],
        "couple.p2": ["Bo", "Bob"],
        date: ["", "2027-06-12", "2027-07-01"],
        location: ["", "Rome"],
        guests: [0, 80, 120],
        budget: [0, 20000, 25000],
        currency: ["EUR", "GBP"],
        "home.code": ["", "USD"],
        "home.rate": [0, 0.84, 1.1],
        scenarioGuests: [null, 100, 150],
    },
    group: {
        key: ["", "photo"],
        name: ["Flowers", "{p1} attire", "Music"],
        limit: [null, 0, 500],
        open: [false, true],
    },
    item: {
        name: ["", "Cake", "Band"],
        perGuest: [false, true],
        est: [0, 100, 250],
        act: [0, 120],
        notes: ["", "call"],
    },
    payment: { amount: [0, 50, 75], due: ["", "2027-01-01", "2027-02-01"], paid: [false, true], note: ["", "deposit"] },
};
const KIDS = { doc: ["groups", "group"], group: ["items", "item"], item: ["payments", "payment"], payment: [] };

const get = (rec, key) => key.split(".").reduce((v, k) => v[k], rec);
function set(rec, key, value) {
    const path = key.split(".");
    const last = path.pop();
    path.reduce((v, k) => (v[k] ??= {}), rec)[last] = value;
}

const fieldsOf = (level) => Object.keys(POOLS[level]);
const valuesOf = (level) =>
    fc.record(Object.fromEntries(fieldsOf(level).map((k) => [k, fc.constantFrom(...POOLS[level][k])])));

const payment = valuesOf("payment");
const item = fc.tuple(valuesOf("item"), fc.array(payment, { maxLength: 3 }));
const group = fc.tuple(valuesOf("group"), fc.array(item, { maxLength: 3 }));
const budget = fc.tuple(valuesOf("doc"), fc.array(group, { maxLength: 4 })).map(([values, groups]) => {
    let n = 0;
    const rec = (prefix, vals, more) => {
        const r = { id: prefix + n++ };
        for (const [k, v] of Object.entries(vals)) set(r, k, v);
        return Object.assign(r, more);
    };
    const doc = { format: "qlr", created: "2026-01-01T00:00:00.000Z" };
    for (const [k, v] of Object.entries(values)) set(doc, k, v);
    doc.groups = groups.map(([g, items]) =>
        rec("g", g, { items: items.map(([it, pays]) => rec("i", it, { payments: pays.map((p) => rec("p", p)) })) }),
    );
    return normalize(doc);
});

// Every record of a document by "level:id", with its level, parent's key and the list it is in.
function records(doc) {
    const found = new Map([["doc", { level: "doc", rec: doc, parent: undefined, list: null }]]);
    const visit = (rec, level, key) => {
        const [list, kid] = KIDS[level];
        for (const r of rec[list] ?? []) {
            found.set(`${kid}:${r.id}`, { level: kid, rec: r, parent: key, list: rec[list] });
            visit(r, kid, `${kid}:${r.id}`);
        }
    };
    visit(doc, "doc", "doc");
    return found;
}

// One edit: what it does, and three numbers that pick what it does it to; small numbers, so that
// both sides often edit the same records.
const edit = fc.tuple(
    fc.constantFrom("set", "set", "set", "add", "delete", "reorder", "move"),
    fc.nat({ max: 9 }),
    fc.nat({ max: 9 }),
    fc.nat({ max: 9 }),
);

function fresh(level, id) {
    const r = { id };
    for (const k of fieldsOf(level)) set(r, k, POOLS[level][k][0]);
    const [list] = KIDS[level];
    if (list) r[list] = [];
    return r;
}

// A side: the base with the edits made, its new records' ids marked as its own.
function changed(base, edits, mark) {
    const doc = structuredClone(base);
    edits.forEach(([what, a, b, c], n) => {
        const all = [...records(doc).values()];
        const below = all.filter((r) => r.list);
        const lists = all.filter((r) => r.level !== "payment").map((r) => [KIDS[r.level], r.rec[KIDS[r.level][0]]]);
        if (what === "set") {
            const { level, rec } = all[a % all.length];
            const key = fieldsOf(level)[b % fieldsOf(level).length];
            set(rec, key, POOLS[level][key][c % POOLS[level][key].length]);
        } else if (what === "add") {
            const [[, kid], list] = lists[a % lists.length];
            list.splice(c % (list.length + 1), 0, fresh(kid, `${mark}${n}`));
        } else if (below.length && what === "delete") {
            const { list, rec } = below[a % below.length];
            list.splice(list.indexOf(rec), 1);
        } else if (what === "reorder") {
            const [, list] = lists[a % lists.length];
            if (list.length > 1) list.splice(c % list.length, 0, ...list.splice(b % list.length, 1));
        } else if (below.length && what === "move") {
            const { level, list, rec } = below[a % below.length];
            const targets = lists.filter(([[, kid]]) => kid === level).map(([, l]) => l);
            const to = targets[b % targets.length];
            list.splice(list.indexOf(rec), 1);
            to.splice(c % (to.length + 1), 0, rec);
        }
    });
    return normalize(JSON.parse(JSON.stringify(doc)));
}

const edits = fc.array(edit, { maxLength: 8 });
// Theirs also repeats a few of ours' edits with the next value or target, to set the same
// fields apart and move the same records apart.
const sides = fc.tuple(budget, edits, edits, fc.nat({ max: 3 })).map(([base, o, t, echoes]) => {
    const echoed = o.slice(0, echoes).map(([what, a, b, c]) => [what, a, what === "move" ? b + 1 : b, c + 1]);
    return { base, ours: changed(base, o, "o"), theirs: changed(base, [...echoed, ...t], "t") };
});

function assertLoadsUnchanged(doc, what) {
    assertSound(doc, what);
    assert.deepEqual(normalize(JSON.parse(JSON.stringify(doc))), doc, what);
    const ids = [...records(doc).keys()];
    assert.equal(new Set(ids.map((k) => k.slice(k.indexOf(":") + 1))).size, ids.length, `${what}: unique ids`);
}

const withoutOpen = (rec) => JSON.stringify({ ...rec, open: undefined });
const sameList = (a, b) => a.length === b.length && a.every((k, n) => k === b[n]);
const kidKeys = (node) => {
    const [list, kid] = KIDS[node.level];
    return list ? node.rec[list].map((r) => `${kid}:${r.id}`) : [];
};

// The conflicts the rules call for, as [level, id, what]: a field or a parent changed on both
// sides to different values, the order of the children all three hold changed on both sides
// differently, a record deleted on one side (not with its parent) and changed on the other.
function expectedConflicts(B, O, T) {
    const found = [];
    const note = (key, what) => {
        const [level, id] =
            key === "doc" ? ["doc", ""] : [key.slice(0, key.indexOf(":")), key.slice(key.indexOf(":") + 1)];
        found.push(JSON.stringify([level, id, what]));
    };
    const both = (bv, ov, tv) => ov !== tv && ov !== bv && tv !== bv;
    for (const key of new Set([...B.keys(), ...O.keys(), ...T.keys()])) {
        const [b, o, t] = [B.get(key), O.get(key), T.get(key)];
        if (o && t) {
            for (const f of [...fieldsOf(o.level), ...(o.level === "doc" ? ["created"] : [])])
                if (both(b && get(b.rec, f), get(o.rec, f), get(t.rec, f))) note(key, f);
            if (both(b?.parent, o.parent, t.parent)) note(key, "parent");
            const inAll = (k) => O.get(k)?.parent === key && T.get(k)?.parent === key && B.get(k)?.parent === key;
            const [bs, os, ts] = [b, o, t].map((n) => (n ? kidKeys(n).filter(inAll) : []));
            if (!sameList(os, bs) && !sameList(ts, bs) && !sameList(os, ts)) note(key, "order");
        } else if (b && (o || t)) {
            const [kept, other] = o ? [o, T] : [t, O];
            const withParent = kept.parent === b.parent && !other.has(b.parent);
            if (!withParent && (kept.parent !== b.parent || withoutOpen(kept.rec) !== withoutOpen(b.rec)))
                note(key, "record");
        }
    }
    return found.sort();
}

test("a side merged with itself or with the base is that side, with nothing to choose", () => {
    fc.assert(
        fc.property(budget, edits, (base, e) => {
            const side = changed(base, e, "s");
            assert.deepEqual(merge(base, side, side), { doc: side, taken: 0, conflicts: [] });
            assert.deepEqual(merge(base, side, base), { doc: side, taken: 0, conflicts: [] });
            const theirs = merge(base, base, side);
            assert.deepEqual([theirs.doc, theirs.conflicts], [side, []]);
            // Whether a category is open is how the budget is shown, no change that came in.
            const shownAlike = (d) => JSON.stringify(d, (k, v) => (k === "open" ? undefined : v));
            assert.equal(theirs.taken > 0, shownAlike(side) !== shownAlike(base), "changes taken");
        }),
        { numRuns: 500 },
    );
});

test("two sides changed apart merge into a budget that loads unchanged, with a conflict exactly where the rules call for one", () => {
    fc.assert(
        fc.property(sides, ({ base, ours, theirs }) => {
            const { doc, conflicts } = merge(base, ours, theirs);
            assertLoadsUnchanged(doc, "merged");
            const [B, O, T] = [base, ours, theirs].map(records);
            assert.deepEqual(conflicts.map((c) => c.key).sort(), expectedConflicts(B, O, T));
        }),
        { numRuns: 1000 },
    );
});

test("every change of one side that the other did not touch is in the merged budget, and ours wherever both changed", () => {
    let clean = 0;
    fc.assert(
        fc.property(sides, ({ base, ours, theirs }) => {
            const { doc, conflicts } = merge(base, ours, theirs);
            const [B, O, T, R] = [base, ours, theirs, doc].map(records);
            // Theirs where ours kept the base's value, ours everywhere else.
            const pick = (b, o, t, value) => (!t ? value(o) : !o || value(o) === (b && value(b)) ? value(t) : value(o));
            for (const [key, r] of R) {
                const [b, o, t] = [B.get(key), O.get(key), T.get(key)];
                for (const f of fieldsOf(r.level))
                    assert.equal(
                        get(r.rec, f),
                        pick(b, o, t, (n) => get(n.rec, f)),
                        f,
                    );
                // A record added on one side comes after the one it follows there.
                const adder = b || (o && t) ? null : o ? O : T;
                if (adder && adder.get(key).parent === r.parent) {
                    const there = adder.get(key).list.map((x) => x.id);
                    const here = r.list.map((x) => x.id);
                    const before = there.slice(0, there.indexOf(r.rec.id)).findLast((id) => here.includes(id));
                    if (before !== undefined)
                        assert.ok(here.indexOf(before) < here.indexOf(r.rec.id), "added in place");
                }
                // The children all three hold: in theirs' order where only theirs reordered them, else in ours'.
                const inAll = (k) => [B, O, T, R].every((s) => s.get(k)?.parent === key);
                const [bs, os, ts, rs] = [b, o, t, r].map((n) => (n ? kidKeys(n).filter(inAll) : []));
                if (b && o && t) assert.deepEqual(rs, sameList(os, bs) ? ts : os, "order");
            }
            // A record both sides hold is lost only when every parent either side gave it is gone.
            for (const [key, o] of O) {
                const t = T.get(key);
                if (t && (R.has(o.parent) || R.has(t.parent))) assert.ok(R.has(key), `${key} kept`);
            }
            if (conflicts.length) return;
            clean++;
            // Without conflicts: a record is gone exactly when one side deleted it, and where a side moved it.
            for (const key of new Set([...B.keys(), ...O.keys(), ...T.keys()])) {
                const [b, o, t] = [B.get(key), O.get(key), T.get(key)];
                assert.equal(R.has(key), (!!o && !!t) || (!b && (!!o || !!t)), key);
                if (R.has(key))
                    assert.equal(
                        R.get(key).parent,
                        pick(b, o, t, (n) => n.parent),
                        `${key} parent`,
                    );
            }
        }),
        { numRuns: 1000 },
    );
    assert.ok(clean > 300, `${clean} runs without a conflict`);
});

test("any choice for each conflict builds a budget that loads unchanged, holding each value chosen", () => {
    fc.assert(
        fc.property(sides, fc.infiniteStream(fc.boolean()), ({ base, ours, theirs }, coins) => {
            const { doc, conflicts } = merge(base, ours, theirs);
            assert.deepEqual(resolve(base, ours, theirs, conflicts), doc, "ours throughout");
            const chosen = conflicts.map((c) => ({ ...c, choice: coins.next().value ? "theirs" : "ours" }));
            const resolved = resolve(base, ours, theirs, chosen);
            assertLoadsUnchanged(resolved, "resolved");
            const [O, T, R] = [ours, theirs, resolved].map(records);
            for (const c of chosen) {
                const [level, id, what] = JSON.parse(c.key);
                const key = level === "doc" ? "doc" : `${level}:${id}`;
                const side = c.choice === "theirs" ? T : O;
                // A record kept goes with its parent, when another choice deleted that.
                if (what === "record")
                    assert.equal(R.has(key), side.has(key) && R.has(side.get(key).parent), `${key} kept or deleted`);
                else if (R.has(key) && what !== "parent" && what !== "order")
                    assert.equal(get(R.get(key).rec, what), get(side.get(key).rec, what), `${key} ${what}`);
            }
        }),
        { numRuns: 1000 },
    );
});
