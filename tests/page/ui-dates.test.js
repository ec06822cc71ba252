// Dates as people type them into a date field, in the day-month order of their languages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { DATE_ORDERS, DEFAULT_DATE_ORDER, dateOrderFor, fmtDateInput, parseDateInput } from "../../page/js/ui.js";

const ORDERS = ["dmy", "mdy", "ymd"];

test("a typed date reads in each order, or is refused when it is no real date", () => {
    // text, then what it is in day-month-year, month-day-year and year-month-day order
    const rows = [
        ["12062027", "2027-06-12", "2027-12-06", null],
        ["06122027", "2027-12-06", "2027-06-12", null],
        ["20270612", null, null, "2027-06-12"],
        ["120627", "2027-06-12", "2027-12-06", "2012-06-27"],
        ["12/6/27", "2027-06-12", "2027-12-06", "2012-06-27"],
        ["12.06.2027", "2027-06-12", "2027-12-06", null],
        ["12-6-2027", "2027-06-12", "2027-12-06", null],
        [" 12 / 06 / 2027 ", "2027-06-12", "2027-12-06", null],
        ["12. 06. 2027.", "2027-06-12", "2027-12-06", null],
        ["2027-06-12", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["2027/6/12", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["27/6/12", "2012-06-27", null, "2027-06-12"],
        ["12 Jun 2027", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["June 12, 2027", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["12 june 27", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["12-JUN-2027", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["12Jun2027", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["2027 Jun 12", "2027-06-12", "2027-06-12", "2027-06-12"],
        ["Sept. 3, 2027", "2027-09-03", "2027-09-03", "2027-09-03"],
        ["3 Septem 2027", "2027-09-03", "2027-09-03", "2027-09-03"],
        ["\uff11\uff12\uff0f\uff10\uff16\uff0f\uff12\uff10\uff12\uff17", "2027-06-12", "2027-12-06", null],
        ["29/02/2028", "2028-02-29", null, null],
        ["29/02/2000", "2000-02-29", null, null],
        ["12/13/2027", null, "2027-12-13", null],
        // not a date in any order
        ["1262027", null, null, null],
        ["12062", null, null, null],
        ["1206202712", null, null, null],
        ["31/02/2027", null, null, null],
        ["29/02/2027", null, null, null],
        ["29/02/1900", null, null, null],
        ["31 Apr 2027", null, null, null],
        ["32/01/2027", null, null, null],
        ["0/06/2027", null, null, null],
        ["12/00/2027", null, null, null],
        ["13/13/2027", null, null, null],
        ["12/06/202", null, null, null],
        ["12/006/2027", null, null, null],
        ["12/06", null, null, null],
        ["12/06/2027 10:00", null, null, null],
        ["12 Foo 2027", null, null, null],
        ["12 Ma 2027", null, null, null],
        ["12 Jun June 2027", null, null, null],
        ["Sat 12 Jun 2027", null, null, null],
        ["\u0661\u0662/\u0660\u0666/\u0662\u0660\u0662\u0667", null, null, null],
        ["12/06/\u0662\u0660\u0662\u0667", null, null, null],
        ["abc", null, null, null],
        ["/", null, null, null],
        // blank is no date
        ["", "", "", ""],
        ["  ", "", "", ""],
        [null, "", "", ""],
        [undefined, "", "", ""],
    ];
    for (const [text, ...expected] of rows)
        ORDERS.forEach((order, k) =>
            assert.equal(parseDateInput(text, order), expected[k], `${JSON.stringify(text)} in ${order}`),
        );
    assert.equal(parseDateInput("12062027"), "2027-06-12", "day first without an order");
    assert.equal(parseDateInput("12062027", "nonsense"), "2027-06-12", "day first for an unknown order");
});

test("parseDateInput refuses a long text quickly", () => {
    const start = performance.now();
    for (const t of ["1/".repeat(100000), "Jun ".repeat(100000), "1".repeat(200000)])
        assert.equal(parseDateInput(t), null);
    assert.ok(performance.now() - start < 2000);
});

test("a stored date shows in its field in the placeholder's order", () => {
    const rows = [
        [["2027-06-12", "dmy"], "12/06/2027"],
        [["2027-06-12", "mdy"], "06/12/2027"],
        [["2027-06-12", "ymd"], "2027-06-12"],
        [["2028-01-05"], "05/01/2028"],
        [["", "mdy"], ""],
    ];
    for (const [[date, order], expected] of rows) assert.equal(fmtDateInput(date, order), expected, date);
    assert.deepEqual(DATE_ORDERS, { dmy: "DD/MM/YYYY", mdy: "MM/DD/YYYY", ymd: "YYYY-MM-DD" });
    assert.equal(DEFAULT_DATE_ORDER, "dmy");
});

test("every day of four years reads back from its field in each order", () => {
    for (const order of ORDERS) {
        for (let t = Date.UTC(2027, 0, 1); t < Date.UTC(2031, 0, 1); t += 864e5) {
            const date = new Date(t).toISOString().slice(0, 10);
            assert.equal(parseDateInput(fmtDateInput(date, order), order), date, `${date} in ${order}`);
        }
    }
});

test("the order is that of the first language the engine knows; month first only where it comes first", () => {
    const rows = [
        [["en-GB"], "dmy"],
        [["en-US"], "mdy"],
        [["de-DE"], "dmy"],
        [["fr-FR"], "dmy"],
        [["ja-JP"], "ymd"],
        [["sv-SE"], "ymd"],
        [["fr-CA"], "ymd"],
        [["xx", "en-US"], "mdy"],
        [["en-US-u-va-posix"], "dmy"],
        [["en-US-u-va-posix", "en-US"], "mdy"],
        [["C"], "dmy"],
        [[], "dmy"],
        [undefined, "dmy"],
    ];
    for (const [tags, order] of rows) assert.equal(dateOrderFor(tags), order, JSON.stringify(tags));
});
