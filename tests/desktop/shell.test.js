// The window itself: the page from its own origin under its content policy, the script bridge to
// the twelve commands and the dialogs, the window's geometry and title, the close sequence, and
// a program that opens no network socket.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { VERSION } from "../version.js";
import { APP_ID, BUILD, launch } from "./harness.js";

const run = promisify(execFile);
const FILTER = [{ name: "Wedding budget", extensions: ["qlr"] }];

describe("the window on the embedded page", () => {
    let app;
    let printDir;
    const at = (name) => join(app.dir, name);

    before(async () => {
        printDir = await mkdtemp(join(tmpdir(), "quillory-print-"));
        app = await launch({
            // launch_path must skip a missing file, a folder and another extension.
            args: ["missing.qlr", "Old.qlr", "notes.txt", "Plan.QLR", "second.qlr"],
            env: { QUILLORY_PRINT_TO_PDF: join(printDir, "pages.pdf") },
            async setup(dir) {
                await mkdir(join(dir, "Old.qlr"));
                for (const name of ["notes.txt", "Plan.QLR", "second.qlr"]) await writeFile(join(dir, name), "{}");
                await writeFile(join(dir, "read.qlr"), "plain budget text ✓");
            },
        });
    });
    after(async () => {
        await app?.quit();
        await rm(printDir, { recursive: true, force: true });
    });

    test("the page comes from the app's own secure origin with its modules, the spreadsheet writer not loaded yet", async () => {
        const page = await app.run(async () => {
            const { host, isDesktop } = await import("./js/host.js");
            // Every desktop method but onClose answers with a promise, openFolder too.
            const folder = host.openFolder();
            return {
                url: location.href,
                desktop: isDesktop,
                subtle: typeof crypto.subtle?.digest,
                xlsx: typeof globalThis.XLSX,
                folder: [folder instanceof Promise, await folder],
            };
        });
        assert.deepEqual(page, {
            url: "quillory://app/index.html",
            desktop: true,
            subtle: "function",
            xlsx: "undefined",
            folder: [true, null],
        });
    });

    test("the content policy blocks inline and foreign scripts, frames, objects, forms and connections", async () => {
        const blocked = await app.run(async () => {
            const cases = {
                "inline script": () => {
                    const s = document.createElement("script");
                    s.textContent = "window.__ran = true";
                    document.body.append(s);
                },
                "script from another origin": () => {
                    const s = document.createElement("script");
                    s.src = "http://127.0.0.1:9/x.js";
                    document.body.append(s);
                },
                "style sheet from another origin": () => {
                    const l = document.createElement("link");
                    l.rel = "stylesheet";
                    l.href = "http://127.0.0.1:9/x.css";
                    document.head.append(l);
                },
                frame: () => {
                    const f = document.createElement("iframe");
                    f.src = "quillory://app/index.html";
                    document.body.append(f);
                },
                object: () => {
                    const o = document.createElement("object");
                    o.data = "quillory://app/img/app-icon.svg";
                    document.body.append(o);
                },
                "form submission": () => {
                    const f = document.createElement("form");
                    f.action = "quillory://app/index.html";
                    document.body.append(f);
                    f.submit();
                },
                connection: () => fetch("quillory://app/index.html").catch(() => {}),
            };
            const seen = {};
            let current;
            document.addEventListener("securitypolicyviolation", (e) => seen[current].add(e.effectiveDirective));
            for (const [name, act] of Object.entries(cases)) {
                current = name;
                seen[name] = new Set();
                act();
                await new Promise((r) => setTimeout(r, 300));
            }
            const entries = Object.entries(seen).map(([name, directives]) => [name, [...directives].join(" ")]);
            return { directives: Object.fromEntries(entries), inlineRan: window.__ran === true, url: location.href };
        });
        assert.deepEqual(blocked, {
            directives: {
                "inline script": "script-src-elem",
                "script from another origin": "script-src-elem",
                "style sheet from another origin": "style-src-elem",
                frame: "frame-src",
                object: "object-src",
                "form submission": "form-action",
                connection: "connect-src",
            },
            inlineRan: false,
            url: "quillory://app/index.html",
        });
    });

    test("images load from the page and as data: URLs; an unknown path is not found", async () => {
        const loads = await app.run(async () => {
            const load = (src) =>
                new Promise((done) => {
                    const img = new Image();
                    img.onload = () => done(`${img.naturalWidth}x${img.naturalHeight}`);
                    img.onerror = () => done("error");
                    img.src = src;
                });
            return {
                icon: await load("img/app-icon.svg"),
                symbol: await load("img/tz-symbol-champagne.png"), // carried, though the page shows it nowhere
                data: await load(
                    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
                ),
                missing: await load("img/missing.png"),
                otherHost: await load("quillory://elsewhere/img/app-icon.svg"),
            };
        });
        assert.deepEqual(loads, {
            icon: "100x100",
            symbol: "176x176",
            data: "1x1",
            missing: "error",
            otherHost: "error",
        });
    });

    test("navigation away and new windows are refused", async () => {
        const after = await app.run(async () => {
            const opened = window.open("quillory://app/index.html");
            location.href = "https://example.com/";
            await new Promise((r) => setTimeout(r, 500));
            return { opened: opened === null, url: location.href };
        });
        assert.deepEqual(after, { opened: true, url: "quillory://app/index.html" });
    });

    test("permission requests are denied and script dialogs show nothing", async () => {
        const answers = await app.run(async () => ({
            dialogs: [alert("a"), confirm("b"), prompt("c", "d")],
            notification: await Notification.requestPermission(),
            location: await new Promise((done) =>
                navigator.geolocation.getCurrentPosition(
                    () => done("granted"),
                    (e) => done(e.code),
                ),
            ),
            clipboard: await navigator.clipboard.readText().then(
                () => "granted",
                (e) => e.name,
            ),
        }));
        assert.deepEqual(answers, {
            dialogs: [null, false, null],
            notification: "denied",
            location: 1,
            clipboard: "NotAllowedError",
        });
    });

    test("the driver is told the program's name and the project's version", async () => {
        const capabilities = await app.driver.getCapabilities();
        assert.equal(capabilities.get("browserName"), "Quillory");
        // WebKit leaves out the version's trailing zero parts (1.0.0 is "1", 1.2.0 is "1.2").
        assert.equal(capabilities.get("browserVersion"), VERSION.replace(/(\.0)+$/, ""));
    });

    test("the window opens at 1360×880, centred, with no menu bar, and is never smaller than 1100×680", async () => {
        const window = app.driver.manage().window();
        assert.deepEqual(await window.getRect(), { x: 280, y: 100, width: 1360, height: 880 });
        assert.deepEqual(await app.run(() => [innerWidth, innerHeight]), [1360, 880]);
        await window.setRect({ width: 800, height: 500 });
        await sleep(300);
        assert.deepEqual(await app.run(() => [innerWidth, innerHeight]), [1100, 680]);
        await window.setRect({ width: 1360, height: 880 });
    });

    test("the window's title follows setTitle", async () => {
        for (const title of ["Plan.qlr — Quillory", "Ünïcödé • budget ✓"]) {
            await app.run((t) => quillory.setTitle(t), title);
            assert.equal(await app.windowTitle(), title);
        }
    });

    test("zoom shortcuts reach the page but do not zoom it", async () => {
        await app.run(() => {
            window.__keys = [];
            addEventListener("keydown", (e) => e.ctrlKey && e.key.length === 1 && __keys.push(e.key));
        });
        const x = (...args) => run("xdotool", args, { env: { DISPLAY: app.display } });
        await x("mousemove", "960", "540");
        await x("key", "ctrl+plus", "ctrl+minus", "ctrl+0");
        await x("keydown", "ctrl");
        await x("click", "--repeat", "3", "4");
        await x("keyup", "ctrl");
        await sleep(300);
        const page = await app.run(() => ({ keys: __keys, width: innerWidth, ratio: devicePixelRatio }));
        assert.deepEqual(page, { keys: ["+", "-", "0"], width: 1360, ratio: 1 });
    });

    test("each command answers through the bridge, with its value or its error text", async () => {
        const abs = at;
        const cases = [
            ["read_text", { path: abs("read.qlr") }, { ok: "plain budget text ✓" }],
            ["read_text", { path: "read.qlr" }, { error: "This kind of file is not supported." }],
            ["write_text", { path: abs("written.qlr"), text: "written ✓" }, { ok: null }],
            ["write_text", { path: abs("written.xlsx"), text: "x" }, { error: "This kind of file is not supported." }],
            ["write_base64", { path: abs("book.xlsx"), data: "QUJD" }, { ok: null }],
            ["write_base64", { path: abs("book.xlsx"), data: "QU JD" }, { error: "Invalid symbol 32, offset 2." }],
            ["file_exists", { path: abs("read.qlr") }, { ok: true }],
            [
                "file_exists",
                {},
                {
                    error: "invalid args `path` for command `file_exists`: command file_exists missing required key path",
                },
            ],
            ["app_write", { name: "desktop test.txt", text: "stored ✓" }, { ok: null }],
            ["app_write", { name: "../escape.txt", text: "x" }, { error: "Invalid name" }],
            ["app_read", { name: "desktop test.txt" }, { ok: "stored ✓" }],
            ["app_read", { name: ".hidden" }, { error: "Invalid name" }],
            ["app_delete", { name: "desktop test.txt" }, { ok: null }],
            ["app_delete", { name: "a/b" }, { error: "Invalid name" }],
            ["app_read", { name: "desktop test.txt" }, { ok: null }],
            // An empty text is still a text, and a NUL does not end one.
            ["app_write", { name: "empty.txt", text: "" }, { ok: null }],
            ["app_read", { name: "empty.txt" }, { ok: "" }],
            ["app_write", { name: "nul.txt", text: "\u0000" }, { ok: null }],
            ["app_read", { name: "nul.txt" }, { ok: "\u0000" }],
            ["backup_write", { name: "desktop test.qlr", text: "backup ✓" }, { ok: "desktop test.qlr" }],
            ["backup_write", { name: "desktop test.txt", text: "x" }, { error: "Invalid name" }],
            ["backup_read", { name: "desktop test.qlr" }, { ok: "backup ✓" }],
            ["backup_read", { name: "missing.qlr" }, { error: /\(os error 2\)$/ }],
            ["backup_list", {}, { ok: (list) => list.some((b) => b.name === "desktop test.qlr" && b.size === 10) }],
            ["Backup_List", {}, { error: "Command Backup_List not found" }],
            ["open_backup_folder", {}, { ok: null }],
            // The window took the unsaved budget's slot at start, and holds it.
            ["autosave_lock", {}, { ok: true }],
            ["open_backup_folder ", {}, { error: "Command open_backup_folder  not found" }],
            // Given relative to the working folder (the test's folder), answered absolute.
            ["launch_path", {}, { ok: abs("Plan.QLR") }],
            ["launch_path", { path: abs("second.qlr") }, { ok: abs("Plan.QLR") }], // unknown arguments are ignored
            [
                "read_text",
                { path: 5 },
                { error: "invalid args `path` for command `read_text`: type must be string, but is number" },
            ],
        ];
        for (const [cmd, args, expected] of cases) {
            const answer = await app.run(
                (c, a) =>
                    quillory.invoke(c, a).then(
                        (ok) => ({ ok }),
                        (e) => ({ error: e.message, isError: e instanceof Error }),
                    ),
                cmd,
                args,
            );
            const label = `${cmd} ${JSON.stringify(args)} answered ${JSON.stringify(answer)}`;
            if ("ok" in expected) {
                assert.ok("ok" in answer, label);
                if (typeof expected.ok === "function") assert.ok(expected.ok(answer.ok), label);
                else assert.deepEqual(answer.ok, expected.ok, label);
            } else {
                assert.ok(answer.isError, label);
                if (expected.error instanceof RegExp) assert.match(answer.error, expected.error, label);
                else assert.equal(answer.error, expected.error, label);
            }
        }
        assert.equal(await readFile(at("written.qlr"), "utf8"), "written ✓");
        assert.equal(await readFile(at("book.xlsx"), "latin1"), "ABC");
    });

    test("a save's text of megabytes reaches the file byte for byte, with every kind of character", async () => {
        // Quotes, backslashes, control characters, a NUL, accents, pairs of surrogates and
        // U+FFFD, at the start, the middle and the end.
        const mixed = '"\\\n\t\u0000\u001f café – ✓ 😀 \ufffd \u2028{"a":[1]}';
        const text = mixed + "x".repeat(3_000_000) + mixed + "é".repeat(500_000) + mixed;
        for (const [cmd, args, file, answer = null] of [
            ["write_text", { path: at("big.qlr"), text }, at("big.qlr")],
            ["write_checked", { path: at("checked.qlr"), text, digest: "" }, at("checked.qlr"), "created"],
            ["app_write", { name: "big.txt", text }, join(app.dataDir, "big.txt")],
            ["backup_write", { text, name: "big.qlr" }, join(app.dataDir, "backups", "big.qlr"), "big.qlr"],
        ]) {
            assert.equal(await app.run((c, a) => quillory.invoke(c, a), cmd, args), answer, cmd);
            assert.equal(await readFile(file, "utf8"), text, cmd);
        }
        assert.equal(await app.run(() => quillory.invoke("app_read", { name: "big.txt" })), text);
        assert.equal(await app.run(() => quillory.invoke("app_delete", { name: "big.txt" })), null);
    });

    test("a text of megabytes with every character comes back from each command that reads one, byte for byte", async () => {
        // Every Unicode scalar value once (NUL, U+2028 and U+2029, noncharacters, emoji): 4.4 MB,
        // after a byte order mark, which a text must keep.
        const parts = ["\ufeff"];
        for (let c = 0; c <= 0x10ffff; c++) if (c < 0xd800 || c > 0xdfff) parts.push(String.fromCodePoint(c));
        const text = parts.join("");
        const bytes = Buffer.from(text, "utf8");
        await app.run((t) => void (window.__every = t), text);
        // In the page: "same", or where the answer differs from the text.
        const readBack = (cmd, args) =>
            app.run(
                (c, a) =>
                    quillory.invoke(c, a).then((got) => {
                        const want = window.__every;
                        if (got === want) return "same";
                        if (typeof got !== "string") return `a ${typeof got}`;
                        let i = 0;
                        while (i < got.length && got.charCodeAt(i) === want.charCodeAt(i)) i++;
                        return `length ${got.length} for ${want.length}, first difference at ${i}`;
                    }),
                cmd,
                args,
            );
        const writeFromPage = (cmd, args) =>
            app.run((c, a) => quillory.invoke(c, { ...a, text: window.__every }), cmd, args);
        try {
            await writeFile(at("every.qlr"), bytes);
            assert.equal(await readBack("read_text", { path: at("every.qlr") }), "same", "read_text");

            assert.equal(await writeFromPage("app_write", { name: "every.txt" }), null);
            assert.ok((await readFile(join(app.dataDir, "every.txt"))).equals(bytes), "app_write's file");
            assert.equal(await readBack("app_read", { name: "every.txt" }), "same", "app_read");

            const backup = await writeFromPage("backup_write", { name: "every.qlr" });
            assert.ok((await readFile(join(app.dataDir, "backups", backup))).equals(bytes), "backup_write's file");
            assert.equal(await readBack("backup_read", { name: backup }), "same", "backup_read");

            const waiting = await writeFromPage("waiting_write", { name: "every.qlr" });
            assert.equal(await readBack("waiting_read", { name: waiting }), "same", "waiting_read");
            assert.equal(await app.run((n) => quillory.invoke("waiting_delete", { name: n }), waiting), null);
        } finally {
            await app.run(() => {
                delete window.__every;
                return quillory.invoke("app_delete", { name: "every.txt" });
            });
        }
    });

    test("malformed messages and arguments are refused with a text, and the bridge goes on", async () => {
        const malformed = 'malformed request: expected {"cmd": NAME, "args": {...}}';
        const answer = (fn) =>
            app.run(fn, app.dir).then(
                (ok) => ({ ok }),
                (e) => ({ error: e.message }),
            );
        // Through the bridge, which adds its key: the shapes that its calls can make. (WebKit's web
        // process itself dies on a message nested some 30 000 deep, before the shell sees it.)
        const cases = [
            ["a command name that is not a text", () => quillory.invoke(5), malformed],
            [
                "arguments that are not an object",
                () => quillory.invoke("read_text", "junk"),
                "invalid args `path` for command `read_text`: command read_text missing required key path",
            ],
            [
                "arguments nested 20 000 deep",
                () => {
                    let a = "/deep.qlr";
                    for (let i = 0; i < 20000; ++i) a = [a];
                    return quillory.invoke("read_text", { path: a });
                },
                malformed,
            ],
            [
                "a message nested 65 deep",
                () => {
                    let a = {};
                    for (let i = 0; i < 63; ++i) a = { a };
                    return quillory.invoke("read_text", a);
                },
                malformed,
            ],
            [
                "a message nested 64 deep, still a request",
                () => {
                    let a = "/deep.qlr";
                    for (let i = 0; i < 62; ++i) a = [a];
                    return quillory.invoke("read_text", { path: a });
                },
                "invalid args `path` for command `read_text`: type must be string, but is array",
            ],
            // Not UTF-16 text, so no UTF-8 either: nothing is written, whatever its size.
            [
                "a text with a lone surrogate",
                (dir) =>
                    quillory.invoke("write_text", { path: dir + "/never.qlr", text: "x".repeat(100000) + "\ud800" }),
                malformed,
            ],
            [
                "a text whose lone surrogate follows a pair, at the end of megabytes",
                (dir) =>
                    quillory.invoke("write_text", {
                        path: dir + "/never.qlr",
                        text: "é😀".repeat(500000) + "\udc00",
                    }),
                malformed,
            ],
            [
                "a path with a lone surrogate",
                (dir) => quillory.invoke("write_text", { path: dir + "/never\udc00.qlr", text: "x" }),
                malformed,
            ],
            [
                "arguments that are a String object",
                () => quillory.invoke("read_text", new String("/deep.qlr")),
                "invalid args `path` for command `read_text`: command read_text missing required key path",
            ],
            [
                "a suggested name that is not a text",
                () => quillory.pickSave(5, []),
                "malformed request for shell facility pick_save",
            ],
            [
                "filters of the wrong shape",
                () => quillory.pickOpen([{ name: "x" }]),
                "malformed request for shell facility pick_open",
            ],
        ];
        for (const [what, call, text] of cases) assert.deepEqual(await answer(call), { error: text }, what);
        assert.deepEqual(
            (await readdir(app.dir)).filter((name) => name.startsWith("never")),
            [],
        );
        assert.equal(await app.run(() => quillory.invoke("file_exists", { path: "/nowhere.qlr" })), false);
    });

    test("the handler answers only the bridge in the page's main frame", async () => {
        const refused = "Message refused: it did not come from the page's main frame.";
        // Posted to the handler itself, around the bridge: even a well-formed request has no key.
        const direct = [
            { cmd: "file_exists", args: { path: "/nowhere.qlr" } },
            { cmd: "write_text", args: { path: at("direct.qlr"), text: "x".repeat(100000) } },
            { cmd: "launch_path", key: "" },
            { shell: "set_title", text: "x" },
            "x",
            null,
            {},
        ];
        for (const message of direct) {
            const answer = await app.run(
                (m) =>
                    window.webkit.messageHandlers.quillory.postMessage(m).then(
                        (ok) => ({ ok }),
                        (e) => ({ error: e.message }),
                    ),
                message,
            );
            assert.deepEqual(answer, { error: refused }, JSON.stringify(message));
        }
        // A frame inside the page has the handler but neither the bridge nor its key.
        const framed = await app.run(async () => {
            const frame = document.createElement("iframe");
            document.body.append(frame);
            try {
                const w = frame.contentWindow;
                const post = w.webkit.messageHandlers.quillory.postMessage({ cmd: "launch_path" });
                return {
                    bridge: typeof w.quillory,
                    answer: await post.then(
                        (ok) => ({ ok }),
                        (e) => ({ error: e.message }),
                    ),
                };
            } finally {
                frame.remove();
            }
        });
        assert.deepEqual(framed, { bridge: "undefined", answer: { error: refused } });
        await assert.rejects(stat(at("direct.qlr")), { code: "ENOENT" });
        assert.equal(await app.run(() => quillory.invoke("file_exists", { path: "/nowhere.qlr" })), false);
    });

    test("a dialog closed by the window manager answers null; a confirmed one answers its path", async () => {
        const pending = () =>
            app.run(() => Promise.race([window.__pick, new Promise((r) => setTimeout(() => r("pending"), 300))]));
        await app.run((f) => void (window.__pick = quillory.pickOpen(f)), FILTER);
        await sleep(500);
        assert.equal(await pending(), "pending");
        await run(join(BUILD, "wm-close"), [String(app.pid), "Open"], { env: { DISPLAY: app.display } });
        assert.equal(await pending(), null);

        await app.run((f) => void (window.__pick = quillory.pickSave("Chosen.qlr", f)), FILTER);
        await sleep(500);
        await run("xdotool", ["key", "Return"], { env: { DISPLAY: app.display } });
        await sleep(300);
        assert.equal(await pending(), at("Chosen.qlr"));
    });

    test("window.print() writes A4 landscape pages when the tests ask for a PDF", async () => {
        const pdf = join(printDir, "pages.pdf");
        await app.run(() => window.print());
        let info = "";
        for (let i = 0; i < 100 && !info.includes("Page size"); ++i) {
            await sleep(100);
            info = await run("pdfinfo", [pdf]).then(
                (r) => r.stdout,
                () => "",
            );
        }
        assert.match(info, /Page size:\s+84[12](\.\d+)? x 595(\.\d+)? pts \(A4\)/);
        assert.ok((await stat(pdf)).size > 0);
    });

    test("the program and its web and network processes hold no TCP or UDP socket", async () => {
        // Only WebKitWebDriver's own connection to the inspector server of the automation build.
        const environ = await readFile(`/proc/${app.pid}/environ`, "utf8");
        const port = Number(/WEBKIT_INSPECTOR_SERVER=[^\0]*:(\d+)/.exec(environ)[1]);
        const hexPort = port.toString(16).toUpperCase().padStart(4, "0");
        const processes = await app.processes();
        const commands = await Promise.all(
            processes.map((pid) => readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "")),
        );
        assert.ok(
            commands.some((c) => c.startsWith("/usr/bin/bwrap\0")),
            "the web process runs in its sandbox",
        );
        assert.ok(
            commands.some((c) => c.includes("WebKitNetworkProcess")),
            "the network process is looked at too",
        );
        const sockets = (await app.sockets()).filter(
            (s) => !s.local.endsWith(":" + hexPort) && !s.remote.endsWith(":" + hexPort),
        );
        assert.deepEqual(sockets, []);
    });
});

