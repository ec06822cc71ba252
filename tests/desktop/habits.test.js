// The desktop's habits in the real window: every budget opened or saved joins the desktop's
// recently used files with the program's own command, and the save dialog starts in the budget's
// folder.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { access, mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";
import { launch } from "./harness.js";

const run = promisify(execFile);
const plan = JSON.stringify({ format: "qlr", version: 1, couple: { p1: "Ann", p2: "Bo" }, groups: [] });

test("a budget opened from the command line joins the recent files; Save as starts in its folder", async () => {
    const app = await launch({
        args: ["Docs/Plan.qlr"],
        async setup(dir) {
            await mkdir(join(dir, "Docs"));
            await writeFile(join(dir, "Docs", "Plan.qlr"), plan);
        },
    });
    const x = { env: { DISPLAY: app.display } };
    try {
        await app.until(() => __S.path);
        const recent = join(app.dir, "data", "recently-used.xbel");
        const uri = "file://" + encodeURI(join(app.dir, "Docs", "Plan.qlr"));
        const listed = async () => (await readFile(recent, "utf8").catch(() => "")).includes(uri);
        for (let k = 0; k < 40 && !(await listed()); k++) await sleep(100);
        const xbel = await readFile(recent, "utf8");
        assert.ok(xbel.includes(uri), "the opened file is a recent file");
        assert.match(xbel, /exec="&apos;quillory %f&apos;"/);

        // The dialog's name field holds the suggested name; Return saves it where the dialog starts.
        const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], x);
        await run("xdotool", ["windowfocus", "--sync", stdout.trim().split("\n")[0]], x);
        await run("xdotool", ["key", "ctrl+shift+s"], x);
        await sleep(1500);
        await run("xdotool", ["key", "Return"], x);
        const saved = join(app.dir, "Docs", "Ann & Bo wedding budget.qlr");
        await app.until((p) => __S.path === p, saved);
        await access(saved);
    } finally {
        await app.quit();
    }
});
