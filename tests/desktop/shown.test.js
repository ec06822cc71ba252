// What is on screen is what is kept, in the real window: a field's text typed with real keys and
// not committed is saved by Ctrl+S and by closing the window, and the redraw's oracle holds for
// random action sequences.

import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import fc from "fast-check";
import { By, Key } from "selenium-webdriver";
import { launch } from "./harness.js";
import { runSteps, step, budget, view } from "../browser/oracle.js";
import { exampleDoc } from "../../page/js/model.js";

const plan = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });

test("a field's text typed and not committed is saved by Ctrl+S and by closing the window", async () => {
    const app = await launch({
        args: ["Plan.qlr"],
        setup: (dir) => writeFile(join(dir, "Plan.qlr"), plan("Santorini")),
    });
    const file = join(app.dir, "Plan.qlr");
    try {
        await app.until(() => __S.doc?.location === "Santorini");
        await app.run(() => document.querySelector(".tab[data-v=settings]").click());
        const field = await app.until(() => document.querySelector('[data-f="doc.location"]'));
        assert.ok(field);
        const location = await app.driver.findElement(By.css('[data-f="doc.location"]'));
        await location.clear();
        await location.sendKeys("Oia");
        await location.sendKeys(Key.chord(Key.CONTROL, "s"));
        await app.until(() => document.querySelector("#toast").textContent === "Saved.");
        assert.equal(JSON.parse(await readFile(file, "utf8")).location, "Oia");

        // Each chord in a call of its own: WebKitWebDriver lets go of Ctrl only at the end of a call.
        await location.sendKeys(Key.chord(Key.CONTROL, "a"));
        await location.sendKeys("Lindos");
        assert.equal(await app.run(() => document.activeElement.dataset.f), "doc.location");
        await app.close();
        assert.equal(await app.exited(), 0);
        assert.equal(JSON.parse(await readFile(file, "utf8")).location, "Lindos");
    } finally {
        await app.quit();
    }
});

test("every redraw of random action sequences draws what a fresh draw of the same state draws", async () => {
    const app = await launch();
    try {
        await app.until(() => document.querySelector("#welcomeForm"));
        const path = join(app.dir, "Oracle.qlr");
        const otherPath = join(app.dir, "Other.qlr");
        await fc.assert(
            fc.asyncProperty(
                budget,
                budget,
                view,
                fc.array(step, { minLength: 20, maxLength: 20 }),
                async (doc, other, v, steps) => {
                    const r = await app.run(runSteps, { doc, other, view: v, steps, path, otherPath });
                    assert.ok(r.ok, `after step ${r.step} (${r.kind}): ${r.diff}`);
                },
            ),
            { numRuns: Number(process.env.QUILLORY_ORACLE_RUNS ?? 20), includeErrorInReport: true, endOnFailure: true },
        );
    } finally {
        await app.quit();
    }
});

// The screen's pixels, as the X server holds them: what the user sees, not a snapshot that the web
// view paints anew for WebDriver.
async function screenPixels(app, name) {
    const file = join(app.dir, `${name}.rgb`);
    await app.screenshotScreen(`rgb:${file}`);
    return readFile(file);
}

test("the totals bar on screen shows the figures of the budget after a category is deleted", async () => {
    const app = await launch({
        args: ["Plan.qlr"],
        setup: (dir) => writeFile(join(dir, "Plan.qlr"), JSON.stringify(exampleDoc())),
    });
    const frames = () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300))));
    try {
        await app.until(() => __S.doc?.groups.length > 2);
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        await app.until(() => document.querySelector("#view [data-act=delCat]"));
        // The toast fades out on its own time, and is not what is looked at.
        await app.run(() => document.head.insertAdjacentHTML("beforeend", "<style>#toast { display: none }</style>"));
        const first = await app.run(() => __S.doc.groups[0].id);
        await app.run(() => document.querySelector("#view [data-act=delCat]").click());
        await app.until(() => document.querySelector("#layer .modal .btn.danger"));
        await app.run(() => document.querySelector("#layer .modal .btn.danger").click());
        await app.until(
            (g) => !__S.doc.groups.some((x) => x.id === g) && !document.querySelector("#layer .scrim"),
            first,
        );
        // The deletion's save written, so that the footer's line is not what changes between the two.
        await app.run(async () => (await import("./js/controller/saving.js")).flush());
        await app.run(frames);
        const shown = await screenPixels(app, "shown");
        // The same bar put in anew, which is painted where it is.
        await app.run(() => {
            const bar = document.querySelector(".totalsbar");
            bar.replaceWith(bar.cloneNode(true));
        });
        await app.run(frames);
        assert.ok(shown.equals(await screenPixels(app, "anew")), "the totals bar was painted with other figures");
    } finally {
        await app.quit();
    }
});
