// The numeric reading, the repair of a loaded file and the plain form written back.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
    readNumber,
    normalize,
    newDoc,
    newGroup,
    newItem,
    newPayment,
    refuseOversize,
    utf8Length,
} from "../../page/js/model.js";
import { KEYS, assertSound } from "./sound.js";

const NOT_QUILLORY = "This is not a Quillory file.";
const TOO_NEW = "This file was made by a newer version of the app. Please update.";
const TOO_LARGE = "This budget is too large to open.";
const TOO_LARGE_TO_SAVE = "This budget is too large to save.";
const LIMIT = 20 * 1024 * 1024;

const load = (text) => normalize(JSON.parse(text));
const loadWith = (fields) => normalize({ format: "qlr", groups: [], ...fields });
const save = (doc) => JSON.stringify(doc);

test("the numeric reading of every kind of JSON value", () => {
    const cases = [
        ["12", 12],
        ["1e400", Infinity],
        ["-3", -3],
        ["0.84", 0.84],
        ['"12"', 12],
        ['" \\t\\n\\u00a0\\ufeff\\u2028 30000 \\u3000"', 30000],
        ['""', 0],
        ['"   "', 0],
        ['"+7"', 7],
        ['"-3"', -3],
        ['".5"', 0.5],
        ['"5."', 5],
        ['"1e3"', 1000],
        ['"-1E-2"', -0.01],
        ['"0x10"', 16],
        ['"0X1f"', 31],
        ['"0o17"', 15],
        ['"0b101"', 5],
        ['"-0x10"', NaN],
        ['"Infinity"', Infinity],
        ['"-Infinity"', -Infinity],
        ['"infinity"', NaN],
        ['"1,000"', NaN],
        ['"€5"', NaN],
        ['"12 kg"', NaN],
        ['"two"', NaN],
        ["true", 1],
        ["false", 0],
        ["null", 0],
        ["[]", 0],
        ["[null]", 0],
        ['[""]', 0],
        ["[[]]", 0],
        ["[120]", 120],
        ['["7"]', 7],
        ["[[3]]", 3],
        ["[1e21]", 1e21],
        ["[1,2]", NaN],
        ["[{}]", NaN],
        ['[{"toString":"5"}]', NaN],
        ["[true]", NaN],
        ["{}", NaN],
        ['{"valueOf":5}', NaN],
        ['{"toString":"5","valueOf":5}', NaN],
    ];
    for (const [json, want] of cases) assert.equal(readNumber(JSON.parse(json)), want, json);
    assert.equal(readNumber(undefined), NaN);
});

test("a file that is not a budget, or is too new, is refused with its message", () => {
    const refused = [
        ["null", NOT_QUILLORY],
        ["true", NOT_QUILLORY],
        ["0", NOT_QUILLORY],
        ['"qlr"', NOT_QUILLORY],
        ['[{"format":"qlr","groups":[]}]', NOT_QUILLORY],
        ['{"groups":[]}', NOT_QUILLORY],
        ['{"format":"QLR","groups":[]}', NOT_QUILLORY],
        ['{"format":"qlr"}', NOT_QUILLORY],
        ['{"format":"qlr","groups":{}}', NOT_QUILLORY],
        ['{"format":"qlr","groups":"[]"}', NOT_QUILLORY],
        ['{"format":"qlr-locked","v":1,"salt":"x","iv":"y","data":"z"}', NOT_QUILLORY],
        ['{"__proto__":{"format":"qlr","groups":[]}}', NOT_QUILLORY],
        ['{"format":"qlr","groups":[],"version":2}', TOO_NEW],
        ['{"format":"qlr","groups":[],"version":"2"}', TOO_NEW],
        ['{"format":"qlr","groups":[],"version":1.5}', TOO_NEW],
        ['{"format":"qlr","groups":[],"version":[9]}', TOO_NEW],
        ['{"version":2,"groups":[]}', NOT_QUILLORY],
    ];
    for (const [text, message] of refused) assert.throws(() => load(text), { message }, text);
    for (const version of ['"two"', "1", "0", "null", "-3", "{}", '"1"']) {
        assert.equal(load(`{"format":"qlr","groups":[],"version":${version}}`).version, 1, version);
    }
});

