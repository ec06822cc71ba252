// Small budgets for the screen tests, written as the file holds them, and the steps that open
// one and read what a screen shows without relying on its styling classes.

import { settled } from "./lib.js";

export const PATH = "/w/Test.qlr";

export const pay = (id, amount, due = "", paid = false, note = "") => ({ id, amount, due, paid, note });
export const item = (id, name, est = 0, act = 0, payments = [], more = {}) => ({
    id,
    name,
    est,
    act,
    perGuest: false,
    payments,
    ...more,
});
export const group = (id, name, items = [], more = {}) => ({
    id,
    name,
    key: "",
    limit: null,
    open: true,
    items,
    ...more,
});
export const budget = (groups, more = {}) => ({
    format: "qlr",
    version: 1,
    currency: "EUR",
    guests: 0,
    budget: 0,
    groups,
    ...more,
});

// The budget in a file that start-up opens, on the given screen.
export async function opened(t, doc, view = "overview") {
    const page = await t.open({
        files: { [PATH]: JSON.stringify(doc) },
        app: { "state.json": JSON.stringify({ lastPath: PATH }) },
    });
    await page.waitForFunction(() => __S.doc);
    if (view !== "overview") await go(page, view);
    return page;
}

// The example budget, made from the welcome screen, on the given screen.
export async function example(page, view = "overview") {
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    await settled(page);
    if (view !== "overview") await go(page, view);
}

export async function go(page, view) {
    await page.click(`#menubar [data-act=go][data-v=${view}]`);
    await page.waitForFunction((v) => __S.view === v, view);
    await settled(page);
}

// Today is fixed at noon of `day`; the screen is drawn again for it.
export async function today(page, day) {
    await page.clock.setFixedTime(new Date(day + "T12:00:00"));
    await page.evaluate(async () => (await import("./js/controller/redraw.js")).renderNow());
}

// The date text n days after `day`.
export function daysAfter(day, n) {
    const t = new Date(day + "T00:00:00Z");
    t.setUTCDate(t.getUTCDate() + n);
    return t.toISOString().slice(0, 10);
}

export const saved = (page) => page.evaluate((p) => JSON.parse(__fakeFiles.get(p)), PATH);

// The budget's file once `check` holds for it; the autosave writes 900 ms after the last change,
// so a change that has not arrived 2.5 s later never will.
export async function written(page, check, what = "the change") {
    const end = Date.now() + 2500;
    for (;;) {
        const doc = await saved(page);
        if (check(doc)) return doc;
        if (Date.now() > end) throw new Error(`${what} did not reach the file`);
        await page.waitForTimeout(50);
    }
}

// The budget in place of the open one, on the given screen, without a reload.
export function show(page, doc, view = "overview") {
    return page.evaluate(
        async ([doc, view, path]) => {
            const { setDoc } = await import("./js/controller/files.js");
            const { showScreen } = await import("./js/controller/screen.js");
            const { renderNow } = await import("./js/controller/redraw.js");
            const m = await import("./js/model.js");
            setDoc(m.normalize(doc), path, null);
            showScreen(view);
            renderNow();
        },
        [doc, view, PATH],
    );
}

// Finders that go by texts and headings, never by the styling classes:
// leaf(root, text): the innermost element whose whole text is `text`;
// cell(root, text): the texts of that element and its siblings (a figure's label, value, line);
// card(title): the largest part of the screen that holds the heading `title` and no other.
const FINDERS = `({
    leaf(root, text) {
        return [...root.querySelectorAll("*")].find((e) => e.textContent === text && ![...e.children].some((c) => c.textContent === text)) ?? null;
    },
    cell(root, text) {
        const el = this.leaf(root, text);
        return el && [...el.parentElement.children].map((c) => c.textContent);
    },
    card(title) {
        let c = [...document.querySelectorAll("#view h2, #view h3")].find((h) => h.textContent === title);
        while (c?.parentElement && c.parentElement.querySelectorAll("h2, h3").length === 1) c = c.parentElement;
        return c ?? null;
    },
})`;

// Runs fn(h, arg) in the page, h holding the finders above.
export const look = (page, fn, arg) =>
    page.evaluate(
        ([finders, src, a]) => new Function("h", "a", `return (${src})(h, a)`)(eval(finders), a),
        [FINDERS, fn.toString(), arg],
    );
