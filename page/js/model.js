// The budget document: its records, tables and constructors, every figure computed from it,
// its file form and the repair of a loaded file, and the example budget. Pure: no screen,
// no file, no host call.

// The numeric reading of any parsed JSON value; NaN for what is not a number. This is what
// Number() does for JSON values, written out because Number() on an object (or a list holding
// one) calls the object's own "toString" or "valueOf" key, which a file can set to anything.
export function readNumber(v) {
    if (!Array.isArray(v)) return v === undefined || (typeof v === "object" && v !== null) ? NaN : Number(v);
    // A list reads as its elements' texts joined with commas. Two or more elements leave a comma,
    // which no number holds, so only a chain of one-element lists can read as one; a loop follows
    // the chain, since a file can nest it deeper than any call stack.
    while (Array.isArray(v)) {
        if (v.length > 1) return NaN;
        v = v[0];
    }
    // The last element is written as text: nothing for null or an empty list, words for true and false.
    return v == null ? 0 : typeof v === "object" ? NaN : Number(String(v));
}

// ---------------------------------------------------------------------------------------------
// Records, tables and constructors

export const FORMAT = "qlr";
export const FORMAT_VERSION = 1;

function deepFreeze(v) {
    if (typeof v === "object" && v !== null) {
        Object.values(v).forEach(deepFreeze);
        Object.freeze(v);
    }
    return v;
}

const pairs = (rows) => rows.map(([code, symbol]) => ({ code, symbol }));

export const CURRENCIES = deepFreeze(
    pairs([
        ["EUR", "€"],
        ["GBP", "£"],
        ["USD", "$"],
        ["AUD", "A$"],
        ["CAD", "C$"],
        ["CHF", "CHF "],
        ["SEK", "kr "],
        ["NOK", "kr "],
        ["DKK", "kr "],
        ["PLN", "zł "],
        ["NZD", "NZ$"],
        ["ZAR", "R "],
        ["AED", "AED "],
        ["ILS", "₪"],
    ]),
);

// Item names with a trailing "*" are priced per guest.
function template(key, name, share, names) {
    const items = names.map((n) =>
        n.endsWith("*") ? { name: n.slice(0, -1), perGuest: true } : { name: n, perGuest: false },
    );
    return { key, name, share, items };
}

export const TEMPLATE = deepFreeze([
    template("reception", "Reception", 40, [
        "Venue fee",
        "Welcome drinks & canapés*",
        "Meal*",
        "Open bar*",
        "Wedding cake",
        "Dessert stand",
        "Equipment rental",
        "Favours*",
    ]),
    template("photo", "Photography & video", 10, ["Photographer", "Cinematographer", "Photo albums", "Photo booth"]),
    template("music", "Music & entertainment", 8, ["Wedding DJ", "Live music"]),
    template("flowers", "Flowers", 7, ["Bridal bouquet", "Buttonholes", "Ceremony flowers", "Reception flowers"]),
    template("decor", "Decorations", 5, ["Centrepieces", "Candles & lanterns", "Wishing table", "Decorator's fee"]),
    template("ceremony", "Ceremony & legal", 5, [
        "Ceremony venue fee",
        "Celebrant or registrar",
        "Documents & translations",
        "Wedding rings",
    ]),
    template("p1", "{p1} attire & beauty", 7, [
        "Wedding dress",
        "Veil & headpiece",
        "Shoes",
        "Party outfit",
        "Jewellery",
        "Hair",
        "Make-up",
        "Nails",
    ]),
    template("p2", "{p2} attire", 3, ["Suit", "Shoes", "Tie or bow tie", "Cufflinks & accessories"]),
    template("travel", "Travel & accommodation", 7, ["Flights", "Hotel rooms", "Guest shuttle"]),
    template("print", "Printing & stationery", 2, [
        "Save the dates",
        "Invitations",
        "Table plan & place cards",
        "Order of service",
        "Thank-you cards",
        "Guestbook",
    ]),
    template("other", "Other", 6, ["Wedding planner", "Spa day", "Bridal car", "Fireworks"]),
]);

export const OPTIONAL = deepFreeze([
    template("welcome", "Welcome party", 0, ["Venue & food", "Drinks", "Music"]),
    template("dayafter", "Day-after party", 0, ["Venue & food", "Drinks", "Music"]),
    template("honeymoon", "Honeymoon", 0, ["Flights", "Accommodation", "Experiences"]),
]);

const ALL_TEMPLATES = [...TEMPLATE, ...OPTIONAL];
const templateOf = (key) => ALL_TEMPLATES.find((t) => t.key === key);

export const STATUS = deepFreeze({
    plan: "To plan",
    estimate: "Estimate",
    booked: "Booked",
    deposit: "Deposit paid",
    paid: "Paid",
});

let idCounter = 0;

export function uid(prefix = "i") {
    let rand = "";
    for (let k = 0; k < 4; k++) rand += Math.floor(Math.random() * 36).toString(36);
    return prefix + Date.now().toString(36) + (idCounter++).toString(36) + rand;
}

