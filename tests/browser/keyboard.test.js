// The keyboard alone: the focus held by an open dialog, moved into the help drawer and back,
// kept on the menu bar's controls across a redraw; the tab order of the menu bar; the
// categories folded and opened without a mouse.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, settled, dialog } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const ui = (page, fn) =>
    page.evaluate(async (src) => new Function("ui", `return (${src})(ui)`)(await import("./js/ui.js")), fn.toString());

// The focused element in a few words: where it lies and what it is called.
const focused = (page) =>
    page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return "body";
        const where = el.closest("#layer .scrim:last-child")
            ? "dialog"
            : el.closest("#layer")
              ? "older dialog"
              : el.closest("#helpDrawer")
                ? "drawer"
                : el.closest("#menubar")
                  ? "menubar"
                  : "page";
        const what =
            el.getAttribute("aria-label") ||
            el.getAttribute("name") ||
            el.getAttribute("data-f") ||
            el.textContent.trim() ||
            el.id;
        return `${where} ${what}`;
    });

// The element focused after each of `n` presses of `key`.
async function stops(page, key, n) {
    const seen = [];
    for (let i = 0; i < n; i++) {
        await page.keyboard.press(key);
        seen.push(await focused(page));
    }
    return seen;
}

async function example(page) {
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    await settled(page);
}

async function screen(page, key) {
    await page.click(`.tab[data-v=${key}]`);
    await page.waitForFunction((k) => __S.view === k, key);
    await settled(page);
}

// The same wait as `settled`, for when the page is already drawn.
const redrawn = (page) => page.evaluate(() => new Promise((r) => setTimeout(r, 40)));

const PW = ["dialog a", "dialog b", "dialog Cancel", "dialog Use this password"];

