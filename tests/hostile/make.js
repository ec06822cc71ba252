// Writes the hostile budget files beside this script: `node tests/hostile/make.js`. The files
// are committed; this shows how each was made. A locked file gets a fresh salt and IV each
// time, so remaking them changes those bytes and nothing else.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeSession, seal } from "../../page/js/crypto.js";

const DIR = import.meta.dirname;
const LIMIT = 20 * 1024 * 1024;
export const PASSWORD = "hostile";

const write = (name, text) => writeFileSync(join(DIR, name), text);
const json = (value) => JSON.stringify(value);
// A value inside n lists of one element each, as text: too deep for any recursive reading.
const nested = (inner, n = 100000) => "[".repeat(n) + inner + "]".repeat(n);
const lowSession = () => makeSession(PASSWORD, undefined, 100000);

// Markup and script in every text, ids, keys and dates included; each would set __pwned.
const PWN = [
    "<img src=x onerror=\"globalThis.__pwned='img'\">",
    "<script>globalThis.__pwned='script'</script>",
    '"><svg onload="globalThis.__pwned=\'svg\'">',
    "'><iframe srcdoc=\"<script>parent.__pwned='iframe'</script>\">",
    "<a href=\"javascript:globalThis.__pwned='link'\">x</a>",
    "&lt;b&gt; {p1} $& ${1} </textarea></style>",
];
const pwn = (k, cap) => PWN[k % PWN.length].slice(0, cap);
write(
    "markup.qlr",
    json({
        format: "qlr",
        version: 1,
        couple: { p1: pwn(0, 60), p2: pwn(2, 60) },
        date: pwn(1, 200),
        location: pwn(3, 120),
        guests: 10,
        budget: 5000,
        currency: pwn(4, 200),
        home: { code: pwn(5, 200), rate: 1 },
        scenarioGuests: null,
        groups: PWN.map((_, k) => ({
            id: pwn(k, 40),
            key: pwn(k + 1, 30),
            name: pwn(k + 2, 120),
            limit: 100,
            open: true,
            items: [
                {
                    id: pwn(k + 3, 40),
                    name: pwn(k + 4, 160),
                    perGuest: false,
                    est: 50,
                    act: 60,
                    notes: pwn(k, 1000),
                    payments: [
                        { id: pwn(k + 5, 40), amount: 20, due: "2020-01-01", paid: false, note: pwn(k + 1, 200) },
                    ],
                },
            ],
        })),
        created: pwn(0, 40),
    }),
);

// The largest amounts a double holds, texts that read as them, and what reads as nothing.
const later = "2099-01-01";
write(
    "huge-numbers.qlr",
    json({
        format: "qlr",
        version: 1,
        couple: { p1: "Vure", p2: "Davev" },
        guests: 120,
        budget: 1e308,
        currency: "CHF",
        home: { code: "GBP", rate: 1.7976931348623157e308 },
        groups: [
            {
                id: "g1",
                name: "Reception",
                limit: "1e308",
                open: true,
                items: [
                    {
                        id: "i1",
                        name: "Venue",
                        est: 1e308,
                        act: 1.7976931348623157e308,
                        payments: [
                            { id: "p1", amount: 1e308, due: "2020-01-01" },
                            { id: "p2", amount: 9e307, due: later },
                        ],
                    },
                    { id: "i2", name: "Meal", perGuest: true, est: 1e15, act: "1e308", payments: [] },
                    {
                        id: "i3",
                        name: "Out of range",
                        est: "1e400",
                        act: "-Infinity",
                        payments: [{ id: "p3", amount: "Infinity", due: "2020-01-02" }],
                    },
                    { id: "i4", name: "Smallest", est: 5e-324, act: 1e-7, payments: [] },
                ],
            },
        ],
        created: "2026-12-01T00:00:00.000Z",
    }).replace('"1e400"', "1e400"),
);

// Every numeric field a hundred thousand lists deep: one element each reads as that element,
// two elements as nothing.
write(
    "deep-nesting.qlr",
    `{"format":"qlr","version":${nested("1")},"guests":${nested('"120"')},"budget":${nested("30000")},` +
        `"home":{"code":"GBP","rate":${nested("0.84")}},"scenarioGuests":${nested("1,2")},` +
        `"groups":[{"id":"g1","name":"Deep","limit":${nested("[]")},"open":true,"items":[{"id":"i1","name":"Venue",` +
        `"est":${nested("4500")},"act":${nested("1,2")},"payments":[{"id":"p1","amount":${nested("1500")},"due":"2020-01-01"}]}]}]}`,
);

