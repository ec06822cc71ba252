// The real window under test: build/quillory (built with -DQUILLORY_AUTOMATION=ON, as tools/test
// does) on its own Xvfb screen (1920x1080x24) inside its own D-Bus session, with HOME and the
// XDG folders in a fresh temporary folder, driven through WebKitWebDriver and selenium-webdriver.
//
//   import { launch } from "./harness.js";
//   const app = await launch({ args: ["Plan.qlr"] });   // extra command-line arguments (or a
//                                                       // function of app.dir giving them); also
//                                                       // env: {…}, setup: async (dir) => {…},
//                                                       // wrap: [words] run before the program
//   try {
//       await app.run(async (name) => quillory.invoke("app_read", { name }), "state.json");
//       await app.driver.findElement(...);               // the selenium WebDriver
//       await app.close();                               // the close button (WM_DELETE_WINDOW)
//       assert.equal(await app.exited(), 0);             // the program's exit status
//   } finally {
//       await app.quit();                                // ends every process it started
//   }
//
// app.dir is the temporary folder (also the program's working directory), app.dataDir the
// application data folder inside it, app.pid the program's process id, app.processes() it and
// its descendants. app.run(fn, ...args) runs fn in the page and answers its result (a rejection
// becomes an Error with the page's message); app.until(fn, ...args) runs it until it answers
// something true (20 s at most). app.windowTitle() is the native window's title,
// app.sockets() the TCP and UDP sockets open in the program's processes. app.screenshot(file)
// saves the web view, app.screenshotScreen(file) the whole X screen. With
// env: { QUILLORY_PRINT_TO_PDF: "/absolute/file.pdf" } window.print() writes its pages there
// (on the print dialog's sheet) instead of opening the print dialog. A view driven by WebDriver
// ignores window.print(), so driver: false starts the program on its own (app.driver and app.run
// are then missing) for a test that goes through the print dialog with app.xdotool(...args).
// app.tools() is the environment in which a helper program reaches the program's X screen and
// D-Bus session (AT-SPI among them, with env: { NO_AT_BRIDGE: "0" }). Launches are slow (about
// half a second and a few hundred MB each): group checks per launch. QUILLORY_BUILD names another
// build folder; QUILLORY_DEBUG=1 lets the program's standard error through.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, mkdir, readFile, readdir, readlink, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { Builder } from "selenium-webdriver";

const run = promisify(execFile);
const ROOT = resolve(import.meta.dirname, "../..");
export const BUILD = process.env.QUILLORY_BUILD ? resolve(process.env.QUILLORY_BUILD) : join(ROOT, "build");
export const APP_ID = "org.quillory.Quillory";

async function until(what, check, timeout = 15000) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value !== null && value !== undefined && value !== false) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(50);
    }
}

function freePort() {
    return new Promise((done, fail) => {
        const server = createServer();
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => done(port));
        });
        server.on("error", fail);
    });
}

// Xvfb picks a free display itself and writes its number to the given descriptor.
function startXvfb() {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
        detached: true,
    });
    return new Promise((done, fail) => {
        let text = "";
        xvfb.stdio[3].on("data", (chunk) => {
            text += chunk;
            if (text.includes("\n")) done({ process: xvfb, display: ":" + text.trim() });
        });
        xvfb.on("exit", (code) => fail(new Error(`Xvfb exited with ${code}`)));
    });
}

async function parentOf(pid) {
    try {
        const stat = await readFile(`/proc/${pid}/stat`, "utf8");
        return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    } catch {
        return 0;
    }
}

// pid and every living process below it.
export async function descendants(pid) {
    const all = (await readdir("/proc")).filter((name) => /^\d+$/.test(name)).map(Number);
    const parents = new Map(await Promise.all(all.map(async (p) => [p, await parentOf(p)])));
    const found = [pid];
    for (let i = 0; i < found.length; ++i)
        for (const [child, parent] of parents) if (parent === found[i]) found.push(child);
    return found.filter((p) => parents.has(p));
}