export function symbolOf(code) {
    const row = CURRENCIES.find((c) => c.code === code);
    return row ? row.symbol : (typeof code === "string" ? code : "") + " ";
}

export function possessive(name) {
    if (typeof name !== "string" || name === "") return "";
    return /[sS]$/.test(name) ? name + "'" : name + "'s";
}

// A function replacement, so that "$&" and the like in a name are taken literally.
export function groupTitle(doc, group) {
    const { p1, p2 } = doc.couple;
    return group.name
        .replace("{p1}", () => possessive(p1) || "Partner one’s")
        .replace("{p2}", () => possessive(p2) || "Partner two’s");
}

// A number from a caller's value; what does not read as one is 0.
function numberOr0(v) {
    const n = readNumber(v);
    return Number.isNaN(n) ? 0 : n;
}

// The one truth rule of records and files: false only for false, 0, the empty text, null and a
// missing value; everything else, NaN included, is true.
const truth = (v) => !(v === false || v === 0 || v === "" || v == null);

export function newItem(name = "", perGuest = false) {
    return { id: uid("i"), name, perGuest: truth(perGuest), est: 0, act: 0, notes: "", payments: [] };
}

export function newGroup(template) {
    return {
        id: uid("g"),
        key: template.key ?? "",
        name: template.name,
        limit: null,
        open: false,
        items: (template.items ?? []).map((t) => newItem(t.name, t.perGuest)),
    };
}

export function newPayment(amount = 0, due = "", paid = false) {
    return { id: uid("p"), amount: numberOr0(amount), due, paid: truth(paid), note: "" };
}

export function newDoc(options = {}) {
    const keys = new Set(options.keys ?? TEMPLATE.map((t) => t.key));
    return {
        format: FORMAT,
        version: FORMAT_VERSION,
        couple: { p1: options.p1 ?? "", p2: options.p2 ?? "" },
        date: options.date ?? "",
        location: options.location ?? "",
        guests: numberOr0(options.guests),
        budget: numberOr0(options.budget),
        currency: options.currency || "EUR",
        home: { code: options.homeCode ?? "", rate: numberOr0(options.homeRate) },
        scenarioGuests: null,
        groups: ALL_TEMPLATES.filter((t) => keys.has(t.key)).map(newGroup),
        created: new Date().toISOString(),
    };
}

// ---------------------------------------------------------------------------------------------
// Figures

// Math.round already sends halves toward positive infinity.
export const r2 = (x) => Math.round(x * 100) / 100;
// A whole number the same way: halves upward.
export const whole = (x) => Math.round(x);

export function itemCalc(item, guests) {
    const mult = item.perGuest ? guests : 1;
    const est = r2(item.est * mult);
    const act = r2(item.act * mult);
    let paidSum = 0;
    let scheduledSum = 0;
    for (const p of item.payments) {
        scheduledSum += p.amount;
        if (p.paid) paidSum += p.amount;
    }
    const paid = r2(paidSum);
    const cost = act > 0 ? act : est;
    return {
        est,
        act,
        paid,
        cost,
        toPay: r2(Math.max(0, cost - paid)),
        diff: act > 0 && est > 0 ? r2(est - act) : 0,
        status: itemStatus(est, act, paid),
        scheduled: r2(scheduledSum),
    };
}

function itemStatus(est, act, paid) {
    if (act > 0) return paid >= act ? "paid" : paid > 0 ? "deposit" : "booked";
    if (est > 0) return paid > 0 ? "deposit" : "estimate";
    return "plan";
}

// The seven money sums of a category or of the whole budget, rounded once at the end.
function sums() {
    return { est: 0, act: 0, paid: 0, cost: 0, toPay: 0, booked: 0, estOnly: 0 };
}

function roundSums(s) {
    s.est = r2(s.est);
    s.act = r2(s.act);
    s.paid = r2(s.paid);
    s.cost = r2(s.cost);
    s.toPay = r2(s.toPay);
    s.booked = r2(s.booked);
    s.estOnly = r2(s.estOnly);
}

export function groupCalc(group, guests) {
    const s = sums();
    for (const item of group.items) {
        const c = itemCalc(item, guests);
        s.est += c.est;
        s.act += c.act;
        s.paid += c.paid;
        s.cost += c.cost;
        s.toPay += c.toPay;
        if (c.act > 0) s.booked += Math.max(0, c.act - c.paid);
        else s.estOnly += Math.max(0, c.est - c.paid);
    }
    roundSums(s);
    const limit = typeof group.limit === "number" && group.limit > 0 ? group.limit : 0;
    const over = limit > 0 && s.cost > limit ? r2(s.cost - limit) : 0;
    s.items = group.items.length;
    s.over = over;
    s.near = over === 0 && limit > 0 && s.cost >= limit * 0.9;
    s.pct = s.cost === 0 ? 0 : Math.min(100, Math.round((s.paid / s.cost) * 100));
    return s;
}

