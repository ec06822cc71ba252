// The controller: the one state record, the redraw, the event wiring, saving, opening and
// start-up, backups and passwords, field edits and the actions of the buttons.

import { host, isDesktop, baseName, markupGroupLabels } from "./host.js";
import {
    esc,
    parseNum,
    parseRate,
    parseDateInput,
    datePlaceholder,
    fmtDate,
    setNumberFormat,
    numberFormatFor,
    setDateOrder,
    dateOrderFor,
    NUMBER_FORMATS,
    toast,
    setAnnouncer,
    modal,
    alertBox,
    confirmBox,
} from "./ui.js";
import {
    newDoc,
    newGroup,
    newItem,
    newPayment,
    normalize,
    refuseOversize,
    exampleDoc,
    dueSoon,
    itemCalc,
    suggestSplit,
    groupTitle,
    textRule,
    r2,
    TEMPLATE,
    OPTIONAL,
} from "./model.js";
import { makeSession, seal, isLocked, open, reopen } from "./crypto.js";
import * as V from "./views.js";
import { Idiomorph } from "../vendor/idiomorph.js";

export const S = {
    doc: null,
    path: null,
    session: null,
    view: "welcome",
    dirty: false,
    savedAt: null,
    saveError: null,
    openPay: null,
    menu: false,
    help: false,
    scenario: null,
    payForm: {},
    backups: [],
    lastBackup: 0,
    draft: null,
    draftKeys: null,
    draftPw: "no",
    otherWindow: false,
    markupLabels: markupGroupLabels,
    // The number format pinned in Settings ("" follows the languages), and the one they give.
    numberFormat: "",
    autoNumberFormat: numberFormatFor(globalThis.navigator?.languages),
};
globalThis.__S = S;
setAnnouncer(host.announce);

const AUTOSAVE = "autosave.qlr";
const UNSAVED_STEM = "Unsaved budget";
const STATE = "state.json";
const SAVE_DELAY = 900;
const BACKUP_EVERY = 600000;
const DAMAGED = "This file is damaged or is not a Quillory file.";
const OPEN_FAILED = "Could not open the file.";

const $ = (id) => document.getElementById(id);
const message = (err) => (err && typeof err === "object" && "message" in err ? String(err.message) : String(err));
const pad2 = (n) => String(n).padStart(2, "0");
// Halves upward; the values here come from parseNum and are never negative.
const whole = (n) => Math.round(n);

export const findG = (id) => S.doc?.groups.find((g) => g.id === id);
export const findI = (g, id) => g?.items.find((it) => it.id === id);
export const nowHM = (t = new Date()) => pad2(t.getHours()) + ":" + pad2(t.getMinutes());

// ---------------------------------------------------------------------------------------------
// Redraw

let renderQueued = false;

export function render() {
    if (renderQueued) return;
    renderQueued = true;
    setTimeout(renderNow, 0);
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
const KEPT = "data-kept";

// A screen's markup taken apart: the parts between blocks, and the blocks. A block begins
// `<tag id="…"`: its tag ends at the first space, its id at the next quote.
function splitBlocks(markup) {
    const parts = [];
    const blocks = new Map();
    const twice = new Set();
    let at = 0;
    for (;;) {
        const start = markup.indexOf(V.BLOCK_START, at);
        if (start < 0) break;
        const from = start + V.BLOCK_START.length;
        const end = markup.indexOf(V.BLOCK_END, from);
        const space = markup.indexOf(" ", from);
        const id = markup.slice(space + 5, markup.indexOf('"', space + 5));
        const tag = markup.slice(from + 1, space);
        if (blocks.has(id)) twice.add(id);
        blocks.set(id, markup.slice(from, end));
        parts.push(markup.slice(at, start), { id, tag });
        at = end + V.BLOCK_END.length;
    }
    parts.push(markup.slice(at));
    return { parts, blocks, twice };
}

const standIn = (b) => `<${b.tag} id="${b.id}" ${KEPT}></${b.tag}>`;

// The markup put together again, with a stand-in for every block that `keep` accepts. A block
// id seen twice is always drawn.
function joinBlocks({ parts, blocks, twice }, keep) {
    return parts
        .map((p) => (typeof p === "string" ? p : !twice.has(p.id) && keep(p.id) ? standIn(p) : blocks.get(p.id)))
        .join("");
}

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
        if (to.hasAttribute(KEPT)) return from.id !== to.id;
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
    if (el.value !== (showDrawn.has(el) ? showDrawn.get(el) : el.defaultValue)) onField(el);
}

// Controls whose content has been used: the next redraw shows them as drawn.
function resetControls(selector) {
    for (const el of document.querySelectorAll(selector)) showDrawn.set(el, null);
}

// The content of a region, or one block itself.
const morph = (el, markup) => Idiomorph.morph(el, markup, { morphStyle: "innerHTML", callbacks: CALLBACKS });
const morphBlock = (el, markup) => Idiomorph.morph(el, markup, { morphStyle: "outerHTML", callbacks: CALLBACKS });

function drawView(view) {
    const split = splitBlocks(screenOf(S));
    const frame = joinBlocks(split, () => true);
    const changed = [...split.blocks].filter(([id, markup]) => drawnBlocks.get(id) !== markup);
    const els = changed.map(([id]) => document.getElementById(id));
    if (frame === drawnFrame && !split.twice.size && els.every((el) => el && view.contains(el))) {
        // The same screen with other values: each changed block is morphed on its own.
        changed.forEach(([, markup], k) => morphBlock(els[k], markup));
    } else {
        morph(
            view,
            joinBlocks(split, (id) => drawnBlocks.get(id) === split.blocks.get(id)),
        );
        // A kept block that was not where the morph looked for it: draw everything anew.
        if (view.querySelector(`[${KEPT}]`))
            morph(
                view,
                joinBlocks(split, () => false),
            );
    }
    drawnBlocks = split.blocks;
    drawnFrame = frame;
}

