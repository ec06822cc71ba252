// Shared by the browser tests: a static server for the built page, Chromium through
// playwright-core, and a page opened on the in-memory host with its stores seeded.

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, extname, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { test as nodeTest } from "node:test";

// A test that waits on the page forever (a dialog that never closes) fails instead of hanging.
export const test = (name, fn) => nodeTest(name, { timeout: 60000 }, fn);

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const built = join(repo, "build", "page");
export const ROOT = process.env.QUILLORY_PAGE ?? (existsSync(join(built, "index.html")) ? built : join(repo, "page"));

const TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ttf": "font/ttf",
    ".woff2": "font/woff2",
    ".txt": "text/plain; charset=utf-8",
    ".json": "application/json",
};

export function serve(root = ROOT) {
    const server = createServer(async (req, res) => {
        const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
        const file = join(root, path.endsWith("/") ? path + "index.html" : path);
        try {
            if (!file.startsWith(root)) throw new Error("outside");
            const body = await readFile(file);
            res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
            res.end(body);
        } catch {
            res.writeHead(404).end();
        }
    });
    return new Promise((resolve) =>
        server.listen(0, "127.0.0.1", () =>
            resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() }),
        ),
    );
}

const onPath = (name) =>
    (process.env.PATH ?? "")
        .split(":")
        .map((dir) => join(dir, name))
        .find((p) => existsSync(p)) ?? name;

export function launch() {
    const args = [
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
    ];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    return chromium.launch({ executablePath: onPath("chromium"), headless: true, args });
}

// One server and one browser for a test file; `open` gives a fresh page each time.
export async function setup() {
    const server = await serve();
    const browser = await launch();
    return {
        // seed: { files: {path: text}, app: {name: text}, backups: [{name, text, modified}], waiting: (as backups) }
        // locale: the page's languages; by default those that a C locale gives the window.
        async open(seed = {}, { wait = true, locale = "en-GB" } = {}) {
            const page = await browser.newPage({ viewport: { width: 1360, height: 880 }, locale });
            page.on("pageerror", (e) => console.error("page error:", e.message));
            await page.addInitScript((s) => {
                globalThis.__fakeFiles = new Map(Object.entries(s.files ?? {}));
                globalThis.__fakeApp = new Map(Object.entries(s.app ?? {}));
                globalThis.__fakeBackups = (s.backups ?? []).map((b) => ({ size: b.text.length, modified: 0, ...b }));
                globalThis.__fakeWaiting = (s.waiting ?? []).map((b) => ({ size: b.text.length, modified: 0, ...b }));
            }, seed);
            await page.goto(server.url);
            if (wait) await settled(page);
            return page;
        },
        async close() {
            await browser.close();
            server.close();
        },
    };
}

// The page has drawn and has no redraw or save step left to run.
export async function settled(page) {
    await page.waitForFunction(() => globalThis.__S && document.querySelector("#view").children.length > 0);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
}

// The controller's modules, as the page loaded them, as one record of their exports.
const CONTROLLER = ["state", "redraw", "history", "saving", "screen", "fields", "files", "backups", "share", "formats"];

export const app = (page, fn, arg) =>
    page.evaluate(
        async ([src, a, modules]) => {
            // Made before the first wait: only the evaluated script itself may compile a text.
            const fn = new Function("app", "a", `return (${src})(app, a)`);
            const all = await Promise.all(modules.map((m) => import(`./js/controller/${m}.js`)));
            return fn(Object.assign({}, ...all), a);
        },
        [fn.toString(), arg, CONTROLLER],
    );

export const dialog = (page) => page.locator("#layer .scrim").last();

export async function answer(page, label) {
    await dialog(page).locator(".mf button", { hasText: label }).click();
}
