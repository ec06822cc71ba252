// Sharing in the real window: the workbook written through the host and read back by an
// independent reader, a folder that does not exist, and the two print pages printed to a PDF:
// two A4 landscape pages holding the example's figures, pictured in build/screens/.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { launch, APP_ID, BUILD } from "./harness.js";
import { readWorkbook, values } from "../export/workbook.js";
import { exampleDoc } from "../../page/js/model.js";

const run = promisify(execFile);

// The example budget, opened from the welcome screen; `items` more items in its first category.
async function example(app, items = 0) {
    await app.until(() => document.querySelector("[data-act=example]"));
    await app.run(() => document.querySelector("[data-act=example]").click());
    await app.until(() => window.__S?.doc);
    if (items)
        await app.run(async (n) => {
            const { newItem } = await import("./js/model.js");
            for (let i = 0; i < n; i++) __S.doc.groups[0].items.push(Object.assign(newItem("Extra " + i), { est: 10 }));
        }, items);
}

// Answers the next save dialog with `path`, starts the export and gives what it showed: the
// toast's text, or a dialog's title and text (an alert waits for its OK, so it is not awaited).
async function exportTo(app, path) {
    await app.run(async (p) => {
        const { host } = await import("./js/host.js");
        host.pickSave = async () => p;
        document.querySelector("#toast").textContent = "";
        (await import("./js/controller/share.js")).cmdExcel();
    }, path);
    return app.until(() => {
        const d = document.querySelector("#layer .scrim");
        return d
            ? [d.querySelector("h2").textContent, d.querySelector(".mb p").textContent]
            : document.querySelector("#toast").textContent;
    });
}

async function pdfInfo(pdf) {
    for (let i = 0; i < 150; ++i) {
        const info = await run("pdfinfo", [pdf]).then(
            (r) => r.stdout,
            () => "",
        );
        if (info.includes("Page size")) return info;
        await sleep(100);
    }
    throw new Error("no PDF at " + pdf);
}

test("the workbook reaches the chosen file; a folder that does not exist gives the host's message", async () => {
    const app = await launch();
    try {
        await example(app);
        assert.equal(await exportTo(app, join(app.dir, "Shared")), "Excel file saved.");
        const sheets = await readWorkbook(await readFile(join(app.dir, "Shared.xlsx")));
        assert.deepEqual(
            sheets.map((s) => s.name),
            ["Summary", "Expenses", "Payments"],
        );
        assert.deepEqual(values(sheets[0]).slice(6, 9), [
            ["Budget", 55000],
            ["Estimate", 50630],
            ["Total cost", 51160],
        ]);

        assert.deepEqual(await exportTo(app, join(app.dir, "missing", "Shared.xlsx")), [
            "Could not save the Excel file.",
            "No such file or directory (os error 2)",
        ]);
        assert.deepEqual(await app.run(() => [__S.dirty, __S.path]), [false, null]);
    } finally {
        await app.quit();
    }
});