export function renderNow() {
    renderQueued = false;
    const view = $("view");
    const active = document.activeElement;
    const key = active && view.contains(active) && active !== view ? focusKey(active) : null;
    const caret = key ? caretOf(active) : null;

    morph($("menubar"), V.menubar(S));
    morph($("footer"), V.footer(S));
    drawView(view);
    settleControls();
    if (!$("banner").hidden) showDueBanner();

    // The morph keeps the focused control where it can; where it could not, its new copy
    // takes the focus and the caret.
    const again = key && document.activeElement !== active ? view.querySelector(key) : active;
    if (again && again !== document.activeElement) again.focus({ preventScroll: true });
    if (again && caret && again.isConnected) {
        try {
            if (again.selectionStart !== caret[0] || again.selectionEnd !== caret[1])
                again.setSelectionRange(caret[0], caret[1]);
        } catch {
            // The control takes no selection.
        }
    }

    const title = (S.path ? baseName(S.path) : S.doc ? "Untitled budget" : "") + (S.doc ? " — " : "") + "Quillory";
    if (title !== document.title) host.setTitle(title);
}

function drawFooter() {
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

// Every change to the document goes through `put`, `insert` or `remove`, which note what they
// did; `changed` closes a change's notes into one step of the history. The newest steps are
// kept, at most STEPS_KEPT of them and about BYTES_KEPT of what they hold, the newest always.
const STEPS_KEPT = 200;
const BYTES_KEPT = 64 * 1024 * 1024;
const history = { done: [], undone: [], bytes: 0 };
let notes = [];

// Roughly what a value held by the history costs, in bytes.
const sizeOf = (v) =>
    typeof v === "string" ? 2 * v.length : v && typeof v === "object" ? 2 * JSON.stringify(v).length : 8;

export function put(record, key, value) {
    if (Object.is(record[key], value)) return;
    notes.push({ record, key, before: record[key], after: value, bytes: sizeOf(record[key]) + sizeOf(value) });
    record[key] = value;
}

export function insert(list, record, index = list.length) {
    list.splice(index, 0, record);
    notes.push({ list, index, record, inserted: true, bytes: sizeOf(record) });
}

// False when the record is no longer in the list (gone while a question was open).
export function remove(list, record) {
    const index = list.indexOf(record);
    if (index < 0) return false;
    list.splice(index, 1);
    notes.push({ list, index, record, inserted: false, bytes: sizeOf(record) });
    return true;
}

function closeStep(label) {
    if (!notes.length) return;
    const bytes = notes.reduce((n, note) => n + note.bytes, 0);
    history.done.push({ notes, label, bytes });
    history.bytes += bytes - history.undone.reduce((n, step) => n + step.bytes, 0);
    history.undone = [];
    notes = [];
    while (history.done.length > 1 && (history.done.length > STEPS_KEPT || history.bytes > BYTES_KEPT))
        history.bytes -= history.done.shift().bytes;
}

export function resetHistory() {
    Object.assign(history, { done: [], undone: [], bytes: 0 });
    notes = [];
}

// Takes a step back (or forward again) and says so; a change like any other, saved and drawn.
function replay(from, to, word) {
    const step = from.pop();
    if (!step) return;
    const back = from === history.done;
    for (const note of back ? [...step.notes].reverse() : step.notes) {
        if (note.list) {
            if (note.inserted === back) note.list.splice(note.index, 1);
            else note.list.splice(note.index, 0, note.record);
        } else note.record[note.key] = back ? note.before : note.after;
    }
    to.push(step);
    markDirty();
    scheduleSave();
    render();
    toast(`${word}: ${step.label}.`);
}

// The steps and the bytes the history holds, for the tests and the benchmark.
export const historySize = () => ({ steps: history.done.length + history.undone.length, bytes: history.bytes });

export const undo = () => replay(history.done, history.undone, "Undone");
export const redo = () => replay(history.undone, history.done, "Redone");

// ---------------------------------------------------------------------------------------------
// Saving

let saveTimer = null;
let saving = Promise.resolve();
// Counts changes, so that a write only clears the dirty mark when nothing changed while it ran.
let edits = 0;

function markDirty() {
    S.dirty = true;
    edits++;
}

export function changed(label = "a change") {
    closeStep(label);
    markDirty();
    scheduleSave();
    render();
}

export function scheduleSave() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(autosave, SAVE_DELAY);
}

export async function serialize() {
    const plain = JSON.stringify(S.doc);
    const text = S.session ? await seal(plain, S.session) : plain;
    refuseOversize(text);
    return text;
}

// An autosave.qlr that this session has neither loaded, nor found absent, nor written may hold
// a budget that could not be brought back at start (damaged, or its password not given); it is
// kept as a backup before anything replaces or deletes it.
let autosaveOwned = false;

// An autosave.qlr that cannot be read as text (not UTF-8, or over the size limit) cannot hold a
// budget, which is always UTF-8 text within that limit; no command can copy its bytes aside, so
// it counts as none and the next write replaces it.
const readAutosave = () => host.appRead(AUTOSAVE).catch(() => null);

async function claimAutosave() {
    if (autosaveOwned) return;
    const text = await readAutosave();
    if (text) await host.backupWrite(backupName(null, new Date()), text);
    autosaveOwned = true;
}

// The slot of the unsaved budget, autosave.qlr, belongs to one live window at a time: the one
// holding the host's lock, which the system drops when that window's process ends. Another
// window keeps its unsaved budget with the backups under a name of its own, and takes the slot
// as soon as it is free. A host that cannot lock leaves the slot to this window, as to the only one.
let slotHeld = false;
const ownSlot = backupName(null, new Date(), "Unsaved budget (another window)");

async function holdSlot() {
    if (!slotHeld) slotHeld = await host.lockAutosave().catch(() => true);
    S.otherWindow = !slotHeld;
    return slotHeld;
}

async function writeAutosave(text) {
    if (!(await holdSlot())) return host.backupWrite(ownSlot, text);
    await claimAutosave();
    await host.appWrite(AUTOSAVE, text);
}

async function dropAutosave() {
    try {
        if (!(await holdSlot())) return;
        await claimAutosave();
        await host.appDelete(AUTOSAVE);
    } catch {
        // A stale autosave only means one more restore offer at the next start.
    }
}

