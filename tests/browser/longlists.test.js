// Long lists are drawn as windows onto them: the keyboard walks every row, the focused row is
// never dropped, and what is in sight stays in place while the window follows a scroll.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, settled } from "./lib.js";
import { setup } from "./lib.js";
import { opened } from "./budget.js";
import { generated } from "../../bench/shared.js";
import { exampleDoc } from "../../page/js/model.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

// 2000 items in 40 open categories, 5000 payments.
const large = () => {
    const doc = JSON.parse(JSON.stringify(generated()));
    for (const g of doc.groups) g.open = true;
    return doc;
};
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));
const focused = (page) =>
    page.evaluate(() => {
        const el = document.activeElement;
        return { row: el.closest("tr")?.id ?? null, f: el.dataset.f ?? el.dataset.act ?? null };
    });

test("Tab walks every payment of a long schedule in its order, through the rows not drawn when it began", async () => {
    const page = await opened(t, large(), "payments");
    const order = await page.evaluate(async () => {
        const { allPayments } = await import("./js/model.js");
        const all = allPayments(__S.doc);
        return [...all.filter((e) => !e.p.paid), ...all.filter((e) => e.p.paid)].map((e) => "pay-" + e.p.id);
    });
    assert.ok((await page.locator("#view tbody tr[id^=pay-]").count()) < 200, "the schedule is drawn as a window");
    await page.locator('#view [data-f="p.paid"]').first().focus();
    const rows = [];
    for (let k = 0; k < 400; k++) {
        const at = await focused(page);
        if (at.f === "p.paid") rows.push(at.row);
        await page.keyboard.press("Tab");
    }
    assert.deepEqual(rows, order.slice(0, 200));
    await page.close();
});

test("the focused row stays drawn out of sight: Space ticks it there, and the screen shows it ticked when back", async () => {
    const page = await opened(t, large(), "expenses");
    const box = '#view [data-f="it.perGuest"]';
    const id = await page.locator(box).nth(3).getAttribute("data-i");
    await page.locator(`${box}[data-i="${id}"]`).focus();
    await page.evaluate(() => (document.getElementById("view").scrollTop = 60000));
    await frames(page);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.i), id);
    const itemOf = (id) => __S.doc.groups.flatMap((g) => g.items).find((it) => it.id === id);
    const perGuest = (id) => page.evaluate(`(${itemOf})(${JSON.stringify(id)}).perGuest`);
    const before = await perGuest(id);
    await page.keyboard.press("Space");
    await settled(page);
    await frames(page);
    const now = await page.evaluate(() => [document.activeElement.dataset.i, document.activeElement.checked]);
    assert.deepEqual([...now, await perGuest(id)], [id, !before, !before]);
    await page.close();
});

test("Tab and Shift+Tab walk every category's controls in order, through categories far from sight when it began", async () => {
    // The first category long and open, the others folded: their heads reach far below sight.
    const doc = large();
    for (const g of doc.groups.slice(1)) g.open = false;
    const page = await opened(t, doc, "expenses");
    // A control as the walk names it: its field or action, its category and its item.
    await page.evaluate(
        () => (globalThis.__who = (el) => [el.dataset.f, el.dataset.act, el.dataset.g, el.dataset.i].join(" ")),
    );
    // Every control of the screen drawn whole, in order, from the first category's last one on.
    const order = await page.evaluate(async (first) => {
        const [V, { tabbables }] = await Promise.all([import("./js/views.js"), import("./js/ui.js")]);
        const whole = document.createElement("div");
        whole.innerHTML = V.expenses({ ...__S, windows: null });
        document.body.append(whole);
        const all = tabbables(whole).map(__who);
        whole.remove();
        return all.slice(all.indexOf(` delCat ${first} `));
    }, doc.groups[0].id);
    assert.ok((await page.locator("#view section.cat.far").count()) > 20, "categories far from sight are left out");
    await page.locator(`#view [data-act=delCat][data-g="${doc.groups[0].id}"]`).focus();
    await frames(page);
    const walk = async (key, n) => {
        const seen = [];
        for (let k = 0; k < n; k++) {
            await page.keyboard.press(key);
            await frames(page);
            seen.push(await page.evaluate(() => __who(document.activeElement)));
        }
        return seen;
    };
    const ahead = order.slice(1, 81);
    assert.deepEqual(await walk("Tab", ahead.length), ahead);
    assert.deepEqual(await walk("Shift+Tab", ahead.length), [...ahead.slice(0, -1)].reverse().concat(order[0]));
    await page.close();
});

