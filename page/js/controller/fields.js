// Field edits: a committed control's text applied to the budget within its field's rule (cut,
// clamp, read as an amount or a date), the per-guest switch, and the what-if's count. Owns no
// field of the state record.

import { parseNum, parseRate, parseDateInput, datePlaceholder, toast } from "../ui.js";
import { textRule, r2, whole, CAPS } from "../model.js";
import { S, findG, findI } from "./state.js";
import { put } from "./history.js";
import { changed } from "./saving.js";
import { setScenario } from "./screen.js";
import { render, committed } from "./redraw.js";

const guestCount = (v) => Math.min(5000, whole(parseNum(v)));

const DOC_FIELDS = {
    p1: (d, v) => put(d.couple, "p1", textRule(v, CAPS.name)),
    p2: (d, v) => put(d.couple, "p2", textRule(v, CAPS.name)),
    date: (d, v) => put(d, "date", v),
    location: (d, v) => put(d, "location", textRule(v, CAPS.location)),
    budget: (d, v) => put(d, "budget", parseNum(v)),
    guests: (d, v) => put(d, "guests", guestCount(v)),
    currency: (d, v) => put(d, "currency", v),
    homeCode: (d, v) => put(d.home, "code", v),
    homeRate: (d, v) => put(d.home, "rate", parseRate(v)),
};

// Switching per guest keeps the item's total: divide by the guest count, or multiply back.
function setPerGuest(it, on) {
    const g = S.doc.guests || 1;
    const scale = (x) => r2(on ? x / g : x * g);
    if (on !== it.perGuest) {
        put(it, "est", scale(it.est));
        put(it, "act", scale(it.act));
    }
    put(it, "perGuest", on);
}

const ITEM_FIELDS = {
    name: (it, v) => put(it, "name", textRule(v, CAPS.item)),
    perGuest: (it, v) => setPerGuest(it, v),
    est: (it, v) => put(it, "est", parseNum(v)),
    act: (it, v) => put(it, "act", parseNum(v)),
};

const PAY_FIELDS = {
    amount: (p, v) => put(p, "amount", parseNum(v)),
    due: (p, v) => put(p, "due", v),
    paid: (p, v) => put(p, "paid", v),
    note: (p, v) => put(p, "note", textRule(v, CAPS.note)),
};

// What an undone or redone field edit is called.
const FIELD_NAMES = {
    "doc.p1": "your name",
    "doc.p2": "your partner’s name",
    "doc.date": "the wedding date",
    "doc.location": "the location",
    "doc.budget": "the total budget",
    "doc.guests": "the guest count",
    "doc.currency": "the currency",
    "doc.homeCode": "the home currency",
    "doc.homeRate": "the home currency’s rate",
    "g.limit": "a spending limit",
    "it.name": "an item’s name",
    "it.perGuest": "an item’s price per guest",
    "it.est": "an estimate",
    "it.act": "a cost",
    "p.amount": "a payment’s amount",
    "p.due": "a due date",
    "p.paid": "a payment’s paid mark",
    "p.note": "a payment’s note",
};

const DATE_FIELDS = new Set(["doc.date", "p.due"]);

export const notADate = (text) => `“${text.trim()}” is not a date. Type it as ${datePlaceholder()}, or leave it empty.`;

export function onField(el) {
    const key = el.getAttribute("data-f");
    if (!key || !S.doc) return;
    let value = el.type === "checkbox" ? el.checked : el.value;
    committed(el, value);
    if (DATE_FIELDS.has(key)) {
        value = parseDateInput(value);
        // A text that is no date keeps the date there was, and says how to type one.
        if (value === null) {
            toast(notADate(el.value));
            return render();
        }
    }
    if (key === "scenario") {
        setScenario(guestCount(value));
        render();
        return;
    }
    const label = "changed " + (FIELD_NAMES[key] ?? "a field");
    const [scope, name] = key.split(".");
    if (scope === "doc") {
        DOC_FIELDS[name]?.(S.doc, value);
        changed(label);
        return;
    }
    const g = findG(el.getAttribute("data-g"));
    if (!g) return;
    if (scope === "g") {
        if (name === "limit") put(g, "limit", parseNum(value) || null);
        changed(label);
        return;
    }
    const it = findI(g, el.getAttribute("data-i"));
    if (!it) return;
    if (scope === "it") {
        ITEM_FIELDS[name]?.(it, value);
        changed(label);
        return;
    }
    const p = it.payments.find((x) => x.id === el.getAttribute("data-p"));
    if (!p) return;
    PAY_FIELDS[name]?.(p, value);
    changed(label);
}

// ---------------------------------------------------------------------------------------------
// The due-payments banner