test("Tab and Shift+Tab go round the open dialog's controls and never reach the page behind", async () => {
    const page = await t.open();
    await example(page);
    await screen(page, "settings");
    await page.click("[data-act=setPw]");
    assert.equal(await focused(page), "dialog a");
    const round = [...PW.slice(1), ...PW];
    assert.deepEqual(await stops(page, "Tab", round.length), round);
    assert.deepEqual(await stops(page, "Shift+Tab", round.length), [...round].reverse().slice(1).concat("dialog a"));

    // The fault first seen: five Tabs and Enter from the first field reached the tabs behind.
    await page.keyboard.press("Escape");
    await page.click("[data-act=setPw]");
    for (let i = 0; i < 5; i++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await redrawn(page);
    assert.equal(await page.evaluate(() => __S.view), "settings");
    assert.equal(await dialog(page).count(), 1);
    // Enter in the second field pressed the primary button, whose check keeps the dialog open.
    assert.equal(await dialog(page).locator(".err").textContent(), "Please type a password.");

    // Escape closes it and the focus goes back to the button that opened it.
    await page.keyboard.press("Escape");
    assert.equal(await dialog(page).count(), 0);
    assert.equal(await focused(page), "page Add a password");
    await page.close();
});

test("the focus stays in the newest dialog only, in the about box too, and returns from where Tab cannot start", async () => {
    const page = await t.open();
    const cases = [
        ["about box", (p) => p.click("[data-act=about]"), "dialog Close", ["dialog Close", "dialog Close"]],
        [
            "a confirmation over another",
            (p) =>
                ui(p, (u) => {
                    u.confirmBox("Restore this backup?", "x", "Restore");
                    u.confirmBox("Delete this item?", "y", "Delete", "danger");
                }),
            "dialog Cancel",
            ["dialog Delete", "dialog Cancel", "dialog Delete"],
        ],
    ];
    for (const [name, open, first, round] of cases) {
        await open(page);
        assert.equal(await focused(page), first, name);
        assert.deepEqual(await stops(page, "Tab", round.length), round, name);
        assert.deepEqual(
            await stops(page, "Shift+Tab", round.length),
            [...round].reverse().slice(1).concat(first),
            name,
        );
        // A click on the dimmed area takes the focus from the box; the next Tab brings it back.
        await page.mouse.click(5, 5);
        assert.equal(await focused(page), "body", name);
        assert.deepEqual(await stops(page, "Tab", 1), [first], name);
        while (await dialog(page).count()) await page.keyboard.press("Escape");
    }
    await page.close();
});

test("F1 puts the focus in the help drawer; closing it gives the focus back, or to the view when that element is gone", async () => {
    const page = await t.open();
    await example(page);
    await screen(page, "settings");
    const closers = [
        ["F1", (p) => p.keyboard.press("F1")],
        ["Escape", (p) => p.keyboard.press("Escape")],
        ["Enter on ✕", (p) => p.keyboard.press("Enter")],
        ["a click on ✕", (p) => p.click("#helpDrawer [data-act=help]")],
        // The drawer lies over the ? button, which the keyboard still reaches.
        [
            "Enter on ?",
            async (p) => {
                await p.focus("#menubar [data-act=help]");
                await p.keyboard.press("Enter");
            },
        ],
    ];
    for (const [how, close] of closers) {
        await page.focus('[data-f="doc.location"]');
        await page.keyboard.press("F1");
        assert.equal(await focused(page), "drawer Close help", how);
        await close(page);
        assert.equal(await page.locator("#helpDrawer").count(), 0, how);
        assert.equal(await focused(page), "page location", how);
    }

    // The element is gone by the time the drawer closes.
    await page.focus("[data-act=setPw]");
    await page.keyboard.press("F1");
    await page.evaluate(() => document.querySelector("[data-act=setPw]").remove());
    await page.keyboard.press("F1");
    assert.equal(await page.evaluate(() => document.activeElement.id), "view");

    // The drawer traps nothing: focus put in the page beside it stays there when it closes.
    await page.keyboard.press("F1");
    await page.click('[data-f="doc.p1"]');
    await page.keyboard.press("F1");
    assert.equal(await focused(page), "page p1");

    // Over a dialog the drawer joins the dialog's round and gives the focus back to it.
    await page.click("[data-act=about]");
    await page.keyboard.press("F1");
    assert.equal(await focused(page), "drawer Close help");
    assert.deepEqual(await stops(page, "Tab", 2), ["dialog Close", "drawer Close help"]);
    await page.keyboard.press("F1");
    assert.equal(await focused(page), "dialog Close");
    await page.close();
});

test("Tab from the top reaches the tabs, File, help and About in order", async () => {
    const page = await t.open();
    await example(page);
    // A click on the brand, which takes no focus, starts the Tab order at the top of the page.
    await page.click(".brand");
    const bar = [
        "menubar Overview",
        "menubar Expenses",
        "menubar Payments",
        "menubar Settings",
        "menubar File ▾",
        "menubar How it works",
        "menubar About",
    ];
    assert.deepEqual(await stops(page, "Tab", bar.length), bar);
    await page.close();
});

test("a tab used with Enter keeps the focus; File opens its menu on the keys of a menu button", async () => {
    const page = await t.open();
    await example(page);
    await page.focus(".tab[data-v=expenses]");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.view === "expenses");
    await redrawn(page);
    assert.deepEqual(
        await page.evaluate(() => [
            document.activeElement.dataset.v,
            document.activeElement.getAttribute("aria-current"),
        ]),
        ["expenses", "page"],
    );
    assert.deepEqual(await stops(page, "Tab", 1), ["menubar Payments"]);

    // File is a menu button: Enter opens the list on its first entry, the arrows, Home, End and a
    // letter move among the entries.
    await page.focus("[data-act=menu]");
    await page.keyboard.press("Enter");
    await redrawn(page);
    assert.equal(await page.locator(".dropdown").count(), 1);
    assert.equal(await focused(page), "menubar New budget…Ctrl+N");
    for (const [key, want] of [
        ["ArrowDown", "menubar Open…Ctrl+O"],
        ["End", "menubar Password & backups"],
        ["ArrowDown", "menubar New budget…Ctrl+N"],
        ["ArrowUp", "menubar Password & backups"],
        ["Home", "menubar New budget…Ctrl+N"],
        ["e", "menubar Export to Excel…"],
        ["s", "menubar SaveCtrl+S"],
        ["s", "menubar Save as…"],
    ])
        assert.deepEqual(await stops(page, key, 1), [want], key);
    // Escape on an entry closes the list and leaves the focus on File, where Up opens it on its last.
    await page.keyboard.press("Escape");
    await redrawn(page);
    assert.equal(await page.locator(".dropdown").count(), 0);
    assert.equal(await focused(page), "menubar File ▾");
    await page.keyboard.press("ArrowUp");
    await redrawn(page);
    assert.equal(await focused(page), "menubar Password & backups");
    await page.close();
});

test("a category folds with Enter and Space on its chevron, which keeps the focus", async () => {
    const page = await t.open();
    await example(page);
    await screen(page, "expenses");
    // Reached by Tab from the toolbar's last button.
    await page.focus("[data-act=collapseAll]");
    await page.keyboard.press("Enter");
    await redrawn(page);
    await page.keyboard.press("Tab");
    const gid = await page.evaluate(() =>
        document.activeElement.matches("button.chev") ? document.activeElement.dataset.g : null,
    );
    assert.equal(gid, await page.evaluate(() => __S.doc.groups[0].id));
    const shown = [];
    for (const key of ["Enter", "Space", "Enter"]) {
        await page.keyboard.press(key);
        await redrawn(page);
        shown.push(
            await page.evaluate(
                (g) => [
                    __S.doc.groups[0].open,
                    document.querySelector(`[data-cat="${g}"]`).classList.contains("open"),
                    document.activeElement.matches(`button.chev[data-g="${g}"]`),
                ],
                gid,
            ),
        );
    }
    assert.deepEqual(shown, [
        [true, true, true],
        [false, false, true],
        [true, true, true],
    ]);
    await page.close();
});

