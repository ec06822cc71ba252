// The frame: footer states, the window title, focus and caret across a redraw, and the keys
// that reach the menu, the help drawer and the dialogs.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { VERSION } from "../version.js";
import { test, setup, app, dialog, answer } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const PLAIN = JSON.stringify({ format: "qlr", version: 1, groups: [] });
const filed = () =>
    t.open({ files: { "/w/Plan.qlr": PLAIN }, app: { "state.json": JSON.stringify({ lastPath: "/w/Plan.qlr" }) } });

test("the footer shows the save state, the error winning over pending changes", async () => {
    const page = await t.open();
    const doc = { groups: [] };
    const cases = [
        [{ doc: null }, "Offline. Your data never leaves this computer."],
        [{ doc, path: null }, "Not saved to a file yet · Save it now"],
        [{ doc, path: "/a.qlr", savedAt: "14:05", session: {} }, "Saved 14:05 · autosave on · password protected"],
        [{ doc, path: "/a.qlr", savedAt: null }, "Saved · autosave on"],
        [{ doc, path: "/a.qlr", dirty: true, savedAt: "14:05" }, "Saving… · autosave on"],
        [{ doc, path: "/a.qlr", dirty: true, saveError: "Disk full" }, "Could not save: Disk full"],
    ];
    const shown = await page.evaluate(
        async (states) => {
            const { footer } = await import("./js/views.js");
            const el = document.querySelector("#footer");
            return states.map((s) => {
                el.innerHTML = footer(s);
                return [
                    el.querySelector(".status").textContent,
                    el.querySelector(".dot") && getComputedStyle(el.querySelector(".dot")).backgroundColor,
                ];
            });
        },
        cases.map(([s]) => s),
    );
    assert.deepEqual(
        shown.map(([text]) => text),
        cases.map(([, text]) => text),
    );
    assert.equal(shown[1][1], "rgb(224, 143, 115)");
    assert.equal(shown[2][1], "rgb(201, 169, 110)");
    await page.close();
});

test("the footer and the about box show the project's version", async () => {
    const page = await t.open();
    assert.equal(await page.textContent("#footer > span:last-child"), `v${VERSION}`);
    await page.click("[data-act=about]");
    assert.match(await dialog(page).textContent(), new RegExp(`Version ${VERSION.replaceAll(".", "\\.")} · `));
    await page.close();
});

test("the File menu and the tabs follow the document: none without one, the current tab alone marked", async () => {
    const page = await t.open();
    const cases = [
        [{ doc: null, view: "welcome", menu: true }, [], ["New budget…Ctrl+N", "Open…Ctrl+O"]],
        [
            { doc: {}, view: "payments", menu: true },
            ["payments"],
            [
                "New budget…Ctrl+N",
                "Open…Ctrl+O",
                "SaveCtrl+S",
                "Save as…",
                "|",
                "Export to Excel…",
                "Print or save as PDF…Ctrl+P",
                "|",
                "Password & backups",
            ],
        ],
        [{ doc: {}, view: "settings", menu: false }, ["settings"], null],
    ];
    const shown = await page.evaluate(
        async (states) => {
            const { menubar } = await import("./js/views.js");
            const el = document.createElement("div");
            return states.map((s) => {
                el.innerHTML = menubar(s);
                const list = el.querySelector(".dropdown");
                return [
                    [...el.querySelectorAll(".tab")].length,
                    [...el.querySelectorAll("[aria-current=page]")].map((b) => b.dataset.v),
                    list &&
                        [...list.children].map((c) => (c.getAttribute("role") === "separator" ? "|" : c.textContent)),
                    el.querySelector("[data-act=menu]").getAttribute("aria-expanded"),
                ];
            });
        },
        cases.map(([s]) => s),
    );
    assert.deepEqual(
        shown,
        cases.map(([s, current, entries]) => [s.doc ? 4 : 0, current, entries, String(s.menu)]),
    );
    await page.close();
});

test("the title names the file, or an untitled budget, before the product", async () => {
    const page = await t.open();
    assert.equal(await page.title(), "Quillory");
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => document.title === "Untitled budget — Quillory");
    await page.evaluate(() => (globalThis.__nextSave = "/w/Ours"));
    await page.click("[data-act=menu]");
    await page.click("[role=menuitem][data-act=saveas]");
    await page.waitForFunction(() => document.title === "Ours.qlr — Quillory");
    await page.close();
});

