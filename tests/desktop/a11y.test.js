// The real window as a screen reader reads it, through AT-SPI (pyatspi of the system's Python):
// on every screen, with a dialog opened and closed before, every control has a name and the
// headings go down one level at a time; dialogs are modal and named; a toast is handed to the
// screen reader as a notification of the window and as an announcement.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { Key } from "selenium-webdriver";
import { launch } from "./harness.js";

const run = promisify(execFile);

// Every object of the program's windows, depth first, as JSON: role, name, states, heading level.
const TREE = `
import json, pyatspi
out = []
def walk(node, depth):
    try:
        role = node.getRoleName()
        states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
        attrs = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
        out.append({"depth": depth, "role": role, "name": (node.name or "").strip(), "states": states,
                    "level": attrs.get("level", "")})
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1)
    except Exception:
        pass
desktop = pyatspi.Registry.getDesktop(0)
for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
    if app is not None and app.name == "org.quillory.Quillory":
        walk(app, 0)
print(json.dumps(out))
`;

// The events of the given types that the program sends in the next few seconds, one JSON line each.
const LISTEN = `
import json, sys, pyatspi
from gi.repository import GLib
def seen(e):
    print(json.dumps({"type": e.type, "role": e.source.getRoleName(), "name": e.source.name or "",
                      "text": e.any_data if isinstance(e.any_data, str) else ""}), flush=True)
pyatspi.Registry.registerEventListener(seen, *sys.argv[2].split(","))
print(json.dumps({"ready": True}), flush=True)
GLib.timeout_add(int(float(sys.argv[1]) * 1000), pyatspi.Registry.stop)
pyatspi.Registry.start()
`;

const CONTROLS = new Set([
    "push button",
    "toggle button",
    "entry",
    "password text",
    "check box",
    "radio button",
    "combo box",
    "link",
    "slider",
    "spin button",
    "menu item",
]);

async function tree(app) {
    const { stdout } = await run("/usr/bin/python3", ["-c", TREE], { env: await app.tools(), maxBuffer: 1 << 26 });
    return JSON.parse(stdout);
}

// The part of the tree below the first node that `pick` accepts.
function subtree(nodes, pick) {
    const at = nodes.findIndex(pick);
    if (at < 0) return [];
    const end = nodes.findIndex((n, i) => i > at && n.depth <= nodes[at].depth);
    return nodes.slice(at, end < 0 ? undefined : end);
}

const page = (nodes) => subtree(nodes, (n) => n.role === "document web");
const nameless = (nodes) => nodes.filter((n) => CONTROLS.has(n.role) && !n.name).map((n) => n.role);

// Heading levels that skip one, given the level the region starts below.
function skipped(nodes, start) {
    const found = [];
    let prev = start;
    for (const h of nodes.filter((n) => n.role === "heading")) {
        const level = Number(h.level);
        if (!(level >= 1 && level <= prev + 1)) found.push(`${h.level || "no level"} after ${prev}: ${h.name}`);
        prev = level || prev;
    }
    return found;
}

// Each screen: how to reach it, and the dialog opened and closed on it before it is read.
const SCREENS = [
    ["the welcome screen", async () => {}, "[data-act=about]"],
    ["the overview", (app) => app.run(() => document.querySelector("[data-act=example]").click()), "[data-act=about]"],
    [
        "the expenses screen, every category open, after a dialog low on it",
        async (app) => {
            await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
            await app.until(() => document.querySelector("[data-act=expandAll]"));
            await app.run(() => document.querySelector("[data-act=expandAll]").click());
            await app.until(() => document.querySelectorAll(".cat.open").length === __S.doc.groups.length);
            await app.run(() => document.querySelector("[data-act=togglePay]").click());
        },
        // The last category's delete button, at the foot of the screen: drawn once it is near.
        "#view .cat:last-of-type [data-act=delCat]",
    ],
    [
        "the payments screen",
        (app) => app.run(() => document.querySelector(".tab[data-v=payments]").click()),
        "[data-act=about]",
    ],
    [
        "the settings screen",
        (app) => app.run(() => document.querySelector(".tab[data-v=settings]").click()),
        "[data-act=setPw]",
    ],
];

test("every screen read through AT-SPI: named controls, headings without a skipped level, modal named dialogs", async () => {
    const app = await launch({ env: { NO_AT_BRIDGE: "0" } });
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        for (const [name, reach, opener] of SCREENS) {
            await reach(app);
            await app.until(() => document.querySelector("#view").children.length);
            await app.run(() => {
                const view = document.querySelector("#view");
                view.scrollTop = view.scrollHeight;
            });
            await app.until((sel) => document.querySelector(sel), opener);
            await app.run((sel) => {
                const el = document.querySelector(sel);
                el.scrollIntoView({ block: "center" });
                el.click();
            }, opener);
            await app.until(() => document.querySelector("#layer [role=dialog]"));
            await sleep(300);
            const open = await tree(app);
            const dialogs = open.filter((n) => n.role === "dialog");
            assert.ok(dialogs.length >= 1, `${name}: the dialog is in the tree`);
            for (const d of dialogs) {
                assert.ok(d.name, `${name}: the dialog has a name`);
                assert.ok(d.states.includes("modal"), `${name}: ${d.name} is modal`);
            }
            const box = subtree(open, (n) => n.role === "dialog");
            assert.deepEqual(nameless(box), [], `${name}: the dialog's controls`);
            assert.deepEqual(skipped(box, 1), [], `${name}: the dialog's headings`);

            await app.driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
            await app.until(() => !document.querySelector("#layer [role=dialog]"));
            await sleep(500);
            const shown = page(await tree(app));
            assert.ok(shown.filter((n) => CONTROLS.has(n.role)).length, `${name}: the screen's controls are read`);
            assert.deepEqual(nameless(shown), [], `${name}: every control has a name`);
            assert.deepEqual(skipped(shown, 0), [], `${name}: headings`);
        }
    } finally {
        await app.quit();
    }
});

test("a toast reaches the screen reader as the window's notification and announcement", async () => {
    const app = await launch({ env: { NO_AT_BRIDGE: "0" } });
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        const listener = spawn(
            "/usr/bin/python3",
            ["-c", LISTEN, "6", "object:state-changed:showing,object:announcement"],
            { env: await app.tools() },
        );
        let out = "";
        listener.stdout.on("data", (chunk) => (out += chunk));
        const ended = new Promise((done) => listener.on("exit", done));
        while (!out.includes("ready")) await sleep(50);
        await sleep(300);
        const text = "Limits set.";
        await app.run(async (t) => (await import("./js/ui.js")).toast(t), text);
        await ended;
        const events = out
            .trim()
            .split("\n")
            .map((line) => JSON.parse(line))
            .filter((e) => !e.ready);
        assert.ok(
            events.some(
                (e) => e.type === "object:state-changed:showing" && e.role === "notification" && e.name === text,
            ),
            JSON.stringify(events),
        );
        assert.ok(
            events.some((e) => e.type === "object:announcement" && e.text === text),
            JSON.stringify(events),
        );
    } finally {
        await app.quit();
    }
});
