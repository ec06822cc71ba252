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