export function totals(doc, guests = doc.guests) {
    const s = sums();
    const groups = [];
    for (const g of doc.groups) {
        const c = groupCalc(g, guests);
        groups.push({ g, c });
        s.est += c.est;
        s.act += c.act;
        s.paid += c.paid;
        s.cost += c.cost;
        s.toPay += c.toPay;
        s.booked += c.booked;
        s.estOnly += c.estOnly;
    }
    roundSums(s);
    s.groups = groups;
    s.left = r2(doc.budget - s.cost);
    s.perGuest = guests > 0 ? r2(s.cost / guests) : 0;
    s.overLimits = groups.filter((e) => e.c.over > 0);
    return s;
}

export function scenario(doc, guests) {
    const base = totals(doc);
    const t = totals(doc, guests);
    return { guests, cost: t.cost, left: t.left, perGuest: t.perGuest, delta: r2(t.cost - base.cost) };
}

// A category of the user's own, and a template without a share of its own, counts 3.
function shareOf(group) {
    const t = templateOf(group.key);
    return t && t.share > 0 ? t.share : 3;
}

export function suggestSplit(doc) {
    const shares = doc.groups.map(shareOf);
    const sum = shares.reduce((a, b) => a + b, 0) || 1;
    const limits = shares.map((s) => Math.floor((doc.budget * s) / sum / 10) * 10);
    if (limits.length) {
        const rest = doc.budget - limits.reduce((a, b) => a + b, 0);
        limits[shares.indexOf(Math.max(...shares))] += Math.round(rest);
    }
    return limits;
}

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

// The days since 1970 of a calendar date, a day out of range carried into the next month as the
// Date object carries it. In universal time, where every day is as long as the next, and with
// setUTCFullYear, which unlike Date.UTC keeps the years 0 to 99 as they are.
function dayNumber(y, m, d) {
    const t = new Date(0);
    t.setUTCFullYear(y, m - 1, d);
    return t.getTime() / 86400000;
}

// A date's day number, or null for a text that is no date. A redraw asks it of every payment, and
// a budget has far fewer dates than payments; the number does not depend on the time zone.
const dayNumbers = new Map();

function dayOf(date) {
    let n = dayNumbers.get(date);
    if (n === undefined) {
        const m = DATE_TEXT.exec(date);
        n = m ? dayNumber(+m[1], +m[2], +m[3]) : null;
        if (dayNumbers.size >= 10000) dayNumbers.clear();
        dayNumbers.set(date, n);
    }
    return n;
}

// Today's day number, for the last `today` asked about: a caller with many dates passes one.
let lastToday = { time: NaN, n: 0 };

function todayOf(today) {
    const time = today.getTime();
    if (time !== lastToday.time)
        lastToday = { time, n: dayNumber(today.getFullYear(), today.getMonth() + 1, today.getDate()) };
    return lastToday.n;
}

export function daysTo(date, today = new Date()) {
    const n = typeof date === "string" ? dayOf(date) : null;
    return n === null ? null : n - todayOf(today);
}

// The user's collation. Under a C or POSIX locale the default resolves to the POSIX variant,
// whose order is by character codes; without it the order is the Unicode Collation Algorithm's.
let collator;

function userCollator() {
    if (!collator) {
        const locale = new Intl.Collator()
            .resolvedOptions()
            .locale.replace(/-va-posix(?![\w])/i, "")
            .replace(/-u$/i, "");
        try {
            collator = new Intl.Collator(locale);
        } catch {
            collator = new Intl.Collator("und");
        }
    }
    return collator;
}

// The order last given, with what it was made from: every payment with its date, its item, the
// item's name and its category, as gathered.
let ordered = { made: [], sorted: [] };

const sameAsOrdered = (made) =>
    made.length === ordered.made.length &&
    made.every((m, k) => {
        const o = ordered.made[k];
        return m.p === o.p && m.due === o.due && m.it === o.it && m.name === o.name && m.g === o.g;
    });

// Every payment as { p, it, g }, by its due date, those without one last, and by item name on the
// same day; only those `keep` keeps. A redraw asks at every pass, and several cards of a screen
// ask too: while no payment, date, item name or category has changed, the last order is given
// again, since ordering thousands costs more than all the rest of the payments screen.
export function allPayments(doc, keep = () => true) {
    const made = [];
    for (const g of doc.groups)
        for (const it of g.items) for (const p of it.payments) made.push({ p, due: p.due, it, name: it.name, g });
    if (!sameAsOrdered(made)) {
        const { compare } = userCollator();
        // Date texts are all of one form, digits and hyphens, so their order is that of their code
        // units; the collator, which is far slower, orders the names of a tie.
        const keyed = made.map((m) => ({ e: { p: m.p, it: m.it, g: m.g }, due: m.due || "9999", name: m.name }));
        keyed.sort((a, b) => (a.due < b.due ? -1 : a.due > b.due ? 1 : compare(a.name, b.name)));
        ordered = { made, sorted: keyed.map((k) => k.e) };
    }
    return ordered.sorted.filter(keep);
}