test("the print pages are two A4 landscape pages with the example's figures, also with 300 more items", async () => {
    const dir = join(BUILD, "screens");
    await mkdir(dir, { recursive: true });
    for (const items of [0, 300]) {
        const pdf = join(dir, `print-${items}.pdf`);
        await rm(pdf, { force: true });
        const app = await launch({ env: { QUILLORY_PRINT_TO_PDF: pdf } });
        try {
            await example(app, items);
            await app.run(() => document.fonts.ready.then(() => true));
            await app.run(async () => (await import("./js/controller/share.js")).cmdPrint());
            const info = await pdfInfo(pdf);
            assert.match(info, /Pages:\s+2\n/, `${items} more items`);
            assert.match(info, /Page size:\s+84[12](\.\d+)? x 595(\.\d+)? pts \(A4\)/);
            const text = (await run("pdftotext", ["-layout", pdf, "-"])).stdout.replace(/\s+/g, " ");
            // pdftotext joins "1 / 2" into "1/2".
            for (const figure of [
                "Your wedding, budgeted.",
                "€55,000",
                "Where it all goes.",
                "Next payments.",
                "1/2",
                "2/2",
                "Free and offline",
            ])
                assert.ok(text.includes(figure), `the pages show ${figure}`);
            if (!items) {
                for (const figure of ["€51,160", "€16,200", "€34,960", "€3,840", "€426", "120 guests"])
                    assert.ok(text.includes(figure), figure);
                await run("pdftoppm", ["-png", "-r", "70", pdf, join(dir, "print")]);
                // Each page's ground reaches the sheet's corners: printed, and with no margin.
                for (const [page, ground] of [
                    ["print-1.png", "srgb(1,37,57)"],
                    ["print-2.png", "srgb(247,244,238)"],
                ]) {
                    const file = join(dir, page);
                    const [w, h] = (await run("identify", ["-format", "%w %h", file])).stdout.split(" ").map(Number);
                    const at = (x, y) => `%[pixel:p{${x},${y}}]`;
                    const corners = (
                        await run("convert", [
                            file,
                            "-format",
                            [at(1, 1), at(w - 2, 1), at(1, h - 2), at(w - 2, h - 2)].join(" "),
                            "info:",
                        ])
                    ).stdout;
                    assert.equal(corners, Array(4).fill(ground).join(" "), page);
                }
            }
        } finally {
            await app.quit();
        }
    }
});

// The words as pdftotext reads them: lines of words, one space between.
const textOf = async (pdf, ...options) =>
    (await run("pdftotext", [...options, pdf, "-"])).stdout.replace(/[ \t]+/g, " ").replace(/ ?\n ?/g, "\n");

test("the print PDF's text is the pages' words and figures as drawn; twelve long-named payments take a line each", async () => {
    const dir = join(BUILD, "screens");
    await mkdir(dir, { recursive: true });
    const pdf = join(dir, "print-long.pdf");
    await rm(pdf, { force: true });
    const app = await launch({ env: { QUILLORY_PRINT_TO_PDF: pdf } });
    try {
        await example(app);
        // Every payment of the example paid, and twelve unpaid ones on items with long names.
        const rows = await app.run(async () => {
            const { newItem, newPayment } = await import("./js/model.js");
            const { fmtDate, fmt } = await import("./js/ui.js");
            const d = __S.doc;
            for (const g of d.groups) for (const it of g.items) for (const p of it.payments) p.paid = true;
            const rows = [];
            for (let i = 1; i <= 12; i++) {
                const n = String(i).padStart(2, "0");
                const it = newItem(`Payment ${n} for the hand-lettered welcome sign, the seating chart and the menus`);
                const p = newPayment(1000 + i, `2027-0${1 + (i % 9)}-${n}`);
                it.payments.push(p);
                d.groups[i % d.groups.length].items.push(it);
                rows.push([fmtDate(p.due, true), `Payment ${n} for`, fmt(p.amount, "€")]);
            }
            return rows;
        });
        await app.run(() => document.fonts.ready.then(() => true));
        await app.run(async () => (await import("./js/controller/share.js")).cmdPrint());
        assert.match(await pdfInfo(pdf), /Pages:\s+2\n/);

        const text = await textOf(pdf);
        const words = ` ${text.replace(/\n/g, " ")} `;
        for (const drawn of [
            "VURE & DAVEV · SANTORINI · 12 JUN 2027",
            "BUDGET",
            "TOTAL COST",
            "PAID",
            "STILL TO PAY",
            "LEFT",
            "PER GUEST",
            "€55,000",
            "€51,160",
            "CATEGORIES",
            "CATEGORY",
            "LIMIT",
            "ESTIMATE",
            "COST",
            "TO PAY",
            "PAYMENTS",
            "DUE",
            "ITEM",
            "AMOUNT",
            "Ceremony & legal",
            "Figures are as entered by the couple; please confirm amounts with each supplier.",
        ])
            assert.ok(words.includes(` ${drawn} `), `the text reads "${drawn}"`);

        // Each payment on one line of the page: its date whole, the start of its name, cut short,
        // and its amount.
        const lines = (await textOf(pdf, "-layout", "-f", "2", "-l", "2")).split("\n");
        for (const [date, name, amount] of rows) {
            const line = lines.find((l) => l.includes(name));
            assert.ok(line, `a line for ${name}`);
            const cells = line.slice(line.indexOf(date));
            assert.ok(cells.startsWith(`${date} ${name}`), `"${line}" starts with ${date} ${name}`);
            assert.match(cells, new RegExp(`…[^…]* ${amount}\\b`), `"${line}" cuts the name and ends with ${amount}`);
            assert.ok(!cells.includes("menus"), `"${line}" holds the name cut short`);
        }

        await run("pdftoppm", ["-png", "-r", "70", pdf, join(dir, "print-long")]);
    } finally {
        await app.quit();
    }
});

