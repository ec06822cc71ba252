// The redraw's oracle, shared by the browser and the desktop tests: random budgets and random
// sequences of what a couple does on the screens, run in the page through its own event handlers;
// after every step the drawn page must equal a fresh draw of the same state, apart from what the
// redraw is meant to keep (the focused control's text, caret and scroll). A long list is drawn as
// a window onto it: its drawn rows must be the fresh whole list's rows in their places, with
// every row in sight drawn.
import fc from "fast-check";

export const PATH = "/w/Oracle.qlr";
export const OTHER = "/w/Other.qlr";

// What a step does; `n` picks among the controls it could act on, `text` is what it types.
export const KINDS = [
    "go",
    "go",
    "field",
    "field",
    "field",
    "typeAndSave",
    "addCat",
    "renameCat",
    "delCat",
    "addItem",
    "delItem",
    "perGuest",
    "togglePay",
    "addPay",
    "addPayRest",
    "paid",
    "paid",
    "delPay",
    "payForm",
    "fold",
    "foldAll",
    "scenario",
    "slider",
    "applyScenario",
    "resetScenario",
    "undo",
    "redo",
    "help",
    "menu",
    "open",
    "restore",
    "new",
    "example",
    "scroll",
];

const TEXTS = [
    "",
    "0",
    "-14",
    "7000",
    "12.5",
    "1.005",
    "25.000",
    "1,234.56",
    "abc",
    "x".repeat(300),
    "Ümlaut & <b>",
    "  spaced  ",
    "99999999",
    "2027-06-12",
];

export const step = fc.record({
    a: fc.constantFrom(...KINDS),
    n: fc.nat(60),
    text: fc.constantFrom(...TEXTS),
});

// Small budgets whose ids repeat now and then and whose names hold markup.
const ID = fc.constantFrom("a", "b", "c", "d", "e", "f", "g", "h", "a&b", 'q"');
const NAME = fc.constantFrom(
    "",
    "Venue",
    "Ceremony & legal",
    "<i>Meal</i>",
    "Shoes",
    "{p1} attire",
    "Très long ".repeat(8),
);
const DUE = fc.constantFrom("", "2026-01-05", "2027-03-01", "2027-06-12", "2030-01-01");
const AMOUNT = fc.constantFrom(0, 0.5, 12, 65, 1200, 4800.75);
const payment = fc.record({ id: ID, amount: AMOUNT, due: DUE, paid: fc.boolean(), note: NAME });
const item = fc.record({
    id: ID,
    name: NAME,
    perGuest: fc.boolean(),
    est: AMOUNT,
    act: AMOUNT,
    payments: fc.array(payment, { maxLength: 3 }),
});
const group = fc.record({
    id: ID,
    key: fc.constantFrom("", "reception", "p1"),
    name: NAME,
    limit: fc.constantFrom(null, 100, 5000),
    open: fc.boolean(),
    items: fc.array(item, { maxLength: 4 }),
});
export const budget = fc.record({
    format: fc.constant("qlr"),
    version: fc.constant(1),
    couple: fc.record({ p1: fc.constantFrom("", "Vure", "Ann & Bo"), p2: fc.constantFrom("", "Davev") }),
    guests: fc.constantFrom(0, 3, 120),
    budget: fc.constantFrom(0, 30000),
    currency: fc.constantFrom("EUR", "CHF"),
    scenarioGuests: fc.constantFrom(null, 150),
    groups: fc.array(group, { maxLength: 4 }),
});
export const view = fc.constantFrom("overview", "expenses", "payments", "settings");

