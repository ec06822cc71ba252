// The redraw, in headless Chromium and in the real web view (build/quillory, built with
// -DQUILLORY_AUTOMATION=ON as tools/test does): one renderNow of each screen, and the time from a
// committed field to the next frame, with the example budget and with a generated budget of
// 2000 items and 5000 payments, every category open. Aims: a committed field within one frame
// (16 ms) at the example's size, under 50 ms at 2000 items; the overview and the settings
// redraw under 4 ms with the example; one step of the undo history under 2 ms and 1 MB. Also the time from a change to its write being issued
// (900 ms by design) and the writes that one pause of typing gives (aim: one).
// Run: node bench/render.bench.js [chromium|window]   (both when not named)

import { setup } from "../tests/browser/lib.js";
import { launch as launchWindow } from "../tests/desktop/harness.js";

const which = process.argv[2];

// Runs in the page: every figure of one budget. `size` 0 is the example, else that many items.
async function measure(size) {
    const a = await import("./js/app.js");
    const M = await import("./js/model.js");
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));

    const doc = M.exampleDoc();
    if (size) {
        let k = 0;
        for (const g of doc.groups) g.items = [];
        for (let i = 0; i < size; i++) {
            const it = M.newItem("Item " + i, i % 7 === 0);
            it.est = 100 + i;
            it.act = i % 3 ? 90 + i : 0;
            const n = i % 2 ? 3 : 2; // 2.5 payments an item
            for (let j = 0; j < n; j++) it.payments.push(M.newPayment(10 + j, `2027-0${1 + (j % 9)}-1${j}`, j === 0));
            doc.groups[k++ % doc.groups.length].items.push(it);
        }
    }
    for (const g of doc.groups) g.open = true;
    a.setDoc(doc, null, null);
    a.S.openPay = doc.groups[0].items[0].id;
    await sleep(50);

    const median = (xs) => xs.sort((x, y) => x - y)[xs.length >> 1];
    const redraw = {};
    let nodes = 0;
    for (const view of ["overview", "expenses", "payments", "settings"]) {
        a.S.view = view;
        a.renderNow();
        if (view === "expenses") nodes = document.getElementsByTagName("*").length;
        const times = [];
        for (let i = 0; i < (size ? 9 : 41); i++) {
            const t0 = performance.now();
            a.renderNow();
            times.push(performance.now() - t0);
        }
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
        for (let i = 0; i < (size ? 9 : 25); i++) {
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
    // One step of the history: a field edit recorded, then undone and redone, without the redraw.
    const it = doc.groups[0].items[0];
    a.resetHistory();
    const t0 = performance.now();
    for (let i = 0; i < 100; i++) {
        a.put(it, "est", 1000 + i);
        a.changed("changed an estimate");
    }
    const record = (performance.now() - t0) / 100;
    const bytes = a.historySize().bytes / 100;
    const t1 = performance.now();
    for (let i = 0; i < 100; i++) a.undo();
    for (let i = 0; i < 100; i++) a.redo();
    const replay = (performance.now() - t1) / 200;
    a.setDoc(null, null, null);
    return { redraw, commit, nodes, step: { record, replay, bytes } };
}

// Runs in the page: the delay from a change to its write, and the writes one pause of typing gives.
async function saveDelay() {
    const a = await import("./js/app.js");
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
        const views = ["overview", "expenses", "payments", "settings"]
            .map((v) => `${v} ${ms(r.redraw[v])}`)
            .join(", ");
        console.log(`  ${name}, every category open (${r.nodes} elements on the expenses screen's page):`);
        console.log(`    one redraw: ${views}`);
        console.log(`    committed field to next frame: expenses ${ms(r.commit.expenses)}, payments ${ms(r.commit.payments)}`);
        console.log(
            `    one undo step: recorded ${ms(r.step.record)}, undone or redone ${ms(r.step.replay)}, ${r.step.bytes.toFixed(0)} bytes held (aim: 2 ms, 1 MB)`,
        );
    }
    console.log("  aims: committed field 16 ms (example), 50 ms (2000 items); overview and settings redraw 4 ms (example)");
}

if (which !== "window") {
    const t = await setup();
    try {
        const page = await t.open();
        const example = await page.evaluate(measure, 0);
        const large = await page.evaluate(measure, 2000);
        report("headless Chromium", example, large);
        const save = await page.evaluate(saveDelay);
        console.log(`  change to write issued: ${ms(save.delay)} (900 ms by design)`);
        console.log(`  ten edits 100 ms apart: ${save.perPause} write(s), ${ms(save.afterLast)} after the last edit (aim: 1)`);
    } finally {
        await t.close();
    }
}

if (which !== "chromium") {
    const app = await launchWindow();
    try {
        const example = await app.run(measure, 0);
        const large = await app.run(measure, 2000);
        report("the real web view (WebKitGTK, Xvfb)", example, large);
    } finally {
        await app.quit();
    }
}
