// The package's desktop integration at work, with the XDG folders pointed at the unpacked package
// and its MIME and desktop databases built there: a .qlr file is a wedding budget whose default
// program is Quillory, and the installed program opens one named on a terminal's command line or
// handed over by xdg-open (as a file manager's double-click is), on its own Xvfb screen and D-Bus.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { descendants } from "../desktop/harness.js";
import { APP_ID, MIME_TYPE, ROOT, run, unpack } from "./package.js";

const BUDGET = '{"format":"qlr","groups":[]}';

async function until(what, check, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(100);
    }
}

// A long-running helper that prints one line (its display or address) on descriptor `fd` once ready.
function startPrinting(program, args, fd) {
    const stdio = ["ignore", "ignore", "ignore"];
    stdio[fd] = "pipe";
    const child = spawn(program, args, { stdio });
    return new Promise((done, fail) => {
        let text = "";
        child.stdio[fd].on("data", (chunk) => {
            text += chunk;
            if (text.includes("\n")) done({ child, line: text.trim() });
        });
        child.on("exit", (code) => fail(new Error(`${program} exited with ${code}`)));
    });
}

// Ended, or a zombie that nobody reaps (a program that xdg-open left to the system's first process).
const running = (pid) =>
    readFile(`/proc/${pid}/stat`, "utf8").then(
        (stat) => stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z",
        () => false,
    );

function kill(pid) {
    try {
        process.kill(pid, "SIGKILL");
    } catch {
        // already gone
    }
}

const exited = (child) =>
    child.exitCode !== null
        ? Promise.resolve(child.exitCode)
        : new Promise((done) => child.on("exit", (code) => done(code)));

describe("a budget file on a desktop with the package installed", () => {
    let root, dir, docs, xvfb, bus, env;

    before(async () => {
        root = await unpack();
        dir = await mkdtemp(join(tmpdir(), "quillory-xdg-"));
        docs = join(dir, "docs");
        for (const folder of ["home", "config", "docs/a", "docs/x.qlr"])
            await mkdir(join(dir, folder), { recursive: true });
        for (const name of ["Plan.qlr", "Other.qlr", "Upper.QLR"]) await writeFile(join(docs, name), BUDGET);
        await writeFile(Buffer.from(join(docs, "bad\xff.qlr"), "latin1"), BUDGET);

        await run("update-mime-database", [join(root, "usr/share/mime")]);
        await run("update-desktop-database", [join(root, "usr/share/applications")]);
        xvfb = await startPrinting("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], 3);
        bus = await startPrinting("dbus-daemon", ["--session", "--nofork", "--print-address=3"], 3);
        env = {
            PATH: `${join(root, "usr/bin")}:${process.env.PATH}`,
            LANG: process.env.LANG ?? "C.UTF-8",
            DISPLAY: ":" + xvfb.line,
            DBUS_SESSION_BUS_ADDRESS: bus.line,
            HOME: join(dir, "home"),
            XDG_CONFIG_HOME: join(dir, "config"),
            XDG_DATA_DIRS: `${join(root, "usr/share")}:/usr/share`,
            WEBKIT_DISABLE_COMPOSITING_MODE: "1",
            NO_AT_BRIDGE: "1",
            // Should the type not resolve, xdg-open falls back on a web browser: none is started.
            BROWSER: "true",
        };
    });
    after(async () => {
        for (const helper of [bus?.child, xvfb?.child]) helper?.kill();
        await rm(dir, { recursive: true, force: true });
        await rm(root, { recursive: true, force: true });
    });

    // Without a desktop xdg-utils asks File::MimeInfo; under GNOME it asks GIO, as its file manager does.
    for (const desktop of ["", "GNOME"]) {
        test(`is a wedding budget that Quillory opens (desktop "${desktop}")`, async () => {
            const mime = (...args) =>
                run("xdg-mime", ["query", ...args], { env: { ...env, XDG_CURRENT_DESKTOP: desktop } });
            for (const name of ["Plan.qlr", "Upper.QLR"])
                assert.equal((await mime("filetype", join(docs, name))).stdout.trim(), MIME_TYPE, name);
            assert.equal((await mime("default", MIME_TYPE)).stdout.trim(), `${APP_ID}.desktop`);
        });
    }

    test("its MIME type is a kind of JSON called a wedding budget", async () => {
        const mime = join(root, "usr/share/mime");
        assert.match(
            await readFile(join(mime, "subclasses"), "utf8"),
            new RegExp(`^${MIME_TYPE} application/json$`, "m"),
        );
        assert.match(await readFile(join(mime, `${MIME_TYPE}.xml`), "utf8"), /<comment>Wedding budget<\/comment>/);
    });

    // Each line runs in the budget's folder, with a fresh data folder holding an unsaved budget, so
    // that a start without a budget file to open shows that one, "Untitled budget".
    const bad = `x.qlr Missing.qlr "$(printf 'bad\\377.qlr')"`;
    const launches = [
        { line: "quillory Plan.qlr", title: "Plan.qlr — Quillory" },
        { line: `quillory ${bad} ./a/../Plan.qlr`, title: "Plan.qlr — Quillory" },
        { line: `quillory ${bad}`, title: "Untitled budget — Quillory" },
        { line: "xdg-open Other.qlr", desktop: "", title: "Other.qlr — Quillory" },
        { line: "xdg-open Other.qlr", desktop: "GNOME", title: "Other.qlr — Quillory" },
    ];
    for (const [n, { line, desktop, title }] of launches.entries()) {
        test(`${line}${desktop === undefined ? "" : ` (desktop "${desktop}")`} shows "${title}" and closes cleanly`, async () => {
            const data = join(dir, `data-${n}`);
            await mkdir(join(data, APP_ID), { recursive: true });
            await writeFile(join(data, APP_ID, "autosave.qlr"), BUDGET);
            const runtime = join(dir, `runtime-${n}`);
            await mkdir(runtime, { mode: 0o700 });
            const shell = spawn("sh", ["-c", line], {
                cwd: docs,
                env: {
                    ...env,
                    XDG_CURRENT_DESKTOP: desktop ?? "",
                    XDG_DATA_HOME: data,
                    XDG_CACHE_HOME: join(dir, `cache-${n}`),
                    XDG_RUNTIME_DIR: runtime,
                },
                stdio: "ignore",
            });
            const x = { env: { DISPLAY: env.DISPLAY } };
            let tree = [];
            try {
                const pattern = "^" + title.replaceAll(".", "\\.") + "$";
                const window = await until(title, () =>
                    run("xdotool", ["search", "--onlyvisible", "--name", pattern], x).then(
                        (r) => r.stdout.trim().split("\n")[0],
                        () => "",
                    ),
                );
                const pid = Number((await run("xdotool", ["getwindowpid", window], x)).stdout);
                tree = await descendants(pid);
                await run(join(ROOT, "build/wm-close"), [String(pid)], x);
                await until("the program to end", async () => !(await running(pid)));
                // The shell ends with the program it started (xdg-open without a desktop waits for it too).
                assert.equal(await exited(shell), 0);
            } finally {
                for (const p of [...tree, ...(await descendants(shell.pid))]) if (await running(p)) kill(p);
            }
        });
    }
});
