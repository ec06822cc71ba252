// Properties over generated values: the repair of any parsed file, the numeric reading, typed
// amounts in every number format, the UTF-8 length of a saved text, and sealing then opening any
// text.
import { test } from "node:test";
import assert from "node:assert/strict";
import fc from "fast-check";
import { normalize, readNumber, utf8Length, CURRENCIES } from "../../page/js/model.js";
import {
    parseNum,
    fmt,
    fmtNumInput,
    fmtPlain,
    setNumberFormat,
    NUMBER_FORMATS,
    DEFAULT_NUMBER_FORMAT,
} from "../../page/js/ui.js";
import { makeSession, seal, open } from "../../page/js/crypto.js";
import { assertSound } from "./sound.js";

const MESSAGES = [
    "This is not a Quillory file.",
    "This file was made by a newer version of the app. Please update.",
    "This budget is too large to open.",
];

// Any JSON value, unicode texts and keys such as __proto__ included.
const anyJson = fc.jsonValue({ maxDepth: 3, stringUnit: "binary" });
// Texts that read as numbers, or nearly do.
const SPACES = [" ", "\t", "\n", "\u00a0", "\ufeff", "\u2028", "\u3000"];
const numericText = fc
    .tuple(
        fc.constantFrom("", ...SPACES),
        fc.oneof(
            fc.double().map(String),
            fc.integer().map(String),
            fc.nat().map((n) => "0x" + n.toString(16)),
            fc.nat().map((n) => "0b" + n.toString(2)),
            fc.constantFrom("Infinity", "-Infinity", ".5", "5.", "+7", "1e3", "1,000", "€5", "12 kg", "0x", "--1"),
        ),
        fc.constantFrom("", ...SPACES),
    )
    .map((parts) => parts.join(""));
// A value inside up to `depth` lists of one element each.
const nestedUpTo = (depth) =>
    fc.tuple(fc.nat({ max: depth }), fc.oneof(fc.double(), numericText, fc.constant(null))).map(([n, v]) => {
        let list = v;
        for (let k = 0; k < n; k++) list = [list];
        return list;
    });
// As deep as a hostile file may nest it, past what a recursive reading survives.
const deepList = nestedUpTo(20000);
const odd = fc.oneof(anyJson, numericText, deepList);

const date = fc.oneof(
    fc.date({ noInvalidDate: true }).map((d) => d.toISOString().slice(0, 10)),
    fc.string({ maxLength: 12 }),
);
const text = fc.string({ unit: "binary", maxLength: 1100 });
const amount = fc.oneof(fc.double({ min: 0, noNaN: true }), numericText);
const field = (plausible) => fc.oneof({ weight: 3, arbitrary: plausible }, odd);
const record = (model) => fc.oneof({ weight: 4, arbitrary: fc.record(model, { requiredKeys: [] }) }, odd);

const payment = record({
    id: field(text),
    amount: field(amount),
    due: field(date),
    paid: field(fc.boolean()),
    note: field(text),
});
const item = record({
    id: field(text),
    name: field(text),
    perGuest: field(fc.boolean()),
    est: field(amount),
    act: field(amount),
    notes: field(text),
    payments: field(fc.array(payment, { maxLength: 4 })),
});
const group = record({
    id: field(text),
    key: field(text),
    name: field(text),
    limit: field(fc.option(amount)),
    open: field(fc.boolean()),
    items: field(fc.array(item, { maxLength: 4 })),
});
const code = fc.constantFrom(...CURRENCIES.map((c) => c.code), "eur", "");
const budgetFile = fc.record(
    {
        format: fc.oneof({ weight: 9, arbitrary: fc.constant("qlr") }, odd),
        version: fc.oneof(fc.constantFrom(1, "1", "two", 2, "2", [2]), { weight: 4, arbitrary: odd }),
        couple: record({ p1: field(text), p2: field(text) }),
        date: field(date),
        location: field(text),
        guests: field(amount),
        budget: field(amount),
        currency: field(code),
        home: record({ code: field(code), rate: field(amount) }),
        scenarioGuests: field(fc.option(amount)),
        groups: fc.oneof({ weight: 9, arbitrary: fc.array(group, { maxLength: 5 }) }, odd),
        created: field(text),
    },
    { requiredKeys: ["format", "groups"] },
);