export function dueSoon(doc, days = 14, today = new Date()) {
    const overdue = [];
    const soon = [];
    for (const e of allPayments(doc, (e) => !e.p.paid && e.p.due)) {
        const n = daysTo(e.p.due, today);
        if (n === null) continue;
        if (n < 0) overdue.push(e);
        else if (n <= days) soon.push(e);
    }
    return { overdue, soon };
}

// ---------------------------------------------------------------------------------------------
// Loading: every parsed JSON value becomes a sound document or one of two messages

export const NOT_QUILLORY = "This is not a Quillory file.";
export const TOO_NEW = "This file was made by a newer version of the app. Please update.";
export const TOO_LARGE = "This budget is too large to open.";
export const TOO_LARGE_TO_SAVE = "This budget is too large to save.";

// Backups: at most one every ten minutes of saving to a file, and the newest twenty kept (the
// host prunes the others, by this same count).
export const BACKUPS = Object.freeze({ minutes: 10, kept: 20 });

// The host reads no longer file (in UTF-8 bytes): a budget saved longer could never be opened again.
export const FILE_LIMIT = 20 * 1024 * 1024;

// The UTF-8 length of a text without lone surrogates, such as every text JSON.stringify gives.
export function utf8Length(text) {
    let n = text.length;
    for (let i = 0; i < text.length; i++) {
        const c = text.charCodeAt(i);
        if (c >= 0x80) n += c < 0x800 || (c >= 0xd800 && c <= 0xdfff) ? 1 : 2;
    }
    return n;
}

// Whether a text's UTF-8 form is within the file limit. A code unit is at most three bytes, so
// every text under a third of the limit fits without being counted.
const fitsFile = (text) => text.length * 3 <= FILE_LIMIT || utf8Length(text) <= FILE_LIMIT;

// Refuses a text, a budget's plain form or its envelope, that no file could hold.
export function refuseOversize(text) {
    if (!fitsFile(text)) throw new Error(TOO_LARGE_TO_SAVE);
}

const isRecord = (v) => typeof v === "object" && v !== null && !Array.isArray(v);

// Own keys only: what Object.prototype holds is never a field of the file.
const own = (o, k) => (isRecord(o) && Object.hasOwn(o, k) ? o[k] : undefined);

// How long each text may be, in UTF-16 code units: a loaded file's texts are cut to these, and
// so is what is typed.
export const CAPS = Object.freeze({
    name: 60,
    location: 120,
    category: 120,
    item: 160,
    note: 200,
    notes: 1000,
    id: 40,
    key: 30,
    created: 40,
});

// A cut between the halves of a surrogate pair drops the first half too.
export function textRule(v, cap) {
    if (typeof v !== "string") return "";
    if (v.length <= cap) return v;
    const high = v.charCodeAt(cap - 1);
    const low = v.charCodeAt(cap);
    const split = high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
    return v.slice(0, split ? cap - 1 : cap);
}

// "> 0" also turns a negative zero into 0.
function numberRule(v) {
    const n = readNumber(v);
    return Number.isFinite(n) && n > 0 ? n : 0;
}

export const dateRule = (v) => (typeof v === "string" && DATE_TEXT.test(v) ? v : "");
const codeRule = (v) => (CURRENCIES.some((c) => c.code === v) ? v : "");
const nullOr = (v, rule) => (v === undefined || v === null ? null : rule(v));
// Array.from also reads a hole in a list (only a caller's list can have one) as a missing record.
const listOf = (v, read) => (Array.isArray(v) ? Array.from(v, read) : []);

function readGroup(raw) {
    const limit = own(raw, "limit");
    return {
        id: textRule(own(raw, "id"), CAPS.id) || uid("g"),
        key: textRule(own(raw, "key"), CAPS.key),
        name: textRule(own(raw, "name"), CAPS.category) || "Category",
        limit: limit === "" ? null : nullOr(limit, numberRule),
        open: truth(own(raw, "open")),
        items: listOf(own(raw, "items"), readItem),
    };
}

function readItem(raw) {
    return {
        id: textRule(own(raw, "id"), CAPS.id) || uid("i"),
        name: textRule(own(raw, "name"), CAPS.item),
        perGuest: truth(own(raw, "perGuest")),
        est: numberRule(own(raw, "est")),
        act: numberRule(own(raw, "act")),
        notes: textRule(own(raw, "notes"), CAPS.notes),
        payments: listOf(own(raw, "payments"), readPayment),
    };
}

function readPayment(raw) {
    return {
        id: textRule(own(raw, "id"), CAPS.id) || uid("p"),
        amount: numberRule(own(raw, "amount")),
        due: dateRule(own(raw, "due")),
        paid: truth(own(raw, "paid")),
        note: textRule(own(raw, "note"), CAPS.note),
    };
}

// The shortest saved record with the comma after it: a payment whose id is one character,
// {"id":"x","amount":0,"due":"","paid":true,"note":""},
const MIN_RECORD_BYTES = 53;

// The records a file's groups would become: cheap to count, where building them is not.
function recordCount(groups) {
    let n = groups.length;
    for (const g of groups) {
        const items = own(g, "items");
        if (!Array.isArray(items)) continue;
        n += items.length;
        for (const it of items) {
            const payments = own(it, "payments");
            if (Array.isArray(payments)) n += payments.length;
        }
    }
    return n;
}

