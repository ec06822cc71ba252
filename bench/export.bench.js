// The Excel workbook: the time to build it, from the document to the base64 text of the .xlsx,
// with the writer's first load included (each run in a fresh page) and again once loaded, for
// the example and for the generated budget of 2000 items with 5000 payments (shared.js), in
// headless Chromium and in the real web view (build/quillory, built with
// -DQUILLORY_AUTOMATION=ON); medians over RUNS fresh pages, 5 when not given. Aims: 50 ms and
// 500 ms with the first load.
// Run: node bench/export.bench.js [chromium|window] [RUNS]   (both when not named)

import { setup } from "../tests/browser/lib.js";
import { launch as launchWindow } from "../tests/desktop/harness.js";
import { isMain, largeBudget, median } from "./shared.js";

// Runs in the page: the first build (the writer loaded on the way), then the median of later
// ones, of the budget given as JSON text; the example when null.
async function measure(text) {
    // The controller's modules, as one record of their exports.
    const a = Object.assign(
        {},
        ...(await Promise.all(
            ["state", "redraw", "history", "saving", "files", "share"].map((m) => import(`./js/controller/${m}.js`)),
        )),
    );
    const M = await import("./js/model.js");
    const V = await import("./js/views.js");
    const doc = text ? JSON.parse(text) : M.exampleDoc();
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
    for (let i = 0; i < (text ? 5 : 21); i++) times.push(await build());
    times.sort((x, y) => x - y);
    const data = a.workbookBase64(globalThis.XLSX, a.workbookSheets(doc));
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

// The medians over `runs` fresh pages of "chromium" or "window", for each budget.
export async function measureExport(where, runs = 5) {
    const t = where === "chromium" ? await setup() : null;
    // A fresh page: a new tab in Chromium, a new launch of the window.
    const inFreshPage = t
        ? async (text) => {
              const page = await t.open();
              try {
                  return await page.evaluate(measure, text);
              } finally {
                  await page.close();
              }
          }
        : async (text) => {
              // As the program runs: it never turns compositing off.
              const app = await launchWindow({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined } });
              try {
                  return await app.run(measure, text);
              } finally {
                  await app.quit();
              }
          };
    const figures = {};
    try {
        for (const [name, text] of [
            ["example", null],
            ["large", JSON.stringify(largeBudget())],
        ]) {
            const results = [];
            for (let i = 0; i < runs; i++) results.push(await inFreshPage(text));
            figures[name] = Object.fromEntries(
                ["first", "again", "kb"].map((key) => [key, median(results.map((r) => r[key]))]),
            );
        }
    } finally {
        await t?.close();
    }
    return figures;
}

if (isMain(import.meta)) {
    const [which, runs = 5] = process.argv.slice(2);
    if (which !== "window") {
        const { example, large } = await measureExport("chromium", Number(runs));
        report(`headless Chromium, median of ${runs} pages`, example, large);
    }
    if (which !== "chromium") {
        const { example, large } = await measureExport("window", Number(runs));
        report(`the real web view (WebKitGTK, Xvfb), median of ${runs} launches`, example, large);
    }
}
