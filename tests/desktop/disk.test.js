// Nothing lost on disk, in the real window: "Open theirs" keeps this window's version; two
// windows saving one file never both win; three windows started within one second keep all
// three budgets in every order of closing; a waiting budget outlives 25 backups; a budget reached
// through a link updates its target; a read-only file, a full disk, a data folder that takes no
// files and a missing HOME each end with the budget where the next start offers it; a close
// asks when nothing could be kept; a web process that dies is restarted with the budget.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmod, lstat, mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { launch, APP_ID } from "./harness.js";
import { bigBudget, twoWindows, trial } from "./two_windows.js";

const run = promisify(execFile);
const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });
const locationIn = async (file) => JSON.parse(await readFile(file, "utf8")).location;

// An edit on the settings screen, committed as leaving the field commits it, then saved.
async function edit(app, location) {
    await app.run(() => document.querySelector(".tab[data-v=settings]")?.click());
    await app.until(() => document.querySelector('[data-f="doc.location"]'));
    await app.run((value) => {
        const field = document.querySelector('[data-f="doc.location"]');
        field.value = value;
        field.dispatchEvent(new Event("change", { bubbles: true }));
    }, location);
    await app.run(async () => (await import("./js/controller/saving.js")).flush());
}

// A new unsaved budget from the welcome screen, with `location` typed on the settings screen.
async function unsaved(app, location) {
    await app.until(() => document.querySelector("[data-act=example]"));
    await app.run(() => document.querySelector("[data-act=example]").click());
    await app.until(() => window.__S?.doc);
    await edit(app, location);
    await app.until(() => !__S.dirty && !__S.saveError);
}

// Every budget text the data folder holds: autosave.qlr and the waiting ones, by location.
async function keptLocations(data) {
    const found = [];
    const add = async (file) => found.push(await locationIn(file).catch(() => null));
    await add(join(data, "autosave.qlr"));
    const waiting = join(data, "backups", "waiting");
    for (const name of await readdir(waiting).catch(() => [])) await add(join(waiting, name));
    return found.filter(Boolean).sort();
}

const footer = (app) => app.run(() => document.querySelector("#footer .status").textContent);
const toastText = (app) => app.until(() => document.querySelector("#toast")?.textContent);

test("“Open theirs” keeps this window's version every time, apart from the twenty backups", async () => {
    const args = [];
    const app = await launch({
        async setup(dir) {
            await writeFile(join(dir, "Plan.qlr"), budget("Start"));
            args.push(join(dir, "Plan.qlr"));
        },
        args,
    });
    try {
        const plan = args[0];
        await app.until(() => window.__S?.path);
        for (let k = 1; k <= 4; k++) {
            await edit(app, `Ours ${k}, first`);
            await writeFile(plan, budget(`Theirs ${k}`));
            await edit(app, `Ours ${k}, second`);
            await app.until(
                () => document.querySelector("#layer .scrim h2")?.textContent === "This budget was changed elsewhere.",
            );
            await app.run(() =>
                [...document.querySelectorAll("#layer .scrim button")]
                    .find((b) => b.textContent === "Open theirs")
                    .click(),
            );
            await app.until((k) => __S.doc?.location === `Theirs ${k}` && !__S.dirty, k);
        }
        const kept = await keptLocations(app.dataDir);
        for (let k = 1; k <= 4; k++) assert.ok(kept.includes(`Ours ${k}, second`), kept.join(", "));
        // The forced backups of their files, one per open, replaced nothing either; each is written
        // once its budget is on the screen.
        const backedUp = async () => {
            const backups = await readdir(join(app.dataDir, "backups"));
            return Promise.all(
                backups.filter((n) => n.endsWith(".qlr")).map((n) => locationIn(join(app.dataDir, "backups", n))),
            );
        };
        let theirs = await backedUp();
        for (const end = Date.now() + 10000; !theirs.includes("Theirs 4") && Date.now() < end;)
            theirs = await new Promise((r) => setTimeout(r, 100)).then(backedUp);
        for (let k = 1; k <= 4; k++) assert.ok(theirs.includes(`Theirs ${k}`), theirs.join(", "));
    } finally {
        await app.quit();
    }
});

test("two windows saving one file at skews from 0 to 50 ms, at 130 KB and 4.6 MB: never a silent loss", async () => {
    for (const bytes of [130_000, 4_600_000]) {
        const text = bigBudget(bytes);
        const pair = await twoWindows((dir) => writeFile(join(dir, "Plan.qlr"), text));
        try {
            await pair.first.until(() => window.__S?.path);
            await pair.second.until(() => window.__S?.path);
            let k = 0;
            for (const skew of [0, 1, 2, 5, 10, 20, 50])
                for (let n = 0; n < 2; n++) {
                    const got = await trial(pair, text, skew, k++);
                    assert.equal(got.silent, 0, `${bytes} bytes, ${skew} ms: ${JSON.stringify(got.outcomes)}`);
                    assert.ok(got.dialogShown, `${bytes} bytes, ${skew} ms: the window that lost did not ask`);
                }
        } finally {
            await pair.quit();
        }
    }
});