// Closing: every change written, and an unsaved budget of a window that waited for the slot
// moved into it when it has become free, so that the next start brings it back.
async function beforeClose() {
    commitFocused();
    await flush();
    if (S.doc && !S.path && !slotHeld && (await holdSlot())) await writeAutosave(await serialize()).catch(() => {});
}

// A text that its file refused is kept in autosave.qlr, so that closing the window or a crash
// does not lose it; the next start brings it back as the unsaved budget.
async function writeFile(path, text) {
    try {
        await host.writeText(path, text);
    } catch (err) {
        await writeAutosave(text).catch(() => {});
        throw err;
    }
}

async function saveStep() {
    const doc = S.doc;
    if (!doc) return;
    const taken = edits;
    try {
        const text = await serialize();
        // Another budget took this one's place while the text was sealed: its text must not
        // reach the new budget's file.
        if (S.doc !== doc) return;
        if (S.path) {
            await checkTheirs(S.path, text);
            await writeFile(S.path, text);
            fileDigest = await digestOf(text);
            await dropAutosave();
            await maybeBackup(text);
        } else {
            await writeAutosave(text);
        }
        if (edits === taken) S.dirty = false;
        S.saveError = null;
        S.savedAt = nowHM();
    } catch (err) {
        S.saveError = message(err);
    }
    drawFooter();
}

// ---------------------------------------------------------------------------------------------
// A file changed elsewhere

// What this window last read from its file or wrote to it, as a digest. Before each write the
// file must still hold it, so that a version saved meanwhile by another window, a partner on a
// shared drive or a sync tool is never overwritten unasked. A file that is gone is written again.
let fileDigest = null;
let replaceTheirs = false;
let askingAboutTheirs = false;
const CHANGED_ELSEWHERE = "The file was changed elsewhere.";

async function digestOf(text) {
    const hash = await globalThis.crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
}

// Their text, when the file holds something else than what this window knows of it; null when
// it is unchanged or gone, the empty text when it cannot be read (then it is not ours either).
async function theirText(path) {
    if (!(await host.exists(path).catch(() => true))) return null;
    const text = await host.readText(path).catch(() => "");
    return text && (await digestOf(text)) === fileDigest ? null : text;
}

// Refuses the write when the file changed: this window's text waits in autosave.qlr, as for any
// refused write, and the user is asked what to do.
async function checkTheirs(path, text) {
    if (replaceTheirs) return void (replaceTheirs = false);
    if ((await theirText(path)) === null) return;
    await writeAutosave(text).catch(() => {});
    askAboutTheirs();
    throw new Error(CHANGED_ELSEWHERE);
}

async function askAboutTheirs() {
    if (askingAboutTheirs) return;
    askingAboutTheirs = true;
    const name = baseName(S.path);
    const answer = await modal({
        title: "This budget was changed elsewhere.",
        body:
            `<p>${esc(`“${name}” was changed by another window or program since this window last saved it. Your changes here have not been written over it.`)}</p>` +
            "<p>Open their version, keep both by saving yours to a new file, or replace theirs with yours.</p>",
        buttons: [
            { label: "Cancel", value: null },
            { label: "Open theirs", value: "theirs" },
            { label: "Replace theirs", value: "replace", kind: "danger" },
            { label: "Keep both", value: "both", kind: "primary" },
        ],
    });
    askingAboutTheirs = false;
    if (answer === "theirs") {
        // This window's version is kept as a backup first.
        await writeBackup(backupName(S.path, new Date()));
        await openPath(S.path);
    } else if (answer === "both") {
        await saveAs();
    } else if (answer === "replace") {
        replaceTheirs = true;
        markDirty();
        await autosave();
    }
}

// Back in the window: a file that changed elsewhere while nothing here is unsaved is opened
// again, when that needs no password (its own, or none).
async function reloadIfChanged() {
    const path = S.path;
    if (!path || S.dirty || askingAboutTheirs) return;
    const text = await theirText(path);
    if (!text || S.path !== path || S.dirty) return;
    const got = await decode(text, baseName(path), S.session, false).catch(() => null);
    if (!got || S.path !== path || S.dirty) return;
    const view = S.view;
    setDoc(got.doc, path, got.session);
    S.view = view;
    fileDigest = await digestOf(text);
    toast(`“${baseName(path)}” was changed elsewhere and has been opened again.`);
}

export function autosave() {
    saving = saving.then(saveStep).catch(() => {});
    return saving;
}

export async function flush() {
    clearTimeout(saveTimer);
    saveTimer = null;
    if (S.dirty) await autosave();
    else await saving;
}