test("a redraw keeps focus, caret and scroll on the control, also on one that moved", async () => {
    const page = await filed();
    await page.setViewportSize({ width: 1360, height: 500 });
    await page.click(".tab[data-v=settings]");
    await page.click('[data-f="doc.location"]');
    await page.keyboard.type("Hydra");
    await page.evaluate(() => (document.querySelector("#view").scrollTop = 40));
    const before = await page.evaluate(() => {
        document.activeElement.setSelectionRange(2, 3);
        return document.querySelector("#view").scrollTop;
    });
    // Tab commits the change: the screen is drawn again and the next field keeps the focus.
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => __S.doc.location === "Hydra");
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
    const after = await page.evaluate(() => [
        document.activeElement.getAttribute("data-f"),
        document.querySelector("#view").scrollTop,
    ]);
    assert.deepEqual(after, ["doc.budget", before]);

    // The caret in a text field survives a redraw that rewrites its text; a text typed and not
    // yet committed stays as typed.
    await page.click('[data-f="doc.location"]');
    const caret = await app(page, (a) => {
        const el = document.activeElement;
        el.setSelectionRange(1, 2);
        a.S.doc.location = "Hydra Island";
        a.renderNow();
        const kept = [document.activeElement === el, el.value, el.selectionStart, el.selectionEnd];
        el.value = "Hydr";
        a.renderNow();
        return [...kept, el.value];
    });
    assert.deepEqual(caret, [true, "Hydra Island", 1, 2, "Hydr"]);

    // Ticked as paid, a payment's row moves below the unpaid ones and its box keeps the focus.
    await app(page, (a) => {
        const payments = [
            { id: "pa", amount: 5, due: "2030-01-01", paid: false, note: "" },
            { id: "pb", amount: 6, due: "2030-02-01", paid: false, note: "" },
        ];
        a.S.doc.groups = [
            {
                id: "g",
                key: "",
                name: "Venue",
                limit: null,
                open: false,
                items: [{ id: "i", name: "Hall", perGuest: false, est: 0, act: 0, notes: "", payments }],
            },
        ];
        a.S.view = "payments";
        a.renderNow();
    });
    await page.focus('[data-f="p.paid"][data-p="pa"]');
    await page.keyboard.press("Space");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].payments[0].paid);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
    const moved = await page.evaluate(() => [
        [...document.querySelectorAll(".ptable tbody tr")].map((tr) => tr.id),
        document.activeElement.dataset.p,
    ]);
    assert.deepEqual(moved, [["pay-pb", "pay-pa"], "pa"]);
    await page.close();
});

test("Escape closes help and the File menu together; Ctrl+S does nothing while a dialog is open", async () => {
    const page = await filed();
    // The drawer covers the File button, so the menu is opened underneath it.
    await page.click("[data-act=menu]");
    await app(page, (a) => {
        a.S.help = true;
        a.drawLayer();
    });
    assert.equal(await page.locator("#helpDrawer").count(), 1);
    assert.equal(await page.locator(".dropdown").count(), 1);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".dropdown"));
    assert.equal(await page.locator("#helpDrawer").count(), 0);
    await page.keyboard.press("F1");
    assert.equal(await page.locator("#helpDrawer").count(), 1);
    await page.keyboard.press("F1");
    assert.equal(await page.locator("#helpDrawer").count(), 0);

    await page.evaluate(() => {
        const files = globalThis.__fakeFiles;
        const set = files.set.bind(files);
        globalThis.__writes = 0;
        files.set = (k, v) => (globalThis.__writes++, set(k, v));
    });
    await page.click("[data-act=about]");
    await page.keyboard.press("Control+s");
    await page.waitForTimeout(50);
    assert.equal(await page.evaluate(() => __writes), 0);
    assert.equal(await dialog(page).count(), 1);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+s");
    await page.waitForFunction(() => __writes === 1);
    assert.equal(await page.textContent("#toast"), "Saved.");
    await page.close();
});

test("without a document the shortcuts that need one do nothing, and the platform keeps the others", async () => {
    const page = await t.open();
    await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        globalThis.__asked = 0;
        host.pickSave = async () => (__asked++, null);
        globalThis.__keys = [];
        // Added after the page's own handler, so it sees what that handler did.
        document.addEventListener(
            "keydown",
            (e) => e.key.length === 1 && __keys.push([e.key.toLowerCase(), e.defaultPrevented]),
        );
    });
    const cases = [
        ["Control+p", true],
        ["Control+Shift+S", true],
        ["Control+Shift+P", true],
        ["Control+a", false],
        ["Control+z", false],
    ];
    for (const [key] of cases) await page.keyboard.press(key);
    await page.waitForTimeout(50);
    assert.deepEqual(
        await page.evaluate(() => __keys),
        cases.map(([key, prevented]) => [key.at(-1).toLowerCase(), prevented]),
    );
    assert.deepEqual(await page.evaluate(() => [__asked, __S.doc, document.querySelectorAll("#layer .scrim").length]), [
        0,
        null,
        0,
    ]);
    await page.close();
});

