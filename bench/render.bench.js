// The redraw, in headless Chromium and in the real web view (build/quillory, built with
// -DQUILLORY_AUTOMATION=ON as tools/test does): one renderNow of each screen, and the time from a
// committed field to the next frame, with the example budget and with the generated budget of
// 2000 items and 5000 payments (shared.js), every category open. Aims: a committed field within
// one frame (16 ms) at the example's size, under 50 ms at 2000 items; the overview and the
// settings redraw under 4 ms with the example; one step of the undo history under 2 ms and 1 MB.
// Also the time from a change to its write being issued (900 ms by design) and the writes that
// one pause of typing gives (aim: one).
// Run: node bench/render.bench.js [chromium|window]   (both when not named)

import { setup } from "../tests/browser/lib.js";
import { launch as launchWindow } from "../tests/desktop/harness.js";
import { isMain, largeBudget } from "./shared.js";

// Runs in the page: every figure of one budget, given as JSON text; the example when null.
async function measure(text) {
    // The controller's modules, as one record of their exports.
    const a = Object.assign(
        {},
        ...(await Promise.all(
            ["state", "redraw", "history", "saving", "files", "share"].map((m) => import(`./js/controller/${m}.js`)),
        )),
    );
    const M = await import("./js/model.js");
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));

    const doc = text ? JSON.parse(text) : M.exampleDoc();
    for (const g of doc.groups) g.open = true;
    a.setDoc(doc, null, null);
    a.S.openPay = doc.groups[0].items[0].id;
    await sleep(50);

    const median = (xs) => xs.sort((x, y) => x - y)[xs.length >> 1];
    // WebKit's clock ticks in whole milliseconds: a batch of redraws of at least 25 ms is timed.
    const perRedraw = () => {
        const t0 = performance.now();
        let n = 0;
        do {
            a.renderNow();
            n++;
        } while (performance.now() - t0 < 25);
        return (performance.now() - t0) / n;
    };
    const redraw = {};
    let nodes = 0;
    for (const view of ["overview", "expenses", "payments", "settings"]) {
        a.S.view = view;
        a.renderNow();
        if (view === "expenses") nodes = document.getElementsByTagName("*").length;
        const times = [];
        for (let i = 0; i < (text ? 9 : 21); i++) times.push(perRedraw());
        redraw[view] = median(times);
    }

    // A committed field: its change event, the one redraw, the frame after it.
    const commit = {};
    for (const [view, pick, value] of [
        ["expenses", () => document.querySelector('[data-f="it.est"]'), (i) => String(500 + i)],
        ["payments", () => document.querySelector('[data-f="p.paid"]'), () => null],
    ]) {
        a.S.view = view;
        a.renderNow();
        await frame();
        const times = [];
        for (let i = 0; i < (text ? 9 : 25); i++) {
            const el = pick();
            const t0 = performance.now();
            if (el.type === "checkbox") el.checked = !el.checked;
            else el.value = value(i);
            el.dispatchEvent(new Event("change", { bubbles: true }));
            await frame();
            times.push(performance.now() - t0);
        }
        commit[view] = median(times);
    }
    // One step of the history: a field edit recorded, then undone and redone, without the redraw;
    // each timed over 25 ms of steps, for WebKit's clock. The history keeps its last 200 steps.
    const it = doc.groups[0].items[0];
    a.resetHistory();
    let n = 0;
    const t0 = performance.now();
    do {
        a.put(it, "est", 1000 + n++);
        a.changed("changed an estimate");
    } while (performance.now() - t0 < 25);
    const record = (performance.now() - t0) / n;
    const held = a.historySize();
    const bytes = held.bytes / held.steps;
    n = 0;
    const t1 = performance.now();
    do {
        a.undo();
        a.redo();
        n += 2;
    } while (performance.now() - t1 < 25);
    const replay = (performance.now() - t1) / n;
    a.setDoc(null, null, null);
    return { redraw, commit, nodes, step: { record, replay, bytes } };
}

// Runs in the page: the delay from a change to its write, and the writes one pause of typing gives.
async function saveDelay() {
    // The controller's modules, as one record of their exports.
    const a = Object.assign(
        {},
        ...(await Promise.all(
            ["state", "redraw", "history", "saving", "files", "share"].map((m) => import(`./js/controller/${m}.js`)),
        )),
    );
    const M = await import("./js/model.js");
    a.setDoc(M.exampleDoc(), null, null);
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const writes = [];
    const store = globalThis.__fakeApp;
    const set = store.set.bind(store);
    store.set = (name, text) => (name === "autosave.qlr" && writes.push(performance.now()), set(name, text));
    const t0 = performance.now();
    a.S.doc.location = "once";
    a.changed();
    while (!writes.length) await sleep(1);
    const delay = writes[0] - t0;
    writes.length = 0;
    let last = 0;
    for (let i = 0; i < 10; i++) {
        a.S.doc.location = "typing " + i;
        a.changed();
        last = performance.now();
        await sleep(100);
    }
    await sleep(1200);
    store.set = set;
    return { delay, perPause: writes.length, afterLast: writes[0] - last };
}

const ms = (x) => x.toFixed(2) + " ms";

function report(where, example, large) {
    console.log(`\n${where}`);
    for (const [name, r] of [
        ["example budget", example],
        ["2000 items, 5000 payments", large],
    ]) {
        const views = ["overview", "expenses", "payments", "settings"].map((v) => `${v} ${ms(r.redraw[v])}`).join(", ");
        console.log(`  ${name}, every category open (${r.nodes} elements on the expenses screen's page):`);
        console.log(`    one redraw: ${views}`);
        console.log(
            `    committed field to next frame: expenses ${ms(r.commit.expenses)}, payments ${ms(r.commit.payments)}`,
        );
        console.log(
            `    one undo step: recorded ${r.step.record.toFixed(4)} ms, undone or redone ${r.step.replay.toFixed(4)} ms, ${r.step.bytes.toFixed(0)} bytes held (aim: 2 ms, 1 MB)`,
        );
    }
    console.log(
        "  aims: committed field 16 ms (example), 50 ms (2000 items); overview and settings redraw 4 ms (example)",
    );
}

// Every figure in "chromium" or "window": each budget's, and in Chromium the save delay.
export async function measureRender(where) {
    const large = JSON.stringify(largeBudget());
    if (where === "chromium") {
        const t = await setup();
        try {
            const page = await t.open();
            return {
                example: await page.evaluate(measure, null),
                large: await page.evaluate(measure, large),
                save: await page.evaluate(saveDelay),
            };
        } finally {
            await t.close();
        }
    }
    const app = await launchWindow();
    try {
        return { example: await app.run(measure, null), large: await app.run(measure, large) };
    } finally {
        await app.quit();
    }
}

if (isMain(import.meta)) {
    const which = process.argv[2];
    if (which !== "window") {
        const { example, large, save } = await measureRender("chromium");
        report("headless Chromium", example, large);
        console.log(`  change to write issued: ${ms(save.delay)} (900 ms by design)`);
        console.log(
            `  ten edits 100 ms apart: ${save.perPause} write(s), ${ms(save.afterLast)} after the last edit (aim: 1)`,
        );
    }
    if (which !== "chromium") {
        const { example, large } = await measureRender("window");
        report("the real web view (WebKitGTK, Xvfb)", example, large);
    }
}