test("the overview's category rows are buttons on the Tab path, and Enter opens that category", async () => {
    const page = await t.open();
    await example(page);
    const bars = await page.evaluate(() =>
        [...document.querySelectorAll(".bars .bar")].map((b) => [b.tagName, b.dataset.g]),
    );
    assert.equal(bars.length, await page.evaluate(() => __S.doc.groups.length));
    assert.ok(bars.every(([tag]) => tag === "BUTTON"));
    await page.focus("[data-act=go][data-v=expenses].btn");
    const path = [];
    for (let i = 0; i < bars.length; i++) {
        await page.keyboard.press("Tab");
        path.push(await page.evaluate(() => document.activeElement.dataset.g ?? null));
    }
    assert.deepEqual(
        path,
        bars.map(([, g]) => g),
    );
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.view === "expenses");
    const last = bars.at(-1)[1];
    assert.deepEqual(
        await page.evaluate(() => __S.doc.groups.map((g) => g.open)),
        bars.map(([, g]) => g === last),
    );
    await page.close();
});

test("a button that goes when pressed leaves the focus on the nearest control; a new payment's amount takes it", async () => {
    const page = await t.open();
    await example(page);
    const press = async (selector) => {
        await page.focus(selector);
        await page.keyboard.press("Enter");
    };
    await page.fill('#view input[data-f=scenario]:not([type="range"])', "150");
    await page.keyboard.press("Tab");
    for (const act of ["resetScenario", "applyScenario"]) {
        if (act === "applyScenario") {
            await page.fill('#view input[data-f=scenario]:not([type="range"])', "130");
            await page.keyboard.press("Tab");
        }
        await press(`[data-act=${act}]`);
        await redrawn(page);
        assert.equal(await focused(page), "page Guests", act);
    }

    await screen(page, "settings");
    await press("[data-act=addOptional][data-v=welcome]");
    await redrawn(page);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.v), "dayafter");

    await screen(page, "expenses");
    const [first, second] = await page.evaluate(() => __S.doc.groups.slice(0, 2).map((g) => g.id));
    await press(`[data-act=delCat][data-g="${first}"]`);
    await dialog(page).waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await redrawn(page);
    assert.deepEqual(
        await page.evaluate(() => [document.activeElement.dataset.act, document.activeElement.dataset.g]),
        ["toggleCat", second],
    );

    await page.click(`button[data-act=toggleCat][data-g="${second}"]`);
    await redrawn(page);
    const [i1, i2] = await page.evaluate(() => __S.doc.groups[0].items.slice(0, 2).map((it) => it.id));
    await press(`[data-act=togglePay][data-i="${i2}"]`);
    await redrawn(page);
    await press(`[data-act=addPay][data-i="${i2}"]`);
    await redrawn(page);
    const amount = await page.evaluate(() => [document.activeElement.dataset.f, document.activeElement.dataset.i]);
    assert.deepEqual(amount, ["p.amount", i2]);
    await press(`[data-act=delItem][data-i="${i1}"]`);
    await dialog(page).waitFor();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await redrawn(page);
    assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.f, document.activeElement.dataset.i]), [
        "it.name",
        i2,
    ]);
    await page.close();
});

test("the help drawer keeps Tab within it; Ctrl+W and Ctrl+Q close the window the close button's way", async () => {
    const page = await t.open();
    await example(page);
    await page.keyboard.press("F1");
    assert.deepEqual(await stops(page, "Tab", 2), ["drawer Close help", "drawer Close help"]);
    assert.deepEqual(await stops(page, "Shift+Tab", 1), ["drawer Close help"]);
    assert.match(await page.textContent("#helpDrawer .keys"), /Ctrl\+W close · Ctrl\+Q quit/);
    await page.keyboard.press("F1");

    const closes = await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        let n = 0;
        host.close = () => n++;
        const field = document.querySelector('#view input[data-f=scenario]:not([type="range"])');
        field.focus();
        for (const key of ["w", "q", "W"])
            field.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true, cancelable: true }));
        return n;
    });
    assert.equal(closes, 3);
    await page.close();
});