test("three windows started within one second keep all three unsaved budgets, closed in any order", async () => {
    for (const order of [
        [0, 1, 2],
        [0, 2, 1],
        [1, 0, 2],
        [1, 2, 0],
        [2, 0, 1],
        [2, 1, 0],
    ]) {
        const first = await launch();
        const shared = { env: { XDG_DATA_HOME: join(first.dir, "data") } };
        const windows = [first, ...(await Promise.all([launch(shared), launch(shared)]))];
        try {
            await Promise.all(windows.map((w) => w.until(() => document.querySelector("[data-act=example]"))));
            // All three pages load again within the same second.
            while (Date.now() % 1000 > 300) await new Promise((r) => setTimeout(r, 20));
            await Promise.all(windows.map((w) => w.run(() => setTimeout(() => location.reload(), 0))));
            await new Promise((r) => setTimeout(r, 300));
            await Promise.all(windows.map((w, i) => unsaved(w, `Window ${i + 1}`)));
            for (const i of order) {
                await windows[i].close();
                assert.equal(await windows[i].exited(), 0);
            }
            assert.deepEqual(await keptLocations(first.dataDir), ["Window 1", "Window 2", "Window 3"], String(order));
        } finally {
            await Promise.all(windows.map((w) => w.quit()));
        }
    }
});

test("a budget waiting for its window outlives 25 backups, and the next start offers it", async () => {
    const holder = await launch({
        async setup(dir) {
            await writeFile(join(dir, "Plan.qlr"), budget("Filed"));
        },
    });
    const shared = { env: { XDG_DATA_HOME: join(holder.dir, "data") } };
    let waiting;
    try {
        await holder.until(() => document.querySelector("[data-act=example]"));
        waiting = await launch(shared);
        await unsaved(waiting, "Waiting one");
        const plan = join(holder.dir, "Plan.qlr");
        for (let i = 0; i < 25; i++)
            await holder.run(async (plan) => (await import("./js/controller/files.js")).openPath(plan), plan);
        assert.equal((await readdir(join(holder.dataDir, "backups"))).filter((n) => n.endsWith(".qlr")).length, 20);
        await waiting.close();
        assert.equal(await waiting.exited(), 0);
        assert.deepEqual(await keptLocations(holder.dataDir), ["Waiting one"]);
        await holder.close();
        assert.equal(await holder.exited(), 0);
        const next = await launch(shared);
        try {
            assert.equal(await toastText(next), "A budget is waiting in Settings, under Backups.");
            // The holder's last file opens again; the waiting budget is offered beside it.
            await next.until(() => window.__S?.doc?.location === "Filed");
            await next.run(() => document.querySelector(".tab[data-v=settings]").click());
            const first = await next.until(() => document.querySelector(".backups .bgroup h3")?.textContent);
            assert.equal(first, "Unsaved budget (another window) · waiting");
        } finally {
            await next.quit();
        }
    } finally {
        await waiting?.quit();
        await holder.quit();
    }
});

test("each save after an edit leaves the file holding the page's text byte for byte, characters of two units among them", async () => {
    const args = [];
    const app = await launch({
        async setup(dir) {
            await writeFile(join(dir, "Plan.qlr"), bigBudget(40_000, "Zoë's farm"));
            args.push(join(dir, "Plan.qlr"));
        },
        args,
    });
    const x = { env: { DISPLAY: app.display, LC_ALL: "C.UTF-8" } };
    // Typed with real keys, committed by Tab and left to the autosave.
    const typed = async (app, location) => {
        await app.run(() => document.querySelector(".tab[data-v=settings]").click());
        await app.until(() => document.querySelector('[data-f="doc.location"]'));
        await app.run(() => document.querySelector('[data-f="doc.location"]').select());
        // xdotool types no character past U+FFFF: those go as their keysyms.
        for (const piece of location.split(/([\u{10000}-\u{10ffff}])/u).filter(Boolean))
            await run(
                "xdotool",
                piece.codePointAt(0) > 0xffff
                    ? ["key", "U" + piece.codePointAt(0).toString(16).toUpperCase()]
                    : ["type", "--delay", "30", piece],
                x,
            );
        await run("xdotool", ["key", "Tab"], x);
        await app.until((l) => __S.doc.location === l && !__S.dirty, location);
    };
    try {
        await app.until(() => window.__S?.path);
        await run("xdotool", ["windowfocus", "--sync", (await app.windows())[0]], x);
        // 😀 and 😁 differ only in their second unit; the last one makes most of the text new.
        for (const [location, how] of [
            ["Zoë's farm 😀", typed],
            ["Zoë's farm 😁", typed],
            ["李 😁", edit],
            ["", edit],
            ["😀".repeat(30_000), edit],
        ]) {
            await how(app, location);
            const [text, error] = await app.run(async () => [
                await (await import("./js/controller/saving.js")).serialize(),
                __S.saveError,
            ]);
            assert.equal(error, null, location);
            assert.ok((await readFile(join(app.dir, "Plan.qlr"), "utf8")) === text, `the file after "${location}"`);
        }
    } finally {
        await app.quit();
    }
});