// Runs in the page: sets the budget, then takes the steps one by one, comparing after each.
// Answers { ok: true } or { step, kind, diff } for the first step after which the page differs.
// Self-contained, since its source is sent to the page.
export async function runSteps({ doc, other, view, steps, path, otherPath }) {
    const { S } = await import("./js/controller/state.js");
    const { drawLayer, renderNow } = await import("./js/controller/redraw.js");
    const { openPath } = await import("./js/controller/files.js");
    globalThis.__oracleViews ??= await import("./js/views.js?oracle");
    const V = globalThis.__oracleViews;
    const $ = (s) => document.querySelector(s);
    const all = (s) => [...document.querySelectorAll(s)].filter((el) => el.getClientRects().length);
    const pause = (ms = 0) => new Promise((r) => setTimeout(r, ms));
    async function until(check, ms = 3000) {
        const end = Date.now() + ms;
        while (!check()) {
            if (Date.now() > end)
                throw new Error(
                    "the page did not settle" +
                        (dialogOpen()
                            ? `: a dialog is open, “${$("#layer .scrim:last-child .modal")?.textContent}”`
                            : ""),
                );
            await pause(5);
        }
    }
    const dialogOpen = () => !!$("#layer .scrim");
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    // The page is settled when no dialog is open and the last redraw has run, also the one that a
    // scroll asks for in its next frame.
    async function settle() {
        await pause();
        await pause();
        await frame();
        await pause();
    }
    async function answerDialog(which = "last") {
        await until(dialogOpen);
        const input = $("#layer .scrim:last-child input[name=n]");
        if (input && input.dataset.text !== undefined) input.value = input.dataset.text;
        const buttons = [...document.querySelectorAll("#layer .scrim:last-child .mf button")];
        (which === "last" ? buttons[buttons.length - 1] : buttons.find((b) => b.textContent === which)).click();
        await until(() => !dialogOpen());
    }
    // Waits for `goal`, answering the questions that come on the way: `answers` maps a dialog's
    // title to the button pressed; any other dialog is a failure of the step. A dialog titled as
    // one of `ends` ends the step once answered.
    async function reach(goal, answers, ends = []) {
        const end = Date.now() + 5000;
        while (!goal()) {
            const title = $("#layer .scrim:last-child h2")?.textContent;
            if (title !== undefined) {
                if (!(title in answers))
                    throw new Error(`a dialog is open, “${$("#layer .scrim:last-child .modal").textContent}”`);
                await answerDialog(answers[title]);
                if (ends.includes(title)) return;
            }
            if (Date.now() > end) throw new Error("the page did not settle");
            await pause(5);
        }
    }
    const LEAVE = { "Keep this budget?": "Don’t save" };
    const key = (target, k, more = {}) =>
        target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...more }));
    const pick = (list, n) => (list.length ? list[n % list.length] : null);
    const press = (el) => {
        if (!el) return;
        el.focus();
        el.click();
    };
    const setValue = (el, text) => {
        el.focus();
        el.value = el.type === "date" ? (/^\d{4}-\d\d-\d\d$/.test(text) ? text : "") : text;
        el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    // Tab: the field's change, then the focus on the next control.
    const commit = (el) => {
        el.dispatchEvent(new Event("change", { bubbles: true }));
        const stops = all("#view input, #view button, #view select");
        stops[stops.indexOf(el) + 1]?.focus();
    };
    const textFields = () => all('#view input[data-f]:not([type="checkbox"]):not([type="range"])');

    const STEPS = {
        go: (s) => press(pick(all("#menubar [data-act=go]"), s.n)),
        async field(s) {
            const el = pick(textFields(), s.n);
            if (!el) return;
            setValue(el, s.text);
            commit(el);
        },
        // Typed and not committed, then Ctrl+S from the field.
        async typeAndSave(s) {
            const el = pick(textFields(), s.n);
            if (!el) return;
            setValue(el, s.text);
            key(el, "s", { ctrlKey: true });
            await pause(20);
            await until(() => !dialogOpen() || !!$("#layer .scrim"));
            if (dialogOpen()) await answerDialog();
        },
        async addCat(s) {
            const el = pick(all("[data-act=addCat]"), 0);
            if (!el) return;
            press(el);
            await until(dialogOpen);
            $("#layer input[name=n]").dataset.text = s.text;
            await answerDialog();
        },
        async renameCat(s) {
            const el = pick(all("[data-act=renameCat]"), s.n);
            if (!el) return;
            press(el);
            await until(dialogOpen);
            $("#layer input[name=n]").dataset.text = s.text;
            await answerDialog();
        },
        async delCat(s) {
            const el = pick(all("[data-act=delCat]"), s.n);
            if (!el) return;
            press(el);
            await answerDialog();
        },
        addItem: (s) => pick(all("[data-act=addItem]"), s.n)?.click(),
        async delItem(s) {
            const el = pick(all("[data-act=delItem]"), s.n);
            if (!el) return;
            press(el);
            await pause();
            if (dialogOpen()) await answerDialog();
        },
        perGuest: (s) => press(pick(all('[data-f="it.perGuest"]'), s.n)),
        togglePay: (s) => press(pick(all("[data-act=togglePay]"), s.n)),
        addPay: (s) => press(pick(all("[data-act=addPay]"), s.n)),
        addPayRest: (s) => press(pick(all("[data-act=addPayRest]"), s.n)),
        paid: (s) => press(pick(all('[data-f="p.paid"]'), s.n)),
        delPay: (s) => press(pick(all("[data-act=delPay]"), s.n)),
        // A payment added from the payments screen's form, with a good amount.
        async payForm(s) {
            const select = $("#view [data-pf=item]");
            if (!select || !select.options.length) return;
            select.value = select.options[s.n % select.options.length].value;
            setValue($("#view [data-pf=amount]"), String(10 + s.n));
            setValue($("#view [data-pf=note]"), s.text.slice(0, 20));
            press($("#view [data-act=payFormAdd]"));
            await pause();
            if (dialogOpen()) await answerDialog();
        },
        fold: (s) => press(pick(all("button[data-act=toggleCat]"), s.n)),
        foldAll: (s) => press(pick(all("[data-act=expandAll], [data-act=collapseAll]"), s.n)),
        async scenario(s) {
            const el = pick(all('#view input[data-f=scenario]:not([type="range"])'), 0);
            if (!el) return;
            setValue(el, s.text);
            commit(el);
        },
        slider(s) {
            const el = $('#view input[type="range"][data-f=scenario]');
            if (!el) return;
            el.focus();
            el.value = String(Number(el.min) + (s.n % (Number(el.max) - Number(el.min) + 1)));
            el.dispatchEvent(new Event("input", { bubbles: true }));
        },
        applyScenario: () => press(pick(all("[data-act=applyScenario]"), 0)),
        resetScenario: () => press(pick(all("[data-act=resetScenario]"), 0)),
        undo: () => key(document.body, "z", { ctrlKey: true }),
        redo: () => key(document.body, "Z", { ctrlKey: true, shiftKey: true }),
        help: () => key(document.body, "F1"),
        menu: () => press($("#menubar [data-act=menu]")),
        async open() {
            const before = S.doc;
            key(document.body, "o", { ctrlKey: true });
            await reach(() => S.doc !== before && !dialogOpen(), LEAVE);
        },
        async restore(s) {
            if (!S.doc) return;
            if (!all("[data-act=restore]").length) {
                press($("#menubar [data-act=go][data-v=settings]"));
                await until(() => all("[data-act=restore]").length > 0);
            }
            const before = S.doc;
            press(pick(all("[data-act=restore]"), s.n));
            // A backup pruned since the list was read cannot be restored, and says so.
            await reach(
                () => S.doc !== before && !dialogOpen(),
                { "Restore this backup?": "Restore", "Could not restore.": "OK" },
                ["Could not restore."],
            );
        },
        async new() {
            key(document.body, "n", { ctrlKey: true });
            await reach(() => !S.doc && !dialogOpen(), LEAVE);
        },
        async example() {
            const el = $("#view [data-act=example]");
            if (!el) return;
            press(el);
            await until(() => !!S.doc);
        },
        scroll(s) {
            const el = $("#view");
            el.scrollTop = (s.n / 60) * (el.scrollHeight - el.clientHeight);
        },
    };

    // A node as a comparable record: tag, attributes, the state of a control (but the focused
    // one's), and its children; comments (the block marks) and empty text left out.
    function shape(node, active) {
        if (node.nodeType === Node.TEXT_NODE) return node.data;
        const attrs = [...node.attributes].map((x) => `${x.name}=${x.value}`).sort();
        let state = "";
        if (node === active) state = "focused";
        else {
            if (node.type === "checkbox" || node.type === "radio") state = "checked " + node.checked;
            else if (node.tagName === "INPUT" || node.tagName === "SELECT" || node.tagName === "TEXTAREA")
                state = "value " + node.value;
        }
        const kids = [];
        for (const child of node.childNodes) {
            if (child.nodeType !== Node.ELEMENT_NODE && child.nodeType !== Node.TEXT_NODE) continue;
            const s = shape(child, active);
            if (typeof s === "string" && typeof kids[kids.length - 1] === "string") kids[kids.length - 1] += s;
            else if (s !== "") kids.push(s);
        }
        return { tag: node.tagName, attrs: attrs.join(" "), state, kids };
    }
    function difference(x, y, where) {
        if (typeof x === "string" || typeof y === "string")
            return x === y ? null : `${where}: ${JSON.stringify(x).slice(0, 200)} ≠ ${JSON.stringify(y).slice(0, 200)}`;
        for (const k of ["tag", "attrs", "state"])
            if (x[k] !== y[k] && !(k === "state" && x.state === "focused"))
                return `${where} <${x.tag}> ${k}: ${x[k].slice(0, 300)} ≠ ${y[k].slice(0, 300)}`;
        const n = Math.max(x.kids.length, y.kids.length);
        for (let k = 0; k < n; k++) {
            if (!x.kids[k] || !y.kids[k])
                return `${where} <${x.tag} ${x.attrs.slice(0, 80)}> child ${k}: ${JSON.stringify(x.kids[k] ?? null).slice(0, 200)} ≠ ${JSON.stringify(y.kids[k] ?? null).slice(0, 200)}`;
            const d = difference(x.kids[k], y.kids[k], `${where} > ${x.kids[k].tag ?? "text"}[${k}]`);
            if (d) return d;
        }
        return null;
    }
    function screenOf(s) {
        if (!s.doc) return V.welcome(s);
        const screens = { expenses: V.expenses, payments: V.payments, settings: V.settings };
        return (screens[s.view] ?? V.overview)(s);
    }
    // A fresh list's rows as the drawn list's window shows them: the runs it left out as it drew
    // them, each other row in its place with its place in the whole list.
    function asWindowed(drawn, fresh) {
        const rows = [...fresh.children];
        const kids = [];
        let k = 0;
        for (const child of drawn.children) {
            if (child.dataset.gap) {
                kids.push(child.cloneNode(true));
                k += Number(child.dataset.gap);
            } else if (k < rows.length) {
                rows[k].setAttribute("aria-rowindex", String(k + 2));
                kids.push(rows[k++]);
            }
        }
        fresh.replaceChildren(...kids, ...rows.slice(k));
        fresh.id = drawn.id;
        fresh.setAttribute("data-window", drawn.dataset.window);
        fresh.closest("table").setAttribute("aria-rowcount", String(rows.length + 1));
        // A list with no row drawn leaves its table's head out.
        if ([...drawn.children].every((child) => child.dataset.gap))
            fresh.closest("table").querySelector(":scope > thead")?.remove();
    }
    // A run of rows left out that can be seen.
    function outOfSight() {
        const box = $("#view").getBoundingClientRect();
        for (const gap of document.querySelectorAll("#view tr.gap, #view section.cat.far")) {
            const r = gap.getBoundingClientRect();
            if (r.bottom > box.top + 1 && r.top < box.bottom - 1)
                return gap.dataset.cat
                    ? `a far category in sight: ${gap.dataset.cat}`
                    : `rows left out in sight: ${gap.dataset.gap}`;
        }
        return null;
    }
    function check() {
        V.forgetRows();
        const active = document.activeElement;
        for (const [id, markup] of [
            ["menubar", V.menubar(S)],
            ["view", screenOf({ ...S, windows: null })],
            ["footer", V.footer(S)],
        ]) {
            const fresh = document.createElement("div");
            fresh.innerHTML = markup;
            if (id === "view") {
                // A category far from sight is drawn as its heading alone.
                for (const far of $("#view").querySelectorAll("section.cat.far")) {
                    const whole = fresh.querySelector(`section[data-cat="${CSS.escape(far.dataset.cat)}"]`);
                    if (whole?.querySelector("h2")?.textContent !== far.querySelector("h2").textContent)
                        return `the far category ${far.dataset.cat} is not headed as drawn whole`;
                    whole.replaceWith(far.cloneNode(true));
                }
                const bodies = [...fresh.querySelectorAll("tbody")];
                $("#view")
                    .querySelectorAll("tbody")
                    .forEach((body, k) => body.dataset.window && bodies[k] && asWindowed(body, bodies[k]));
            }
            const region = (node, focused) => ({ tag: id, attrs: "", state: "", kids: shape(node, focused).kids });
            const d = difference(region($("#" + id), active), region(fresh, null), "#" + id);
            if (d) return d;
        }
        return outOfSight();
    }

    // The starting state: the budget in its file, another one to open and a backup to restore;
    // the file dialogs answer at once, with a file in the same folder.
    const { host } = await import("./js/host.js");
    host.pickOpen = async () => otherPath;
    host.pickSave = async (name) => path.replace(/[^/]*$/, name);
    for (const scrim of document.querySelectorAll("#layer .scrim")) scrim.remove();
    await host.writeText(path, JSON.stringify(doc));
    await host.writeText(otherPath, JSON.stringify(other));
    await host.backupWrite("Other__2026-01-02_030405.qlr", JSON.stringify(other));
    Object.assign(S, { menu: false, help: false, payForm: {} });
    drawLayer();
    if (!(await openPath(path))) return { step: -1, kind: "start", diff: "the budget did not open" };
    S.view = view;
    renderNow();
    await settle();
    const first = check();
    if (first) return { step: -1, kind: "start", diff: first };
    for (let k = 0; k < steps.length; k++) {
        try {
            await STEPS[steps[k].a](steps[k]);
            await settle();
        } catch (err) {
            return { step: k, kind: steps[k].a, diff: "the step failed: " + err.message };
        }
        // A host command still under way (the backups list, a save) redraws when it answers.
        let d = check();
        for (let wait = 0; d && wait < 20; wait++) {
            await pause(25);
            d = check();
        }
        if (d) return { step: k, kind: steps[k].a, diff: d };
    }
    return { ok: true };
}
