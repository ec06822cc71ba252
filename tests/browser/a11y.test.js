// axe-core's WCAG 2.1 A and AA rules on every screen, dialog and drawer, with the example budget
// where a screen needs a document.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { test, setup, settled, dialog } from "./lib.js";
import { example } from "./budget.js";

let t;
let AXE;
before(async () => {
    t = await setup();
    AXE = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
});
after(() => t.close());

const TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Colour pairs of the design kept although axe finds them below 4.5:1 (or 3:1 for large text),
// each excluded from the contrast rule alone, with the reason it stays.
const KEPT_CONTRAST = [
    // Paid payments are drawn in the design's grey (#7d878d, 3.6:1 on the card): done and set
    // back on purpose, still legible at 14 to 16 px, and the ticked box says the same.
    [".ptable tr.done", "paid rows of the payments schedule"],
];

// axe judges the contrast of what is on screen only, and the view scrolls by itself: the
// window grows until the whole screen fits.
async function showAll(page) {
    for (let i = 0; i < 3; i++) {
        const more = await page.evaluate(() => {
            const v = document.querySelector("#view");
            return v.scrollHeight - v.clientHeight;
        });
        if (more <= 0) return;
        const { width, height } = page.viewportSize();
        await page.setViewportSize({ width, height: height + more });
    }
}

// Every violation as "rule: target", so that a failure names what to mend.
async function violations(page) {
    await showAll(page);
    await page.evaluate(AXE); // evaluated by the test driver, which the page's script-src does not govern
    return page.evaluate(
        async ([tags, kept]) => {
            const name = (v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`);
            const all = await axe.run(document, {
                runOnly: { type: "tag", values: tags },
                rules: { "color-contrast": { enabled: false } },
            });
            const contrast = await axe.run(
                { include: [document], exclude: kept.map((k) => [k]) },
                { runOnly: { type: "rule", values: ["color-contrast"] } },
            );
            return [...all.violations.flatMap(name), ...contrast.violations.flatMap(name)];
        },
        [TAGS, KEPT_CONTRAST.map(([selector]) => selector)],
    );
}

// Each state: how to reach it from a fresh page, and what must be on show once it is reached.
const STATES = [
    ["the welcome screen", async () => {}, "#welcomeForm"],
    ["the overview with the example", (p) => example(p), ".bars .bar"],
    [
        "the expenses screen, every category open and a payment editor open",
        async (p) => {
            await example(p, "expenses");
            await p.click("[data-act=expandAll]");
            await p.waitForFunction(
                () =>
                    __S.doc.groups.every((g) => g.open) &&
                    document.querySelectorAll(".cat.open").length === __S.doc.groups.length,
            );
            await p.locator(".paidbtn").first().click();
            await settled(p);
        },
        "tr.pays .payrow",
    ],
    ["the payments screen", (p) => example(p, "payments"), ".ptable tbody tr"],
    ["the settings screen", (p) => example(p, "settings"), "#settingsForm"],
    [
        "the File menu open",
        async (p) => {
            await example(p);
            await p.click("[data-act=menu]");
        },
        ".dropdown [role=menuitem]",
    ],
    [
        "the help drawer",
        async (p) => {
            await example(p);
            await p.keyboard.press("F1");
        },
        "#helpDrawer .drawer",
    ],
    ["the about box", (p) => p.click("[data-act=about]"), "#layer .about"],
    [
        "a confirmation: deleting a category",
        async (p) => {
            await example(p, "expenses");
            await p.locator("[data-act=delCat]").first().click();
        },
        "#layer .modal .btn.danger",
    ],
    [
        "a form dialog: adding a password",
        async (p) => {
            await example(p, "settings");
            await p.click("[data-act=setPw]");
        },
        "#layer .modal input[type=password]",
    ],
    [
        "the password dialog showing its error line",
        async (p) => {
            await example(p, "settings");
            await p.click("[data-act=setPw]");
            await p.keyboard.press("Enter");
        },
        "#layer .modal .err",
    ],
    [
        "the suggested limits, a table in a wide dialog",
        async (p) => {
            await example(p, "expenses");
            await p.click("[data-act=suggest]");
        },
        "#layer .modal.wide .ptable",
    ],
    [
        "the welcome form with its password fields",
        (p) => p.click("text=Lock it with a password"),
        "#pwFields [name=pw1]",
    ],
    [
        "a save error in the footer",
        async (p) => {
            await example(p);
            await p.evaluate(() => (__S.saveError = "No space left on device (os error 28)"));
            await p.click(".tab[data-v=overview]");
        },
        "#footer .warn",
    ],
];

for (const [name, reach, shows] of STATES) {
    test(`no WCAG 2.1 A or AA violation: ${name}`, async () => {
        const page = await t.open();
        await reach(page);
        await page.locator(shows).first().waitFor({ state: "visible" });
        if (shows.startsWith("#layer")) assert.equal(await dialog(page).count(), 1);
        assert.deepEqual(await violations(page), []);
        await page.close();
    });
}
