// Nothing lost between windows and programs: two windows with unsaved budgets keep both, and a
// budget file replaced on disk between two autosaves is not overwritten.

import assert from "node:assert/strict";
import { readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { launch, APP_ID } from "./harness.js";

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
        await app.until(() => window.__S?.path);
        await app.run(() => document.querySelector(".tab[data-v=settings]").click());
        await app.until(() => document.querySelector('[data-f="doc.location"]'));
        await edit(app, "Ours, first");
        await app.until(() => !__S.dirty);
        assert.equal(JSON.parse(await readFile(plan, "utf8")).location, "Ours, first");

        await writeFile(plan, budget("Theirs"));
        await edit(app, "Ours, second");
        assert.equal(
            await app.until(() => document.querySelector("#layer .scrim h2")?.textContent),
            "This budget was changed elsewhere.",
        );
        assert.equal(JSON.parse(await readFile(plan, "utf8")).location, "Theirs");
        assert.equal(JSON.parse(await readFile(join(app.dataDir, "autosave.qlr"), "utf8")).location, "Ours, second");
    } finally {
        await app.quit();
    }
});

// A new unsaved budget from the welcome screen, with `location` typed on the settings screen.
async function unsaved(app, location) {
    await app.until(() => document.querySelector("[data-act=example]"));
    await app.run(() => document.querySelector("[data-act=example]").click());
    await app.until(() => window.__S?.doc);
    await app.run(() => document.querySelector(".tab[data-v=settings]").click());
    await app.until(() => document.querySelector('[data-f="doc.location"]'));
    await edit(app, location);
    await app.until(() => !__S.dirty && !__S.saveError);
}

test("two windows with unsaved budgets keep both, and the next start brings both back", async () => {
    const first = await launch();
    const shared = { env: { XDG_DATA_HOME: join(first.dir, "data") } };
    const data = first.dataDir;
    let second;
    try {
        await unsaved(first, "First");
        second = await launch(shared);
        // The second window starts on the welcome screen, not on the first one's budget.
        await second.until(() => document.querySelector("[data-act=example]"));
        assert.equal(await second.run(() => __S.doc), null);
        await unsaved(second, "Second");
        assert.match(
            await second.run(() => document.querySelector("#footer").textContent),
            /kept with the backups while another window is open/,
        );
        assert.equal(JSON.parse(await readFile(join(data, "autosave.qlr"), "utf8")).location, "First");

        // Edits in both, then both closed: the first, then the second.
        await edit(first, "First, edited");
        await edit(second, "Second, edited");
        for (const app of [first, second]) {
            await app.close();
            assert.equal(await app.exited(), 0);
        }

        const next = await launch(shared);
        try {
            await next.until(() =>
                document
                    .querySelector("#toast")
                    .textContent.startsWith("Welcome back. Your unsaved budget was restored."),
            );
            const restored = await next.run(() => __S.doc.location);
            // The other one waits among the backups, offered in Settings.
            const other = restored === "First, edited" ? "Second, edited" : "First, edited";
            assert.ok(["First, edited", "Second, edited"].includes(restored), restored);
            const names = await readdir(join(data, "backups", "waiting"));
            const texts = await Promise.all(
                names.map((name) => readFile(join(data, "backups", "waiting", name), "utf8")),
            );
            const kept = names.find(
                (name, k) => name.startsWith("Unsaved budget") && JSON.parse(texts[k]).location === other,
            );
            assert.ok(kept, names.join(", "));
            await next.run(() => document.querySelector(".tab[data-v=settings]").click());
            await next.until(
                (name) => [...document.querySelectorAll("[data-act=restore]")].some((b) => b.dataset.v === name),
                kept,
            );
        } finally {
            await next.quit();
        }
    } finally {
        await second?.quit();
        await first.quit();
    }
});

test("a window that waited for the slot takes it when the first closes with its budget in a file", async () => {
    const first = await launch();
    const shared = { env: { XDG_DATA_HOME: join(first.dir, "data") } };
    let second;
    try {
        await first.until(() => document.querySelector("[data-act=example]"));
        second = await launch(shared);
        await unsaved(second, "Only unsaved one");
        await first.close();
        assert.equal(await first.exited(), 0);
        await second.close();
        assert.equal(await second.exited(), 0);
        const next = await launch(shared);
        try {
            await next.until(() => window.__S?.doc);
            assert.equal(await next.run(() => __S.doc.location), "Only unsaved one");
        } finally {
            await next.quit();
        }
    } finally {
        await second?.quit();
        await first.quit();
    }
});
