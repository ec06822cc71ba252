// The four number formats: choosing one from the languages, writing amounts in it, and reading
// what is typed or pasted the same way in all of them.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
    NUMBER_FORMATS,
    DEFAULT_NUMBER_FORMAT,
    numberFormatFor,
    setNumberFormat,
    parseNum,
    fmt,
    fmtNumInput,
    fmtPlain,
} from "../../page/js/ui.js";

const NNBSP = "\u202f";

function table(rows, fn) {
    for (const [input, expected] of rows)
        assert.deepEqual(fn(input), expected, `input ${JSON.stringify(input) ?? String(input)}`);
}

function inFormat(key, fn) {
    setNumberFormat(key);
    try {
        fn();
    } finally {
        setNumberFormat(DEFAULT_NUMBER_FORMAT);
    }
}

test("each format's label is what an amount field shows of 1234.56", () => {
    for (const [key, { label }] of Object.entries(NUMBER_FORMATS))
        inFormat(key, () => assert.equal(fmtNumInput(1234.56), label, key));
});

test("the format is that of the first language whose signs are one of the four, else the default", () => {
    table(
        [
            [["en-GB"], "point"],
            [["en-US"], "point"],
            [["de-DE"], "comma"],
            [["nl"], "comma"],
            [["pt-BR"], "comma"],
            [["fr-FR"], "space"],
            [["sv-SE"], "space"], // a no-break space groups its digits
            [["de-CH"], "apostrophe"],
            [["it-CH"], "apostrophe"],
            [["ar-EG"], "point"], // with Latin digits, the only ones the page writes
            [["xx", "de-DE"], "comma"],
            [["", null, 5, "fr-FR"], "space"],
            [["en-US-u-va-posix"], "point"],
            [["en-US-posix"], "point"],
            [["en-US-u-va-posix", "de-DE"], "comma"],
            [["C"], "point"],
            [["C.UTF-8"], "point"],
            [[], "point"],
            [undefined, "point"],
        ],
        numberFormatFor,
    );
});

test("an unknown format key sets the default format", () => {
    for (const key of ["nonsense", "toString", "__proto__", undefined]) {
        setNumberFormat("comma");
        setNumberFormat(key);
        assert.equal(fmt(1234.5), "€1,234.50", String(key));
    }
    setNumberFormat(DEFAULT_NUMBER_FORMAT);
});

test("money, amount fields and plain numbers take the format's signs, the symbol first and a true minus", () => {
    const rows = {
        comma: {
            fmt: [
                [[1200, "€"], "€1.200"],
                [[1234.5, "CHF "], "CHF 1.234,50"],
                [[-250, "€"], "\u2212€250"],
                [[35, "£", { sign: true }], "+£35"],
                [[1234567.891, "€"], "€1.234.567,89"],
                [[1.005, "€"], "€1,00"],
                [[0.5, "kr "], "kr 0,50"],
                [[Infinity, "€"], "€\u221e"],
            ],
            input: [
                [1234.5, "1.234,5"],
                [30000, "30.000"],
                [0.84, "0,84"],
                [1000000.1, "1.000.000,1"],
                [0, ""],
            ],
            plain: [
                [3.75, "3,75"],
                [1234.5, "1234,5"],
                [120, "120"],
            ],
        },
        space: {
            fmt: [
                [[1200, "€"], `€1${NNBSP}200`],
                [[99.5, "A$"], "A$99,50"],
                [[-1e6, "zł "], `\u2212zł 1${NNBSP}000${NNBSP}000`],
            ],
            input: [
                [1234.5, `1${NNBSP}234,5`],
                [0.05, "0,05"],
            ],
            plain: [[3.75, "3,75"]],
        },
        apostrophe: {
            fmt: [
                [[1234.5, "CHF "], "CHF 1\u2019234.50"],
                [[1000000, "$"], "$1\u2019000\u2019000"],
                [[-0.5, "€"], "\u2212€0.50"],
            ],
            input: [
                [30000, "30\u2019000"],
                [12.3, "12.3"],
            ],
            plain: [[3.75, "3.75"]],
        },
        point: {
            fmt: [[[1234.5, "CHF "], "CHF 1,234.50"]],
            input: [[1234.5, "1,234.5"]],
            plain: [
                [3.75, "3.75"],
                [1234.5, "1234.5"],
                [NaN, "0"],
            ],
        },
    };
    for (const [key, r] of Object.entries(rows))
        inFormat(key, () => {
            table(r.fmt, (args) => fmt(...args));
            table(r.input, fmtNumInput);
            table(r.plain, fmtPlain);
        });
});