export async function remember() {
    try {
        await host.appWrite(STATE, JSON.stringify({ lastPath: S.path ?? null }));
    } catch {
        // Only the next start's convenience is lost.
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

export async function askPassword(title, text) {
    const answer = await modal({
        title,
        body: `<p class="muted">${esc(text)}</p>${V.field("Password", '<input class="input" type="password" name="pw" autocomplete="current-password">')}`,
        buttons: [
            { label: "Cancel", value: null },
            { label: "Open", value: "form", kind: "primary" },
        ],
    });
    return answer ? answer.pw : null;
}

const parsed = (text) => {
    try {
        return JSON.parse(text);
    } catch {
        throw new Error(DAMAGED);
    }
};

// A locked text sealed with the key of `known` (the open budget's own session) opens without
// asking; `ask` false gives null rather than asking for a password. A text that the right
// password opens but that is not JSON is damaged: asking again could not help.
export async function decode(text, label, known = null, ask = true) {
    let value = parsed(text);
    let session = null;
    const reopened = isLocked(value) && known ? await reopen(value, known) : null;
    if (reopened !== null) {
        value = parsed(reopened);
        session = known;
    } else if (isLocked(value)) {
        if (!ask) return null;
        let prompt = `“${label}” is locked with a password.`;
        let opened;
        while (!opened) {
            const pw = await askPassword("Enter the password.", prompt);
            if (pw == null) return null;
            opened = await open(value, pw).catch((err) => void (prompt = message(err) + " Try again."));
        }
        value = parsed(opened.text);
        session = opened.session;
    }
    return { doc: normalize(value), session };
}

export async function openPath(path, quiet = false) {
    let text;
    try {
        text = await host.readText(path);
    } catch (err) {
        if (!quiet) await alertBox(OPEN_FAILED, message(err));
        return false;
    }
    let got;
    try {
        got = await decode(text, baseName(path), path === S.path ? S.session : null);
    } catch (err) {
        await alertBox(OPEN_FAILED, message(err));
        return false;
    }
    if (!got) return false;
    setDoc(got.doc, path, got.session);
    fileDigest = await digestOf(text);
    await maybeBackup(text, true);
    await remember();
    showDueBanner();
    return true;
}

export function setDoc(doc, path, session) {
    resetHistory();
    Object.assign(S, {
        doc,
        path,
        session,
        dirty: false,
        saveError: null,
        view: "overview",
        openPay: null,
        scenario: null,
        lastBackup: 0,
        savedAt: path ? nowHM() : null,
    });
    render();
}

export async function leaveCurrent() {
    if (!S.doc) return true;
    await flush();
    // A file that refused the latest changes does not hold everything: ask as for an unsaved budget.
    if (S.path && !S.dirty) return true;
    const answer = await modal({
        title: "Keep this budget?",
        body: "<p>This budget is not saved to a file yet. Save it first, so you can come back to it.</p>",
        buttons: [
            { label: "Cancel", value: false },
            { label: "Don’t save", value: "drop", kind: "danger" },
            { label: "Save…", value: "save", kind: "primary" },
        ],
    });
    if (answer === "save") return saveAs();
    if (answer === "drop") {
        await dropAutosave();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// File commands

export async function cmdOpen() {
    if (!(await leaveCurrent())) return;
    const path = await host.pickOpen();
    if (path) await openPath(path);
}

export async function cmdNew() {
    if (!(await leaveCurrent())) return;
    Object.assign(S, {
        doc: null,
        path: null,
        session: null,
        draft: null,
        draftKeys: null,
        draftPw: "no",
        view: "welcome",
    });
    // A new budget begins on an empty form, also where the form was on screen already.
    resetControls("#welcomeForm input, #welcomeForm select");
    hideBanner();
    await remember();
    render();
}

export async function cmdSave() {
    if (!S.doc) return;
    if (!S.path) {
        await saveAs();
        return;
    }
    markDirty();
    await autosave();
    toast(S.saveError ? "Could not save." : "Saved.");
}

export function suggestedName() {
    const names = [S.doc?.couple.p1, S.doc?.couple.p2].filter(Boolean).join(" & ");
    return ((names ? names + " " : "") + "wedding budget.qlr").replace(/[\\/:*?"<>|]/g, "");
}

export async function saveAs() {
    const answer = await host.pickSave(suggestedName());
    if (!answer) return false;
    const path = /\.qlr$/i.test(answer) ? answer : answer + ".qlr";
    const old = S.path;
    S.path = path;
    const taken = edits;
    let text;
    try {
        text = await serialize();
        await host.writeText(path, text);
    } catch (err) {
        S.path = old;
        await alertBox("Could not save the file.", message(err));
        return false;
    }
    if (edits === taken) S.dirty = false;
    fileDigest = await digestOf(text);
    S.saveError = null;
    S.savedAt = nowHM();
    await dropAutosave();
    await maybeBackup(text, true);
    await remember();
    toast("Saved. From now on every change saves by itself.");
    render();
    return true;
}

export function readWelcome() {
    const form = $("welcomeForm");
    const control = (name) => form?.querySelector(`[name="${name}"]`);
    const text = (name) => control(name)?.value ?? "";
    const ticked = (name) => !!form?.querySelector(`input[name="${name}"]:checked`);
    return {
        options: {
            p1: text("p1").trim(),
            p2: text("p2").trim(),
            location: text("location").trim(),
            date: parseDateInput(text("date")),
            budget: parseNum(text("budget")),
            homeRate: parseRate(text("homeRate")),
            guests: whole(parseNum(text("guests"))),
            currency: text("currency"),
            homeCode: text("homeCode"),
            keys: [...TEMPLATE, ...OPTIONAL].map((t) => t.key).filter((k) => ticked("cat_" + k)),
        },
        pw: form?.querySelector('[name="pw"]:checked')?.value ?? "",
        pw1: text("pw1"),
        pw2: text("pw2"),
    };
}

export async function cmdCreate() {
    const { options, pw, pw1, pw2 } = readWelcome();
    if (!options.keys.length) {
        await alertBox("Pick at least one category.", "You can add or remove categories later too.");
        return;
    }
    if (options.date === null)
        return alertBox("Check the wedding date.", notADate($("welcomeForm").querySelector("[name=date]").value));
    if (pw === "yes") {
        const problem = pwCheck(pw1, pw2);
        if (problem) {
            await alertBox("Check the password.", problem);
            return;
        }
    }
    const doc = newDoc(options);
    const session = pw === "yes" ? await makeSession(pw1) : null;
    setDoc(doc, null, session);
    S.view = "expenses";
    if (doc.groups.length) doc.groups[0].open = true;
    markDirty();
    await autosave();
    render();
    if (!(await saveAs())) toast("Not saved to a file yet. It’s kept safe until you do.");
}

// ---------------------------------------------------------------------------------------------
// Excel export and printing

const WRITER = "vendor/xlsx.mini.min.js";
const XLSX_FILTER = [{ name: "Excel workbook", extensions: ["xlsx"] }];
let writer = null;

// The spreadsheet writer is loaded by the first export, so that starting the app does not pay
// for it; a failed load is tried again by the next export.
function loadWriter() {
    writer ??= new Promise((resolve, reject) => {
        const script = document.createElement("script");
        script.src = WRITER;
        script.addEventListener("load", () =>
            globalThis.XLSX?.write ? resolve(globalThis.XLSX) : reject(new Error("no writer")),
        );
        script.addEventListener("error", () => reject(new Error("no writer")));
        document.head.appendChild(script);
    }).catch((err) => {
        writer = null;
        throw err;
    });
    return writer;
}

export function workbookBase64(XLSX, sheets) {
    const book = XLSX.utils.book_new();
    for (const { name, widths, rows } of sheets) {
        const sheet = XLSX.utils.aoa_to_sheet(rows);
        sheet["!cols"] = widths.map((wch) => ({ wch }));
        XLSX.utils.book_append_sheet(book, sheet, name);
    }
    return XLSX.write(book, { type: "base64", bookType: "xlsx", bookSST: true, compression: true });
}

export async function cmdExcel() {
    const doc = S.doc;
    const XLSX = await loadWriter().catch(() => null);
    if (!XLSX) return alertBox("Export is not available.", "The Excel component did not load.");
    const data = workbookBase64(XLSX, V.workbookSheets(doc));
    const answer = await host.pickSave(suggestedName().replace(/\.qlr$/, ".xlsx"), XLSX_FILTER);
    if (!answer) return;
    const path = /\.xlsx$/i.test(answer) ? answer : answer + ".xlsx";
    try {
        await host.writeBase64(path, data);
        toast("Excel file saved.");
    } catch (err) {
        await alertBox("Could not save the Excel file.", message(err));
    }
}

// Prints once every image of the pages has loaded or failed, so that none is missing on paper.
export function cmdPrint() {
    const region = $("print");
    region.innerHTML = V.printPages(S.doc);
    // A PDF printed from the dialog is named after the budget and lies beside its file, or, while
    // it has none, in the documents folder.
    const pdf = S.path ? S.path.replace(/\.qlr$/i, "") + ".pdf" : suggestedName().replace(/\.qlr$/, ".pdf");
    const named = host.setPrintName(pdf);
    const loading = [...region.querySelectorAll("img")]
        .filter((img) => !img.complete)
        .map(
            (img) =>
                new Promise((done) =>
                    ["load", "error"].forEach((kind) => img.addEventListener(kind, done, { once: true })),
                ),
        );
    Promise.all([named, ...loading]).then(() => setTimeout(() => window.print(), 50));
}

// ---------------------------------------------------------------------------------------------
// Numbers and dates on this computer

// Kept in the app data store, not in the budget: two partners may each read numbers their way.
const SETTINGS = "settings.json";

function applyFormats() {
    setNumberFormat(S.numberFormat || S.autoNumberFormat);
    // Rows drawn before were written in the format before.
    V.forgetRows();
}

async function readSettings() {
    try {
        const f = JSON.parse((await host.appRead(SETTINGS)) ?? "{}")?.numberFormat;
        return typeof f === "string" && Object.hasOwn(NUMBER_FORMATS, f) ? f : "";
    } catch {
        return "";
    }
}

async function pinNumberFormat(key) {
    S.numberFormat = Object.hasOwn(NUMBER_FORMATS, key) ? key : "";
    applyFormats();
    render();
    // Like the state file's, a failure only costs the next start its convenience.
    await host.appWrite(SETTINGS, JSON.stringify({ numberFormat: S.numberFormat })).catch(() => {});
}

setDateOrder(dateOrderFor(globalThis.navigator?.languages));
applyFormats();

// ---------------------------------------------------------------------------------------------
// Start-up

export async function start() {
    S.numberFormat = await readSettings();
    applyFormats();
    render();
    try {
        const launch = await host.launchPath();
        if (launch && (await openPath(launch))) return;
        const lastPath = await readLastPath();
        // Another window's unsaved budget is never taken over.
        const auto = (await holdSlot()) ? await readAutosave() : null;
        if (!auto) autosaveOwned = slotHeld;
        else {
            const got = await decode(auto, "your unsaved budget").catch(() => null);
            if (got) {
                autosaveOwned = true;
                setDoc(got.doc, null, got.session);
                S.dirty = false;
                showDueBanner();
                toast("Welcome back. Your unsaved budget was restored.");
                return;
            }
        }
        if (lastPath && (await host.exists(lastPath)) && (await openPath(lastPath, true))) return;
    } catch (err) {
        console.error("Start-up stopped:", err);
    }
}

// A state file that is not JSON must not keep the unsaved budget from coming back, so it
// counts as holding no last path.
async function readLastPath() {
    const text = await host.appRead(STATE);
    if (text == null) return null;
    try {
        const p = JSON.parse(text)?.lastPath;
        return typeof p === "string" && p ? p : null;
    } catch (err) {
        console.error("state.json is not JSON:", err);
        return null;
    }
}

// ---------------------------------------------------------------------------------------------
// Backups

// The stem of a file's backups; an unsaved budget's are kept as "Unsaved budget".
function backupStem(path) {
    if (!path) return UNSAVED_STEM;
    const stem = baseName(path)
        .replace(/\.qlr$/i, "")
        .replace(/[^A-Za-z0-9_ .&()-]/g, "_")
        .slice(0, 60);
    return stem || "budget";
}

export function backupName(path, when, stem = backupStem(path)) {
    const date = [when.getFullYear(), pad2(when.getMonth() + 1), pad2(when.getDate())].join("-");
    const time = pad2(when.getHours()) + pad2(when.getMinutes()) + pad2(when.getSeconds());
    return `${stem}__${date}_${time}.qlr`;
}

async function writeBackup(name, text) {
    try {
        await host.backupWrite(name, text ?? (await serialize()));
    } catch {
        // Backups are a safety net; their failures are shown nowhere.
    }
}

export async function maybeBackup(text, force = false) {
    if (!S.path) return;
    const now = Date.now();
    if (!force && now - S.lastBackup < BACKUP_EVERY) return;
    S.lastBackup = now;
    await writeBackup(backupName(S.path, new Date(now)), text);
}

const BACKUP_NAME = /^([\s\S]*)__(\d{4})-(\d{2})-(\d{2})_(\d{2})(\d{2})\d{2}\.qlr$/;

export function backupEntry(name) {
    const m = BACKUP_NAME.exec(name);
    if (!m) return { name, label: name, when: "" };
    const [, label, y, mo, d, h, mi] = m;
    return { name, label, when: `${fmtDate(`${y}-${mo}-${d}`, true)}, ${h}:${mi}` };
}

export async function loadBackups() {
    let list = [];
    try {
        list = await host.backupList();
    } catch {
        // An empty list: the screen says there are no backups.
    }
    S.backups = (Array.isArray(list) ? list : []).map((b) => backupEntry(String(b.name)));
    render();
}

export async function cmdRestore(name) {
    const yes = await confirmBox(
        "Restore this backup?",
        "Your current budget will be replaced by the backup. A backup of the current state is made first.",
        "Restore",
    );
    if (yes !== true) return;
    let got;
    try {
        got = await decode(await host.backupRead(name), name);
    } catch (err) {
        await alertBox("Could not restore.", message(err));
        return;
    }
    if (!got) return;
    await flush();
    // The confirmation promises a copy of the current state, a budget without a file included.
    if (S.path) await maybeBackup(null, true);
    else if (S.doc) await writeBackup(backupName(null, new Date()));
    S.doc = got.doc;
    resetHistory();
    if (got.session) S.session = got.session;
    changed();
    toast("Backup restored.");
    S.view = "overview";
}

// ---------------------------------------------------------------------------------------------
// Passwords

export function pwCheck(a, b, w) {
    const error = !a
        ? "Please type a password."
        : a.length < 6
          ? "Use at least 6 characters."
          : a !== b
            ? "The two passwords don’t match."
            : "";
    const line = w?.querySelector(".err");
    if (line) {
        line.textContent = error;
        line.hidden = !error;
    }
    return error;
}

export async function cmdSetPassword() {
    const answer = await modal({
        title: S.session ? "Change the password." : "Add a password.",
        body: V.passwordForm(),
        buttons: [
            { label: "Cancel", value: null },
            { label: "Use this password", value: "form", kind: "primary", check: (v, w) => pwCheck(v.a, v.b, w) },
        ],
    });
    if (!answer) return;
    S.session = await makeSession(answer.a);
    changed();
    await flush();
    if (!S.path) await saveAs();
    // A save refused (a file too large once sealed, a full disk) says so in the footer instead.
    if (!S.saveError) toast("Password set. The file is now encrypted.");
    render();
}

export async function cmdRemovePassword() {
    const yes = await confirmBox(
        "Remove the password?",
        "The file will be saved without encryption. Older encrypted backups still need the old password.",
        "Remove password",
    );
    if (yes !== true) return;
    S.session = null;
    changed();
    await flush();
    // A save refused keeps the file locked, and the footer says why.
    if (!S.saveError) toast("Password removed.");
}

// ---------------------------------------------------------------------------------------------
// Field edits

const guestCount = (v) => Math.min(5000, whole(parseNum(v)));

const DOC_FIELDS = {
    p1: (d, v) => put(d.couple, "p1", textRule(v, 60)),
    p2: (d, v) => put(d.couple, "p2", textRule(v, 60)),
    date: (d, v) => put(d, "date", v),
    location: (d, v) => put(d, "location", textRule(v, 120)),
    budget: (d, v) => put(d, "budget", parseNum(v)),
    guests: (d, v) => put(d, "guests", guestCount(v)),
    currency: (d, v) => put(d, "currency", v),
    homeCode: (d, v) => put(d.home, "code", v),
    homeRate: (d, v) => put(d.home, "rate", parseRate(v)),
};

// Switching per guest keeps the item's total: divide by the guest count, or multiply back.
function setPerGuest(it, on) {
    const g = S.doc.guests || 1;
    const scale = (x) => r2(on ? x / g : x * g);
    if (on !== it.perGuest) {
        put(it, "est", scale(it.est));
        put(it, "act", scale(it.act));
    }
    put(it, "perGuest", on);
}

const ITEM_FIELDS = {
    name: (it, v) => put(it, "name", textRule(v, 160)),
    perGuest: (it, v) => setPerGuest(it, v),
    est: (it, v) => put(it, "est", parseNum(v)),
    act: (it, v) => put(it, "act", parseNum(v)),
};

const PAY_FIELDS = {
    amount: (p, v) => put(p, "amount", parseNum(v)),
    due: (p, v) => put(p, "due", v),
    paid: (p, v) => put(p, "paid", v),
    note: (p, v) => put(p, "note", textRule(v, 200)),
};

// What an undone or redone field edit is called.
const FIELD_NAMES = {
    "doc.p1": "your name",
    "doc.p2": "your partner’s name",
    "doc.date": "the wedding date",
    "doc.location": "the location",
    "doc.budget": "the total budget",
    "doc.guests": "the guest count",
    "doc.currency": "the currency",
    "doc.homeCode": "the home currency",
    "doc.homeRate": "the home currency’s rate",
    "g.limit": "a spending limit",
    "it.name": "an item’s name",
    "it.perGuest": "an item’s price per guest",
    "it.est": "an estimate",
    "it.act": "a cost",
    "p.amount": "a payment’s amount",
    "p.due": "a due date",
    "p.paid": "a payment’s paid mark",
    "p.note": "a payment’s note",
};

const DATE_FIELDS = new Set(["doc.date", "p.due"]);
const notADate = (text) => `“${text.trim()}” is not a date. Type it as ${datePlaceholder()}, or leave it empty.`;

export function onField(el) {
    const key = el.getAttribute("data-f");
    if (!key || !S.doc) return;
    let value = el.type === "checkbox" ? el.checked : el.value;
    showDrawn.set(el, value);
    if (DATE_FIELDS.has(key)) {
        value = parseDateInput(value);
        // A text that is no date keeps the date there was, and says how to type one.
        if (value === null) {
            toast(notADate(el.value));
            return render();
        }
    }
    if (key === "scenario") {
        S.scenario = guestCount(value);
        render();
        return;
    }
    const label = "changed " + (FIELD_NAMES[key] ?? "a field");
    const [scope, name] = key.split(".");
    if (scope === "doc") {
        DOC_FIELDS[name]?.(S.doc, value);
        changed(label);
        return;
    }
    const g = findG(el.getAttribute("data-g"));
    if (!g) return;
    if (scope === "g") {
        if (name === "limit") put(g, "limit", parseNum(value) || null);
        changed(label);
        return;
    }
    const it = findI(g, el.getAttribute("data-i"));
    if (!it) return;
    if (scope === "it") {
        ITEM_FIELDS[name]?.(it, value);
        changed(label);
        return;
    }
    const p = it.payments.find((x) => x.id === el.getAttribute("data-p"));
    if (!p) return;
    PAY_FIELDS[name]?.(p, value);
    changed(label);
}

// ---------------------------------------------------------------------------------------------
// The due-payments banner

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

// ---------------------------------------------------------------------------------------------
// Actions

function closeMenu() {
    S.menu = false;
}

// The category and item that a control names by its data-g and data-i.
function itemOf(el) {
    const g = findG(el.dataset.g);
    return { g, it: findI(g, el.dataset.i) };
}

function fieldOf(f, itemId) {
    return [...$("view").querySelectorAll(`[data-f="${f}"]`)].find((el) => el.dataset.i === itemId);
}

// Folding all is not a change of its own: the fold state goes with the next save.
function foldAll(open) {
    for (const g of S.doc.groups) g.open = open;
    render();
}

// A category's name from a small dialog, trimmed; null when cancelled or left empty.
async function askName(title, verb, more) {
    const answer = await modal({
        title,
        body: V.field("Name", `<input class="input" type="text" name="n" maxlength="120"${more}>`),
        buttons: [
            { label: "Cancel", value: null },
            { label: verb, value: "form", kind: "primary" },
        ],
    });
    return answer?.n?.trim() || null;
}

async function payFormAdd() {
    const read = (key) => $("view").querySelector(`[data-pf="${key}"]`)?.value ?? "";
    // The entry is the category's id and the item's id joined by "|"; ids may hold a "|" too.
    const item = read("item");
    const found = S.doc.groups
        .flatMap((g) => g.items.map((it) => ({ g, it })))
        .find(({ g, it }) => g.id + "|" + it.id === item);
    if (!found) return alertBox("Choose an item.", "Every payment belongs to an item. Add items in Expenses first.");
    const amount = parseNum(read("amount"));
    if (!amount) return alertBox("Add an amount.", "Type how much this payment is.");
    const due = parseDateInput(read("due"));
    if (due === null) return alertBox("Check the due date.", notADate(read("due")));
    const p = newPayment(amount, due);
    p.note = textRule(read("note"), 200);
    insert(found.it.payments, p);
    S.payForm = { item };
    resetControls("#view [data-pf]");
    changed("added a payment");
    toast("Payment added.");
}

async function suggestLimits() {
    const d = S.doc;
    if (!(d.budget > 0)) return alertBox("Set your budget first.", "Type your total budget, then try again.");
    const limits = suggestSplit(d);
    const yes = await modal({
        title: "Suggested limits.",
        body: V.suggestTable(d, limits),
        wide: true,
        buttons: [
            { label: "Cancel", value: false },
            { label: "Use these limits", value: true, kind: "primary" },
        ],
    });
    if (yes !== true || S.doc !== d) return;
    d.groups.forEach((g, k) => put(g, "limit", limits[k] || null));
    changed("set the suggested limits");
    toast("Limits set.");
}

// A File menu command: the menu closes and is drawn closed before the command asks anything.
const fromMenu = (cmd) => () => {
    closeMenu();
    render();
    return cmd();
};

export const actions = {
    go(el) {
        S.view = el.dataset.v;
        closeMenu();
        if (S.view === "settings") loadBackups();
        $("view").scrollTop = 0;
        render();
    },
    menu() {
        S.menu = !S.menu;
        render();
    },
    new: fromMenu(cmdNew),
    open: fromMenu(cmdOpen),
    save: fromMenu(cmdSave),
    saveas: fromMenu(saveAs),
    xlsx: fromMenu(cmdExcel),
    print: fromMenu(cmdPrint),
    help() {
        S.help = !S.help;
        closeMenu();
        drawLayer();
        render();
    },
    about() {
        closeMenu();
        render();
        return modal({ html: V.aboutHtml() });
    },
    async example() {
        if (!(await leaveCurrent())) return;
        setDoc(exampleDoc(), null, null);
        showDueBanner();
        toast("This is an example. Change anything, or start your own from File, New budget.");
    },
    create: () => cmdCreate(),
    hideBanner: () => hideBanner(),
    setPw: () => cmdSetPassword(),
    removePw: () => cmdRemovePassword(),
    restore: (el) => cmdRestore(el.dataset.v),
    openBackups: () => host.openFolder(),
    toggleCat(el, e) {
        if (e?.target?.closest?.("[data-stop]")) return;
        const g = findG(el.dataset.g);
        if (!g) return;
        put(g, "open", !g.open);
        // Through the change counter, so that a fold made while a write runs is saved too.
        changed(`${g.open ? "opened" : "folded"} “${groupTitle(S.doc, g)}”`);
    },
    opencat(el) {
        const id = el.dataset.g;
        for (const g of S.doc.groups) g.open = g.id === id;
        S.view = "expenses";
        render();
        setTimeout(() => {
            for (const block of document.querySelectorAll("[data-cat]"))
                if (block.dataset.cat === id) return block.scrollIntoView({ block: "start" });
        }, 30);
    },
    expandAll: () => foldAll(true),
    collapseAll: () => foldAll(false),
    addItem(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const it = newItem();
        insert(g.items, it);
        changed("added an item");
        setTimeout(() => fieldOf("it.name", it.id)?.focus(), 20);
    },
    async delItem(el) {
        const { g, it } = itemOf(el);
        if (!it) return;
        if (it.est || it.act || it.payments.length) {
            const text = `“${it.name || "Untitled item"}” and its ${it.payments.length} payment(s) will be removed.`;
            if ((await confirmBox("Delete this item?", text, "Delete", "danger")) !== true) return;
        }
        if (remove(g.items, it)) changed(`deleted item “${it.name || "Untitled item"}”`);
    },
    togglePay(el) {
        S.openPay = S.openPay === el.dataset.i ? null : el.dataset.i;
        render();
    },
    addPay(el) {
        const { it } = itemOf(el);
        if (!it) return;
        insert(it.payments, newPayment());
        S.openPay = it.id;
        changed("added a payment");
    },
    addPayRest(el) {
        const { it } = itemOf(el);
        if (!it) return;
        const c = itemCalc(it, S.doc.guests);
        insert(it.payments, newPayment(Math.max(0, c.cost - c.scheduled)));
        changed("added a payment");
    },
    delPay(el) {
        const { it } = itemOf(el);
        const p = it?.payments.find((x) => x.id === el.dataset.p);
        if (p && remove(it.payments, p)) changed("deleted a payment");
    },
    payFormAdd: () => payFormAdd(),
    async addCat() {
        const name = await askName("Add a category.", "Add", ' placeholder="e.g. Welcome party"');
        if (!name || !S.doc) return;
        const g = newGroup({ name });
        g.open = true;
        g.items.push(newItem());
        insert(S.doc.groups, g);
        changed(`added category “${name}”`);
    },
    async renameCat(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const name = await askName("Rename the category.", "Rename", ` value="${esc(groupTitle(S.doc, g))}"`);
        if (!name) return;
        put(g, "name", textRule(name, 120));
        changed(`renamed category “${name}”`);
    },
    async delCat(el) {
        const g = findG(el.dataset.g);
        if (!g) return;
        const text = `“${groupTitle(S.doc, g)}” and its ${g.items.length} item(s) and their payments will be removed.`;
        if ((await confirmBox("Delete this category?", text, "Delete", "danger")) !== true) return;
        if (remove(S.doc.groups, g)) changed(`deleted category “${groupTitle(S.doc, g)}”`);
    },
    suggest: () => suggestLimits(),
    // Both end the what-if at the real guest count, also where the file holds a count of its own
    // for it, which would otherwise come back at once.
    applyScenario() {
        put(S.doc, "guests", V.scenarioCount(S));
        put(S.doc, "scenarioGuests", null);
        S.scenario = null;
        changed("changed the guest count");
        toast("Guest count updated.");
    },
    resetScenario() {
        S.scenario = null;
        if (S.doc.scenarioGuests === null) return render();
        put(S.doc, "scenarioGuests", null);
        changed("reset the guest scenario");
    },
    addOptional(el) {
        const t = OPTIONAL.find((o) => o.key === el.dataset.v);
        if (!t) return;
        insert(S.doc.groups, newGroup(t));
        changed(`added category “${t.name}”`);
        toast(t.name + " added to Expenses.");
    },
};

// ---------------------------------------------------------------------------------------------
// Keys

const dialogOpen = () => !!document.querySelector("#layer .scrim");
const typingIn = (el) => (el.tagName === "INPUT" || el.tagName === "TEXTAREA") && el.value !== el.defaultValue;

function onKey(e) {
    const t = e.target;
    if (e.key === "Enter" && t.tagName === "INPUT" && t.classList.contains("input") && t.closest("#view")) {
        t.blur();
        return;
    }
    if (e.key === "F1") {
        e.preventDefault();
        actions.help();
        return;
    }
    if (e.key === "Escape") {
        if (S.help) actions.help();
        else if (S.menu) {
            // An entry that had the focus goes with the list; its File button takes it.
            if (t.closest?.(".dropdown")) document.querySelector("#menubar [data-act=menu]")?.focus();
            closeMenu();
            render();
        }
        return;
    }
    if (!e.ctrlKey || dialogOpen()) return;
    const k = shortcutOf(e.key.length === 1 ? e.key.toLowerCase() : "", e.shiftKey);
    if (!k || (k.undo && (!S.doc || typingIn(t)))) return;
    // The platform's own use is suppressed even where there is nothing to do: Ctrl+P would print
    // the screen, where the page prints its own two pages.
    e.preventDefault();
    commitFocused();
    if (!k.doc || S.doc) SHORTCUT_COMMANDS[k.run]();
}

// Ctrl with a letter, whose case does not count: Shift picks a shortcut of its own where there
// is one, and is no part of the letter otherwise.
function shortcutOf(letter, shift) {
    const same = V.SHORTCUTS.filter((k) => letter && k.letter === letter);
    return same.find((k) => !!k.shift === shift) ?? same.find((k) => !k.shift);
}

const SHORTCUT_COMMANDS = { save: cmdSave, saveas: saveAs, open: cmdOpen, new: cmdNew, print: cmdPrint, undo, redo };

// ---------------------------------------------------------------------------------------------
// Event wiring

function onClick(e) {
    const el = e.target.closest("[data-act]");
    if (S.menu && !e.target.closest(".menu")) {
        closeMenu();
        render();
    }
    if (!el) return;
    if (el.closest("#layer .scrim") && !el.closest("#helpDrawer")) return;
    const name = el.getAttribute("data-act");
    if (!Object.hasOwn(actions, name)) return;
    if (el.tagName === "A") e.preventDefault();
    commitFocused();
    actions[name](el, e);
}

function onChange(e) {
    const t = e.target;
    if (t.closest("#layer")) return;
    if (t.name === "pw" && t.closest("#welcomeForm")) {
        S.draftPw = t.value;
        const fields = $("pwFields");
        if (fields) fields.hidden = t.value !== "yes";
        return;
    }
    if (t.dataset.pref === "numberFormat") return pinNumberFormat(t.value);
    if (t.hasAttribute("data-f")) onField(t);
}

function onInput(e) {
    const t = e.target;
    if (t.type === "range" && t.getAttribute("data-f") === "scenario") onField(t);
}

function onHover(e) {
    const el = e.target.closest?.("[data-hover]");
    const line = $("hoverline");
    if (el && line) line.textContent = el.getAttribute("data-hover");
}

function onContextMenu(e) {
    if (isDesktop && !["INPUT", "TEXTAREA"].includes(e.target.tagName)) e.preventDefault();
}

document.addEventListener("click", onClick);
document.addEventListener("change", onChange);
document.addEventListener("input", onInput);
document.addEventListener("keydown", onKey);
document.addEventListener("mouseover", onHover);
// Keyboard users see a category's numbers too, when its row takes the focus.
document.addEventListener("focusin", onHover);
document.addEventListener("contextmenu", onContextMenu);
window.addEventListener("focus", () => reloadIfChanged());
window.addEventListener("pagehide", () => {
    commitFocused();
    if (S.dirty) autosave();
});
host.onClose(beforeClose);

start();