test("a budget opened through a link updates its target; a read-only one is kept and offered at the next start", async () => {
    const args = [];
    const app = await launch({
        async setup(dir) {
            await mkdir(join(dir, "Shared"));
            await writeFile(join(dir, "Shared", "Plan.qlr"), budget("Shared"));
            await symlink(join("Shared", "Plan.qlr"), join(dir, "Plan.qlr"));
            await writeFile(join(dir, "Fixed.qlr"), budget("Fixed"));
            await chmod(join(dir, "Fixed.qlr"), 0o444);
            args.push(join(dir, "Plan.qlr"));
        },
        args,
    });
    try {
        await app.until(() => window.__S?.path);
        await edit(app, "Through the link");
        await edit(app, "Through the link, twice");
        assert.equal(await locationIn(join(app.dir, "Shared", "Plan.qlr")), "Through the link, twice");
        assert.ok((await lstat(join(app.dir, "Plan.qlr"))).isSymbolicLink());

        const fixed = join(app.dir, "Fixed.qlr");
        await app.run(async (p) => (await import("./js/controller/files.js")).openPath(p), fixed);
        await edit(app, "Not in the file");
        assert.equal(
            await footer(app),
            "Could not save: This file is read-only. Your changes are kept safe on this computer.",
        );
        assert.equal(await locationIn(fixed), "Fixed");
        assert.equal(await locationIn(join(app.dataDir, "autosave.qlr")), "Not in the file");
        await app.close();
        assert.equal(await app.exited(), 0);
        const next = await launch({ env: { XDG_DATA_HOME: join(app.dir, "data") } });
        try {
            assert.equal(
                await toastText(next),
                "Your last changes to “Fixed.qlr” could not be saved to it, so they were kept; here they are. Save them to a file.",
            );
            assert.equal(await next.run(() => __S.doc.location), "Not in the file");
        } finally {
            await next.quit();
        }
    } finally {
        await app.quit();
    }
});

// A small tmpfs at `path` (mounting needs root: without it the test is skipped).
async function mountTmpfs(path, options) {
    await mkdir(path, { recursive: true });
    await run("mount", ["-t", "tmpfs", "-o", options, "tmpfs", path]);
    return () => run("umount", ["-l", path]).catch(() => {});
}

const rootOnly = { skip: process.getuid?.() !== 0 && "mounting needs root" };

test(
    "a full disk and a data folder that takes no files each end with the budget where the next start offers it",
    rootOnly,
    async () => {
        const unmount = [];
        // The disks live outside the harness's folders, which it removes while they are mounted.
        const outside = await mkdtemp(join(tmpdir(), "quillory-disks-"));
        const stick = join(outside, "stick");
        const readOnly = join(outside, "data");
        try {
            // The budget's file on a full disk: the changes wait in autosave.qlr.
            const args = [];
            const app = await launch({
                async setup() {
                    unmount.push(await mountTmpfs(stick, "size=256k"));
                    await writeFile(join(stick, "Plan.qlr"), budget("On the stick"));
                    await writeFile(join(stick, "filler"), Buffer.alloc(200 * 1024)).catch(() => {});
                    await writeFile(join(stick, "filler2"), Buffer.alloc(200 * 1024)).catch(() => {});
                    args.push(join(stick, "Plan.qlr"));
                },
                args,
            });
            try {
                await app.until(() => window.__S?.path);
                await edit(app, "Does not fit ".padEnd(120, "x"));
                assert.match(await footer(app), /^Could not save: No space left on device \(os error 28\)/);
                await app.close();
                assert.equal(await app.exited(), 0);
                const next = await launch({ env: { XDG_DATA_HOME: join(app.dir, "data") } });
                try {
                    assert.match(await toastText(next), /^Your last changes to “Plan.qlr” could not be saved to it/);
                    assert.match(await next.run(() => __S.doc.location), /^Does not fit/);
                } finally {
                    await next.quit();
                }
            } finally {
                await app.quit();
            }

            // The data folder on a disk that takes no files: the store moves to the home folder's.
            unmount.push(await mountTmpfs(readOnly, "size=1m,ro"));
            const data = await launch({ env: { XDG_DATA_HOME: readOnly } });
            try {
                await unsaved(data, "Kept at home");
                await data.close();
                assert.equal(await data.exited(), 0);
                const home = join(data.dir, "home", ".local", "share", APP_ID);
                assert.equal(await locationIn(join(home, "autosave.qlr")), "Kept at home");
                const next = await launch({
                    env: { XDG_DATA_HOME: readOnly, HOME: join(data.dir, "home") },
                });
                try {
                    await next.until(() => window.__S?.doc?.location === "Kept at home");
                } finally {
                    await next.quit();
                }
            } finally {
                await data.quit();
            }
        } finally {
            for (const u of unmount) await u();
            await rm(outside, { recursive: true, force: true });
        }
    },
);