test("the top-level fields are read by their rules", () => {
    const long = "x".repeat(119) + "😀";
    const cases = [
        // field, value in the file, what the document holds
        ["guests", "12", 12],
        ["guests", 12.5, 13],
        ["guests", -4, 0],
        ["guests", true, 1],
        ["guests", [120], 120],
        ["guests", [1, 2], 0],
        ["guests", "abc", 0],
        ["guests", 1e400, 0],
        ["budget", "30,000", 0],
        ["budget", " 30000 ", 30000],
        ["budget", "0x10", 16],
        ["budget", 12.345, 12.345],
        ["budget", -0, 0],
        ["budget", { valueOf: 5 }, 0],
        ["budget", "Infinity", 0],
        ["currency", "eur", "EUR"],
        ["currency", "GBP", "GBP"],
        ["currency", ["GBP"], "EUR"],
        ["currency", null, "EUR"],
        ["location", "a".repeat(130), "a".repeat(120)],
        ["location", "😀".repeat(70), "😀".repeat(60)],
        ["location", long, "x".repeat(119)],
        ["location", 42, ""],
        ["date", "2026-06-12", "2026-06-12"],
        ["date", "2026-13-45", "2026-13-45"],
        ["date", "2026-6-12", ""],
        ["date", "2026-06-12T10:00", ""],
        ["date", "2026-06-12\n", ""],
        ["date", " 2026-06-12", ""],
        ["date", "２０２６-06-12", ""],
        ["date", 20260612, ""],
        ["scenarioGuests", undefined, null],
        ["scenarioGuests", null, null],
        ["scenarioGuests", "abc", 0],
        ["scenarioGuests", "99.5", 100],
        ["scenarioGuests", -1, 0],
        ["created", "2026-12-25T21:08:05.123Z", "2026-12-25T21:08:05.123Z"],
        ["created", "c".repeat(50), "c".repeat(40)],
    ];
    for (const [field, value, want] of cases) {
        assert.deepEqual(loadWith({ [field]: value })[field], want, `${field} ${JSON.stringify(value)}`);
    }
});

test("couple, home and created are repaired as records", () => {
    const d = loadWith({ couple: { p1: "A".repeat(70), p2: 5 }, home: { code: "usd", rate: "0.84" } });
    assert.deepEqual(
        [d.couple, d.home],
        [
            { p1: "A".repeat(60), p2: "" },
            { code: "", rate: 0.84 },
        ],
    );
    for (const odd of [null, [], 3, true]) {
        const e = loadWith({ couple: odd, home: odd, created: odd });
        assert.deepEqual(
            [e.couple, e.home],
            [
                { p1: "", p2: "" },
                { code: "", rate: 0 },
            ],
            JSON.stringify(odd),
        );
        assert.match(e.created, /^\d{4}-\d\d-\d\dT.*Z$/);
    }
    assert.equal(loadWith({ home: { code: "NZD", rate: -1 } }).home.code, "NZD");
});

test("categories, items and payments are read by their rules", () => {
    const d = loadWith({
        groups: [
            { id: "g1", key: "photo", name: "", limit: "", open: "false", items: "none" },
            {
                name: "N".repeat(130),
                limit: 0,
                open: 0,
                items: [{ name: "Cake", perGuest: "0", est: "450", act: -2, notes: 7 }],
            },
            {
                limit: -5,
                items: [{ payments: [{ id: "p1", amount: "1 500", due: "2027-01-01", paid: [], note: "deposit" }] }],
            },
            { limit: "abc", key: "k".repeat(31) },
            { limit: null, open: {} },
        ],
    });
    const [a, b, c, e, f] = d.groups;
    assert.deepEqual([a.id, a.key, a.name, a.limit, a.open, a.items], ["g1", "photo", "Category", null, true, []]);
    assert.deepEqual([b.name.length, b.limit, b.open], [120, 0, false]);
    assert.deepEqual(
        [b.items[0].name, b.items[0].perGuest, b.items[0].est, b.items[0].act, b.items[0].notes, b.items[0].payments],
        ["Cake", true, 450, 0, "", []],
    );
    assert.equal(c.limit, 0);
    const p = c.items[0].payments[0];
    assert.deepEqual([p.id, p.amount, p.due, p.paid, p.note], ["p1", 0, "2027-01-01", true, "deposit"]);
    assert.match(c.items[0].id, /^i./);
    assert.equal(c.items[0].name, "");
    assert.deepEqual([e.limit, e.key, e.name], [0, "k".repeat(30), "Category"]);
    assert.deepEqual([f.limit, f.open], [null, true]);
    assert.match(b.id, /^g./);
    assert.notEqual(b.id, e.id);
});