test("any parsed file gives one of the loading messages, or a sound document that saves and loads to itself", () => {
    fc.assert(
        fc.property(fc.oneof({ weight: 9, arbitrary: budgetFile }, odd), (raw) => {
            let doc;
            try {
                doc = normalize(raw);
            } catch (err) {
                assert.ok(MESSAGES.includes(err.message), err.message);
                return;
            }
            assertSound(doc, "generated file");
            const saved = JSON.stringify(doc);
            const again = normalize(JSON.parse(saved));
            assert.deepEqual(again, doc);
            assert.equal(JSON.stringify(again), saved);
        }),
        { numRuns: 600 },
    );
});

// Number() is the reading's definition for JSON values, unsafe only on objects whose own
// toString or valueOf it would call, and recursive where the reading must not be (so the lists
// here stay shallow).
const callsNoKey = (v) =>
    typeof v !== "object" ||
    v === null ||
    (!Object.hasOwn(v, "toString") && !Object.hasOwn(v, "valueOf") && Object.values(v).every(callsNoKey));

test("the numeric reading of a JSON value is what Number() makes of it", () => {
    const value = fc.oneof(
        anyJson,
        numericText,
        nestedUpTo(1000),
        fc.array(fc.oneof(numericText, fc.constant([])), { maxLength: 3 }),
    );
    fc.assert(
        fc.property(value.filter(callsNoKey), (v) => Object.is(readNumber(v), Number(v))),
        { numRuns: 3000 },
    );
});

// What a user may type: digits, separators, signs, letters and spaces in any order.
const typed = fc.oneof(
    fc.string({ unit: fc.constantFrom(..."0123456789.,-+e€$ '\u00a0x"), maxLength: 40 }),
    fc.string({ unit: fc.constantFrom(..."0123456789"), minLength: 250, maxLength: 306 }),
    fc.string({ unit: "binary", maxLength: 40 }),
    fc.double().map(String),
    fc.double(),
);

test("a typed amount is never NaN nor negative", () => {
    fc.assert(
        fc.property(typed, (v) => {
            const n = parseNum(v);
            assert.ok(Number.isFinite(n) && n >= 0 && !Object.is(n, -0), String(n));
        }),
        { numRuns: 5000 },
    );
});

// Above about 10^13 a double holds no exact cents, so rounding to cents there is not the same
// twice; every amount a budget can mean lies far below.
test("an amount of whole cents up to a trillion is whole cents, and its field text reads back to it", () => {
    fc.assert(
        fc.property(
            fc.oneof(
                typed,
                fc.integer({ min: 0, max: 1e14 }).map((c) => c / 100),
            ),
            (v) => {
                const n = parseNum(v);
                fc.pre(n <= 1e12);
                assert.equal(Math.round(n * 100) / 100, n);
                assert.equal(parseNum(fmtNumInput(n)), n);
            },
        ),
        { numRuns: 5000 },
    );
});

// Amounts of whole cents up to a trillion, small ones and whole ones as often as the rest.
const cents = fc.oneof(
    fc.integer({ min: 1, max: 1e5 }),
    fc.integer({ min: 1, max: 1e10 }).map((n) => n * 100),
    fc.integer({ min: 1, max: 1e14 }),
);

test("in every number format, an amount reads back from its money text, its field text and its plain text", () => {
    const symbol = fc.constantFrom(...CURRENCIES.map((c) => c.symbol));
    for (const key of Object.keys(NUMBER_FORMATS)) {
        setNumberFormat(key);
        try {
            fc.assert(
                fc.property(cents, symbol, fc.boolean(), (c, sym, sign) => {
                    const x = c / 100;
                    assert.equal(parseNum(fmt(x, sym, { sign })), x);
                    assert.equal(parseNum(fmtNumInput(x)), x);
                    assert.equal(parseNum(fmtPlain(x)), x);
                }),
                { numRuns: 3000 },
            );
        } finally {
            setNumberFormat(DEFAULT_NUMBER_FORMAT);
        }
    }
});

