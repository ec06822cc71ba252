// The redraw: one per turn of the event loop, however often it is asked for; each region drawn
// from the state record and morphed into the page, unchanged blocks left as they are, the focus,
// caret and scroll kept; a long list drawn as a window onto it; the help drawer and the
// due-payments banner. Owns the windows of the state record, and only reads the rest.

import { dueSoon } from "../model.js";
import * as V from "../views.js";
import { Idiomorph } from "../../vendor/idiomorph.js";
import { host, baseName } from "../host.js";
import { S, $ } from "./state.js";

let renderQueued = false;

export function render() {
    if (renderQueued) return;
    renderQueued = true;
    setTimeout(renderNow, 0);
}

// Resolves once the redraw asked for so far is on the screen: after the frame that follows it,
// or a fifth of a second at most, as a hidden window draws no frames.
export function painted() {
    return new Promise((done) => {
        const late = setTimeout(done, 200);
        setTimeout(() => requestAnimationFrame(() => setTimeout(() => (clearTimeout(late), done()))), 0);
    });
}

const KEY_ATTRS = ["data-f", "data-g", "data-i", "data-p", "data-pf", "name", "data-act", "data-v"];

// A selector that finds the new copy of a control after a redraw; null for a control that
// carries none of the identifying attributes.
export function focusKey(el) {
    const conds = KEY_ATTRS.filter((a) => el.hasAttribute(a)).map((a) => `[${a}="${CSS.escape(el.getAttribute(a))}"]`);
    if (!conds.length) return null;
    const range = el.tagName === "INPUT" && el.type === "range";
    if (range) conds.push('[type="range"]');
    else if (el.getAttribute("data-f") === "scenario") conds.push(':not([type="range"])');
    return el.tagName.toLowerCase() + conds.join("");
}

function caretOf(el) {
    if (el.tagName === "INPUT" && el.type === "number") return null;
    try {
        return typeof el.selectionStart === "number" ? [el.selectionStart, el.selectionEnd] : null;
    } catch {
        return null;
    }
}

function screenOf(s) {
    if (!s.doc) return V.welcome(s);
    const screens = { expenses: V.expenses, payments: V.payments, settings: V.settings };
    return (screens[s.view] ?? V.overview)(s);
}

// What the last redraw drew: each block's markup by id, and the frame of the screen (its markup
// with every block as a stand-in). A block whose markup is unchanged is left alone, so a
// committed edit costs in proportion to what it changed.
let drawnBlocks = new Map();
let drawnFrame = "";

// A control's state is what the last redraw drew, with two exceptions. What is typed into the
// focused field and not yet committed stays as typed. A control that no document field stands
// behind (the welcome form, the payment form) keeps what the user typed or chose until its drawn
// state changes or the controller resets it (`showDrawn`).
const CONTROLS = new Set(["INPUT", "SELECT", "TEXTAREA"]);

const ownState = (el) =>
    el.type === "checkbox" || el.type === "radio" ? { checked: el.checked } : { value: el.value };

const drawnState = (el) =>
    el.tagName === "SELECT"
        ? el.querySelector("option[selected]")?.value
        : `${el.getAttribute("value")}|${el.hasAttribute("checked")}`;

// Controls whose drawn state wins at the next redraw, each with the text it committed: a
// committed field, whose rule may keep another value than the text typed ("-14" is kept as 0),
// and, with null, a control of a form the controller reset.
const showDrawn = new Map();

// What each control carried over a morph keeps, to be given back once it has been morphed.
const carried = new Map();

// The text of a committed field, or null for a control of a form that was reset.
function typedNotCommitted(el) {
    if (el !== document.activeElement || el.tagName !== "INPUT" || el.value === el.defaultValue) return false;
    if (el.type === "checkbox" || el.type === "radio") return false;
    // A committed field that is typed in again holds text that is not committed yet.
    return !showDrawn.has(el) || (showDrawn.get(el) !== null && el.value !== showDrawn.get(el));
}

