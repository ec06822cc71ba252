import { test } from "node:test";
import assert from "node:assert/strict";
import { esc, parseNum, fmt, fmtNumInput, fmtDate, dateParts } from "../../page/js/ui.js";

function table(rows, fn) {
    for (const [input, expected] of rows)
        assert.deepEqual(fn(input), expected, `input ${JSON.stringify(input) ?? String(input)}`);
}

test("esc replaces the five markup characters in one pass and leaves the rest", () => {
    table(
        [
            ["Anna & Ben's", "Anna &amp; Ben&#39;s"],
            [`<img src="x" onerror='y'>`, "&lt;img src=&quot;x&quot; onerror=&#39;y&#39;&gt;"],
            ["&amp;", "&amp;amp;"],
            ["Zoë · 💍 — plain", "Zoë · 💍 — plain"],
            ["", ""],
            [null, ""],
            [undefined, ""],
            [12.5, "12.5"],
            [0, "0"],
            [false, "false"],
        ],
        esc,
    );
    assert.equal(esc(), "");
});

test("parseNum reads typed amounts in either decimal convention", () => {
    table(
        [
            ["1.234,56", 1234.56],
            ["1,234.56", 1234.56],
            ["1,234", 1234],
            ["12,5", 12.5],
            ["12 345,50", 12345.5],
            ["30.000", 30000],
            ["30.000,00", 30000],
            ["0,004", 4],
            ["12,345,67", 12.35],
            ["1.005", 1005],
            ["5e3", 5],
            ["-50", 0],
            ["abc", 0],
            // beyond the table
            ["€ 30,000", 30000],
            ["CHF 1'234.50", 1234.5],
            ["1,005", 1005],
            ["0.125", 0.13], // 0.125 × 100 is exactly 12.5 in double precision, unlike 0.145 × 100
            ["0.145", 0.14],
            ["2.675", 2675],
            [".5", 0.5],
            ["5.", 5],
            ["1.2.3", 1.2],
            ["1.5,25", 15.25],
            ["-5,50", 0],
            ["5-3", 5],
            ["-", 0],
            ["", 0],
            [" ", 0],
            ["0", 0],
            ["0,00", 0],
            [null, 0],
            [undefined, 0],
            [12.5, 12.5],
            [0.004, 0],
            ["9".repeat(400), 0],
        ],
        parseNum,
    );
});

test("fmt writes money with en-GB grouping, cents only when there are any, and a true minus", () => {
    const rows = [
        [[1200, "€"], "€1,200"],
        [[1234.5, "CHF "], "CHF 1,234.50"],
        [[99.5, "A$"], "A$99.50"],
        [[-250, "€"], "\u2212€250"],
        [[35, "£", { sign: true }], "+£35"],
        [[0, "€", { sign: true }], "€0"],
        [[1000000, "$"], "$1,000,000"],
        // beyond the table
        [[1200], "€1,200"],
        [[-35, "£", { sign: true }], "\u2212£35"],
        [[-0, "€", { sign: true }], "€0"],
        [[-0.5, "€"], "\u2212€0.50"],
        [[1200.0000001, "€"], "€1,200.00"],
        [[1.005, "€"], "€1.00"],
        [[0.125, "€"], "€0.13"],
        [[0.995, "€"], "€0.99"],
        [[1.995, "€"], "€2.00"],
        [[999.995, "€"], "€1,000.00"],
        [[1234567.891, "€"], "€1,234,567.89"],
        [[1e21, "€"], "€1,000,000,000,000,000,000,000"],
        [[Infinity, "€"], "€\u221e"],
        [[-Infinity, "€"], "\u2212€\u221e"],
        [[NaN, "€"], "€0"],
        [[undefined, "€"], "€0"],
        [[null, "€"], "€0"],
    ];
    table(rows, (args) => fmt(...args));
    assert.equal(fmt(-250).codePointAt(0), 0x2212);
});

test("fmtNumInput writes an amount field's text, empty for nothing", () => {
    table(
        [
            [0, ""],
            [NaN, ""],
            [undefined, ""],
            [null, ""],
            [1234.5, "1,234.5"],
            [0.84, "0.84"],
            [30000, "30,000"],
            [0.05, "0.05"],
            [12.3, "12.3"],
            [1000000.1, "1,000,000.1"],
            [1.005, "1"],
        ],
        fmtNumInput,
    );
});

test("parseNum reads every amount field's text back to the same amount", () => {
    const amounts = [];
    for (let c = 1; c <= 200000; c++) amounts.push(c / 100);
    let seed = 12345;
    for (let i = 0; i < 20000; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        amounts.push(Math.round((seed / 2147483648) * 1e13) / 100);
    }
    amounts.push(5000, 123456789.01, 999999999.99);
    const wrong = amounts.filter((a) => parseNum(fmtNumInput(a)) !== a);
    assert.deepEqual(wrong.slice(0, 5), []);
});

test("fmtDate writes day and month, and the year when asked", () => {
    table(
        [
            [["2027-06-12"], "12 Jun"],
            [["2027-06-12", true], "12 Jun 2027"],
            [["2028-01-05"], "5 Jan"],
            [["2027-06-05", true], "5 Jun 2027"],
            [["2026-12-31", true], "31 Dec 2026"],
            [[""], ""],
            [["", true], ""],
        ],
        (args) => fmtDate(...args),
    );
});

test("dateParts gives a calendar tile's day and month line", () => {
    table(
        [
            ["2027-06-12", { d: "12", m: "Jun 2027" }],
            ["2028-01-05", { d: "5", m: "Jan 2028" }],
            ["", { d: "\u2014", m: "No date" }],
        ],
        dateParts,
    );
});
