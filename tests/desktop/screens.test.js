// The working screens in the real window: an item typed with the keyboard on the expenses screen
// reaches the budget's file, each screen shows the example budget's figures, with a picture of it
// kept in build/screens/ for a person to look at, and the payment form's list of items shows in
// the platform's own popup what the page holds.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import { promisify } from "node:util";
import { launch, BUILD } from "./harness.js";

const run = promisify(execFile);

const PLAN = {
    format: "qlr",
    version: 1,
    guests: 80,
    budget: 20000,
    groups: [{ id: "g1", name: "Flowers", open: true, items: [] }],
};

test("an item typed on the expenses screen reaches the file on disk", async () => {
    const args = [];
    const app = await launch({
        args,
        async setup(dir) {
            await writeFile(join(dir, "Plan.qlr"), JSON.stringify(PLAN));
            args.push(join(dir, "Plan.qlr"));
        },
    });
    try {
        await app.until(() => __S.doc && __S.path);
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        await app.until(() => document.querySelector("[data-act=addItem]"));
        await app.driver.findElement(By.css("[data-act=addItem]")).click();
        // The new item's name field takes the focus by itself.
        await app.until(() => document.activeElement?.getAttribute("data-f") === "it.name");
        await app.driver.switchTo().activeElement().sendKeys("Bridal bouquet", Key.TAB);
        await app.until(() => document.activeElement?.getAttribute("data-f") === "it.perGuest");
        await app.driver.switchTo().activeElement().sendKeys(Key.TAB, "1.250,50", Key.ENTER);

        const onDisk = async () => JSON.parse(await readFile(join(app.dir, "Plan.qlr"), "utf8")).groups[0].items[0];
        const end = Date.now() + 5000;
        while (!((await onDisk())?.est === 1250.5) && Date.now() < end) await sleep(100);
        const item = await onDisk();
        assert.deepEqual([item.name, item.est], ["Bridal bouquet", 1250.5]);
        assert.equal(await app.run(() => document.querySelector('[data-f="it.est"]').value), "1,250.5");
    } finally {
        await app.quit();
    }
});

test("the three screens show the example budget's figures in the real web view", async () => {
    const dir = join(BUILD, "screens");
    await mkdir(dir, { recursive: true });
    const app = await launch();
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        await app.run(() => document.querySelector("[data-act=example]").click());
        await app.until(() => document.querySelector(".hero"));
        await app.run(() => document.querySelector("[data-act=hideBanner]")?.click());
        const expected = {
            overview: ["€51,160", "Photography & video is €500 over its limit of €5,500.", "Coming up."],
            expenses: [
                "Every cost, in one place.",
                "Left of €55,000",
                "120 guests · €426 each",
                "Payments for Venue fee",
            ],
            payments: ["23 payments", "€26,660", "Not planned yet"],
        };
        for (const [view, texts] of Object.entries(expected)) {
            await app.run((v) => document.querySelector(`.tab[data-v=${v}]`).click(), view);
            await app.until((v) => __S.view === v, view);
            await app.run(() => document.fonts.ready.then(() => true));
            if (view === "expenses") {
                // One item's payment editor open, as a couple would see it while planning.
                await app.run(() => document.querySelector("[data-act=togglePay]").click());
                await app.until(() => document.querySelector("tr.pays"));
            }
            await sleep(300);
            await app.screenshot(join(dir, `${view}.png`));
            const shown = await app.run(() => document.querySelector("#view").textContent.replace(/\s+/g, " "));
            for (const text of texts) assert.ok(shown.includes(text), `${view} shows ${text}`);
        }
    } finally {
        await app.quit();
    }
});

// The rows of the web view's open list popup as the accessibility bus reports them, in order:
// GTK draws the popup itself, so this is what the couple sees and what a screen reader reads.
const POPUP_ROWS = `
import json, pyatspi
rows = None
desktop = pyatspi.Registry.getDesktop(0)
for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
    for win in (app.getChildAtIndex(i) for i in range(app.childCount)):
        found = pyatspi.findDescendant(win, lambda n: n.getRoleName() == "tree table")
        if found is not None:
            rows = [c.name for c in found if c.getRoleName() == "table cell"]
print(json.dumps(rows))
`;

test("the payment form's list shows each category's title, as typed, in the window's popup", async () => {
    const app = await launch({ env: { NO_AT_BRIDGE: "0" } });
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        await app.run(() => document.querySelector("[data-act=example]").click());
        await app.until(() => window.__S?.doc);
        // Titles with every character that markup gives a meaning to.
        const want = await app.run(async () => {
            const { groupTitle } = await import("./js/model.js");
            const d = __S.doc;
            Object.assign(d.groups[0], { key: "", name: 'Rings <i>gold</i> &amp; "silver"' });
            Object.assign(d.groups[1], { key: "", name: "Cake > 3 tiers & <b" });
            document.querySelector(".tab[data-v=payments]").click();
            return d.groups
                .filter((g) => g.items.length)
                .flatMap((g) => [groupTitle(d, g), ...g.items.map((it) => it.name || "Untitled item")]);
        });
        assert.ok(want.includes("Ceremony & legal") && want.includes("Vure's attire & beauty"));
        const [x, y] = await app.until(() => {
            const list = document.querySelector("#view [data-pf=item]");
            if (!list) return null;
            list.scrollIntoView({ block: "center" });
            const r = list.getBoundingClientRect();
            return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];
        });
        const [main] = await app.windows();
        await app.xdotool("mousemove", "--window", main, String(x), String(y), "click", "1");
        const env = await app.tools();
        // The popup opens a moment after the click.
        let rows = null;
        for (const end = Date.now() + 20000; !rows?.length && Date.now() < end; await sleep(200))
            rows = JSON.parse((await run("/usr/bin/python3", ["-c", POPUP_ROWS], { env })).stdout);
        assert.deepEqual(rows, want);
        await app.xdotool("key", "Escape");
    } finally {
        await app.quit();
    }
});