// The morph matches elements by their ids, moves what moved (a payment ticked as paid moves one
// row, not the rows after it) and keeps the focused control, its caret and a screen reader's place.
const CALLBACKS = {
    beforeNodeMorphed(from, to) {
        if (to.nodeType !== Node.ELEMENT_NODE) return true;
        // An unchanged block is left as it is, but only where the morph put it in its own place:
        // it also pairs elements by their kind alone, and then the stand-in is drawn anew.
        if (to.hasAttribute(V.KEPT)) return from.id !== to.id;
        if (!CONTROLS.has(from.tagName)) return true;
        if (typedNotCommitted(from)) carried.set(from, { value: from.value });
        else if (!from.hasAttribute("data-f") && !showDrawn.has(from) && drawnState(from) === drawnState(to))
            carried.set(from, ownState(from));
        return true;
    },
    afterNodeMorphed(from) {
        const state = carried.get(from);
        // A choice that the new list no longer offers is gone with it.
        if (state && (from.tagName !== "SELECT" || [...from.options].some((o) => o.value === state.value)))
            Object.assign(from, state);
    },
};

// After a redraw every control that `showDrawn` names shows its drawn state, also where its
// block was left as it was.
function settleControls() {
    for (const el of showDrawn.keys()) {
        if (!el.isConnected || typedNotCommitted(el)) continue;
        if (el.type === "checkbox" || el.type === "radio") el.checked = el.defaultChecked;
        else if (el.tagName === "SELECT") {
            const drawn = [...el.options].find((o) => o.defaultSelected);
            if (drawn) el.value = drawn.value;
        } else if (el.value !== el.defaultValue) el.value = el.defaultValue;
    }
    showDrawn.clear();
    carried.clear();
}

// A field's text is committed when the field loses the focus. A command given from the keyboard
// or the window's close leaves the focus where it is, so it commits the focused field first:
// what is on screen is what it saves.
export function commitFocused() {
    const el = document.activeElement;
    if (!el?.hasAttribute?.("data-f") || !$("view").contains(el) || !("value" in el)) return;
    if (el.type === "checkbox" || el.type === "radio" || el.tagName === "SELECT") return;
    // The change the field would give when it loses the focus, given now.
    if (el.value !== (showDrawn.has(el) ? showDrawn.get(el) : el.defaultValue))
        el.dispatchEvent(new Event("change", { bubbles: true }));
}

// A field's change has been applied: the next redraw shows what the document kept of `value`.
export function committed(el, value) {
    showDrawn.set(el, value);
}

// Controls whose content has been used: the next redraw shows them as drawn.
export function resetControls(selector) {
    for (const el of document.querySelectorAll(selector)) showDrawn.set(el, null);
}

// The content of a region, or one block itself.
const morph = (el, markup) => Idiomorph.morph(el, markup, { morphStyle: "innerHTML", callbacks: CALLBACKS });
const morphBlock = (el, markup) => Idiomorph.morph(el, markup, { morphStyle: "outerHTML", callbacks: CALLBACKS });

function drawView(view) {
    const split = V.splitBlocks(screenOf(S));
    const frame = V.joinBlocks(split, () => true);
    const same = (id) => drawnBlocks.get(id) === split.blocks.get(id);
    const changed = V.outermostBlocks(split, (id) => !same(id));
    const els = changed.map((b) => document.getElementById(b.id));
    if (frame === drawnFrame && !split.twice.size && els.every((el) => el && view.contains(el))) {
        // The same screen with other values: each changed block is morphed on its own, with the
        // blocks within it that did not change left as they are.
        changed.forEach((b, k) => morphBlock(els[k], V.joinBlock(b, split, same)));
    } else morph(view, V.joinBlocks(split, same));
    // A kept block that was not where the morph looked for it: draw everything anew.
    if (view.querySelector(`[${V.KEPT}]`))
        morph(
            view,
            V.joinBlocks(split, () => false),
        );
    // WebKitGTK repaints the changed figures of the totals bar, which sticks to the bottom of
    // sight, where the bar would be without sticking once the screen's height changes with them (a
    // category deleted, another budget): the screen went on showing the figures from before. A new
    // copy of the bar is painted where it is.
    if (!same(V.TOTALS_BAR)) {
        const bar = document.getElementById(V.TOTALS_BAR);
        bar?.replaceWith(bar.cloneNode(true));
    }
    drawnBlocks = split.blocks;
    drawnFrame = frame;
}

// A long list's window: the rows within sight and half a screen's height before and after, in
// steps of whole blocks of rows. It is drawn anew only once a row within a quarter of a screen of
// sight is not drawn, or rows beyond two screens are, so that a scroll redraws the list only now
// and then. Every row drawn costs WebKitGTK about a millisecond of style and layout, so a wider
// margin would make every redraw that follows a scroll slower.
const WINDOW_STEP = 10;
const MARGIN = 0.5;
const KEPT_MARGIN = 0.25;