test("while the window follows a scroll, the rows in sight move with the scroll and by nothing else", async () => {
    const page = await opened(t, large(), "payments");
    // Steps shorter than the screen's height, as a wheel or the arrow keys make them.
    await page.evaluate(() => (document.getElementById("view").scrollTop = 20000));
    await frames(page);
    for (const by of [350, 350, 350, 350, 350, 350, -500, -500, -500, -500, -500]) {
        const seen = await page.evaluate(() => {
            const top = document.getElementById("view").getBoundingClientRect().top;
            const row = [...document.querySelectorAll("#view tr[id^=pay-]")].find(
                (r) => r.getBoundingClientRect().top > top,
            );
            return { id: row.id, top: row.getBoundingClientRect().top };
        });
        await page.evaluate((by) => (document.getElementById("view").scrollTop += by), by);
        await frames(page);
        await frames(page);
        const now = await page.evaluate((id) => document.getElementById(id)?.getBoundingClientRect().top, seen.id);
        assert.ok(Math.abs(now - (seen.top - by)) < 1, `${seen.id} at ${now}, not ${seen.top - by}`);
    }
    await page.close();
});

// Every row WebKitGTK lays out costs it about a millisecond, so a screen shown anew must not draw
// rows only to take them away once it has measured where they are.
test("a screen shown anew draws its long lists' rows in sight once, and takes none away", async () => {
    const doc = exampleDoc(new Date("2026-12-30T12:00:00"));
    for (const g of doc.groups) g.open = true;
    for (const shown of [doc, large()]) {
        const page = await opened(t, shown, "overview");
        await page.evaluate(() => {
            globalThis.__removed = [];
            new MutationObserver((records) => {
                for (const r of records)
                    for (const n of r.removedNodes) if (n.matches?.("tr[id^=it-]")) __removed.push(n.id);
            }).observe(document.getElementById("view"), { subtree: true, childList: true });
        });
        await page.click(".tab[data-v=expenses]");
        await settled(page);
        const drawn = await page.evaluate(() => {
            const view = document.getElementById("view").getBoundingClientRect();
            const inSight = (el) => {
                const box = el.getBoundingClientRect();
                return box.bottom > view.top && box.top < view.bottom;
            };
            return {
                removed: __removed,
                rows: [...document.querySelectorAll("#view tr[id^=it-]")].filter(inSight).length,
                gaps: [...document.querySelectorAll("#view tr.gap")].filter(inSight).length,
            };
        });
        assert.deepEqual(drawn.removed, []);
        assert.ok(drawn.rows > 5 && drawn.gaps === 0, JSON.stringify(drawn));
        await page.close();
    }
});

// Drawn first with every category far and then again with those near sight, the screen would
// lay out twice before its first frame; guessed from where its categories were last drawn, it is
// drawn once, and as the two passes would have drawn it.
test("the Expenses screen shown again is drawn in one pass, the same as in the two of its first showing", async () => {
    const doc = exampleDoc(new Date("2026-12-30T12:00:00"));
    for (const g of doc.groups) g.open = true;
    for (const shown of [doc, large()]) {
        const page = await opened(t, shown, "overview");
        // The view's markup once the click's redraw is done, and whether it drew anything twice:
        // changed or took away a node that it had put in.
        const redrawn = async () => {
            await page.evaluate(() => {
                const view = document.getElementById("view");
                globalThis.__drawn = new Promise((done) => {
                    new MutationObserver((records, watch) => {
                        watch.disconnect();
                        const added = new Set(records.flatMap((r) => [...r.addedNodes]));
                        const inAdded = (n) => {
                            for (; n && n !== view; n = n.parentNode) if (added.has(n)) return true;
                            return false;
                        };
                        // The totals bar is put in anew on purpose, as WebKitGTK would not repaint it changed.
                        const bar = (r) => [...r.addedNodes, ...r.removedNodes].every((n) => n.id === "totals");
                        const twice = records.some(
                            (r) =>
                                (r.type === "attributes" && inAdded(r.target)) ||
                                (!bar(r) && [...r.removedNodes].some(inAdded)),
                        );
                        // Attributes in the order of their names: a morph keeps an element's own.
                        const markup = (n) =>
                            n.nodeType === Node.TEXT_NODE
                                ? n.data
                                : `<${n.localName}${[...n.attributes]
                                      .map((a) => ` ${a.name}="${a.value}"`)
                                      .sort()
                                      .join("")}>${[...n.childNodes].map(markup).join("")}</>`;
                        done({ markup: markup(view), twice });
                    }).observe(view, { subtree: true, childList: true, attributes: true });
                });
            });
            await page.click(".tab[data-v=expenses]");
            return page.evaluate(() => __drawn);
        };
        const first = await redrawn();
        assert.ok(first.twice, "the first showing is drawn far, then near sight");
        await page.click(".tab[data-v=overview]");
        await settled(page);
        const again = await redrawn();
        assert.equal(again.twice, false);
        assert.equal(again.markup, first.markup);
        await page.close();
    }
});