async function exeOf(pid) {
    try {
        return await readlink(`/proc/${pid}/exe`);
    } catch {
        return "";
    }
}

function kill(pid, signal) {
    try {
        process.kill(pid, signal);
    } catch {
        // already gone
    }
}

// The TCP and UDP sockets open in any of the processes, each {pid, kind, local, remote} with
// "address:port" in hex as the kernel writes them. Each process is read in its own network
// namespace (the web process sandbox has one of its own).
export async function inetSockets(pids) {
    const found = [];
    for (const pid of pids) {
        let fds;
        try {
            fds = await readdir(`/proc/${pid}/fd`);
        } catch {
            continue;
        }
        const inodes = new Set();
        for (const fd of fds) {
            const link = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => "");
            const m = /^socket:\[(\d+)\]$/.exec(link);
            if (m) inodes.add(m[1]);
        }
        for (const kind of ["tcp", "tcp6", "udp", "udp6"]) {
            const table = await readFile(`/proc/${pid}/net/${kind}`, "utf8").catch(() => "");
            for (const line of table.split("\n").slice(1)) {
                const f = line.trim().split(/\s+/);
                if (f.length > 9 && inodes.has(f[9])) found.push({ pid, kind, local: f[1], remote: f[2] });
            }
        }
    }
    return found;
}