// Ctrl+P in the window, the file printer chosen in the GTK print dialog, and Print: the PDF keeps
// the name and folder that the dialog suggests.
async function printThroughDialog(app) {
    const [main] = await app.windows();
    await app.xdotool("windowfocus", "--sync", main);
    await app.xdotool("key", "--clearmodifiers", "ctrl+p");
    const dialog = await until(async () => {
        for (const id of await app.windows()) if ((await app.xdotool("getwindowname", id)) === "Print") return id;
        return null;
    });
    await app.xdotool("windowfocus", "--sync", dialog);
    // The list of printers has the focus, and "Print to File" is the only printer here.
    await app.xdotool("key", "Down");
    await app.xdotool("key", "Return");
}

async function until(check, timeout = 20000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) throw new Error("timed out: " + check);
        await sleep(100);
    }
}

test("the GTK print dialog prints both pages with their text, into a PDF named after the budget beside it", async () => {
    const name = "Vure & Davev wedding budget";
    const budget = JSON.stringify(exampleDoc());
    const cases = [
        {
            what: "a budget with a file: its folder and name",
            setup: async (dir) => {
                await mkdir(join(dir, "home", "Docs"));
                await writeFile(join(dir, "home", "Docs", `${name}.qlr`), budget);
            },
            args: (dir) => [join(dir, "home", "Docs", `${name}.qlr`)],
            pdf: join("home", "Docs", `${name}.pdf`),
        },
        {
            what: "the unsaved budget, brought back at start: the name it would be saved under, in the documents folder",
            setup: async (dir) => {
                await mkdir(join(dir, "home", "Papers"));
                await writeFile(join(dir, "config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\n');
                await mkdir(join(dir, "data", APP_ID));
                await writeFile(join(dir, "data", APP_ID, "autosave.qlr"), budget);
            },
            args: [],
            pdf: join("home", "Papers", `${name}.pdf`),
        },
    ];
    for (const { what, setup, args, pdf } of cases) {
        const app = await launch({ driver: false, setup, args });
        try {
            await until(async () => (await app.windowTitle()) !== "Quillory");
            await printThroughDialog(app);
            const info = await pdfInfo(join(app.dir, pdf));
            assert.match(info, /Pages:\s+2\n/, what);
            assert.match(info, /Page size:\s+84[12](\.\d+)? x 595(\.\d+)? pts \(A4\)/, what);
            const fonts = (await run("pdffonts", [join(app.dir, pdf)])).stdout.trim().split("\n");
            assert.ok(fonts.length > 2, `${what}: the PDF carries fonts`);
            const text = (await run("pdftotext", [join(app.dir, pdf), "-"])).stdout.replace(/\s+/g, " ");
            for (const figure of [
                "Your wedding, budgeted.",
                "€55,000",
                "€51,160",
                "€16,200",
                "€34,960",
                "€426",
                "120 guests",
                "Where it all goes.",
                "Next payments.",
                "Ceremony & legal",
            ])
                assert.ok(text.includes(figure), `${what}: the pages show ${figure}`);
        } finally {
            await app.quit();
        }
    }
});
