// A long list in the real window, with real input (xdotool): the mouse wheel scrolls through the
// schedule's window with every row in sight drawn, Tab, held down, walks its rows in order, and
// the payment form's list of all items opens whole. On a long expenses screen, a category deleted
// draws the next one's rows once, and a far category's Add button that the wheel brings into
// sight stays under the pointer for a real click.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";
import { setTimeout as sleep } from "node:timers/promises";
import { launch } from "./harness.js";
import { generated } from "../../bench/shared.js";

const run = promisify(execFile);

// The window with `doc` given on its command line.
const launchWith = (doc) =>
    launch({
        args: ["Docs/Long.qlr"],
        async setup(dir) {
            await mkdir(join(dir, "Docs"));
            await writeFile(join(dir, "Docs", "Long.qlr"), JSON.stringify(doc));
        },
    });

// Run in the page: the schedule's rows in sight, and whether a run of rows left out is among them.
function inSight() {
    const view = document.getElementById("view").getBoundingClientRect();
    const seen = [...document.querySelectorAll("#view tbody[data-window] > tr")].filter((row) => {
        const box = row.getBoundingClientRect();
        return box.bottom > view.top && box.top < view.bottom;
    });
    return { rows: seen.filter((row) => row.id).map((row) => row.id), gap: seen.some((row) => row.dataset.gap) };
}

test("the wheel scrolls a long schedule with every row in sight drawn, Tab walks its rows in order, the list of items opens whole", async () => {
    const app = await launchWith(generated({ items: 400, groups: 8 }));
    const x = { env: { DISPLAY: app.display } };
    try {
        await app.until(() => __S.path);
        const [win] = await app.windows();
        await run("xdotool", ["windowfocus", "--sync", win], x);
        await app.run(() => document.querySelector(".tab[data-v=payments]").click());
        await app.until(() => document.querySelector("#view tbody[data-window]"));
        const order = await app.run(async () => {
            const { allPayments } = await import("./js/model.js");
            const all = allPayments(__S.doc);
            return [...all.filter((e) => !e.p.paid), ...all.filter((e) => e.p.paid)].map((e) => "pay-" + e.p.id);
        });

        await run("xdotool", ["mousemove", "--window", win, "700", "500"], x);
        for (const button of ["5", "5", "5", "4"]) {
            await run("xdotool", ["click", "--repeat", "25", "--delay", "15", button], x);
            await sleep(400);
            const seen = await app.run(inSight);
            assert.equal(seen.gap, false, "no run of rows left out is in sight");
            const first = order.indexOf(seen.rows[0]);
            assert.ok(first > 0, "the wheel scrolled into the schedule");
            assert.deepEqual(seen.rows, order.slice(first, first + seen.rows.length));
        }

        // Each row has two stops, its box and its delete button: 120 keys go 60 rows on.
        await app.run(() => (document.getElementById("view").scrollTop = 0));
        await sleep(300);
        await app.run((id) => document.querySelector(`#${id} [data-f="p.paid"]`).focus(), order[0]);
        await run("xdotool", ["key", "--delay", "20", ...Array(120).fill("Tab")], x);
        await sleep(400);
        const at = await app.run(() => [document.activeElement.closest("tr")?.id, document.activeElement.dataset.f]);
        assert.deepEqual(at, [order[60], "p.paid"]);
        assert.equal((await app.run(inSight)).gap, false);

        // The payment form's list of items, filled as the click gives it the focus, opens whole.
        await app.run(() => (document.getElementById("view").scrollTop = 0));
        const select = "#view [data-pf=item]";
        assert.equal(await app.run((s) => document.querySelectorAll(`${s} option`).length, select), 1);
        const [cx, cy] = await app.run((s) => {
            const box = document.querySelector(s).getBoundingClientRect();
            return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
        }, select);
        await run("xdotool", ["mousemove", "--window", win, String(cx), String(cy)], x);
        await run("xdotool", ["click", "1"], x);
        await sleep(600);
        await run("xdotool", ["key", "--delay", "60", "Down", "Down", "Return"], x);
        await sleep(300);
        const third = await app.run(() => `${__S.doc.groups[0].id}|${__S.doc.groups[0].items[2].id}`);
        assert.deepEqual(
            await app.run(
                (s) => [document.querySelectorAll(`${s} option`).length, document.querySelector(s).value],
                select,
            ),
            [400, third],
        );
    } finally {
        await app.quit();
    }
});

// Run in the page: the screen position of an element's middle.
function middle(selector) {
    const box = document.querySelector(selector).getBoundingClientRect();
    return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
}

