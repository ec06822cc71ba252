// The Excel export: the three sheets' cells, kinds and widths as an independent reader sees
// them, the file's name, the dialog cancelled, a failed write, a writer that cannot load, and
// printing 50 ms after the pages' images.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog } from "./lib.js";
import { opened, budget, group, item, pay, PATH } from "./budget.js";
import { readWorkbook, values } from "../export/workbook.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

// Exports the open budget to `answer` (the save dialog's answer) and gives the written workbook.
async function exported(page, answer = "/w/Book.xlsx") {
    await page.evaluate((a) => (globalThis.__nextSave = a), answer);
    await page.click("#menubar [data-act=menu]");
    await page.click(".dropdown [data-act=xlsx]");
    await page.waitForFunction(() => document.querySelector("#toast").textContent === "Excel file saved.");
    const [path, text] = await page.evaluate(() => [...__fakeFiles].find(([, v]) => v.startsWith("base64:")));
    return { path, sheets: await readWorkbook(Buffer.from(text.slice("base64:".length), "base64")) };
}

test("the example's workbook: three sheets with their cells, kinds and widths", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    // No page pays for the writer until it exports.
    assert.equal(await page.evaluate(() => typeof globalThis.XLSX), "undefined");
    await page.evaluate(() => (globalThis.__nextSave = null));
    const { path, sheets } = await exported(page, "/w/Vure & Davev wedding budget.xlsx");
    assert.equal(path, "/w/Vure & Davev wedding budget.xlsx");
    assert.deepEqual(
        sheets.map((s) => [s.name, s.widths.map(Math.floor)]),
        [
            ["Summary", [26, 14, 12, 12, 12, 12, 12]],
            ["Expenses", [26, 30, 12, 13, 13, 13, 13, 15, 13]],
            ["Payments", [12, 26, 30, 24, 14, 8]],
        ],
    );
    const [summary, expenses, payments] = sheets;
    assert.deepEqual(summary.rows.slice(0, 16), [
        [
            ["s", "Wedding budget"],
            ["s", "Vure & Davev"],
        ],
        [
            ["s", "Location"],
            ["s", "Santorini"],
        ],
        [
            ["s", "Date"],
            ["s", await page.evaluate(() => __S.doc.date)],
        ],
        [
            ["s", "Guests"],
            ["n", 120],
        ],
        [
            ["s", "Currency"],
            ["s", "EUR"],
        ],
        [],
        [
            ["s", "Budget"],
            ["n", 55000],
        ],
        [
            ["s", "Estimate"],
            ["n", 50630],
        ],
        [
            ["s", "Total cost"],
            ["n", 51160],
        ],
        [
            ["s", "Paid"],
            ["n", 16200],
        ],
        [
            ["s", "Still to pay"],
            ["n", 34960],
        ],
        [
            ["s", "Left"],
            ["n", 3840],
        ],
        [
            ["s", "Per guest"],
            ["n", 426.33],
        ],
        [],
        ["Category", "Limit", "Estimate", "Cost", "Paid", "To pay", "Over limit"].map((h) => ["s", h]),
        [
            ["s", "Reception"],
            ["n", 22000],
            ["n", 17830],
            ["n", 18190],
            ["n", 4700],
            ["n", 13490],
            ["s", ""],
        ],
    ]);
    assert.deepEqual(summary.rows[16], [
        ["s", "Photography & video"],
        ["n", 5500],
        ["n", 5800],
        ["n", 6000],
        ["n", 1000],
        ["n", 5000],
        ["n", 500],
    ]);
    assert.equal(summary.rows.length, 15 + 11);

    assert.deepEqual(values(expenses)[0], [
        "Category",
        "Item",
        "Per guest",
        "Estimate (€)",
        "Cost (€)",
        "Paid (€)",
        "To pay (€)",
        "Difference (€)",
        "Status",
    ]);
    const meal = expenses.rows.find((r) => r[1][1] === "Meal");
    assert.deepEqual(meal, [
        ["s", "Reception"],
        ["s", "Meal"],
        ["s", "65 × 120"],
        ["n", 7800],
        ["n", 8160],
        ["n", 3000],
        ["n", 5160],
        ["n", -360],
        ["s", "Deposit paid"],
    ]);
    assert.deepEqual(
        values(expenses).find((r) => r[1] === "Open bar"),
        ["Reception", "Open bar", "18 × 120", 2160, "", 0, 2160, "", "Estimate"],
    );
    assert.equal(expenses.rows.length, 1 + 51);

    assert.deepEqual(values(payments)[0], ["Due", "Category", "Item", "Note", "Amount (€)", "Paid"]);
    const dues = values(payments)
        .slice(1)
        .map((r) => r[0]);
    assert.deepEqual(dues, [...dues].sort());
    assert.equal(payments.rows.length, 1 + 23);
    assert.ok(
        payments.rows.slice(1).every((r) => r[0][0] === "s" && r[4][0] === "n" && ["Yes", "No"].includes(r[5][1])),
    );
    await page.close();
});