// The rows of a windowed list's body (each a row, or a run of rows left out) that reach between
// `top` and `bottom` (in the window's coordinates), as [from, to), or null.
function rowsWithin(body, top, bottom) {
    let index = 0;
    let from = null;
    let to = 0;
    for (const row of body.children) {
        const n = Number(row.dataset.gap ?? 1);
        const box = row.getBoundingClientRect();
        if (box.top > bottom) break;
        if (box.bottom >= top) {
            const part = partWithin(box.top, n, box.height / n, top, bottom);
            from ??= index + part[0];
            to = index + part[1];
        }
        index += n;
    }
    return from === null ? null : [from, to];
}

// The rows of a run of `n`, each `each` tall from `runTop`, that reach between `top` and `bottom`,
// as [from, to) within the run.
const partWithin = (runTop, n, each, top, bottom) => [
    Math.max(0, Math.floor((top - runTop) / each)),
    Math.min(n, Math.ceil((bottom - runTop) / each)),
];

const within = (inner, outer) => !inner || (outer && outer[0] <= inner[0] && inner[1] <= outer[1]);
const widen = (span, by) => span && [span[0] - by, span[1] + by];

// The height of a list's first drawn row (not a payment editor), or undefined with none drawn.
const firstRowHeight = (body) =>
    [...body.children].find((row) => !row.dataset.gap && !row.classList.contains("pays"))?.getBoundingClientRect()
        .height;

const overlap = (a, b) => !!a && !!b && a[0] < b[1] && b[0] < a[1];

// The window a list keeps, or the one it is drawn with anew, with the height of one row as drawn:
// the first row's, once one has been drawn, so that the rows left out take about their own room.
// A window kept takes that height too, for the next time it is drawn anew: drawing the list again
// now for it alone would cost a whole redraw. A list that an action brings into sight (a category
// opened or folded above it, a screen shown) is drawn `narrow`, with the rows in sight alone, and
// with its margin by the measure that follows the frame showing it (`settled`): the frame that
// shows the action's result does not wait for the layout of rows out of sight.
function windowOf(body, sight, drawn, settled) {
    const screen = sight.bottom - sight.top;
    const rows = (by) => rowsWithin(body, sight.top - by * screen, sight.bottom + by * screen);
    const height = drawn?.height ?? firstRowHeight(body);
    const span = drawn?.spans[0] ?? null;
    const kept = drawn?.narrow ? !settled && within(rows(0), span) : within(rows(KEPT_MARGIN), span);
    if (drawn && kept && within(span, widen(rows(2), WINDOW_STEP)))
        return height === drawn.height ? drawn : { ...drawn, height };
    const narrow = !settled && !overlap(rows(0), span);
    const near = rows(narrow ? 0 : MARGIN);
    const count = [...body.children].reduce((n, row) => n + Number(row.dataset.gap ?? 1), 0);
    const by = narrow ? 1 : WINDOW_STEP;
    const step = (n, round) => Math.min(count, round(n / by) * by);
    return { spans: near ? [[step(near[0], Math.floor), step(near[1], Math.ceil)]] : [], height, narrow };
}

// Where the first category begins in the screen's content, and the room between two, as last
// drawn: what the first drawing of the screen shown anew is guessed from (`firstWindows`).
let catPlace = null;

// The categories drawn whole: those within half a screen of sight, and those drawn whole before
// that are still within two screens of it, so that a scroll redraws them only now and then.
function nearCategories(view, sight) {
    const screen = sight.bottom - sight.top;
    const near = [];
    const boxes = [];
    for (const cat of view.querySelectorAll("section[data-cat]")) {
        const by = (cat.classList.contains("far") ? MARGIN : 2) * screen;
        const box = cat.getBoundingClientRect();
        if (box.bottom >= sight.top - by && box.top <= sight.bottom + by) near.push(cat.dataset.cat);
        if (boxes.length < 2) boxes.push(box);
    }
    if (boxes.length === 2)
        catPlace = { top: boxes[0].top - sight.top + view.scrollTop, gap: boxes[1].top - boxes[0].bottom };
    return near;
}