test("the due-payments banner sums what is overdue and what is due soon, and hides on ×", async () => {
    const day = (offset) => {
        const d = new Date();
        d.setDate(d.getDate() + offset);
        return [d.getFullYear(), d.getMonth() + 1, d.getDate()].map((n) => String(n).padStart(2, "0")).join("-");
    };
    const pay = (amount, due, paid = false) => ({ id: "p" + amount + due, amount, due, paid, note: "" });
    const doc = {
        format: "qlr",
        version: 1,
        groups: [
            {
                id: "g1",
                name: "Venue",
                items: [
                    {
                        id: "i1",
                        name: "Hall",
                        payments: [
                            pay(100, day(-3)),
                            pay(50, day(-1)),
                            pay(20, day(5)),
                            pay(999, day(-2), true),
                            pay(7, day(30)),
                        ],
                    },
                ],
            },
        ],
    };
    const page = await t.open({
        files: { "/w/Due.qlr": JSON.stringify(doc) },
        app: { "state.json": JSON.stringify({ lastPath: "/w/Due.qlr" }) },
    });
    const banner = page.locator("#banner");
    assert.equal(await banner.isVisible(), true);
    assert.equal(
        await banner.locator(".grow").textContent(),
        "2 payments are overdue (€150) and 1 payment is due in the next 14 days (€20).",
    );
    assert.equal(await banner.locator("strong").textContent(), "2 payments are overdue");
    await banner.locator("text=See payments").click();
    await page.waitForFunction(() => __S.view === "payments");
    assert.equal(await banner.isVisible(), true);
    await banner.locator("[aria-label=Dismiss]").click();
    assert.equal(await banner.isVisible(), false);
    await page.close();
});

test("another screen, a new budget, an opened file and a restore show from the top; a redraw keeps the place", async () => {
    const page = await t.open({
        files: { "/w/Other.qlr": JSON.stringify({ format: "qlr", version: 1, groups: [] }) },
    });
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    const scrolled = async (view) => {
        await page.click(`.tab[data-v=${view}]`);
        await page.waitForFunction((v) => __S.view === v, view);
        if (view === "expenses") await page.click("[data-act=expandAll]");
        await page.evaluate(() => new Promise((r) => setTimeout(r, 40)));
        await page.evaluate(() => (document.getElementById("view").scrollTop = 600));
        return page.evaluate(() => document.getElementById("view").scrollTop);
    };
    const top = () =>
        page.evaluate(() => new Promise((r) => setTimeout(() => r(document.getElementById("view").scrollTop), 60)));

    const at = await scrolled("expenses");
    assert.ok(at > 0);
    await page.evaluate(async () => {
        __S.doc.groups[0].items[0].est = 1;
        (await import("./js/controller/saving.js")).changed();
    });
    assert.equal(await top(), at, "a redraw of the same screen");
    await page.click(".tab[data-v=overview]");
    assert.equal(await top(), 0, "another screen");

    await scrolled("expenses");
    await page.evaluate(() => (globalThis.__nextOpen = "/w/Other.qlr"));
    await page.keyboard.press("Control+o");
    await answer(page, "Don’t save");
    await page.waitForFunction(() => __S.path === "/w/Other.qlr");
    assert.equal(await top(), 0, "an opened file");

    await page.evaluate(() =>
        __fakeBackups.unshift({
            name: "Old__2026-01-02_030405.qlr",
            text: JSON.stringify(__S.doc),
            modified: 0,
            size: 1,
        }),
    );
    await scrolled("settings");
    await page.click('[data-act=restore][data-v="Old__2026-01-02_030405.qlr"]');
    await answer(page, "Restore");
    await page.waitForFunction(() => __S.view === "overview");
    assert.equal(await top(), 0, "a restore");

    await page.keyboard.press("Control+n");
    await page.waitForFunction(() => !__S.doc);
    assert.equal(await top(), 0, "a new budget");
    await page.close();
});