test("an element that is not an object, null included, is read as an empty record", () => {
    for (const odd of [null, 0, 1, "x", true, false, [], [{ name: "n" }]]) {
        const d = loadWith({ groups: [odd, { items: [odd, { payments: [odd] }] }] });
        const what = JSON.stringify(odd);
        assertSound(d, what);
        const [empty, g] = d.groups;
        assert.deepEqual([empty.name, empty.limit, empty.open, empty.items], ["Category", null, false, []], what);
        const [it, holder] = g.items;
        assert.deepEqual([it.name, it.perGuest, it.est, it.act, it.payments], ["", false, 0, 0, []], what);
        const [p] = holder.payments;
        assert.deepEqual([p.amount, p.due, p.paid, p.note], [0, "", false, ""], what);
        assert.ok(p.id.startsWith("p") && it.id.startsWith("i") && empty.id.startsWith("g"), what);
    }
});

test("keys that an object inherits, or names such as __proto__, are not fields", () => {
    const d = load(
        '{"format":"qlr","__proto__":{"budget":5},"toString":1,"guests":{"valueOf":7,"toString":"7"},' +
            '"couple":{"__proto__":{"p1":"Eve"},"constructor":"x"},' +
            '"groups":[{"__proto__":{"name":"Hidden"},"hasOwnProperty":1,"items":[{"valueOf":1,"est":{"toString":"5"}}]}]}',
    );
    assertSound(d, "prototype keys");
    assert.deepEqual(
        [d.budget, d.guests, d.couple.p1, d.groups[0].name, d.groups[0].items[0].est],
        [0, 0, "", "Category", 0],
    );
    assert.equal(Object.getPrototypeOf(d), Object.prototype);
    Object.prototype.name = "Polluted";
    try {
        assert.equal(loadWith({ groups: [{}] }).groups[0].name, "Category");
    } finally {
        delete Object.prototype.name;
    }
});

// Every JSON type in place of every field, at every level, still loads to a sound document,
// which then saves and loads to the same text.
test("any JSON value in any field gives a sound document that round-trips", () => {
    const odd = [
        undefined,
        null,
        true,
        false,
        0,
        -1,
        2.5,
        1e308,
        "",
        "x",
        "12",
        "2026-02-30",
        "EUR",
        [],
        [null],
        ["3"],
        [[1, 2]],
        {},
        { toString: "x", valueOf: 3 },
        { id: "g1" },
    ];
    const base = () => ({
        format: "qlr",
        version: 1,
        couple: { p1: "A", p2: "B" },
        date: "2027-06-12",
        location: "L",
        guests: 10,
        budget: 100,
        currency: "GBP",
        home: { code: "EUR", rate: 1.2 },
        scenarioGuests: 5,
        groups: [
            {
                id: "g",
                key: "k",
                name: "N",
                limit: 10,
                open: true,
                items: [
                    {
                        id: "i",
                        name: "I",
                        perGuest: true,
                        est: 1,
                        act: 2,
                        notes: "n",
                        payments: [{ id: "p", amount: 3, due: "2027-01-01", paid: true, note: "d" }],
                    },
                ],
            },
        ],
        created: "2026-01-01T00:00:00.000Z",
    });
    const places = [
        ...KEYS.doc.filter((k) => !["format", "version", "groups"].includes(k)).map((k) => (r) => [r, k]),
        (r) => [r.couple, "p1"],
        (r) => [r.home, "code"],
        (r) => [r.home, "rate"],
        (r) => [r.groups, 0],
        ...KEYS.group.map((k) => (r) => [r.groups[0], k]),
        (r) => [r.groups[0].items, 0],
        ...KEYS.item.map((k) => (r) => [r.groups[0].items[0], k]),
        (r) => [r.groups[0].items[0].payments, 0],
        ...KEYS.payment.map((k) => (r) => [r.groups[0].items[0].payments[0], k]),
    ];
    let loads = 0;
    for (const place of places) {
        for (const value of odd) {
            const raw = base();
            const [holder, key] = place(raw);
            if (value === undefined) delete holder[key];
            else holder[key] = value;
            const what = `${key} = ${JSON.stringify(value)}`;
            const doc = normalize(raw);
            assertSound(doc, what);
            const text = save(doc);
            assert.equal(save(load(text)), text, what);
            loads++;
        }
    }
    assert.equal(loads, places.length * odd.length);
});