// The windows that the Expenses screen, shown from its top, would be measured with once drawn
// with every category far from sight: from the room each takes there, and where the first began
// when last drawn. Drawn with these, the screen is drawn once, not first far and then again; the
// measure that follows the drawing corrects a guess that was wrong. `screen`: the view's height.
function firstWindows(doc, screen) {
    if (!catPlace) return {};
    const lists = {};
    const near = [];
    let top = catPlace.top;
    for (const g of doc.groups) {
        const room = V.farRoom(g);
        const bottom = top + room.height;
        if (bottom >= -MARGIN * screen && top <= screen + MARGIN * screen) near.push(g.id);
        if (room.rows) {
            const rowsTop = top + room.rowsTop;
            const inSight = rowsTop <= screen && rowsTop + room.rows * room.rowHeight >= 0;
            const spans = inSight ? [partWithin(rowsTop, room.rows, room.rowHeight, 0, screen)] : [];
            lists[room.list] = { spans, height: undefined, narrow: true };
        }
        top = bottom + catPlace.gap;
    }
    return { lists, near };
}

const sameIds = (a, b = []) => a.length === b.length && a.every((id, k) => id === b[k]);

// Each windowed list measured as the page now shows it, a far category's rows too, and the
// categories near sight; true when one is to be drawn anew.
function measureWindows(view, settled) {
    const bodies = view.querySelectorAll("[data-window]");
    if (!bodies.length) return false;
    const sight = view.getBoundingClientRect();
    const lists = {};
    let moved = false;
    for (const body of bodies) {
        const name = body.dataset.window;
        const drawn = S.windows.lists?.[name];
        lists[name] = windowOf(body, sight, drawn, settled);
        moved ||= lists[name].spans !== drawn?.spans;
    }
    const near = nearCategories(view, sight);
    moved ||= !sameIds(near, S.windows.near);
    S.windows = { ...S.windows, lists, near };
    return moved;
}

// The first drawn row of a long list or category's head within sight, and where it is on screen:
// a head where sight holds only rows left out, as after a jump to an item's Add button.
function rowInSight(view) {
    const top = view.getBoundingClientRect().top;
    for (const row of view.querySelectorAll("tbody[data-window] > tr[id], .cat-h[id], .cat.far")) {
        const box = row.getBoundingClientRect();
        if (box.bottom > top) return { id: row.id, top: box.top };
    }
    return null;
}

// The rows drawn in place of a run left out need not be as tall as it was: the row that was in
// sight stays where it was on screen.
function keepInSight(view, sight) {
    const row = sight && document.getElementById(sight.id);
    if (row) view.scrollTop += row.getBoundingClientRect().top - sight.top;
}

// A scroll or a new size of the window: the lists' windows follow, once a frame at most.
let measureQueued = false;

export function followScroll() {
    if (measureQueued) return;
    measureQueued = true;
    requestAnimationFrame(() => {
        measureQueued = false;
        if (measureWindows($("view"), true)) redraw(true);
    });
}

// Where the focus goes after the next redraw, when the control that had it is gone with it (a
// deleted category's button, the what-if's Reset): a function that finds it in the new page.
let focusAfter = null;

export function focusNext(find) {
    focusAfter = find;
}

// What the next redraw brings to the top of sight as soon as it has drawn it (a category opened
// from the overview): a function that finds it in the new page.
let topAfter = null;

export function scrollNext(find) {
    topAfter = find;
}

// The screen last drawn: another screen, or another budget, is shown from its top.
let drawnScreen = null;

const letsGo = (el) => el.tagName === "BUTTON" || el.type === "checkbox" || el.type === "radio";

export const renderNow = () => redraw(false);