// An id names the record that an edit or a deletion acts on, and a record's place on screen:
// a repeated one (a file edited by hand, or put together from two) gets a fresh id, and the
// first record that holds it keeps it. Categories, items and payments each have ids of their own.
function uniqueIds(groups) {
    const kinds = [
        ["g", groups],
        ["i", groups.flatMap((g) => g.items)],
        ["p", groups.flatMap((g) => g.items.flatMap((it) => it.payments))],
    ];
    for (const [prefix, records] of kinds) {
        const taken = new Set(records.map((r) => r.id));
        const seen = new Set();
        for (const r of records) {
            if (seen.has(r.id)) {
                do r.id = uid(prefix);
                while (taken.has(r.id));
                taken.add(r.id);
            }
            seen.add(r.id);
        }
    }
    return groups;
}

// The most that repair can add to a record's saved form beyond the texts it keeps from the file:
// every key, a fresh id, a default name, a boolean and each number written at its longest (an
// item's 164 bytes, with room to spare). A kept text is never longer saved than in the file.
const MAX_RECORD_GROWTH = 256;
const MAX_BUDGET_GROWTH = 1024;

// `sourceLength`, the length of the text the file was parsed from, spares the budget's saved
// form being made to be measured: in UTF-8 that text is at most three bytes a code unit.
export function normalize(raw, sourceLength = Infinity) {
    if (own(raw, "format") !== FORMAT || !Array.isArray(own(raw, "groups"))) throw new Error(NOT_QUILLORY);
    if (readNumber(own(raw, "version")) > FORMAT_VERSION) throw new Error(TOO_NEW);
    const records = recordCount(own(raw, "groups"));
    // A budget that could not be saved is refused, before millions of tiny records are built.
    if (records * MIN_RECORD_BYTES > FILE_LIMIT) throw new Error(TOO_LARGE);
    const savedBound = sourceLength * 3 + records * MAX_RECORD_GROWTH + MAX_BUDGET_GROWTH;
    const doc = newDoc({ keys: [] });
    const couple = own(raw, "couple");
    const home = own(raw, "home");
    doc.couple = { p1: textRule(own(couple, "p1"), CAPS.name), p2: textRule(own(couple, "p2"), CAPS.name) };
    doc.date = dateRule(own(raw, "date"));
    doc.location = textRule(own(raw, "location"), CAPS.location);
    doc.guests = Math.round(numberRule(own(raw, "guests")));
    doc.budget = numberRule(own(raw, "budget"));
    doc.currency = codeRule(own(raw, "currency")) || "EUR";
    doc.home = { code: codeRule(own(home, "code")), rate: numberRule(own(home, "rate")) };
    doc.scenarioGuests = nullOr(own(raw, "scenarioGuests"), (v) => Math.round(numberRule(v)));
    doc.groups = uniqueIds(listOf(own(raw, "groups"), readGroup));
    doc.created = textRule(own(raw, "created"), CAPS.created) || doc.created;
    if (savedBound > FILE_LIMIT && !fitsFile(JSON.stringify(doc))) throw new Error(TOO_LARGE);
    return doc;
}

// ---------------------------------------------------------------------------------------------
// The example budget

// [estimate, cost, paid amount, planned amount, planned in days] of each item of the template,
// in its order.
const EXAMPLE = {
    reception: [
        [4500, 4500, 1500, 1500, 60],
        [12],
        [65, 68, 3000, 5160, 120],
        [18],
        [450, 480],
        [400],
        [600],
        [4, 3.75, 200],
    ],
    photo: [[2400, 2600, 1000, 1200, 20], [2200, 2200], [500], [700]],
    music: [[2200, 2200, 600, 1600, 90], [1500]],
    flowers: [
        [300, 320],
        [120, 120],
        [900, 1100],
        [1600, 1800, 0, 1000, 35],
    ],
    decor: [[800], [250], [150], [1000, 1000, 300]],
    ceremony: [
        [400, 400, 400],
        [300, 300],
        [350, 360, 360],
        [1800, 1750, 1750],
    ],
    p1: [[2000, 1850, 1850], [250, 220, 220], [300, 280, 280], [400], [400], [300, 300], [300, 300], [60]],
    p2: [[1200, 1100, 1100], [250], [60], [120]],
    travel: [[1500, 1380, 1380], [2400, 2400, 800], [600]],
    print: [[150, 140, 140], [400, 420, 420], [200], [100], [120], [70]],
    other: [[3000, 3000, 900], [200], [350], [600]],
};

// The categories whose limit sits just above their cost, so that they show as near.
const SNUG_LIMITS = ["ceremony", "travel", "other"];

// The UTC calendar date of the moment n local calendar days from now, at the same time of day.
function dueIn(now, n) {
    const t = new Date(now);
    t.setDate(t.getDate() + n);
    return t.toISOString().slice(0, 10);
}

