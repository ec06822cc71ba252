// What every loaded document is: each field of its type, within its limits, in its place.
import assert from "node:assert/strict";
import { CURRENCIES } from "../../page/js/model.js";

export const KEYS = {
    doc: [
        "format",
        "version",
        "couple",
        "date",
        "location",
        "guests",
        "budget",
        "currency",
        "home",
        "scenarioGuests",
        "groups",
        "created",
    ],
    group: ["id", "key", "name", "limit", "open", "items"],
    item: ["id", "name", "perGuest", "est", "act", "notes", "payments"],
    payment: ["id", "amount", "due", "paid", "note"],
};
const CODES = CURRENCIES.map((c) => c.code);
const isText = (v, cap) => typeof v === "string" && v.length <= cap;
const isAmount = (v) => typeof v === "number" && Number.isFinite(v) && v >= 0;
const isDate = (v, optional = true) => (optional && v === "") || /^\d{4}-\d{2}-\d{2}$/.test(v);

export function assertSound(doc, what) {
    const ok = (cond, field) => assert.ok(cond, `${what}: ${field}`);
    assert.deepEqual(Object.keys(doc), KEYS.doc, what);
    ok(doc.format === "qlr" && doc.version === 1, "format");
    assert.deepEqual(Object.keys(doc.couple), ["p1", "p2"], what);
    ok(isText(doc.couple.p1, 60) && isText(doc.couple.p2, 60), "couple");
    ok(isDate(doc.date), "date");
    ok(isText(doc.location, 120), "location");
    ok(isAmount(doc.guests) && Number.isInteger(doc.guests), "guests");
    ok(isAmount(doc.budget), "budget");
    ok(CODES.includes(doc.currency), "currency");
    assert.deepEqual(Object.keys(doc.home), ["code", "rate"], what);
    ok((doc.home.code === "" || CODES.includes(doc.home.code)) && isAmount(doc.home.rate), "home");
    ok(
        doc.scenarioGuests === null || (isAmount(doc.scenarioGuests) && Number.isInteger(doc.scenarioGuests)),
        "scenarioGuests",
    );
    ok(isText(doc.created, 40) && doc.created !== "", "created");
    ok(Array.isArray(doc.groups), "groups");
    for (const g of doc.groups) {
        assert.deepEqual(Object.keys(g), KEYS.group, what);
        ok(isText(g.id, 40) && g.id !== "" && isText(g.key, 30) && isText(g.name, 120) && g.name !== "", "group texts");
        ok(g.limit === null || isAmount(g.limit), "limit");
        ok(typeof g.open === "boolean" && Array.isArray(g.items), "group open/items");
        for (const it of g.items) {
            assert.deepEqual(Object.keys(it), KEYS.item, what);
            ok(isText(it.id, 40) && it.id !== "" && isText(it.name, 160) && isText(it.notes, 1000), "item texts");
            ok(typeof it.perGuest === "boolean" && isAmount(it.est) && isAmount(it.act), "item values");
            ok(Array.isArray(it.payments), "payments");
            for (const p of it.payments) {
                assert.deepEqual(Object.keys(p), KEYS.payment, what);
                ok(isText(p.id, 40) && p.id !== "" && isText(p.note, 200) && isDate(p.due), "payment texts");
                ok(isAmount(p.amount) && typeof p.paid === "boolean", "payment values");
            }
        }
    }
}