// The envelope's count and the budget inside it nested as deep.
{
    const plain = `{"format":"qlr","version":1,"location":"Oia","guests":${nested("80")},"groups":[]}`;
    const envelope = JSON.parse(await seal(plain, await lowSession()));
    write("deep-locked.qlr", json({ ...envelope, iter: "ITER" }).replace('"ITER"', nested("100000")));
}

// Envelopes whose fields have the wrong types.
{
    const envelope = JSON.parse(
        await seal('{"format":"qlr","version":1,"location":"Fira","groups":[]}', await lowSession()),
    );
    write("locked-salt-number.qlr", json({ ...envelope, salt: 1234567890 }));
    write("locked-data-list.qlr", json({ ...envelope, data: [envelope.data] }));
    // The count as text, v and kdf of other types: none of these stops the opening.
    write("locked-odd-fields.qlr", json({ ...envelope, iter: " 100000 ", v: "two", kdf: null }));
    write("locked-format-case.qlr", json({ ...envelope, format: "QLR-LOCKED" }));
    write("locked-not-a-budget.qlr", await seal("[1,2,3]", await lowSession()));
    write("locked-not-json.qlr", await seal("this is not JSON", await lowSession()));
}

// Lone surrogates in texts, and a cap that falls inside a pair.
write(
    "lone-surrogates.qlr",
    json({
        format: "qlr",
        version: 1,
        couple: { p1: "Zo\ud800ë", p2: "\udfffAna" },
        location: "x".repeat(119) + "😀",
        groups: [
            {
                id: "g1",
                name: "\ud83d cake \ude00",
                open: true,
                items: [{ id: "i1", name: "end \udbff", notes: "\udc00", payments: [] }],
            },
        ],
    }),
);

// A byte-order mark is not JSON white space.
write("byte-order-mark.qlr", "\ufeff" + json({ format: "qlr", version: 1, groups: [] }));

// Keys that name what every object inherits.
write(
    "prototype-keys.qlr",
    '{"format":"qlr","version":1,"__proto__":{"budget":5,"name":"Polluted"},"constructor":{"prototype":{"name":"Polluted"}},' +
        '"toString":"x","guests":{"valueOf":7,"toString":"7"},"location":"Kept",' +
        '"groups":[{"__proto__":{"name":"Hidden"},"hasOwnProperty":1,"id":"g1","items":[{"valueOf":1,"id":"i1","est":{"toString":"5"}}]}]}',
);

// Thousands of categories, each with its longest name.
write(
    "many-categories.qlr",
    json({
        format: "qlr",
        version: 1,
        guests: 100,
        budget: 1e6,
        groups: Array.from({ length: 1000 }, (_, k) => ({
            id: "g" + k,
            name: (`Category ${k} ` + "n".repeat(120)).slice(0, 120),
            limit: 300,
            open: false,
            items: Array.from({ length: 5 }, (_, j) => ({
                id: `i${k}-${j}`,
                name: (`Item ${k}.${j} ` + "m".repeat(160)).slice(0, 160),
                est: 100 + j,
                act: j ? 0 : 90,
                payments: [],
            })),
        })),
    }),
);

// Just under the host's read limit: long texts, each cut to its field's cap when loaded.
{
    const head = json({
        format: "qlr",
        version: 1,
        couple: { p1: "", p2: "" },
        location: "",
        groups: [{ id: "g1", name: "", items: [{ id: "i1", notes: "" }] }],
    });
    const share = Math.floor((LIMIT - head.length - 64) / 4);
    const long = (c) => c.repeat(share);
    write(
        "long-texts.qlr",
        json({
            format: "qlr",
            version: 1,
            couple: { p1: long("p"), p2: "Ana" },
            location: long("l"),
            groups: [{ id: "g1", name: long("n"), items: [{ id: "i1", name: "Item", notes: long("o") }] }],
        }),
    );
}

// Just under the host's read limit: millions of empty payments, a budget no file could hold.
{
    const head = '{"format":"qlr","version":1,"groups":[{"id":"g1","items":[{"id":"i1","payments":[]}]}]}';
    const count = Math.floor((LIMIT - head.length) / 2);
    write("many-records.qlr", head.replace('"payments":[]', `"payments":[${Array(count).fill("0").join(",")}]`));
}
