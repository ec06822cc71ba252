// The redraw and the save delay in Chromium on the built page: one renderNow of the settings
// screen with the example budget (aim: under 4 ms), the time from a change to its write being
// issued (900 ms by design), and the writes that one pause of typing gives (aim: one).
// Run: node bench/render.bench.js

import { setup } from "../tests/browser/lib.js";

const t = await setup();
try {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.click(".tab[data-v=settings]");
    await page.waitForSelector("#settingsForm");

    const render = await page.evaluate(async () => {
        const a = await import("./js/app.js");
        document.querySelector('[data-f="doc.location"]').focus();
        for (let i = 0; i < 50; i++) a.renderNow(); // warm up
        const times = [];
        for (let i = 0; i < 500; i++) {
            const t0 = performance.now();
            a.renderNow();
            times.push(performance.now() - t0);
        }
        times.sort((x, y) => x - y);
        const V = await import("./js/views.js");
        const t1 = performance.now();
        for (let i = 0; i < 500; i++) V.menubar(a.S) + V.settings(a.S) + V.footer(a.S);
        const markup = (performance.now() - t1) / 500;
        return { median: times[250], p95: times[475], mean: times.reduce((s, x) => s + x, 0) / times.length, markup };
    });

    const save = await page.evaluate(async () => {
        const a = await import("./js/app.js");
        const map = globalThis.__fakeApp;
        const set = map.set.bind(map);
        const writes = [];
        map.set = (k, v) => (k === "autosave.qlr" && writes.push(performance.now()), set(k, v));
        const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
        return { delay, perPause: writes.length, afterLast: writes[0] - last };
    });

    const ms = (x) => x.toFixed(3) + " ms";
    console.log(`renderNow, settings screen, example budget: median ${ms(render.median)}, p95 ${ms(render.p95)}, mean ${ms(render.mean)} (aim < 4 ms)`);
    console.log(`  of which the markup of the three regions: ${ms(render.markup)}; the rest is the DOM and the layout that restoring the scroll offset forces`);
    console.log(`change to write issued: ${ms(save.delay)} (900 ms by design)`);
    console.log(`ten edits 100 ms apart: ${save.perPause} write(s), ${ms(save.afterLast)} after the last edit (aim: 1)`);
} finally {
    await t.close();
}