describe("closing the window", () => {
    test("the close button waits for the page's handler, a second press meanwhile is ignored, then the program exits 0", async () => {
        const app = await launch();
        try {
            // The first run of the handler fails: the window must stay and ask again.
            await app.run(() => {
                let calls = 0;
                quillory.onCloseRequested(async () => {
                    calls += 1;
                    if (calls === 1) throw new Error("not yet");
                    await new Promise((r) => setTimeout(r, 800));
                    await quillory.invoke("app_write", { name: "closed.txt", text: `closed after ${calls} requests` });
                    await quillory.destroy();
                });
            });
            await app.close();
            await sleep(400);
            assert.equal(
                await app.run(() => location.href),
                "quillory://app/index.html",
                "still open after a failed handler",
            );
            await app.close();
            await sleep(300);
            await app.close(); // while the handler waits
            assert.equal(await app.exited(), 0);
            assert.equal(await readFile(join(app.dataDir, "closed.txt"), "utf8"), "closed after 2 requests");
            // No website data on disk: the only files are the app's own (and the GL shader cache).
            assert.deepEqual(await readdir(join(app.dir, "data")), [APP_ID]);
            assert.deepEqual(
                (await readdir(join(app.dir, "cache"))).filter((n) => n !== "mesa_shader_cache"),
                [],
            );
        } finally {
            await app.quit();
        }
    });

    test("with its page gone (the web process killed) the close button closes at once", async () => {
        const app = await launch();
        try {
            await app.run(() => quillory.onCloseRequested(() => new Promise(() => {})));
            const killed = [];
            for (const pid of await app.processes()) {
                const cmdline = await readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "");
                if (cmdline.startsWith("/usr/lib/") && cmdline.includes("WebKitWebProcess")) {
                    process.kill(pid, "SIGKILL");
                    killed.push(pid);
                }
            }
            assert.equal(killed.length, 1);
            while ((await app.processes()).includes(killed[0])) await sleep(50);
            await sleep(300); // for the program to hear of it
            await app.close();
            assert.equal(await app.exited(), 0);
        } finally {
            await app.quit();
        }
    });
});