export function exampleDoc(now = new Date()) {
    const doc = newDoc({
        p1: "Vure",
        p2: "Davev",
        location: "Santorini",
        guests: 120,
        budget: 55000,
        currency: "EUR",
        homeCode: "GBP",
        homeRate: 0.84,
    });
    doc.date = `${now.getFullYear() + 1}-06-12`;
    for (const g of doc.groups) {
        g.items.forEach((item, k) => {
            const [est, act = 0, paid = 0, planned = 0, inDays = 0] = EXAMPLE[g.key][k];
            item.est = est;
            item.act = act;
            if (paid) item.payments.push(newPayment(paid, dueIn(now, -(40 + Math.round(paid / 100))), true));
            if (planned) item.payments.push(newPayment(planned, dueIn(now, inDays), false));
        });
    }
    doc.groups[0].open = true;
    suggestSplit(doc).forEach((limit, k) => (doc.groups[k].limit = limit));
    for (const g of doc.groups) {
        if (SNUG_LIMITS.includes(g.key)) g.limit = Math.ceil(groupCalc(g, doc.guests).cost / 100) * 100 + 200;
    }
    return doc;
}

// ---------------------------------------------------------------------------------------------
// Merging: one budget changed in two places since a common base becomes one budget again

// Each field with the label a couple knows it by and the kind of value it holds, so that a
// dialog can show both versions. A field of how the budget is shown ("view": whether a category
// is open) merges like the others, but is no change that came in and keeps no deleted record.
const fieldTable = (rows) =>
    rows.map(([key, label, kind, view = false]) => ({ key, path: key.split("."), label, kind, view }));

// The record tree, level by level: the fields of each record, the list of its children, and the
// words for it.
const LEVELS = {
    doc: {
        kids: "groups",
        kid: "group",
        kidsNoun: "categories",
        fields: fieldTable([
            ["couple.p1", "Your name", "text"],
            ["couple.p2", "Your partner’s name", "text"],
            ["date", "Wedding date", "date"],
            ["location", "Location", "text"],
            ["guests", "Guests", "count"],
            ["budget", "Total budget", "money"],
            ["currency", "Currency you pay in", "currency"],
            ["home.code", "Your home currency", "currency"],
            ["home.rate", "Rate of your home currency", "rate"],
            ["scenarioGuests", "Guests in the what-if", "count"],
            ["created", "Created", "text"],
        ]),
    },
    group: {
        kids: "items",
        kid: "item",
        kidsNoun: "items",
        deletes: "Deletes the category with its items and payments.",
        keeps: "Keeps the category with their changes.",
        fields: fieldTable([
            ["key", "Kind of category", "text"],
            ["name", "Name", "text"],
            ["limit", "Limit", "money"],
            ["open", "Shown open", "yesno", true],
        ]),
    },
    item: {
        kids: "payments",
        kid: "payment",
        kidsNoun: "payments",
        parentLabel: "Category",
        moves: "Moves the item to their category.",
        deletes: "Deletes the item with its payments.",
        keeps: "Keeps the item with their changes.",
        fields: fieldTable([
            ["name", "Name", "text"],
            ["perGuest", "Per guest", "yesno"],
            ["est", "Estimate", "money"],
            ["act", "Cost", "money"],
            ["notes", "Notes", "text"],
        ]),
    },
    payment: {
        parentLabel: "Item",
        moves: "Moves the payment to their item.",
        deletes: "Deletes the payment.",
        keeps: "Keeps the payment with their changes.",
        fields: fieldTable([
            ["amount", "Amount", "money"],
            ["due", "Due", "date"],
            ["paid", "Paid", "yesno"],
            ["note", "Note", "text"],
        ]),
    },
};

const valueAt = (rec, field) => field.path.reduce((v, k) => v[k], rec);

// Every record of a document by "level:id" (the document itself is "doc"), with its parent's key
// and its children's keys in order. Levels hold no colon, so a key names one record.
function recordIndex(doc) {
    const nodes = new Map();
    const visit = (key, level, rec, parent) => {
        const { kids, kid } = LEVELS[level];
        const keys = kids ? rec[kids].map((r) => `${kid}:${r.id}`) : [];
        nodes.set(key, { key, level, rec, parent, kids: keys });
        keys.forEach((k, n) => visit(k, kid, rec[kids][n], key));
    };
    visit("doc", "doc", doc, undefined);
    return nodes;
}

// Which side a value comes from: a change on one side only is taken, the same change once.
function threeWay(b, o, t) {
    if (o === t || t === b) return "ours";
    return o === b ? "theirs" : "conflict";
}

const sameList = (a, b) => a.length === b.length && a.every((k, n) => k === b[n]);

// Whether a side changed a record since the base, or anything it holds.
function changedSince(side, base, key) {
    const s = side.get(key);
    const b = base.get(key);
    return (
        s.parent !== b.parent ||
        !sameList(s.kids, b.kids) ||
        LEVELS[s.level].fields.some((f) => !f.view && valueAt(s.rec, f) !== valueAt(b.rec, f)) ||
        s.kids.some((k) => changedSince(side, base, k))
    );
}

