// Hostile budget files (tests/hostile, made by make.js there) opened in the real window with
// the Open command: each opens as the budget the loading rules make of it, with its texts as
// typed, or is refused with one plain sentence; no script of theirs runs, no amount spills out
// of the window, and nothing hangs.

import assert from "node:assert/strict";
import { copyFile, readdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { Key } from "selenium-webdriver";
import { launch } from "./harness.js";
import { normalize, groupTitle } from "../../page/js/model.js";
import { fmt } from "../../page/js/ui.js";

const HOSTILE = join(import.meta.dirname, "..", "hostile");
const PASSWORD = "hostile";
const DAMAGED = "This file is damaged or is not a Quillory file.";

// Every file of the set in the program's working folder; every attempt of a script to run, or
// of markup to load, is counted from the first moment.
async function start(more = async () => {}) {
    const app = await launch({
        async setup(dir) {
            for (const name of await readdir(HOSTILE))
                if (name.endsWith(".qlr")) await copyFile(join(HOSTILE, name), join(dir, name));
            await more(dir);
        },
    });
    await app.until(() => document.querySelector("#welcomeForm"));
    await app.run(() => {
        globalThis.__violations = [];
        document.addEventListener("securitypolicyviolation", (e) => __violations.push(e.effectiveDirective));
    });
    return app;
}

// The Open command from the keyboard, the file dialog answered with the file.
async function openFile(app, name) {
    await app.run(
        async (path) => {
            (await import("./js/host.js")).host.pickOpen = async () => path;
        },
        join(app.dir, name),
    );
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("o").keyUp(Key.CONTROL).perform();
}

const dialog = (app) =>
    app.until(() => {
        const d = [...document.querySelectorAll("#layer .scrim")].pop();
        return d && [d.querySelector("h2").textContent, d.querySelector(".mb p").textContent];
    });

const press = (app, label) =>
    app.run(
        (text) =>
            [...document.querySelectorAll("#layer .scrim .mf button")].find((b) => b.textContent === text).click(),
        label,
    );

async function givePassword(app, password) {
    await app.run((pw) => {
        document.querySelector("#layer [name=pw]").value = pw;
        document.querySelector("#layer .btn.primary").click();
    }, password);
}

// The file is open with no dialog left. Its budget as the window holds it is given with the one
// that loading makes of the file here (a file without `created` gets the time of loading), both
// as text, where a lone surrogate is escaped.
async function opened(app, name) {
    await app.until((n) => window.__S?.path?.endsWith("/" + n) && !document.querySelector("#layer .scrim"), name);
    const timeless = (doc) => JSON.stringify({ ...doc, created: "" });
    const text = await readFile(join(HOSTILE, name), "utf8");
    const doc = JSON.parse(await app.run(() => JSON.stringify(__S.doc)));
    return {
        doc,
        text: timeless(doc),
        want: text.startsWith('{"format":"qlr-locked"') ? null : timeless(normalize(JSON.parse(text))),
    };
}

async function show(app, view) {
    await app.run((v) => document.querySelector(`#menubar [data-act=go][data-v=${v}]`).click(), view);
    await app.until((v) => __S.view === v && document.querySelector("#view").children.length, view);
    if (view === "expenses") {
        await app.run(() => document.querySelector("[data-act=expandAll]").click());
        await app.until(() => __S.doc.groups.every((g) => g.open));
    }
    await sleep(100);
}

// No script of a file ran, no markup of it became an element, nothing was even tried against
// the page's policy; the window is not scrolled sideways and every amount drawn keeps inside it
// (one in a category out of sight is not laid out, and measuring it would lay it out).
const harmless = (app) =>
    app.run(() => {
        const W = document.documentElement.clientWidth;
        const spilled = [...document.querySelectorAll(".cut")].filter((e) => {
            if (!e.checkVisibility({ contentVisibilityAuto: true })) return false;
            const r = e.getBoundingClientRect();
            return r.width > 0 && (r.right > W + 1 || r.left < -1);
        });
        return {
            pwned: globalThis.__pwned ?? null,
            violations: __violations,
            injected: document.querySelectorAll(
                "#view img[src=x], #view script, #view svg[onload], #view iframe, #view a[href^=javascript]",
            ).length,
            sideways:
                document.documentElement.scrollWidth > W ||
                document.querySelector("#view").scrollWidth > document.querySelector("#view").clientWidth,
            spilled: spilled.slice(0, 3).map((e) => `${e.tagName} ${e.getAttribute("class")}`),
            wholeTooltips: [...document.querySelectorAll(".cut")].every((e) => e.title === e.textContent),
        };
    });
const HARMLESS = { pwned: null, violations: [], injected: 0, sideways: false, spilled: [], wholeTooltips: true };

const VIEWS = ["overview", "expenses", "payments", "settings"];

test("files that open hold what the loading rules make of them, with their texts as typed, on every screen", async () => {
    const app = await start();
    try {
        // Markup and script in every text: shown as text, run nowhere.
        await openFile(app, "markup.qlr");
        const markup = await opened(app, "markup.qlr");
        assert.equal(markup.text, markup.want);
        const d = markup.doc;
        for (const view of VIEWS) {
            await show(app, view);
            assert.deepEqual(await harmless(app), HARMLESS, `markup.qlr on ${view}`);
        }
        assert.equal(await app.run(() => document.querySelector('#view [data-f="doc.location"]').value), d.location);
        await show(app, "expenses");
        const expenses = await app.run(() => ({
            titles: [...document.querySelectorAll("#view [data-cat] .cn")].map((p) => p.textContent),
            names: [...document.querySelectorAll('#view [data-f="it.name"]')].map((f) => f.value),
        }));
        assert.deepEqual(expenses, {
            titles: d.groups.map((g) => groupTitle(d, g)),
            names: d.groups.map((g) => g.items[0].name),
        });
        await show(app, "payments");
        const notes = await app.run(() =>
            [...document.querySelectorAll('#view [data-f="p.paid"]')].map(
                (b) => b.closest("tr").children[2].textContent,
            ),
        );
        assert.deepEqual(notes.sort(), d.groups.map((g) => g.items[0].payments[0].note).sort());

        // Amounts of up to 1e308: kept, cut to their boxes and whole in their tooltips.
        await openFile(app, "huge-numbers.qlr");
        const huge = await opened(app, "huge-numbers.qlr");
        assert.equal(huge.text, huge.want);
        assert.deepEqual(
            [
                huge.doc.budget,
                huge.doc.groups[0].limit,
                huge.doc.groups[0].items[2].est,
                huge.doc.groups[0].items[2].act,
                huge.doc.groups[0].items[2].payments[0].amount,
            ],
            [1e308, 1e308, 0, 0, 0],
        );
        const banner = await app.run(() =>
            [...document.querySelectorAll("#banner .cut")].map((c) => [c.title, c.scrollWidth > c.clientWidth]),
        );
        assert.deepEqual(banner, [[fmt(1e308, "CHF "), true]], "the overdue sum in the banner");
        for (const view of VIEWS) {
            await show(app, view);
            assert.deepEqual(await harmless(app), HARMLESS, `huge-numbers.qlr on ${view}`);
        }

        // The other files that open: what loading made of them, screen by screen.
        const cases = [
            [
                "deep-nesting.qlr",
                (doc) => [
                    doc.guests,
                    doc.budget,
                    doc.home.rate,
                    doc.scenarioGuests,
                    doc.groups[0].limit,
                    doc.groups[0].items[0].est,
                    doc.groups[0].items[0].act,
                    doc.groups[0].items[0].payments[0].amount,
                ],
                [120, 30000, 0.84, 0, 0, 4500, 0, 1500],
            ],
            [
                "long-texts.qlr",
                (doc) => [
                    doc.couple.p1.length,
                    doc.location.length,
                    doc.groups[0].name.length,
                    doc.groups[0].items[0].notes.length,
                ],
                [60, 120, 120, 1000],
            ],
            [
                "lone-surrogates.qlr",
                (doc) => [doc.couple.p1, doc.couple.p2, doc.location, doc.groups[0].name],
                ["Zo\ud800ë", "\udfffAna", "x".repeat(119), "\ud83d cake \ude00"],
            ],
            [
                "prototype-keys.qlr",
                (doc) => [doc.budget, doc.guests, doc.location, doc.groups[0].name, doc.groups[0].items[0].est],
                [0, 0, "Kept", "Category", 0],
            ],
            // Its payments screen has a test of its own below.
            [
                "many-categories.qlr",
                (doc) => [doc.groups.length, doc.groups.at(-1).items.length],
                [1000, 5],
                ["overview", "expenses", "settings"],
            ],
        ];
        for (const [name, read, want, views = VIEWS] of cases) {
            await openFile(app, name);
            const got = await opened(app, name);
            assert.equal(got.text, got.want, name);
            assert.deepEqual(read(got.doc), want, name);
            for (const view of views) {
                await show(app, view);
                assert.deepEqual(await harmless(app), HARMLESS, `${name} on ${view}`);
            }
        }
        assert.equal(await app.run(() => ({}).name ?? null), null, "nothing reached Object.prototype");

        // Lone surrogates survive a save: the file holds them escaped, as they came.
        await app.run(async () => {
            __S.doc.groups[0].items[0].name = "Saved";
            (await import("./js/controller/saving.js")).changed();
        });
        await app.until(() => !__S.dirty && !__S.saveError);
        const saved = await readFile(join(app.dir, "lone-surrogates.qlr"), "utf8");
        assert.ok(saved.includes('"p1":"Zo\\ud800ë","p2":"\\udfffAna"'), saved.slice(0, 120));
        assert.equal(normalize(JSON.parse(saved)).groups[0].name, "\ud83d cake \ude00");
    } finally {
        await app.quit();
    }
});

test("files that cannot be budgets are refused in one sentence, and the open budget stays", async () => {
    const app = await start();
    try {
        await openFile(app, "prototype-keys.qlr");
        await opened(app, "prototype-keys.qlr");
        const cases = [
            ["byte-order-mark.qlr", DAMAGED],
            ["locked-format-case.qlr", "This is not a Quillory file."],
            ["many-records.qlr", "This budget is too large to open."],
        ];
        for (const [name, message] of cases) {
            await openFile(app, name);
            assert.deepEqual(await dialog(app), ["Could not open the file.", message], name);
            await press(app, "OK");
            await app.until(() => !document.querySelector("#layer .scrim"));
            assert.equal(await app.run(() => __S.path.split("/").pop()), "prototype-keys.qlr", name);
        }
        // A locked file whose opened text is no budget is refused the same way after its password.
        await openFile(app, "locked-not-a-budget.qlr");
        assert.deepEqual(await dialog(app), [
            "Enter the password.",
            "“locked-not-a-budget.qlr” is locked with a password.",
        ]);
        await givePassword(app, PASSWORD);
        assert.deepEqual(await dialog(app), ["Could not open the file.", "This is not a Quillory file."]);
        await press(app, "OK");
        assert.equal(
            await app.until(() => !document.querySelector("#layer .scrim") && __S.path.split("/").pop()),
            "prototype-keys.qlr",
        );
        assert.deepEqual(await harmless(app), HARMLESS);
    } finally {
        await app.quit();
    }
});

test("locked files with fields of the wrong types open with the password, or ask again with a reason", async () => {
    const app = await start();
    try {
        // A count nested a hundred thousand lists deep, and a budget nested as deep inside.
        await openFile(app, "deep-locked.qlr");
        assert.deepEqual(await dialog(app), ["Enter the password.", "“deep-locked.qlr” is locked with a password."]);
        await givePassword(app, PASSWORD);
        const deep = await opened(app, "deep-locked.qlr");
        assert.deepEqual(
            [deep.doc.location, deep.doc.guests, await app.run(() => __S.session.iter)],
            ["Oia", 80, 100000],
        );

        // The count as text, v and kdf of other types.
        await openFile(app, "locked-odd-fields.qlr");
        await dialog(app);
        await givePassword(app, PASSWORD);
        assert.equal((await opened(app, "locked-odd-fields.qlr")).doc.location, "Fira");

        const refused = [
            ["locked-salt-number.qlr", "This locked file is damaged. Try again."],
            ["locked-data-list.qlr", "That password does not open this file. Try again."],
        ];
        for (const [name, again] of refused) {
            await openFile(app, name);
            assert.deepEqual(await dialog(app), ["Enter the password.", `“${name}” is locked with a password.`], name);
            await givePassword(app, PASSWORD);
            await app.until((t) => document.querySelector("#layer .scrim .mb p")?.textContent === t, again);
            await press(app, "Cancel");
            assert.equal(
                await app.until(() => !document.querySelector("#layer .scrim") && __S.path.split("/").pop()),
                "locked-odd-fields.qlr",
                name,
            );
        }
        assert.deepEqual(await harmless(app), HARMLESS);
    } finally {
        await app.quit();
    }
});

// The right password opened it, so asking again could not help.
test("a locked file whose opened text is not JSON is refused as damaged once its password is given", async () => {
    const app = await start();
    try {
        await openFile(app, "locked-not-json.qlr");
        await dialog(app);
        await givePassword(app, PASSWORD);
        await app.until(() => document.querySelector("#layer .scrim h2")?.textContent === "Could not open the file.");
        assert.equal(await app.run(() => document.querySelector("#layer .scrim .mb p").textContent), DAMAGED);
    } finally {
        await app.quit();
    }
});

// WebKit counts the width of a list's longest option as overflow of the page around it.
test("items with the longest names leave the payments screen as wide as the window", async () => {
    const app = await start();
    try {
        await openFile(app, "many-categories.qlr");
        await opened(app, "many-categories.qlr");
        await show(app, "payments");
        assert.deepEqual(await harmless(app), HARMLESS);
    } finally {
        await app.quit();
    }
});

// 16 000 items whose notes are 1000 characters: about 17 MB saved, within the file limit, and a
// third more once sealed, past it. The notes show on no screen, so the budget draws quickly.
function nearLimit() {
    const items = Array.from({ length: 16000 }, (_, k) => ({
        id: "i" + k,
        name: "Item " + k,
        est: 1,
        notes: "n".repeat(1000),
    }));
    return JSON.stringify(
        normalize({ format: "qlr", version: 1, location: "Oia", groups: [{ id: "g1", name: "Many", items }] }),
    );
}

test("a budget that locking would make too large for a file is refused at save in plain words, and its file is kept", async () => {
    const text = nearLimit();
    const app = await start((dir) => writeFile(join(dir, "Near.qlr"), text));
    try {
        await openFile(app, "Near.qlr");
        await app.until(() => window.__S?.path?.endsWith("/Near.qlr"));
        await show(app, "settings");
        await app.run(() => document.querySelector("#view [data-act=setPw]").click());
        await dialog(app);
        await app.run(() => {
            for (const name of ["a", "b"]) document.querySelector(`#layer [name=${name}]`).value = "long enough";
            document.querySelector("#layer .btn.primary").click();
        });
        assert.equal(await app.until(() => __S.saveError), "This budget is too large to save.");
        assert.equal(
            await app.until(() => document.querySelector("#footer .warn")?.textContent),
            "Could not save: This budget is too large to save.",
        );
        assert.equal(await readFile(join(app.dir, "Near.qlr"), "utf8"), text);
    } finally {
        await app.quit();
    }
});