test("another currency, no names, per-guest texts, empty cells, over budget and an undated payment", async () => {
    const doc = budget(
        [
            group("g1", "Dinner", [
                item("i1", "Meal", 0, 3.75, [], { perGuest: true }),
                item("i2", "Water", 0, 0, [pay("p1", 12, "", false, "later")], { perGuest: true }),
                item("i3", "Hall", 900, 0, [pay("p2", 300, "2027-01-05", true)]),
            ]),
        ],
        { currency: "CHF", guests: 120, budget: 100 },
    );
    const page = await opened(t, doc);
    const [summary, expenses, payments] = (await exported(page)).sheets;
    assert.deepEqual(values(summary)[0], ["Wedding budget", ""]);
    assert.deepEqual(values(summary)[11], ["Over budget", 1250]);
    // No limit and not over it: two empty texts.
    assert.deepEqual(values(summary)[15], ["Dinner", "", 900, 1350, 300, 1050, ""]);
    assert.deepEqual(values(expenses), [
        [
            "Category",
            "Item",
            "Per guest",
            "Estimate (CHF)",
            "Cost (CHF)",
            "Paid (CHF)",
            "To pay (CHF)",
            "Difference (CHF)",
            "Status",
        ],
        ["Dinner", "Meal", "3.75 × 120", 0, 450, 0, 450, "", "Booked"],
        ["Dinner", "Water", "0 × 120", 0, "", 0, 0, "", "To plan"],
        ["Dinner", "Hall", "", 900, "", 300, 600, "", "Deposit paid"],
    ]);
    assert.deepEqual(values(payments).slice(1), [
        ["2027-01-05", "Dinner", "Hall", "", 300, "Yes"],
        ["", "Dinner", "Water", "later", 12, "No"],
    ]);
    await page.close();
});

test("the file's name: .xlsx added when missing, kept in any case; a cancelled dialog writes and shows nothing", async () => {
    const page = await opened(t, budget([], { couple: { p1: "Ana", p2: "" } }));
    const cases = [
        ["/w/Plan", "/w/Plan.xlsx"],
        ["/w/PLAN.XLSX", "/w/PLAN.XLSX"],
        ["/w/plan.xlsx.qlr", "/w/plan.xlsx.qlr.xlsx"],
    ];
    for (const [answer, path] of cases) {
        await page.evaluate(() =>
            [...__fakeFiles.keys()].filter((k) => k !== "/w/Test.qlr").forEach((k) => __fakeFiles.delete(k)),
        );
        assert.equal((await exported(page, answer)).path, path, answer);
    }
    const asked = await app(page, async (a) => {
        const { host } = await import("./js/host.js");
        const pick = host.pickSave;
        let name;
        host.pickSave = async (def, filters) => ((name = [def, filters]), null);
        const before = __fakeFiles.size;
        document.querySelector("#toast").textContent = "";
        await a.cmdExcel();
        host.pickSave = pick;
        return {
            name,
            written: __fakeFiles.size - before,
            toast: document.querySelector("#toast").textContent,
            dialogs: document.querySelectorAll("#layer .scrim").length,
        };
    });
    assert.deepEqual(asked, {
        name: ["Ana wedding budget.xlsx", [{ name: "Excel workbook", extensions: ["xlsx"] }]],
        written: 0,
        toast: "",
        dialogs: 0,
    });
    await page.close();
});

test("a failed write shows the host's message and leaves the budget as it was", async () => {
    const page = await opened(t, budget([group("g1", "Dinner")]));
    await app(page, async () => {
        const { host } = await import("./js/host.js");
        host.writeBase64 = async () => {
            throw new Error("No such file or directory (os error 2)");
        };
        globalThis.__nextSave = "/nowhere/Book.xlsx";
    });
    await page.click("#menubar [data-act=menu]");
    await page.click(".dropdown [data-act=xlsx]");
    await dialog(page).waitFor();
    assert.deepEqual(await dialog(page).locator("h2, .mb p").allTextContents(), [
        "Could not save the Excel file.",
        "No such file or directory (os error 2)",
    ]);
    assert.deepEqual(await page.evaluate(() => [__S.dirty, __S.path]), [false, PATH]);
    await page.close();
});

test("a writer that cannot load says export is not available, and the next export tries again", async () => {
    const page = await opened(t, budget([group("g1", "Dinner")]));
    await page.route("**/vendor/xlsx.mini.min.js", (route) => route.abort());
    await page.click("#menubar [data-act=menu]");
    await page.click(".dropdown [data-act=xlsx]");
    await dialog(page).waitFor();
    assert.deepEqual(await dialog(page).locator("h2, .mb p").allTextContents(), [
        "Export is not available.",
        "The Excel component did not load.",
    ]);
    await dialog(page).locator("button", { hasText: "OK" }).click();
    await page.unroute("**/vendor/xlsx.mini.min.js");
    assert.equal((await exported(page)).sheets.length, 3);
    await page.close();
});

test("printing waits for the pages' images, then 50 ms, and the pages stay in the print region", async () => {
    const page = await opened(t, budget([group("g1", "Dinner")]));
    // The details page's logo is shown nowhere else, so it is fetched for the print, and held.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/img/tz-logo-navy.png", async (route) => (await held, route.continue()));
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60000);
    const printed = () => page.evaluate(() => globalThis.__printed);
    await app(page, (a) => {
        globalThis.__printed = 0;
        window.print = () => globalThis.__printed++;
        a.cmdPrint();
    });
    await page.clock.runFor(1000);
    assert.equal(await printed(), 0, "not while an image loads");
    release();
    await page.evaluate(async () => {
        await Promise.all([...document.querySelectorAll("#print img")].map((img) => img.decode().catch(() => {})));
        for (let i = 0; i < 5; i++) await Promise.resolve();
    });
    await page.clock.runFor(49);
    assert.equal(await printed(), 0, "not before 50 ms");
    await page.clock.runFor(1);
    assert.equal(await printed(), 1);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#print .pp").length), 2);
    await page.close();
});