test("without HOME the user's record names the home folder, and the unsaved budget comes back", rootOnly, async () => {
    // The program alone sees an /etc/passwd (in its working folder) that names `home` as this
    // user's home folder; HOME and XDG_DATA_HOME are gone from its environment.
    const wrap = [
        "unshare",
        "--mount",
        "sh",
        "-c",
        'mount --bind passwd /etc/passwd && exec env -u HOME -u XDG_DATA_HOME "$0" "$@"',
    ];
    const recordOf = (home) => async (dir) =>
        writeFile(join(dir, "passwd"), `root:x:${process.getuid()}:0:root:${home ?? join(dir, "home")}:/bin/sh\n`);
    const app = await launch({ setup: recordOf(null), wrap });
    try {
        await unsaved(app, "Without HOME");
        await app.close();
        assert.equal(await app.exited(), 0);
        const home = join(app.dir, "home");
        assert.equal(await locationIn(join(home, ".local", "share", APP_ID, "autosave.qlr")), "Without HOME");
        const next = await launch({ setup: recordOf(home), wrap });
        try {
            assert.equal(await toastText(next), "Welcome back. Your unsaved budget was restored.");
            assert.equal(await next.run(() => __S.doc.location), "Without HOME");
        } finally {
            await next.quit();
        }
    } finally {
        await app.quit();
    }
});

test("a close asks when the budget could be kept nowhere, and stays open on Cancel", async () => {
    const app = await launch();
    try {
        await unsaved(app, "Too large");
        // Past the size limit: no save can take it.
        await app.run(async () => {
            const a = await import("./js/controller/saving.js");
            const items = __S.doc.groups[0].items;
            const proto = items[0];
            for (let i = 0; i < 60000; i++)
                items.push({ ...proto, id: "big" + i, name: "x".repeat(160), note: "y".repeat(200), payments: [] });
            a.changed();
            await a.flush();
        });
        assert.match(await footer(app), /^Could not save: This budget is too large to save\./);
        await app.close();
        assert.equal(
            await app.until(() => document.querySelector("#layer .scrim h2")?.textContent),
            "Close without your latest changes?",
        );
        await app.run(() =>
            [...document.querySelectorAll("#layer .scrim button")].find((b) => b.textContent === "Cancel").click(),
        );
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await app.run(() => !!__S.doc), true, "the window is still open");
        await app.close();
        await app.until(() => document.querySelector("#layer .scrim h2")?.textContent);
        await app.run(() =>
            [...document.querySelectorAll("#layer .scrim button")]
                .find((b) => b.textContent === "Close anyway")
                .click(),
        );
        assert.equal(await app.exited(), 0);
    } finally {
        await app.quit();
    }
});

// WebKitWebDriver ends its session when the web process dies, so the window runs undriven: the
// page loaded again shows itself on disk, by the forced backup of the file it opens, and by
// closing the window through its own close handler.
test("a web process that dies is started again, opens the budget as saved, and still closes the page's way", async () => {
    const app = await launch({
        driver: false,
        args: (dir) => [join(dir, "Plan.qlr")],
        setup: (dir) => writeFile(join(dir, "Plan.qlr"), budget("Saved before the crash")),
    });
    try {
        const backups = () =>
            readdir(join(app.dataDir, "backups"))
                .then((n) => n.filter((f) => f.endsWith(".qlr")))
                .catch(() => []);
        const count = async (n) => {
            for (const end = Date.now() + 20000; (await backups()).length < n && Date.now() < end;)
                await new Promise((r) => setTimeout(r, 100));
            return (await backups()).length;
        };
        assert.equal(await count(1), 1, "the first page opened the file");
        let killed = 0;
        for (const pid of await app.processes()) {
            const cmd = await readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "");
            if (cmd.includes("WebKitWebProcess")) {
                process.kill(pid, "SIGKILL");
                killed++;
            }
        }
        assert.ok(killed > 0, "no web process found");
        assert.equal(await count(2), 2, "the page loaded again and opened the last file");
        await app.close();
        assert.equal(await app.exited(), 0);
    } finally {
        await app.quit();
    }
});
