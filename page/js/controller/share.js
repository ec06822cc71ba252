// Sharing the budget: the Excel workbook (its sheets, the writer loaded on demand, the save
// dialog) and the two print pages handed to the platform's print dialog. Neither changes the
// budget; owns no field of the state record.

import { host } from "../host.js";
import { fmtPlain, toast, alertBox } from "../ui.js";
import { symbolOf, groupTitle, itemCalc, totals, allPayments, STATUS } from "../model.js";
import * as V from "../views.js";
import { S, $, message } from "./state.js";
import { suggestedName, folderOf } from "./files.js";

// The workbook's three sheets: rows of cells, each a text, a number or the empty text.
export function workbookSheets(d) {
    const t = totals(d);
    const sym = symbolOf(d.currency).trim();
    const summary = [
        ["Wedding budget", V.coupleName(d)],
        ["Location", d.location],
        ["Date", d.date],
        ["Guests", d.guests],
        ["Currency", d.currency],
        [],
        ["Budget", d.budget],
        ["Estimate", t.est],
        ["Total cost", t.cost],
        ["Paid", t.paid],
        ["Still to pay", t.toPay],
        [t.left < 0 ? "Over budget" : "Left", Math.abs(t.left)],
        ["Per guest", t.perGuest],
        [],
        ["Category", "Limit", "Estimate", "Cost", "Paid", "To pay", "Over limit"],
        ...t.groups.map(({ g, c }) => [
            groupTitle(d, g),
            g.limit > 0 ? g.limit : "",
            c.est,
            c.cost,
            c.paid,
            c.toPay,
            c.over > 0 ? c.over : "",
        ]),
    ];
    const money = (label) => `${label} (${sym})`;
    const expenses = [
        [
            "Category",
            "Item",
            "Per guest",
            money("Estimate"),
            money("Cost"),
            money("Paid"),
            money("To pay"),
            money("Difference"),
            "Status",
        ],
    ];
    for (const g of d.groups) {
        for (const it of g.items) {
            const c = itemCalc(it, d.guests);
            const unit = it.perGuest ? `${fmtPlain(it.est || it.act)} × ${d.guests}` : "";
            expenses.push([
                groupTitle(d, g),
                it.name,
                unit,
                c.est,
                c.act > 0 ? c.act : "",
                c.paid,
                c.toPay,
                c.diff !== 0 ? c.diff : "",
                STATUS[c.status],
            ]);
        }
    }
    const payments = [["Due", "Category", "Item", "Note", money("Amount"), "Paid"]];
    for (const { p, it, g } of allPayments(d))
        payments.push([p.due, groupTitle(d, g), it.name, p.note, p.amount, p.paid ? "Yes" : "No"]);
    return [
        { name: "Summary", widths: [26, 14, 12, 12, 12, 12, 12], rows: summary },
        { name: "Expenses", widths: [26, 30, 12, 13, 13, 13, 13, 15, 13], rows: expenses },
        { name: "Payments", widths: [12, 26, 30, 24, 14, 8], rows: payments },
    ];
}

const WRITER = "vendor/xlsx.mini.min.js";
const XLSX_FILTER = [{ name: "Excel workbook", extensions: ["xlsx"] }];
let writer = null;

// The spreadsheet writer is loaded by the first export, so that starting the app does not pay
// for it; a failed load is tried again by the next export.
function loadWriter() {
    writer ??= new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = WRITER;
        script.addEventListener("load", () =>
            globalThis.XLSX?.write ? resolve(globalThis.XLSX) : reject(new Error("no writer")),
        );
        script.addEventListener("error", () => reject(new Error("no writer")));
        document.head.appendChild(script);
    }).catch((err) => {
        writer = null;
        throw err;
    });
    return writer;
}

export function workbookBase64(XLSX, sheets) {
    const book = XLSX.utils.book_new();
    for (const { name, widths, rows } of sheets) {
        const sheet = XLSX.utils.aoa_to_sheet(rows);
        sheet["!cols"] = widths.map((wch) => ({ wch }));
        XLSX.utils.book_append_sheet(book, sheet, name);
    }
    return XLSX.write(book, { type: "base64", bookType: "xlsx", bookSST: true, compression: true });
}

export async function cmdExcel() {
    const doc = S.doc;
    const XLSX = await loadWriter().catch(() => null);
    if (!XLSX) return alertBox("Export is not available.", "The Excel component did not load.");
    const data = workbookBase64(XLSX, workbookSheets(doc));
    const answer = await host.pickSave(suggestedName().replace(/\.qlr$/, ".xlsx"), XLSX_FILTER, folderOf(S.path));
    if (!answer) return;
    const path = /\.xlsx$/i.test(answer) ? answer : answer + ".xlsx";
    try {
        await host.writeBase64(path, data);
        toast("Excel file saved.");
    } catch (err) {
        await alertBox("Could not save the Excel file.", message(err));
    }
}

// Prints once every image of the pages has loaded or failed, so that none is missing on paper.
export function cmdPrint() {
    const region = $("print");
    region.innerHTML = V.printPages(S.doc);
    // A PDF printed from the dialog is named after the budget and lies beside its file, or, while
    // it has none, in the documents folder.
    const pdf = S.path ? S.path.replace(/\.qlr$/i, "") + ".pdf" : suggestedName().replace(/\.qlr$/, ".pdf");
    const named = host.setPrintName(pdf);
    const loading = [...region.querySelectorAll("img")]
        .filter((img) => !img.complete)
        .map(
            (img) =>
                new Promise((done) =>
                    ["load", "error"].forEach((kind) => img.addEventListener(kind, done, { once: true })),
                ),
        );
    // A moment more, so that the pages are laid out with their images before the dialog opens.
    Promise.all([named, ...loading]).then(() => setTimeout(() => window.print(), 50));
}

// ---------------------------------------------------------------------------------------------
// Numbers and dates on this computer