test("a document saved and loaded again is the same document, tricky texts and numbers included", () => {
    const tricky = 'q"uote\\ back\u0000\b\t\n\f\r\u001f\u007f\ud800 lone é ₪ 😀 \u2028';
    const d = newDoc({
        p1: tricky.slice(0, 60),
        location: tricky,
        budget: 66.72999999999999,
        guests: 120,
        homeRate: 1e-7,
    });
    d.scenarioGuests = 80;
    d.groups = [newGroup({ key: "mine", name: tricky })];
    const it = newItem("x\ud83d", true);
    it.est = 1e21;
    it.act = 0.1 + 0.2;
    it.notes = "\udc00" + tricky;
    it.payments = [newPayment(1e-7, "2027-02-30", true), newPayment(3.75)];
    d.groups[0].items = [it];
    d.groups[0].limit = 0;
    const text = save(d);
    for (const piece of [
        'q\\"uote\\\\',
        "\\u0000\\b\\t\\n\\f\\r\\u001f",
        "\u007f",
        "\\ud800",
        "é ₪ 😀",
        '"x\\ud83d"',
        '"\\udc00q',
        '"budget":66.72999999999999',
        '"est":1e+21',
        '"act":0.30000000000000004',
        '"amount":1e-7',
        '"rate":1e-7',
        '"limit":0',
    ]) {
        assert.ok(text.includes(piece), piece);
    }
    const again = load(text);
    assert.deepEqual(again, d);
    assert.equal(save(again), text);
});

test("unknown fields are dropped and fields take their own order", () => {
    const d = load('{"groups":[{"items":[],"x":1,"name":"A","id":"g"}],"extra":true,"format":"qlr","guests":3}');
    assert.deepEqual(Object.keys(d), KEYS.doc);
    assert.deepEqual(Object.keys(d.groups[0]), KEYS.group);
    assert.ok(!save(d).includes("extra"));
    assert.equal(save(d), save(load(save(d))));
});

test("ids are kept as they are, but a repeated one gets a fresh id and the first keeps it", () => {
    const pays = (ids) => ids.map((id) => ({ id, amount: 1 }));
    const d = loadWith({
        groups: [
            { id: "same", items: [{ id: "x", payments: pays(["same", "same"]) }, { id: "x" }] },
            { id: "same", items: [{ id: "x", payments: pays(["p", "same"]) }] },
            { id: "  ", items: [{ id: "same" }] },
        ],
    });
    const items = d.groups.flatMap((g) => g.items);
    const payments = items.flatMap((it) => it.payments);
    for (const [what, records, kept] of [
        ["categories", d.groups, ["same", null, "  "]],
        ["items", items, ["x", null, null, "same"]],
        ["payments", payments, ["same", null, "p", null]],
    ]) {
        const ids = records.map((r) => r.id);
        assert.equal(new Set(ids).size, ids.length, what);
        kept.forEach((id, k) => id !== null && assert.equal(ids[k], id, `${what} ${k}`));
    }
    // Nothing else of a record changes, and the repaired file loads as it is.
    assert.deepEqual(
        payments.map((p) => p.amount),
        [1, 1, 1, 1],
    );
    assert.deepEqual(normalize(JSON.parse(JSON.stringify(d))), d);
});

test("a new document, saved and loaded, is unchanged", () => {
    const d = newDoc({ keys: ["reception", "honeymoon"] });
    d.groups[0].items[0].payments.push(newPayment(10, "2027-01-01"));
    assert.deepEqual(load(save(d)), d);
});

// A value inside n lists of one element each, as a file's text.
const nested = (n, inner) => "[".repeat(n) + inner + "]".repeat(n);
const DEEP = 100000;

test("a list nested a hundred thousand deep in any numeric field is read by the list rule", () => {
    const places = [
        ["guests", (v) => `"groups":[],"guests":${v}`, (d) => d.guests],
        ["budget", (v) => `"groups":[],"budget":${v}`, (d) => d.budget],
        ["home rate", (v) => `"groups":[],"home":{"rate":${v}}`, (d) => d.home.rate],
        ["scenarioGuests", (v) => `"groups":[],"scenarioGuests":${v}`, (d) => d.scenarioGuests],
        ["limit", (v) => `"groups":[{"limit":${v}}]`, (d) => d.groups[0].limit],
        ["est", (v) => `"groups":[{"items":[{"est":${v}}]}]`, (d) => d.groups[0].items[0].est],
        ["act", (v) => `"groups":[{"items":[{"act":${v}}]}]`, (d) => d.groups[0].items[0].act],
        [
            "amount",
            (v) => `"groups":[{"items":[{"payments":[{"amount":${v}}]}]}]`,
            (d) => d.groups[0].items[0].payments[0].amount,
        ],
    ];
    // A chain of one-element lists reads as its last element; two elements anywhere are not a number.
    const inners = [
        ["7", 7],
        ['"12"', 12],
        ["[]", 0],
        ["null", 0],
        ["1,2", 0],
        ["true", 0],
        ["{}", 0],
    ];
    for (const [name, put, get] of places) {
        for (const [inner, want] of inners)
            assert.equal(get(load(`{"format":"qlr",${put(nested(DEEP, inner))}}`)), want, `${name} ${inner}`);
    }
    assert.throws(() => load(`{"format":"qlr","groups":[],"version":${nested(DEEP, "2")}}`), { message: TOO_NEW });
    assert.equal(load(`{"format":"qlr","groups":[],"version":${nested(DEEP, "1,2")}}`).version, 1);

    let list = 9;
    for (let k = 0; k < 1e6; k++) list = [list];
    assert.equal(readNumber(list), 9, "a million levels built in memory");
});

