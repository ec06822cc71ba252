// The controller in the real window: a new budget kept in autosave.qlr, an edit that survives
// closing the window at once, the unsaved budget brought back at the next start, and files
// given on the command line, locked or damaged.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { launch, APP_ID } from "./harness.js";
import { makeSession, seal } from "../../page/js/crypto.js";

const dialogText = (app) =>
    app.until(() => {
        const d = document.querySelector("#layer .scrim");
        return d && [d.querySelector("h2").textContent, d.querySelector(".mb p").textContent];
    });

test("a new budget lives in autosave.qlr, keeps an edit made just before closing, and comes back", async () => {
    let autosave;
    const first = await launch();
    try {
        await first.until(() => document.querySelector("#welcomeForm"));
        await first.run(async () => {
            // The native save dialog is answered with a cancel.
            (await import("./js/host.js")).host.pickSave = async () => null;
            document.querySelector("#welcomeForm [name=p1]").value = "Vure";
            document.querySelector("[data-act=create]").click();
        });
        await first.until(
            () =>
                document.querySelector("#toast").textContent ===
                "Not saved to a file yet. It’s kept safe until you do.",
        );
        assert.equal(JSON.parse(await readFile(join(first.dataDir, "autosave.qlr"), "utf8")).couple.p1, "Vure");

        await first.run(() => {
            document.querySelector(".tab[data-v=settings]").click();
        });
        await first.until(() => document.querySelector('[data-f="doc.location"]'));
        await first.run(() => {
            const field = document.querySelector('[data-f="doc.location"]');
            field.value = "Lindos";
            field.dispatchEvent(new Event("change", { bubbles: true }));
        });
        await first.close();
        assert.equal(await first.exited(), 0);
        autosave = await readFile(join(first.dataDir, "autosave.qlr"), "utf8");
        assert.equal(JSON.parse(autosave).location, "Lindos");
    } finally {
        await first.quit();
    }

    const again = await launch({
        async setup(dir) {
            const data = join(dir, "data", APP_ID);
            await mkdir(data, { recursive: true });
            await writeFile(join(data, "autosave.qlr"), autosave);
        },
    });
    try {
        await again.until(
            () => document.querySelector("#toast").textContent === "Welcome back. Your unsaved budget was restored.",
        );
        assert.deepEqual(await again.run(() => [__S.doc.location, __S.doc.couple.p1, __S.path, document.title]), [
            "Lindos",
            "Vure",
            null,
            "Untitled budget — Quillory",
        ]);
    } finally {
        await again.quit();
    }
});

test("a locked file given on the command line asks for its password and opens with it", async () => {
    const args = [];
    const app = await launch({
        args,
        async setup(dir) {
            const text = JSON.stringify({ format: "qlr", version: 1, location: "Oia", groups: [] });
            await writeFile(join(dir, "Locked.qlr"), await seal(text, await makeSession("secret1", undefined, 100000)));
            args.push(join(dir, "Locked.qlr"));
        },
    });
    try {
        assert.deepEqual(await dialogText(app), ["Enter the password.", "“Locked.qlr” is locked with a password."]);
        await app.run(() => {
            document.querySelector("#layer [name=pw]").value = "secret1";
            document.querySelector("#layer .btn.primary").click();
        });
        await app.until(() => window.__S?.doc);
        assert.deepEqual(await app.run(() => [__S.doc.location, !!__S.session, document.title]), [
            "Oia",
            true,
            "Locked.qlr — Quillory",
        ]);
        assert.equal(await app.windowTitle(), "Locked.qlr — Quillory");
    } finally {
        await app.quit();
    }
});

test("a file that is not JSON given on the command line is refused with its reason", async () => {
    const args = [];
    const app = await launch({
        args,
        async setup(dir) {
            await writeFile(join(dir, "Broken.qlr"), "this is not JSON");
            args.push(join(dir, "Broken.qlr"));
        },
    });
    try {
        assert.deepEqual(await dialogText(app), [
            "Could not open the file.",
            "This file is damaged or is not a Quillory file.",
        ]);
        await app.run(() => document.querySelector("#layer .btn.primary").click());
        await app.until(() => document.querySelector("#welcomeForm") && !document.querySelector("#layer .scrim"));
        assert.equal(await readFile(join(app.dir, "Broken.qlr"), "utf8"), "this is not JSON");
    } finally {
        await app.quit();
    }
});

test("an autosave.qlr that cannot be read as text neither stops the start nor the autosave", async () => {
    const cases = [
        ["not UTF-8", Buffer.from([0x7b, 0xff, 0xfe, 0x7d])],
        ["over the size limit", Buffer.alloc(20 * 1024 * 1024 + 1, 0x20)],
    ];
    for (const [name, bytes] of cases) {
        let last;
        const app = await launch({
            async setup(dir) {
                const data = join(dir, "data", APP_ID);
                await mkdir(data, { recursive: true });
                await writeFile(join(data, "autosave.qlr"), bytes);
                last = join(dir, "Last.qlr");
                await writeFile(last, JSON.stringify({ format: "qlr", version: 1, location: "Oia", groups: [] }));
                await writeFile(join(data, "state.json"), JSON.stringify({ lastPath: last }));
            },
        });
        try {
            // The start goes on past the autosave to the last file.
            assert.equal(await app.until(() => window.__S?.path), last, name);
            // A budget without a file then reaches autosave.qlr with its first edit.
            await app.run(() =>
                document
                    .querySelector("#view")
                    .insertAdjacentHTML("beforeend", '<button data-act="example">x</button>'),
            );
            await app.run(() => document.querySelector("#view [data-act=example]").click());
            await app.until(() => window.__S?.doc && !__S.path);
            await app.run(async () => {
                __S.doc.location = "Kept";
                (await import("./js/controller/saving.js")).changed();
            });
            await app.until(() => !__S.dirty && !__S.saveError);
            assert.equal(JSON.parse(await readFile(join(app.dataDir, "autosave.qlr"), "utf8")).location, "Kept", name);
        } finally {
            await app.quit();
        }
    }
});