test("a category deleted from its foot draws the next one's rows once, and real Tab keys walk the folded heads far below in order", async () => {
    // Two long open categories, then 38 folded ones reaching far below sight.
    const doc = generated();
    doc.groups.forEach((g, k) => (g.open = k < 2));
    const app = await launchWith(doc);
    const x = { env: { DISPLAY: app.display } };
    // A real click, once the element is in sight and nothing lies over it, as a user would scroll
    // on: the rows the redraw draws in place of those left out can move it from where the scroll
    // put it, under the totals bar.
    const click = async (selector) => {
        const [cx, cy] = await app.until(async (s) => {
            document.querySelector(s).scrollIntoView({ block: "nearest" });
            await new Promise((settled) => setTimeout(settled, 300));
            const el = document.querySelector(s);
            const box = el.getBoundingClientRect();
            const [x, y] = [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
            return el.contains(document.elementFromPoint(x, y)) && [x, y];
        }, selector);
        await run("xdotool", ["mousemove", "--window", win, String(cx), String(cy)], x);
        await run("xdotool", ["click", "1"], x);
    };
    let win;
    try {
        await app.until(() => __S.path);
        [win] = await app.windows();
        await run("xdotool", ["windowfocus", "--sync", win], x);
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        await app.until(() => document.querySelector("#view section.cat.far"));

        // The first category's Delete, at its foot, below what the screen first shows.
        const [first, next] = doc.groups;
        const del = `#view [data-act=delCat][data-g="${first.id}"]`;
        await click(del);
        await app.until(() => document.querySelector("#layer .modal .btn.danger"));
        await app.run(
            (ids) => {
                globalThis.__removed = [];
                new MutationObserver((records) => {
                    for (const r of records)
                        for (const n of r.removedNodes) if (n.id && ids.includes(n.id)) __removed.push(n.id);
                }).observe(document.getElementById("view"), { subtree: true, childList: true });
            },
            next.items.map((it) => "it-" + it.id),
        );
        await click("#layer .modal .btn.danger");
        await app.until((g) => __S.doc.groups[0].id === g, next.id);
        await sleep(500);
        assert.deepEqual(await app.run(() => __removed), [], "no row of the next category was drawn only to go");
        assert.equal(await app.run(() => document.activeElement.dataset.g), next.id);

        // From the next category's Delete, Tab by Tab through the folded heads, as drawn whole.
        const order = await app.run(async (g) => {
            const [V, { tabbables }] = await Promise.all([import("./js/views.js"), import("./js/ui.js")]);
            const whole = document.createElement("div");
            whole.innerHTML = V.expenses({ ...__S, windows: null });
            document.body.append(whole);
            const all = tabbables(whole).map((el) => `${el.dataset.act ?? el.dataset.f} ${el.dataset.g}`);
            whole.remove();
            return all.slice(all.indexOf(`delCat ${g}`) + 1, all.indexOf(`delCat ${g}`) + 41);
        }, next.id);
        await click(`#view [data-act=delCat][data-g="${next.id}"]`);
        await app.until(() => document.querySelector("#layer .modal"));
        await run("xdotool", ["key", "Escape"], x);
        await app.until(() => !document.querySelector("#layer .modal"));
        const walked = [];
        for (const _ of order) {
            await run("xdotool", ["key", "Tab"], x);
            await sleep(60);
            walked.push(
                await app.run(
                    () =>
                        `${document.activeElement.dataset.act ?? document.activeElement.dataset.f} ${document.activeElement.dataset.g}`,
                ),
            );
        }
        assert.deepEqual(walked, order);
    } finally {
        await app.quit();
    }
});

test("the wheel brings a far category's Add button into sight, and a real click on it adds an item there", async () => {
    const doc = generated();
    for (const g of doc.groups) g.open = true;
    const app = await launchWith(doc);
    const x = { env: { DISPLAY: app.display } };
    try {
        await app.until(() => __S.path);
        const [win] = await app.windows();
        await run("xdotool", ["windowfocus", "--sync", win], x);
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        const second = doc.groups[1];
        const add = `#view [data-act=addItem][data-g="${second.id}"]`;
        await app.until((g) => document.querySelector(`#view section.cat.far[data-cat="${g}"]`), second.id);

        // Down by the wheel until the button is well within sight, its rows drawn by then.
        await run("xdotool", ["mousemove", "--window", win, "700", "500"], x);
        const inSight = (s) => {
            const button = document.querySelector(s);
            if (!button) return false;
            const box = button.getBoundingClientRect();
            const view = document.getElementById("view").getBoundingClientRect();
            return box.top > view.top + 100 && box.bottom < view.bottom - 100;
        };
        for (let n = 0; n < 60 && !(await app.run(inSight, add)); n++) {
            await run("xdotool", ["click", "--repeat", "3", "--delay", "15", "5"], x);
            await sleep(150);
        }
        assert.ok(await app.run(inSight, add), "the wheel brought the Add button into sight");
        // The wheel's scroll is animated: it has come to rest once two looks agree.
        const scrolled = () => document.getElementById("view").scrollTop;
        let last;
        let now = await app.run(scrolled);
        do {
            last = now;
            await sleep(100);
            now = await app.run(scrolled);
        } while (now !== last);
        // Clicked where it was seen: no redraw moves it from under the pointer.
        const [cx, cy] = await app.run(middle, add);
        await sleep(400);
        assert.deepEqual(await app.run(middle, add), [cx, cy], "the Add button stayed where it was seen");
        await run("xdotool", ["mousemove", "--window", win, String(cx), String(cy)], x);
        await run("xdotool", ["click", "1"], x);
        await app.until((g, n) => __S.doc.groups.find((x) => x.id === g).items.length === n, second.id, 51);
        await sleep(300);
        const focused = await app.run((g) => {
            const el = document.activeElement;
            const box = el.getBoundingClientRect();
            const view = document.getElementById("view").getBoundingClientRect();
            const added = __S.doc.groups.find((x) => x.id === g).items.at(-1);
            return [el.dataset.f, el.dataset.i === added.id, box.top >= view.top && box.bottom <= view.bottom];
        }, second.id);
        assert.deepEqual(focused, ["it.name", true, true], "the new item's name has the focus, in sight");
    } finally {
        await app.quit();
    }
});