test("parseNum reads each format's own forms, with or without a symbol", () => {
    table(
        [
            ["1.234,56", 1234.56],
            ["1.234.567,89", 1234567.89],
            ["25.000", 25000],
            ["1.234.567", 1234567],
            ["€25.000", 25000],
            ["1,234,567.89", 1234567.89],
            ["$1,000,000", 1000000],
            [`1${NNBSP}234,56`, 1234.56],
            [`€1${NNBSP}000${NNBSP}000`, 1000000],
            ["1\u00a0234,56", 1234.56],
            ["1\u2009234,56", 1234.56],
            ["kr 12 345,50", 12345.5],
            ["1\u2019234.56", 1234.56],
            ["CHF 1\u2019234.50", 1234.5],
            ["1'234'567.89", 1234567.89],
            ["+£35", 35],
            ["3,75 × 120", 3.75],
        ],
        parseNum,
    );
});

test("parseNum takes the first number of a pasted text, keeps a decimal point that groups nothing", () => {
    table(
        [
            ["EUR 2.350,75 (deposit incl. VAT)", 2350.75],
            ["approx. 1.200 €", 1200],
            ["approx.1.200", 1200],
            ["ca. 1.200,- €", 1200],
            ["Total: 1.200.", 1200],
            ["Deposit: 25,000 (paid 12 May)", 25000],
            ["1.200-1.500", 1200],
            ["2 x 450", 2],
            ["0.005", 0.01],
            ["4.80", 4.8],
            ["0.500", 0.5],
            ["12.34", 12.34],
            ["1234.567", 1234.57],
            ["12.3456", 12.35],
            ["1.2345", 1.23],
            ["01.234", 1.23],
            [",5", 0.5],
            ["€.5", 0.5],
            // a minus anywhere before the number makes it negative, the true minus too
            ["-€250", 0],
            ["\u2212€250", 0],
            ["EUR -2.350,75", 0],
            ["Deposit - 250", 0],
        ],
        parseNum,
    );
});

test("parseNum reads hostile texts as a number or as nothing, without a throw", () => {
    table(
        [
            ["9".repeat(10000), 0],
            ["1" + ".000".repeat(400), 0],
            ["1" + ",000".repeat(400), 0],
            ["1" + " 000".repeat(400), 0],
            ["1" + ".,".repeat(5000), 1],
            [".".repeat(10000), 0],
            ["1.2,3.4,5", 12.34],
            ["1,2.3,4.5", 12.34],
            // digits of other scripts read as nothing, also beside Latin ones
            ["\u0662\u0665\u066c\u0660\u0660\u0660", 0],
            ["\u06f1\u06f2\u06f3", 0],
            ["12\u0663", 0],
            // full-width digits and signs are the same ones
            ["\uff11\uff12\uff0c\uff10\uff10\uff10", 12000],
            ["\uff12\uff0e\uff15", 2.5],
            ["\uff0d\uff15", 0],
            [{ toString: () => "1.234,50" }, 1234.5],
            [[25], 25],
        ],
        parseNum,
    );
});

// A reading that backtracks grows with the square of the text; these take milliseconds when it
// does not and minutes when it does.
test("parseNum reads long texts of digits and separators in linear time", () => {
    const n = 200000;
    const texts = [
        "1" + " ".repeat(n) + "x",
        "1" + ". ".repeat(n) + "x",
        "1.," + ".,".repeat(n),
        "1" + ",".repeat(n) + "5",
        "1 1".repeat(n),
        "a.".repeat(n) + "1",
        "-".repeat(n) + "5",
        "1.000".repeat(n) + ",",
    ];
    const start = performance.now();
    for (const t of texts) assert.ok(parseNum(t) >= 0);
    assert.ok(performance.now() - start < 2000, `${Math.round(performance.now() - start)} ms`);
});