function nameOf(side, node) {
    if (node.level === "group") return groupTitle(side.get("doc").rec, node.rec);
    if (node.level === "item") return node.rec.name || "Untitled item";
    return node.rec.note || `Payment ${side.get(node.parent).kids.indexOf(node.key) + 1}`;
}

// Where a record is, outermost first, as the screens name it: category, item, payment.
function placeOf(m, key) {
    const side = [m.O, m.T, m.B].find((s) => s.has(key));
    const names = [];
    for (let n = side.get(key); n.level !== "doc"; n = side.get(n.parent)) names.unshift(nameOf(side, n));
    return names;
}

// Notes a conflict, ours kept unless the caller chose theirs, and gives the side to follow.
function conflict(m, node, aspect, described) {
    const key = JSON.stringify([node.level, node.rec.id ?? "", aspect]);
    m.conflicts.push({ key, where: placeOf(m, node.key), ...described, choice: "ours" });
    return m.choose(key);
}

// Whether a record is in the merged budget as far as it decides alone: it also needs a parent.
function lives(m, e, key, b, o, t) {
    if (o && t) return true;
    if (!o && !t) return false;
    const side = o ? "ours" : "theirs";
    const kept = o ?? t;
    if (!b) {
        // Counted where the addition begins, not for each record the added one holds.
        if (side === "theirs" && m.B.has(kept.parent)) e.taken++;
        return true;
    }
    // Gone from the other side with its parent, whose fate it shares.
    if (kept.parent === b.parent && !(o ? m.T : m.O).has(b.parent)) return true;
    if (!changedSince(o ? m.O : m.T, m.B, key)) {
        if (side === "ours") m.taken++;
        return false;
    }
    const { deletes, keeps } = LEVELS[kept.level];
    const described =
        side === "ours"
            ? { ours: "changed", theirs: "deleted", ifTheirs: deletes }
            : { ours: "deleted", theirs: "changed", ifTheirs: keeps };
    return conflict(m, kept, "record", { field: "", kind: "record", ...described }) === side;
}

// The parents a record may go under, the merged one first and then the one the other side gave.
function parentsOf(m, e, b, o, t) {
    if (!o || !t) return [(o ?? t).parent];
    let from = threeWay(b?.parent, o.parent, t.parent);
    e.moved = from === "theirs";
    if (from === "conflict") {
        const { parentLabel, moves } = LEVELS[o.level];
        const [ours, theirs] = [nameOf(m.O, m.O.get(o.parent)), nameOf(m.T, m.T.get(t.parent))];
        from = conflict(m, o, "parent", { field: parentLabel, kind: "text", ours, theirs, ifTheirs: moves });
    }
    return from === "theirs" ? [t.parent, o.parent] : [o.parent, t.parent];
}

function valuesOf(m, e, b, o, t) {
    const values = {};
    for (const f of LEVELS[(o ?? t).level].fields) {
        const [bv, ov, tv] = [b, o, t].map((n) => n && valueAt(n.rec, f));
        let from = !t ? "ours" : !o ? "theirs" : threeWay(bv, ov, tv);
        if (from === "theirs" && o && !f.view) e.taken++;
        if (from === "conflict") {
            const described = { field: f.label, kind: f.kind, ours: ov, theirs: tv };
            from = conflict(m, o, f.key, { ...described, ifTheirs: "Their value replaces yours." });
        }
        values[f.key] = from === "theirs" ? tv : ov;
    }
    return values;
}

// The two orders of a record's children, the one taken first. Only the order of the children
// all three versions hold counts (what a side added, deleted or moved away is no reordering): a
// reordering on one side is taken, two different ones are a conflict.
function ordersOf(m, e, b, o, t) {
    if (!o || !t) return [(o ?? t).kids, []];
    const [inOurs, inTheirs] = [new Set(o.kids), new Set(t.kids)];
    const inAll = new Set((b?.kids ?? []).filter((k) => inOurs.has(k) && inTheirs.has(k)));
    const [bs, os, ts] = [b?.kids ?? [], o.kids, t.kids].map((kids) => kids.filter((k) => inAll.has(k)));
    const theirsMoved = !sameList(bs, ts);
    let from = "ours";
    if (theirsMoved && sameList(bs, os)) {
        e.taken++;
        from = "theirs";
    } else if (theirsMoved && !sameList(os, ts)) {
        const { kidsNoun } = LEVELS[o.level];
        const names = (side, kids) => kids.map((k) => nameOf(side, side.get(k)));
        from = conflict(m, o, "order", {
            field: `Order of ${kidsNoun}`,
            kind: "order",
            ours: names(m.O, os),
            theirs: names(m.T, ts),
            ifTheirs: `Puts the ${kidsNoun} in their order.`,
        });
    }
    return from === "theirs" ? [t.kids, o.kids] : [o.kids, t.kids];
}