// `scrolled`: only what is in sight changed, so that only the long lists' windows are drawn anew.
function redraw(scrolled) {
    renderQueued = false;
    const view = $("view");
    const active = document.activeElement;
    const key = active && view.contains(active) && active !== view ? focusKey(active) : null;
    const caret = key ? caretOf(active) : null;
    // The morph keeps a focused control in its place and moves everything else around it: with a
    // payment ticked as paid, every row between its old place and its new one. A button or a box
    // lets go of the focus while the morph runs, and its new copy takes it back after; a text
    // field or the slider keeps it, since that would commit what is typed or end the drag.
    if (key && letsGo(active) && !scrolled) active.blur();

    // Another screen, or another budget, starts from its top with its lists not measured yet, or
    // guessed; the focused row of a long list is drawn wherever it is.
    const screen = S.doc ? S.view : "welcome";
    if (drawnScreen && (drawnScreen.screen !== screen || drawnScreen.doc !== S.doc)) {
        view.scrollTop = 0;
        S.windows = screen === "expenses" ? firstWindows(S.doc, view.getBoundingClientRect().height) : {};
    }
    drawnScreen = { screen, doc: S.doc };
    const row = key ? active.closest("tbody[data-window] > tr") : null;
    const cat = key ? active.closest("section[data-cat]") : null;
    S.windows = { ...S.windows, keep: [row?.id, cat?.id].filter(Boolean) };

    morph($("menubar"), V.menubar(S));
    morph($("footer"), V.footer(S));
    // The control asked to take the focus takes it as soon as it is drawn, before the lists are
    // measured, so that they are drawn for the place it brings into sight and not once more after.
    // WebKit would bring it into sight only at the next frame.
    const find = focusAfter;
    focusAfter = null;
    const placeFocus = () => {
        const el = find?.();
        el?.focus({ preventScroll: true });
        el?.scrollIntoView({ block: "nearest" });
        return !!el;
    };
    // Drawn anew where the page shows other rows than were drawn, each time measured where the
    // row in sight is kept; the rows' height settles the second time at most.
    let sight = scrolled ? rowInSight(view) : null;
    drawView(view);
    const placed = placeFocus();
    // Before the lists are measured, so that they are drawn for where it is.
    topAfter?.()?.scrollIntoView({ block: "start" });
    topAfter = null;
    keepInSight(view, sight);
    for (let n = 0; n < 3 && measureWindows(view, scrolled); n++) {
        sight ??= rowInSight(view);
        drawView(view);
        keepInSight(view, sight);
    }
    settleControls();
    if (!$("banner").hidden) showDueBanner();
    // Its margin once this frame is painted: a frame's callbacks run before its paint.
    if (Object.values(S.windows.lists ?? {}).some((list) => list.narrow))
        requestAnimationFrame(() => setTimeout(followScroll));

    // The morph keeps the focused control where it can; where it could not, its new copy
    // takes the focus and the caret.
    const again = placed ? null : key && document.activeElement !== active ? view.querySelector(key) : active;
    if (again && again !== document.activeElement) again.focus({ preventScroll: true });
    if (again && caret && again.isConnected) {
        try {
            if (again.selectionStart !== caret[0] || again.selectionEnd !== caret[1])
                again.setSelectionRange(caret[0], caret[1]);
        } catch {
            // The control takes no selection.
        }
    }
    // One drawn only once the lists were measured.
    if (!placed) placeFocus();

    const title = (S.path ? baseName(S.path) : S.doc ? "Untitled budget" : "") + (S.doc ? " — " : "") + "Quillory";
    if (title !== document.title) host.setTitle(title);
}

export function drawFooter() {
    morph($("footer"), V.footer(S));
}

// Where the focus was when the drawer opened; it goes back there when the drawer closes.
let helpBack = null;

export function drawLayer() {
    const drawer = $("helpDrawer");
    if (S.help && !drawer) {
        helpBack = document.activeElement;
        const el = document.createElement("div");
        el.id = "helpDrawer";
        el.innerHTML = V.helpHtml();
        document.body.appendChild(el);
        el.querySelector("[data-act=help]").focus();
    } else if (!S.help && drawer) {
        // The drawer traps nothing: focus the user has since put elsewhere in the page stays.
        const active = document.activeElement;
        const inside =
            drawer.contains(active) ||
            !active ||
            active === document.body ||
            active.matches("#menubar [data-act=help]");
        drawer.remove();
        if (inside)
            (helpBack?.isConnected && helpBack !== document.body ? helpBack : $("view")).focus({ preventScroll: true });
        helpBack = null;
    }
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

// While the banner is shown, each redraw fills it again, so that it always tells of the budget on
// screen: a payment ticked as paid, another budget opened or a backup restored.
let bannerMarkup = "";

export function showDueBanner() {
    const markup = S.doc ? V.dueBanner(S.doc, dueSoon(S.doc)) : "";
    if (!markup) return hideBanner();
    const banner = $("banner");
    if (markup !== bannerMarkup) banner.innerHTML = bannerMarkup = markup;
    banner.hidden = false;
}

export function hideBanner() {
    $("banner").hidden = true;
}