export async function launch({ args = [], env = {}, setup = async () => {}, driver = true, wrap = [] } = {}) {
    const dir = await mkdtemp(join(tmpdir(), "quillory-desktop-"));
    const folders = {};
    for (const name of ["home", "data", "cache", "config", "runtime"]) {
        folders[name] = join(dir, name);
        await mkdir(folders[name], { mode: 0o700 });
    }
    const statusFile = join(dir, "exit-status");
    const started = [];
    const app = {
        dir,
        dataDir: join(folders.data, APP_ID),
        driver: null,
        pid: 0,
        display: "",
    };

    // The program's visible X windows.
    app.windows = () =>
        run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], { env: { DISPLAY: app.display } }).then(
            ({ stdout }) => stdout.trim().split("\n"),
            () => [],
        );

    app.quit = async () => {
        const tree = app.pid ? await descendants(app.pid) : [];
        if (app.driver) await Promise.race([app.driver.quit().catch(() => {}), sleep(5000)]);
        for (const pid of [...tree, ...started.map((p) => p.pid)]) kill(pid, "SIGTERM");
        for (const p of started) kill(-p.pid, "SIGTERM");
        await sleep(200);
        for (const pid of tree) kill(pid, "SIGKILL");
        for (const p of started) kill(-p.pid, "SIGKILL");
        await rm(dir, { recursive: true, force: true, maxRetries: 5 });
    };

    try {
        await setup(dir);
        const xvfb = await startXvfb();
        started.push(xvfb.process);
        app.display = xvfb.display;
        const port = await freePort();
        const environment = {
            PATH: process.env.PATH,
            LANG: process.env.LANG ?? "C.UTF-8",
            DISPLAY: xvfb.display,
            HOME: folders.home,
            XDG_DATA_HOME: folders.data,
            XDG_CACHE_HOME: folders.cache,
            XDG_CONFIG_HOME: folders.config,
            XDG_RUNTIME_DIR: folders.runtime,
            WEBKIT_DISABLE_COMPOSITING_MODE: "1",
            NO_AT_BRIDGE: "1",
            // Without a file manager xdg-open falls back on any web browser it finds.
            BROWSER: "true",
            ...env,
        };
        // The shell in between only records the program's exit status.
        const program = join(BUILD, "quillory");
        const argv = typeof args === "function" ? args(dir) : args;
        const recorded = ["-c", `"$0" "$@"; echo $? > '${statusFile}'`, ...wrap, program, ...argv];
        const session = spawn(
            "dbus-run-session",
            ["--", ...(driver ? ["WebKitWebDriver", `--port=${port}`] : ["/bin/sh", ...recorded])],
            {
                cwd: dir,
                env: environment,
                stdio: ["ignore", "ignore", process.env.QUILLORY_DEBUG ? "inherit" : "ignore"],
                detached: true,
            },
        );
        started.push(session);
        const findProgram = async () => {
            for (const pid of await descendants(session.pid)) if ((await exeOf(pid)) === program) return pid;
            return null;
        };
        if (driver) {
            const server = `http://127.0.0.1:${port}`;
            await until("WebKitWebDriver", () =>
                fetch(`${server}/status`).then(
                    (r) => r.ok,
                    () => false,
                ),
            );
            app.driver = await new Builder()
                .usingServer(server)
                .withCapabilities({
                    browserName: "Quillory",
                    "webkitgtk:browserOptions": { binary: "/bin/sh", args: recorded },
                })
                .build();
            await app.driver.manage().setTimeouts({ script: 30000 });
            app.pid = (await findProgram()) ?? 0;
            if (!app.pid) throw new Error("the program is not running");
            await until("the page", () =>
                app.driver.executeScript("return document.readyState === 'complete' && location.href"),
            );
        } else {
            app.pid = await until("the program", findProgram);
            await until("the window", () => app.windows().then((ids) => ids.length > 0));
        }
    } catch (e) {
        await app.quit();
        throw e;
    }

    app.processes = () => descendants(app.pid);

    app.run = async (fn, ...values) => {
        const answer = await app.driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             Promise.resolve(Array.prototype.slice.call(arguments, 0, -1))
                 .then((values) => (${fn})(...values))
                 .then((value) => done({ value: value === undefined ? null : value }),
                       (e) => done({ error: String(e && e.message !== undefined ? e.message : e) }));`,
            ...values,
        );
        if ("error" in answer) throw new Error(answer.error);
        return answer.value;
    };

    // Polls fn(...args) in the page until it answers something true, and answers that; the page's
    // policy forbids evaluating text, so the loop runs here.
    app.until = async (fn, ...args) => {
        const end = Date.now() + 20000;
        for (;;) {
            const value = await app.run(fn, ...args);
            if (value) return value;
            if (Date.now() > end) throw new Error("timed out: " + fn);
            await sleep(50);
        }
    };

    app.close = () =>
        until("a window to close", () =>
            run(join(BUILD, "wm-close"), [String(app.pid)], { env: { DISPLAY: app.display } }).then(
                () => true,
                () => false,
            ),
        );

    // The program's exit status once it has ended.
    app.exited = (timeout = 15000) =>
        until(
            "the program to exit",
            () =>
                readFile(statusFile, "utf8").then(
                    (text) => (text ? Number(text) : null),
                    () => null,
                ),
            timeout,
        );

    app.xdotool = async (...xargs) =>
        (await run("xdotool", xargs, { env: { DISPLAY: app.display } })).stdout.replace(/\n$/, "");

    app.windowTitle = async () => app.xdotool("getwindowname", (await app.windows())[0]);

    // DISPLAY and the D-Bus session of the program, read from its own environment.
    app.tools = async () => {
        const own = (await readFile(`/proc/${app.pid}/environ`, "utf8")).split("\0");
        const bus = own.find((v) => v.startsWith("DBUS_SESSION_BUS_ADDRESS="));
        return { PATH: process.env.PATH, DISPLAY: app.display, DBUS_SESSION_BUS_ADDRESS: bus.slice(25) };
    };

    app.sockets = async () => inetSockets(await app.processes());

    app.screenshot = async (file) => writeFile(file, await app.driver.takeScreenshot(), "base64");

    app.screenshotScreen = (file) => run("import", ["-display", app.display, "-window", "root", file]);

    return app;
}
