// The Excel workbook: the time to build it, from the document to the base64 text of the .xlsx,
// with the writer's first load included (each budget in a fresh page) and again once loaded, for
// the example and for 2000 items with 5000 payments, in headless Chromium and in the real web
// view (build/quillory, built with -DQUILLORY_AUTOMATION=ON). Aims: 50 ms and 500 ms with the
// first load. Run: node bench/export.bench.js [chromium|window]   (both when not named)

import { setup } from "../tests/browser/lib.js";
import { launch as launchWindow } from "../tests/desktop/harness.js";

const which = process.argv[2];

// Runs in the page: the first build (the writer loaded on the way), then the median of later ones.
async function measure(size) {
    const a = await import("./js/app.js");
    const M = await import("./js/model.js");
    const V = await import("./js/views.js");
    const doc = M.exampleDoc();
    if (size) {
        let k = 0;
        for (const g of doc.groups) g.items = [];
        for (let i = 0; i < size; i++) {
            const it = M.newItem("Item " + i, i % 7 === 0);
            it.est = 100 + i;
            it.act = i % 3 ? 90 + i : 0;
            for (let j = 0; j < (i % 2 ? 3 : 2); j++) it.payments.push(M.newPayment(10 + j, `2027-0${1 + (j % 9)}-1${j}`, j === 0));
            doc.groups[k++ % doc.groups.length].items.push(it);
        }
    }
    const { host } = await import("./js/host.js");
    host.pickSave = async () => null; // the workbook is built whole before the dialog asks
    a.setDoc(doc, null, null);
    await new Promise((r) => setTimeout(r, 200)); // its redraw is not part of the export
    const build = async () => {
        const t0 = performance.now();
        await a.cmdExcel();
        return performance.now() - t0;
    };
    const first = await build();
    const times = [];
    for (let i = 0; i < (size ? 5 : 21); i++) times.push(await build());
    times.sort((x, y) => x - y);
    const data = a.workbookBase64(globalThis.XLSX, V.workbookSheets(doc));
    return { first, again: times[times.length >> 1], kb: (data.length * 3) / 4 / 1024 };
}

function report(where, example, large) {
    console.log(`\n${where}`);
    for (const [name, r, aim] of [
        ["example budget", example, 50],
        ["2000 items, 5000 payments", large, 500],
    ])
        console.log(
            `  ${name}: first build with the writer's load ${r.first.toFixed(1)} ms (aim ${aim} ms), ` +
                `later builds ${r.again.toFixed(1)} ms, workbook ${r.kb.toFixed(0)} KB`,
        );
}

if (which !== "window") {
    const t = await setup();
    try {
        const example = await (await t.open()).evaluate(measure, 0);
        const large = await (await t.open()).evaluate(measure, 2000);
        report("headless Chromium", example, large);
    } finally {
        await t.close();
    }
}

if (which !== "chromium") {
    const results = [];
    for (const size of [0, 2000]) {
        const app = await launchWindow();
        try {
            results.push(await app.run(measure, size));
        } finally {
            await app.quit();
        }
    }
    report("the real web view (WebKitGTK, Xvfb)", ...results);
}
