// Two partners, one budget, in two real windows on one file: edits of different things made at
// the same moment both end in the file without a question; the same estimate changed two ways
// asks, and the file then holds the choice, with both versions waiting in the store.

import assert from "node:assert/strict";
import { mkdir, readFile, readdir, utimes, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { launch, APP_ID } from "./harness.js";
import { twoWindows, mergeTrial, editItemAt, TWO_ITEMS as PLAN } from "./two_windows.js";

const dialogOf = (app) => app.run(() => document.querySelector("#layer .scrim h2")?.textContent ?? null);

test("two windows editing different items at the same moment both end in the file, without a question", async () => {
    const w = await twoWindows((dir) => writeFile(`${dir}/Plan.qlr`, PLAN));
    try {
        await w.first.until(() => window.__S?.path);
        await w.second.until(() => window.__S?.path);
        for (let k = 0; k < 3; k++) {
            const got = await mergeTrial(w, PLAN, k);
            assert.deepEqual(got, { saved: [true, true], both: true, asked: false }, `trial ${k}`);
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
        assert.equal(await editItemAt(w.first, 0, 480, Date.now()), true);
        // The second window still knows the file before the first's edit.
        assert.equal(await editItemAt(w.second, 0, 520, Date.now()), false);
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

test("a Syncthing conflict copy beside a budget is offered when it opens; after the merge the file holds both", async () => {
    const copy = JSON.parse(PLAN);
    copy.groups[0].items[1].est = 75;
    const app = await launch({
        args: (dir) => [join(dir, "Plan.qlr")],
        async setup(dir) {
            // The version both came from, backed up by an earlier session an hour before the copy.
            const backups = join(dir, "data", APP_ID, "backups");
            await mkdir(backups, { recursive: true });
            const earlier = join(backups, "Plan__2026-12-30_100000000.qlr");
            await writeFile(earlier, PLAN);
            const hourAgo = new Date(Date.now() - 3600000);
            await utimes(earlier, hourAgo, hourAgo);
            await writeFile(join(dir, "Plan.qlr"), PLAN);
            await writeFile(join(dir, "Plan.sync-conflict-20261230-121314-ABCDEFG.qlr"), JSON.stringify(copy));
        },
    });
    try {
        await app.until(() => document.querySelector("#footer [data-act=mergeCopy]"));
        await app.run(async () => {
            __S.doc.groups[0].items[0].est = 460;
            (await import("./js/controller/saving.js")).changed();
            document.querySelector("#footer [data-act=mergeCopy]").click();
        });
        await app.until(() => !document.querySelector("#footer [data-act=mergeCopy]") && !__S.dirty);
        const items = JSON.parse(await readFile(join(app.dir, "Plan.qlr"), "utf8")).groups[0].items;
        assert.deepEqual(
            items.map((it) => it.est),
            [460, 75],
        );
        assert.deepEqual(await readdir(app.dir).then((n) => n.filter((f) => f.endsWith(".qlr"))), ["Plan.qlr"]);
    } finally {
        await app.quit();
    }
});