test("without a display the program fails with status 101 and says why", async () => {
    const env = { PATH: process.env.PATH, HOME: tmpdir() };
    const child = spawn(join(BUILD, "quillory"), [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const status = await new Promise((done) => child.on("exit", done));
    assert.equal(status, 101);
    assert.match(stderr, /^error while running Quillory: cannot open display/);
});

test("build/page holds every file of page/ and the files it takes from npm, unchanged but for the version", async () => {
    const root = join(import.meta.dirname, "../..");
    const listed = async (dir) =>
        (await readdir(dir, { recursive: true, withFileTypes: true }))
            .filter((e) => e.isFile())
            .map((e) => join(e.parentPath ?? e.path, e.name).slice(dir.length + 1))
            .sort();
    const sources = new Map((await listed(join(root, "page"))).map((name) => [name, join(root, "page", name)]));
    const npm = await readFile(join(root, "native/shell/npm_page_files.txt"), "utf8");
    for (const [served, file] of npm
        .trim()
        .split("\n")
        .map((line) => line.split("=")))
        sources.set(served, join(root, "node_modules", file));
    assert.deepEqual(await listed(join(BUILD, "page")), [...sources.keys()].sort());
    const version = "js/version.js";
    for (const [name, source] of sources)
        if (name !== version)
            assert.ok((await readFile(join(BUILD, "page", name))).equals(await readFile(source)), name);
    assert.equal(
        await readFile(join(BUILD, "page", version), "utf8"),
        (await readFile(sources.get(version), "utf8")).replace("@PROJECT_VERSION@", VERSION),
    );
});