// The children that live, in the first order, with those only the second order holds placed
// after the record they follow there (and after what the first side added in that place).
function arrange(kept, first, second) {
    const out = first.filter((k) => kept.has(k));
    const inSecond = new Set(second);
    let at = 0;
    for (const k of second) {
        if (!kept.has(k)) continue;
        const found = out.indexOf(k);
        if (found >= 0) {
            at = found + 1;
            continue;
        }
        while (at < out.length && !inSecond.has(out[at])) at++;
        out.splice(at++, 0, k);
    }
    return out;
}

function docOf(v, groups) {
    return {
        format: FORMAT,
        version: FORMAT_VERSION,
        couple: { p1: v["couple.p1"], p2: v["couple.p2"] },
        date: v.date,
        location: v.location,
        guests: v.guests,
        budget: v.budget,
        currency: v.currency,
        home: { code: v["home.code"], rate: v["home.rate"] },
        scenarioGuests: v.scenarioGuests,
        groups,
        created: v.created,
    };
}

function build(merged, key) {
    const { node, values, orders, kids } = merged.get(key);
    const { kids: list } = LEVELS[node.level];
    const children = list ? arrange(kids, ...orders).map((k) => build(merged, k)) : [];
    if (node.level === "doc") return docOf(values, children);
    return list ? { id: node.rec.id, ...values, [list]: children } : { id: node.rec.id, ...values };
}

const LEVEL_ORDER = Object.keys(LEVELS);

// Every record is decided on its own first, so that the conflicts do not depend on the choices.
// Then, level by level from the root, each goes under the first of its parents that is placed
// (when the parent a move took it to is gone, it stays where the other side had it), or goes
// with its parent. Only what is placed counts as taken, besides what theirs deleted.
function mergeWith(base, ours, theirs, choose) {
    const m = { B: recordIndex(base), O: recordIndex(ours), T: recordIndex(theirs), choose, conflicts: [], taken: 0 };
    const merged = new Map();
    for (const key of new Set([...m.B.keys(), ...m.O.keys(), ...m.T.keys()])) {
        const [b, o, t] = [m.B.get(key), m.O.get(key), m.T.get(key)];
        const e = { node: o ?? t, taken: 0 };
        if (!lives(m, e, key, b, o, t)) continue;
        e.parents = parentsOf(m, e, b, o, t);
        e.values = valuesOf(m, e, b, o, t);
        e.orders = ordersOf(m, e, b, o, t);
        merged.set(key, e);
    }
    const depth = (e) => LEVEL_ORDER.indexOf(e.node.level);
    const root = merged.get("doc");
    root.kids = new Set();
    m.taken += root.taken;
    for (const e of [...merged.values()].sort((x, y) => depth(x) - depth(y))) {
        const parent = e.parents.find((p) => merged.get(p)?.kids);
        if (parent === undefined) continue;
        merged.get(parent).kids.add(e.node.key);
        e.kids = new Set();
        m.taken += e.taken + (e.moved && parent === e.parents[0] ? 1 : 0);
    }
    return { doc: build(merged, "doc"), taken: m.taken, conflicts: m.conflicts };
}

// A three-way merge of budgets as normalize gives them, over records matched by id. It gives
// - doc: the merged budget, holding ours wherever there is a conflict;
// - taken: how many changes it took from theirs (a field, a record added or deleted with all it
//   holds, a move to another parent, an order);
// - conflicts, record by record in the order of the base: each with its key (the JSON text of
//   the record's level, its id, and the field's key, "parent", "order" or "record"), where (the
//   names of the category, item and payment, outermost first; none for the budget's own
//   fields), field (the label; "" when the record was deleted on one side and changed on the
//   other), kind (text, date, count, money, rate, currency, yesno; record, whose values are
//   "changed" and "deleted"; order, whose values are lists of names), ours, theirs, ifTheirs
//   (what choosing theirs does) and choice, "ours".
export function merge(base, ours, theirs) {
    return mergeWith(base, ours, theirs, () => "ours");
}

// A base for two versions with no known common one: every record either holds, every field of
// it holding a value neither can hold, so that the merge asks about every difference and takes
// only what both agree on. Records in the order ours has them, theirs' own after.
const UNKNOWN = Object.freeze({});

export function unknownBase(ours, theirs) {
    const O = recordIndex(ours);
    const T = recordIndex(theirs);
    const blank = (key) => {
        const node = O.get(key) ?? T.get(key);
        const { kids, fields } = LEVELS[node.level];
        const rec = { id: node.rec.id };
        for (const f of fields) {
            let at = rec;
            for (const k of f.path.slice(0, -1)) at = at[k] ??= {};
            at[f.path.at(-1)] = UNKNOWN;
        }
        if (kids) {
            const mine = O.get(key)?.kids ?? [];
            const theirsOnly = (T.get(key)?.kids ?? []).filter((k) => !O.has(k));
            rec[kids] = [...mine, ...theirsOnly].map(blank);
        }
        return rec;
    };
    return blank("doc");
}

// The budget of a merge once each conflict's choice ("ours" or "theirs") is made.
export function resolve(base, ours, theirs, conflicts) {
    const chosen = new Map(conflicts.map((c) => [c.key, c.choice]));
    return mergeWith(base, ours, theirs, (key) => chosen.get(key) ?? "ours").doc;
}
