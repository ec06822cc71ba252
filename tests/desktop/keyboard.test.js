// The keyboard alone in the real window, with real key events (xdotool): the actions of the
// screens, and where each leaves the focus; Ctrl+W closes the window with every change written.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";
import { launch } from "./harness.js";

const run = promisify(execFile);

test("the screens' actions by keyboard alone leave the focus where the next key expects it", async () => {
    const app = await launch();
    const x = { env: { DISPLAY: app.display } };
    // Keys to the window, then a pause for the redraw they cause.
    const keys = async (...names) => {
        for (const name of names) await run("xdotool", ["key", "--delay", "30", name], x);
        await sleep(150);
    };
    const type = async (text) => {
        await run("xdotool", ["type", "--delay", "30", text], x);
        await sleep(100);
    };
    const focus = (selector) => app.run((s) => document.querySelector(s).focus(), selector);
    const focused = () =>
        app.run(() => {
            const el = document.activeElement;
            return [el.dataset.act ?? el.dataset.f ?? el.getAttribute("role") ?? el.tagName, el.textContent.trim()];
        });
    try {
        const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], x);
        await run("xdotool", ["windowfocus", "--sync", stdout.trim().split("\n")[0]], x);
        await app.until(() => document.querySelector("[data-act=example]"));
        await focus("[data-act=example]");
        await keys("Return");
        await app.until(() => __S.doc);

        // The what-if: a count typed and committed with Enter stays focused; Reset hands the focus
        // back to the field.
        await focus('#view input[data-f=scenario]:not([type="range"])');
        await keys("ctrl+a");
        await type("150");
        await keys("Return");
        assert.equal(await app.run(() => __S.scenario), 150);
        assert.deepEqual((await focused())[0], "scenario");
        await keys("Tab", "Tab", "Return");
        assert.equal(await app.run(() => __S.scenario), null);
        assert.deepEqual((await focused())[0], "scenario");

        // The File menu: Down opens it on its first entry, End goes to its last, Escape closes it
        // onto File.
        await focus("#menubar [data-act=menu]");
        await keys("Down");
        assert.deepEqual(await focused(), ["new", "New budget…Ctrl+N"]);
        await keys("End");
        assert.deepEqual(await focused(), ["go", "Password & backups"]);
        await keys("Escape");
        assert.deepEqual(await focused(), ["menu", "File ▾"]);

        // Expenses: a tab keeps the focus; an estimate committed with Enter keeps it, Tab goes on.
        await focus(".tab[data-v=expenses]");
        await keys("Return");
        assert.deepEqual(await focused(), ["go", "Expenses"]);
        const [g1, g2] = await app.run(() => __S.doc.groups.slice(0, 2).map((g) => g.id));
        const venue = await app.run(() => __S.doc.groups[0].items[0].id);
        await focus(`[data-f="it.est"][data-i="${venue}"]`);
        await keys("ctrl+a");
        await type("4600");
        await keys("Return");
        assert.equal(await app.run(() => __S.doc.groups[0].items[0].est), 4600);
        assert.deepEqual((await focused())[0], "it.est");
        await keys("Tab");
        assert.deepEqual((await focused())[0], "it.act");

        // A new item's name and a new payment's amount take the focus.
        await focus(`[data-act=addItem][data-g="${g1}"]`);
        await keys("Return");
        assert.deepEqual((await focused())[0], "it.name");
        await type("Lanterns");
        await keys("Tab");
        await app.until(() => __S.doc.groups[0].items.at(-1).name === "Lanterns");
        await focus(`[data-act=togglePay][data-i="${venue}"]`);
        await keys("Return");
        await focus(`[data-act=addPay][data-i="${venue}"]`);
        await keys("Return");
        assert.deepEqual((await focused())[0], "p.amount");
        await type("250");
        await keys("Return");
        assert.equal(await app.run(() => __S.doc.groups[0].items[0].payments.at(-1).amount), 250);

        // A category deleted after its question: the next category's head takes the focus.
        await focus(`[data-act=delCat][data-g="${g1}"]`);
        await keys("Return");
        await app.until(() => document.querySelector("#layer .scrim"));
        await keys("Tab", "Return");
        assert.deepEqual(await app.run(() => [document.activeElement.dataset.act, document.activeElement.dataset.g]), [
            "toggleCat",
            g2,
        ]);
        await keys("ctrl+z");
        await app.until((g) => __S.doc.groups[0].id === g, g1);

        // Help: the focus goes in, stays in on Tab, and comes back on Escape.
        await focus(".tab[data-v=payments]");
        await keys("F1");
        assert.deepEqual((await focused())[0], "help");
        await keys("Tab");
        assert.ok(await app.run(() => !!document.activeElement.closest("#helpDrawer")));
        await keys("Escape");
        assert.deepEqual(await focused(), ["go", "Payments"]);

        // Ctrl+W closes the window, after the unsaved budget's last edit is written.
        await focus('[data-f="doc.guests"]');
        await keys("ctrl+a");
        await type("99");
        await keys("ctrl+w");
        assert.equal(await app.exited(), 0);
        const kept = JSON.parse(await readFile(join(app.dataDir, "autosave.qlr"), "utf8"));
        assert.deepEqual(
            [kept.guests, kept.groups[0].items[0].est, kept.groups[0].items.at(-1).name],
            [99, 4600, "Lanterns"],
        );
    } finally {
        await app.quit();
    }
});