// How people group digits, each with the decimal sign that goes with it.
const GROUPING = [
    [".", ","],
    [",", "."],
    [" ", ","],
    ["\u00a0", ","],
    ["\u202f", ","],
    ["\u2009", ","],
    ["'", "."],
    ["\u2019", "."],
];

test("a grouped amount among words reads as itself, never as a thousandth of it", () => {
    const written = fc.record({
        whole: fc.integer({ min: 1, max: 1e12 }),
        cents: fc.option(fc.integer({ min: 0, max: 99 })),
        signs: fc.constantFrom(...GROUPING),
        before: fc.constantFrom("", "€", "EUR ", "approx. ", "ca.", "Deposit: ", "about £"),
        after: fc.constantFrom("", " €", " EUR", " (deposit incl. VAT)", ",-", ".", "!", " per guest"),
    });
    fc.assert(
        fc.property(written, ({ whole, cents, signs: [group, decimal], before, after }) => {
            const digits = String(whole).replace(/\B(?=(\d{3})+$)/g, group);
            const decimals = cents === null ? "" : decimal + String(cents).padStart(2, "0");
            const text = before + digits + decimals + after;
            assert.equal(parseNum(text), (whole * 100 + (cents ?? 0)) / 100, JSON.stringify(text));
        }),
        { numRuns: 5000 },
    );
});

// Rounding to cents multiplies by 100, which overflows for the last two decades below the
// largest double.
test("a typed number just below the largest double stays a finite amount", () => {
    for (const digits of ["4" + "0".repeat(306), "17" + "0".repeat(307)]) {
        const n = parseNum(digits);
        assert.ok(Number.isFinite(n) && n > 0, `${digits.length} digits give ${n}`);
        assert.equal(parseNum(fmtNumInput(n)), n);
    }
});

test("the UTF-8 length of any saved text is its length in bytes", () => {
    // A saved text is JSON.stringify's, which escapes a lone surrogate; well-formed texts are
    // measured as they are.
    const utf16 = fc.string({
        unit: fc.integer({ min: 0, max: 0xffff }).map((c) => String.fromCharCode(c)),
        maxLength: 200,
    });
    fc.assert(
        fc.property(
            fc.oneof(
                fc.string({ unit: "binary", maxLength: 200 }),
                utf16.map((s) => JSON.stringify(s)),
            ),
            (s) => {
                assert.equal(utf8Length(s), Buffer.byteLength(s));
            },
        ),
        { numRuns: 2000 },
    );
});

// Every opening derives a key; 100000 iterations, the fewest a file is opened with, keeps each
// run short.
const LOW = 100000;

test("any plain form sealed under one session opens to exactly that text", async () => {
    const session = await makeSession("one password", undefined, LOW);
    // The plain form escapes lone surrogates, so every text it holds survives as UTF-8.
    const utf16 = fc.string({
        unit: fc.integer({ min: 0, max: 0xffff }).map((c) => String.fromCharCode(c)),
        maxLength: 3000,
    });
    await fc.assert(
        fc.asyncProperty(
            fc.oneof(
                fc.string({ unit: "binary", maxLength: 3000 }),
                utf16.map((s) => JSON.stringify(s)),
            ),
            async (plain) => {
                const opened = await open(JSON.parse(await seal(plain, session)), "one password");
                assert.equal(opened.text, plain);
                assert.deepEqual([opened.session.salt, opened.session.iter], [session.salt, LOW]);
            },
        ),
        { numRuns: 30 },
    );
});

test("any password opens what it sealed, in either Unicode form, and no other password does", async () => {
    const password = fc.oneof(
        fc.string({ unit: "binary", maxLength: 40 }),
        fc.string({ unit: fc.constantFrom("e", "\u0301", "é", "ñ", "n", "\u0303", "Å", "\u212b"), maxLength: 6 }),
    );
    await fc.assert(
        fc.asyncProperty(password, password, fc.string({ maxLength: 200 }), async (pw, other, plain) => {
            const env = JSON.parse(await seal(plain, await makeSession(pw, undefined, LOW)));
            assert.equal((await open(env, pw.normalize("NFD"))).text, plain);
            if (other.normalize("NFC") !== pw.normalize("NFC")) {
                await assert.rejects(open(env, other), { message: "That password does not open this file." });
            }
        }),
        { numRuns: 12 },
    );
});