// A budget's saved form is compared with the host's read limit in UTF-8 bytes.
test("refuseOversize lets a text of the file limit pass and refuses one byte more", () => {
    const cases = [
        ["ASCII at the limit", "x".repeat(LIMIT), true],
        ["ASCII one byte over", "x".repeat(LIMIT + 1), false],
        ["two-byte characters at the limit", "é".repeat(LIMIT / 2), true],
        ["two-byte characters one over", "é".repeat(LIMIT / 2) + "x", false],
        ["three-byte characters within, a third of the limit in code units", "€".repeat(Math.floor(LIMIT / 3)), true],
        ["three-byte characters over though far fewer code units", "€".repeat(LIMIT / 3 + 1), false],
        ["four-byte characters at the limit", "😀".repeat(LIMIT / 4), true],
        ["four-byte characters one over", "😀".repeat(LIMIT / 4) + "x", false],
    ];
    for (const [name, text, fits] of cases) {
        if (fits) refuseOversize(text);
        else assert.throws(() => refuseOversize(text), { message: TOO_LARGE_TO_SAVE }, name);
    }
});

// A file of categories with ids of one width, whose repaired budget saves to exactly `bytes`: each
// category adds the same length, and the last one's name makes up the rest with `pad`.
function fileOf(bytes, pad = "x") {
    const file = (n, last = "x") => ({
        format: "qlr",
        created: "c",
        groups: Array.from({ length: n }, (_, k) => ({
            id: "g" + String(k).padStart(7, "0"),
            name: k === n - 1 ? last : "x",
        })),
    });
    const size = (raw) => utf8Length(save(normalize(raw)));
    const one = size(file(1));
    const each = size(file(2)) - one;
    const n = 1 + Math.floor((bytes - one) / each);
    const rest = bytes - one - (n - 1) * each;
    const width = utf8Length(pad);
    return file(n, pad.repeat(Math.floor(rest / width)) + "x".repeat(1 + (rest % width)));
}

test("a file is opened when its repaired budget saves within the file limit, and refused one byte past it", () => {
    const raw = fileOf(LIMIT);
    assert.equal(utf8Length(save(normalize(raw))), LIMIT);
    assert.throws(() => normalize(fileOf(LIMIT + 1)), { message: TOO_LARGE });
    // Bytes count, not code units: one two-byte letter in place of an ASCII one passes the limit.
    raw.groups.at(-1).name = "é" + raw.groups.at(-1).name.slice(1);
    assert.throws(() => normalize(raw), { message: TOO_LARGE });
    // A name padded with two-byte letters up to the limit loads.
    assert.equal(utf8Length(save(normalize(fileOf(LIMIT, "é")))), LIMIT);
});

// Given the file's length, the repaired budget is measured only when that length cannot bound it:
// empty records grow thirtyfold when repaired, so a file of a few hundred kilobytes can still be
// too large, and one whose repair saves to the very limit still opens.
test("a file's own length spares measuring its repair only where the repair could not outgrow the limit", () => {
    const text = `{"format":"qlr","groups":[{"items":[${Array(230_000).fill("{}").join(",")}]}]}`;
    assert.ok(text.length < LIMIT / 30);
    assert.throws(() => normalize(JSON.parse(text), text.length), { message: TOO_LARGE });
    const fits = JSON.stringify(fileOf(LIMIT));
    assert.equal(utf8Length(save(normalize(JSON.parse(fits), fits.length))), LIMIT);
});

test("a file of a million empty records is refused as too large, wherever the records are", () => {
    const zeros = Array(1_000_000).fill("0").join(",");
    const half = zeros.slice(0, zeros.length / 2);
    const cases = [
        ["categories", `[${zeros}]`],
        ["items", `[{"items":[${zeros}]}]`],
        ["payments", `[{"items":[{"payments":[${zeros}]}]}]`],
        ["empty objects", `[{"items":[${zeros.replace(/0/g, "{}")}]}]`],
        ["payments of two items", `[{"items":[{"payments":[${half}]},{"payments":[${half}]}]}]`],
    ];
    for (const [name, groups] of cases)
        assert.throws(() => load(`{"format":"qlr","groups":${groups}}`), { message: TOO_LARGE }, name);
});
