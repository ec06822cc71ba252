// Two partners, one budget, in two real windows on one file: edits of different things made at
// the same moment both end in the file without a question; the same estimate changed two ways
// asks, and the file then holds the choice, with both versions waiting in the store.

import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { test } from "node:test";
import { twoWindows } from "./two_windows.js";

const PLAN = JSON.stringify({
    format: "qlr",
    version: 1,
    created: "2026-01-01T00:00:00.000Z",
    groups: [
        {
            id: "g1",
            name: "Venue",
            items: [
                { id: "i1", name: "Hall", est: 450, payments: [] },
                { id: "i2", name: "Meal", est: 65, payments: [] },
            ],
        },
    ],
});

// Opens the file afresh in a window, with nothing left of a trial before.
const reopen = (app, plan) =>
    app.run(async (plan) => {
        for (const b of document.querySelectorAll("#layer .scrim .mf button"))
            if (b.textContent === "Cancel") b.click();
        await (await import("./js/controller/saving.js")).flush();
        if (!(await (await import("./js/controller/files.js")).openPath(plan))) throw new Error("not opened");
    }, plan);

// At the moment `when` on the shared clock: the item's estimate set, and every change written.
const editAt = (app, item, est, when) =>
    app.run(
        async (item, est, when) => {
            const saving = await import("./js/controller/saving.js");
            await new Promise((r) => setTimeout(r, Math.max(0, when - Date.now())));
            __S.doc.groups[0].items[item].est = est;
            saving.changed();
            await saving.flush();
            // A merge after a refused write saves again by itself.
            for (let k = 0; k < 100 && __S.dirty; k++) await new Promise((r) => setTimeout(r, 50));
            return !__S.dirty;
        },
        item,
        est,
        when,
    );

const dialogOf = (app) => app.run(() => document.querySelector("#layer .scrim h2")?.textContent ?? null);

test("two windows editing different items at the same moment both end in the file, without a question", async () => {
    const w = await twoWindows((dir) => writeFile(`${dir}/Plan.qlr`, PLAN));
    try {
        for (let k = 0; k < 3; k++) {
            await writeFile(w.plan, PLAN);
            await Promise.all([reopen(w.first, w.plan), reopen(w.second, w.plan)]);
            const at = Date.now() + 400;
            const saved = await Promise.all([editAt(w.first, 0, 500 + k, at), editAt(w.second, 1, 70 + k, at)]);
            assert.deepEqual(saved, [true, true], `trial ${k}`);
            const items = JSON.parse(await readFile(w.plan, "utf8")).groups[0].items;
            assert.deepEqual(
                items.map((it) => it.est),
                [500 + k, 70 + k],
                `trial ${k}`,
            );
            assert.deepEqual([await dialogOf(w.first), await dialogOf(w.second)], [null, null], `trial ${k}`);
        }
    } finally {
        await w.quit();
    }
});

test("the same estimate changed two ways asks; the file holds the choice, and both versions wait", async () => {
    const w = await twoWindows((dir) => writeFile(`${dir}/Plan.qlr`, PLAN));
    try {
        await w.first.until(() => window.__S?.path);
        await w.second.until(() => window.__S?.path);
        assert.equal(await editAt(w.first, 0, 480, Date.now()), true);
        // The second window still knows the file before the first's edit.
        assert.equal(await editAt(w.second, 0, 520, Date.now()), false);
        assert.equal(
            await w.second.until(() => document.querySelector("#layer .scrim h2")?.textContent),
            "This budget was changed elsewhere.",
        );
        const rows = await w.second.run(() =>
            [...document.querySelectorAll("#layer .scrim tbody tr")].map((tr) =>
                [...tr.children].slice(0, 3).map((c) => c.textContent),
            ),
        );
        assert.deepEqual(rows, [["Venue › Hall › Estimate", "€480", "€520"]]);
        await w.second.run(() => {
            document.querySelector("#layer .scrim tbody input[type=checkbox]").click();
            [...document.querySelectorAll("#layer .scrim .mf button")].find((b) => b.textContent === "Merge").click();
        });
        await w.second.until(() => !__S.dirty && !document.querySelector("#layer .scrim"));
        assert.equal(JSON.parse(await readFile(w.plan, "utf8")).groups[0].items[0].est, 480);
        const waiting = await w.second.run(async () =>
            (await quillory.invoke("waiting_list")).map((b) => b.name.replace(/__.*$/, "")).sort(),
        );
        assert.deepEqual(waiting, ["Plan (their version)", "Plan (your version)"]);
    } finally {
        await w.quit();
    }
});
