// Nothing lost between windows and programs: a budget file replaced on disk between two
// autosaves is not overwritten, and the window asks what to do.

import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { launch } from "./harness.js";

async function until(app, check, timeout = 15000, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await app.run(check, ...args);
        if (value) return value;
        if (Date.now() > end) throw new Error("timed out: " + check);
        await sleep(50);
    }
}

const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });

// An edit on the settings screen, committed as leaving the field commits it.
const edit = (app, location) =>
    app.run((value) => {
        const field = document.querySelector('[data-f="doc.location"]');
        field.value = value;
        field.dispatchEvent(new Event("change", { bubbles: true }));
    }, location);

test("a budget file replaced on disk between two autosaves is not overwritten, and the window asks", async () => {
    const args = [];
    const app = await launch({
        async setup(dir) {
            await writeFile(join(dir, "Plan.qlr"), budget("Oia"));
            args.push(join(dir, "Plan.qlr"));
        },
        args,
    });
    try {
        const plan = join(app.dir, "Plan.qlr");
        await until(app, () => window.__S?.path);
        await app.run(() => document.querySelector(".tab[data-v=settings]").click());
        await until(app, () => document.querySelector('[data-f="doc.location"]'));
        await edit(app, "Ours, first");
        await until(app, () => !__S.dirty);
        assert.equal(JSON.parse(await readFile(plan, "utf8")).location, "Ours, first");

        await writeFile(plan, budget("Theirs"));
        await edit(app, "Ours, second");
        assert.equal(await until(app, () => document.querySelector("#layer .scrim h2")?.textContent), "This budget was changed elsewhere.");
        assert.equal(JSON.parse(await readFile(plan, "utf8")).location, "Theirs");
        assert.equal(JSON.parse(await readFile(join(app.dataDir, "autosave.qlr"), "utf8")).location, "Ours, second");
    } finally {
        await app.quit();
    }
});