// The rows of the margin, out of sight, would make the action's own frame later by their layout.
test("a category opened draws the rows in sight in its frame, and the margin beyond sight after it", async () => {
    const doc = large();
    doc.groups[0].open = false;
    const page = await opened(t, doc, "expenses");
    await page.evaluate(() => {
        globalThis.__added = [];
        globalThis.__frame = 0;
        const count = () => (__frame++, requestAnimationFrame(count));
        count();
        const view = document.getElementById("view");
        new MutationObserver((records) => {
            const sight = view.getBoundingClientRect();
            for (const r of records)
                for (const n of r.addedNodes)
                    if (n.matches?.("tr[id^=it-]")) {
                        const box = n.getBoundingClientRect();
                        __added.push({ frame: __frame, inSight: box.bottom > sight.top && box.top < sight.bottom });
                    }
        }).observe(view, { subtree: true, childList: true });
    });
    await page.click(`#view button.chev[data-g="${doc.groups[0].id}"]`);
    for (let k = 0; k < 4; k++) await frames(page);
    const added = await page.evaluate(() => __added);
    const first = added.filter((a) => a.frame === added[0].frame);
    const later = added.filter((a) => a.frame !== added[0].frame);
    assert.ok(first.length > 5 && first.every((a) => a.inSight), JSON.stringify(first));
    assert.ok(later.length > 0 && later.every((a) => !a.inSight), JSON.stringify(later));
    const below = await page.evaluate(() => {
        const view = document.getElementById("view").getBoundingClientRect();
        const rows = [...document.querySelectorAll("#view tr[id^=it-]")].map((row) => row.getBoundingClientRect());
        return rows.filter((box) => box.top >= view.bottom && box.top < view.bottom + view.height / 2).length;
    });
    assert.ok(below > 3, `${below} rows drawn within half a screen below sight`);
    await page.close();
});

test("after a jump to a place where no row is drawn, what is in sight stays put while the rows come", async () => {
    // Rows lower than the first one, which the rows left out are drawn as tall as.
    const doc = large();
    for (const it of doc.groups[0].items.slice(10)) Object.assign(it, { payments: [], perGuest: false });
    const page = await opened(t, doc, "expenses");
    const button = `#view [data-act=addItem][data-g="${doc.groups[0].id}"]`;
    const at = () => page.evaluate((s) => document.querySelector(s).getBoundingClientRect().top, button);
    await page.evaluate((s) => document.querySelector(s).scrollIntoView({ block: "center" }), button);
    const before = await at();
    await frames(page);
    await frames(page);
    assert.ok(Math.abs((await at()) - before) < 1, `the Add button moved from ${before} to ${await at()}`);
    await page.close();
});

test("the payment form's long list of items holds the chosen one until it takes the focus, then every item", async () => {
    const page = await opened(t, large(), "payments");
    const select = page.locator("#view [data-pf=item]");
    const options = () => select.locator("option").count();
    assert.equal(await options(), 1);
    const [first, second] = await page.evaluate(() => __S.doc.groups[0].items.slice(0, 2).map((it) => it.id));
    assert.equal(await select.inputValue(), `${await page.evaluate(() => __S.doc.groups[0].id)}|${first}`);
    await select.focus();
    assert.equal(await options(), 2000);
    await page.keyboard.press("ArrowDown");
    await page.fill("#view [data-pf=amount]", "75");
    await page.click("#view [data-act=payFormAdd]");
    await settled(page);
    const added = await page.evaluate(
        (id) => __S.doc.groups[0].items.find((it) => it.id === id).payments.some((p) => p.amount === 75),
        second,
    );
    assert.ok(added, "the payment went to the item chosen with the keyboard");
    assert.equal(await options(), 1, "the list holds the chosen item again");
    assert.equal(await select.inputValue(), `${await page.evaluate(() => __S.doc.groups[0].id)}|${second}`);
    await page.close();
});
