// The budget's way to disk: the edit counter, the save timer and queue, the unsaved budget's
// slot, the digest of the file as this window last read or wrote it, the budgets kept waiting in
// the store and the backups; behind a few verbs: `changed`, `flush`, `adopt`, `closeSaving`.
// Owns the budget and where it is saved: doc, path, session, dirty, savedAt, saveError, kept,
// otherWindow and lastBackup of the state record.

import { host, baseName } from "../host.js";
import { refuseOversize, normalize, BACKUPS } from "../model.js";
import { seal, isLocked, reopen } from "../crypto.js";
import { S, message, nowHM, pad2 } from "./state.js";
import { put, closeStep, resetHistory, onReplay } from "./history.js";
import { render, drawFooter, painted } from "./redraw.js";

const AUTOSAVE = "autosave.qlr";
const UNSAVED_STEM = "Unsaved budget";
const STATE = "state.json";
const SAVE_DELAY = 900;
let saveTimer = null;
let saving = Promise.resolve();

// Counts changes, so that a write only clears the dirty mark when nothing changed while it ran.
let edits = 0;

function markDirty() {
    S.dirty = true;
    edits++;
}

onReplay(() => {
    markDirty();
    scheduleSave();
    render();
});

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
// a budget that could not be brought back at start (damaged, its password not given, or left by
// a window that has closed); it waits for its owner before anything replaces or deletes it.
let autosaveOwned = false;

// An autosave.qlr that cannot be read as text (not UTF-8, or over the size limit) cannot hold a
// budget, which is always UTF-8 text within that limit; no command can copy its bytes aside, so
// it counts as none and the next write replaces it.
const readAutosave = () => host.appRead(AUTOSAVE).catch(() => null);

async function claimAutosave() {
    if (autosaveOwned) return;
    const text = await readAutosave();
    if (text) await host.waitingWrite(backupName(null, new Date()), text);
    autosaveOwned = true;
}

// The slot of the unsaved budget, autosave.qlr, belongs to one live window at a time: the one
// holding the host's lock, which the system drops when that window's process ends (and which
// moves to a new lock file when the data folder is deleted). It is asked before every write.
// Another window keeps its unsaved budget waiting in the store under a name made once, never
// pruned, and moves it into the slot as soon as it is free. A host that cannot lock leaves the
// slot to this window, as to the only one.
let ownWaiting = null;
const OTHER_WINDOW = "Unsaved budget (another window)";

async function holdSlot() {
    const held = await host.lockAutosave().catch(() => true);
    S.otherWindow = !held;
    return held;
}

async function writeWaiting(text) {
    if (ownWaiting) return host.waitingUpdate(ownWaiting, text);
    const stem = S.path ? backupStem(S.path) + " (not saved to its file)" : OTHER_WINDOW;
    ownWaiting = await host.waitingWrite(backupName(null, new Date(), stem), text);
}

async function dropWaiting() {
    const name = ownWaiting;
    ownWaiting = null;
    if (name) await host.waitingDelete(name).catch(() => {});
}

async function writeAutosave(text) {
    if (!(await holdSlot())) return writeWaiting(text);
    await claimAutosave();
    await host.appWrite(AUTOSAVE, text);
    // It is in the slot now, which the next start brings back.
    await dropWaiting();
}

export async function dropAutosave() {
    try {
        await dropWaiting();
        if (!(await holdSlot())) return;
        await claimAutosave();
        await host.appDelete(AUTOSAVE);
    } catch {
        // A stale autosave only means one more restore offer at the next start.
    }
}

// The edits whose text was put aside in the store after its file refused it (so that closing
// the window or a crash does not lose it), and whether state.json names that file, so that the
// next start can say where the budget it brings back could not go.
let keptEdits = -1;
let keptNoted = false;

// This window wrote its file again after it had gone: a sync tool that put it back may write
// its own version next, which is then never opened over ours unasked.
let recreated = false;

function resetSaving() {
    ownWaiting = null;
    keptEdits = -1;
    keptNoted = false;
    recreated = false;
    overwrite = false;
    S.kept = false;
}

async function keepAside(text, taken) {
    try {
        await writeAutosave(text);
        keptEdits = taken;
        S.kept = true;
        if (S.path && !keptNoted) {
            keptNoted = true;
            await remember(S.path);
            // With the version of the file these changes were made to, so that a window started
            // again merges them into whatever the file holds by then.
            if (fileText !== null) await host.appWrite(await baseNameOf(S.path), fileText).catch(() => {});
        }
    } catch {
        // Kept nowhere: closing the window asks first.
        S.kept = false;
    }
}

// The host compares the file with what this window last read or wrote and writes within the
// same turn of its writers' lock, so two windows saving one file cannot both win. A refused or
// failed write keeps this window's text aside.
async function writeFile(path, text, taken) {
    let outcome, digest;
    // Taken together: the change is made from the text that the digest is of.
    const [known, base] = [fileDigest, fileText];
    try {
        const writing = overwrite
            ? host.writeText(path, text).then(() => "written")
            : host.writeChecked(path, text, (await known) ?? "", base);
        // The text is on its way to the host by now: its digest is made while the host writes.
        digest = digestOf(text);
        outcome = await writing;
    } catch (err) {
        await keepAside(text, taken);
        throw err;
    }
    overwrite = false;
    if (outcome === "changed") {
        await keepAside(text, taken);
        whenTheirs();
        throw new Error(CHANGED_ELSEWHERE);
    }
    if (outcome === "created") recreated = true;
    await knowFile(text, digest);
    await dropAutosave();
    S.kept = false;
    if (keptNoted) {
        keptNoted = false;
        await remember();
        await host.appDelete(await baseNameOf(path)).catch(() => {});
    }
    await maybeBackup(text);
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
        if (S.path) await writeFile(S.path, text, taken);
        else await writeAutosave(text);
        if (edits === taken) S.dirty = false;
        S.saveError = null;
        S.savedAt = nowHM();
    } catch (err) {
        S.saveError = message(err);
    }
    drawFooter();
}

// What this window last read from its file or wrote to it, as a digest, or the promise of one
// that every use waits for. Every write to the file gives it to the host, which writes only while
// the file still holds it, so that a version saved meanwhile by another window, a partner on a
// shared drive or a sync tool is never overwritten unasked. A file that is gone is written again.
let fileDigest = null;
// The text itself: the base of a merge with a version saved elsewhere.
let fileText = null;

// `digest`, when given, is the text's digest on its way (made while the host wrote the text).
function knowFile(text, digest = text === null ? null : digestOf(text)) {
    fileText = text;
    fileDigest = digest;
    return digest;
}

// Their file could not be read as a budget's text, so no digest of it can be given: "Replace
// theirs" then writes over it as it is.
let overwrite = false;
const CHANGED_ELSEWHERE = "The file was changed elsewhere.";

export async function digestOf(text) {
    const hash = await globalThis.crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
}

// Their text, when the file holds something else than what this window knows of it; null when
// it is unchanged or gone, the empty text when it cannot be read (then it is not ours either).
export async function theirText(path) {
    if (!(await host.exists(path).catch(() => true))) return null;
    const text = await host.readText(path).catch(() => "");
    return text && (await digestOf(text)) === (await fileDigest) ? null : text;
}

// A version that must not be lost waits in the store until the user restores or deletes it.
const keepWaiting = (suffix, text) =>
    host.waitingWrite(backupName(null, new Date(), backupStem(S.path) + suffix), text);

// What happens when the file turns out to have been changed elsewhere: the question the files
// module asks, which registers it.
let whenTheirs = () => {};
export const onChangedElsewhere = (fn) => (whenTheirs = fn);

// Before their version is opened over this window's: ours waits in the store (a failure is
// thrown, and theirs must then not be opened).
export const keepOurs = async () => keepWaiting(" (your version)", await serialize());

// Ours replaces theirs: their version waits in the store, and ours is written over exactly that
// one (or over a file that could not be read as a budget's text, as it is).
export async function replaceTheirs() {
    const path = S.path;
    const theirs = await theirText(path);
    if (theirs) {
        await keepWaiting(" (their version)", theirs).catch(() => {});
        await knowFile(theirs);
    } else if (theirs === "") overwrite = true;
    if (S.path !== path) return;
    markDirty();
    await autosave();
}

// This window wrote its file again after it had gone: what replaced it was not made from ours.
export const wroteAgain = () => recreated;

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

// The last file is remembered for the next start, and joins the desktop's recent files.
// `kept`: the file whose refused changes were put aside in the store, for the next start to name.
export async function remember(kept = null) {
    if (S.path) host.addRecent(S.path);
    try {
        await host.appWrite(STATE, JSON.stringify({ lastPath: S.path ?? null, ...(kept ? { kept } : {}) }));
    } catch {
        // Only the next start's convenience is lost.
    }
}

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
    // To the millisecond, and the host adds a suffix to a name that is taken all the same.
    return `${stem}__${date}_${time}${String(when.getMilliseconds()).padStart(3, "0")}.qlr`;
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
    if (!force && now - S.lastBackup < BACKUPS.minutes * 60000) return;
    S.lastBackup = now;
    await writeBackup(backupName(S.path, new Date(now)), text);
}

// A state file that is not JSON must not keep the unsaved budget from coming back, so it
// counts as holding no last path. `kept` names a file whose refused changes were put aside.
export async function readState() {
    const text = await host.appRead(STATE);
    if (text == null) return {};
    const textOf = (p) => (typeof p === "string" && p ? p : null);
    try {
        const state = JSON.parse(text);
        return { lastPath: textOf(state?.lastPath), kept: textOf(state?.kept) };
    } catch (err) {
        console.error("state.json is not JSON:", err);
        return {};
    }
}

// The backups of the budget's file, newest first.
export async function ownBackups() {
    const list = await host.backupList().catch(() => []);
    const stem = backupStem(S.path) + "__";
    return (Array.isArray(list) ? list : []).filter((b) => String(b.name).startsWith(stem));
}

// The name in the app data store of the version a file's kept changes were made to.
const baseNameOf = async (path) => `base-${(await digestOf(path)).slice(0, 16)}.qlr`;

// The version of the budget as this window last read or wrote its file: the base of a merge. None
// when there is no file, or it is sealed with another key than the budget's.
export async function baseDoc() {
    if (fileText === null) return null;
    try {
        let value = JSON.parse(fileText);
        if (isLocked(value)) {
            const opened = S.session ? await reopen(value, S.session) : null;
            if (opened === null) return null;
            value = JSON.parse(opened);
        }
        return normalize(value);
    } catch {
        return null;
    }
}

// The merged budget replaces the open one as one step that undo takes back (the history begins
// anew with it: older steps were made to records the merge replaced). Both versions before it
// wait in the store; theirs is the file's (which the merge is then written over exactly) or, for
// `copy`, a conflict copy beside it.
export async function takeMerged(merged, theirsText, copy = false) {
    await keepOurs().catch(() => {});
    await keepWaiting(copy ? " (conflict copy)" : " (their version)", theirsText).catch(() => {});
    if (!copy) await knowFile(theirsText);
    resetHistory();
    put(S, "doc", merged);
    closeStep(copy ? "brought in a conflict copy" : "merged the changes made elsewhere");
    markDirty();
    render();
    await autosave();
    return !S.dirty;
}

// At start, changes that their file refused come back as the budget of that file again, when the
// version they were made to is still known: the next save then merges them into the file.
export async function keptFor(path) {
    return host.appRead(await baseNameOf(path)).catch(() => null);
}

// ---------------------------------------------------------------------------------------------
// The budget taken, replaced and let go

// A budget becomes the one this window saves: a document with its file (the text it was read
// from, or null) or without one, and its password session.
export async function adopt(doc, path, session, text = null) {
    resetSaving();
    Object.assign(S, {
        doc,
        path,
        session,
        dirty: false,
        saveError: null,
        lastBackup: 0,
        savedAt: path ? nowHM() : null,
    });
    // Made once the budget is on the screen: the encoding of a long text takes longer than its
    // first drawing (40 ms for 5 MB).
    await knowFile(text, text === null ? null : painted().then(() => digestOf(text)));
}

// The restored budget replaces the open one; a plain backup keeps the current password.
export function restoreDoc(doc, session) {
    S.doc = doc;
    if (session) S.session = session;
}

export const setSession = (session) => void (S.session = session);

// No budget any more: the welcome screen.
export function forgetBudget() {
    Object.assign(S, { doc: null, path: null, session: null });
}

// Ctrl+S on a file: every change written now; true when the write worked.
export async function saveNow() {
    markDirty();
    await autosave();
    return !S.saveError;
}

// Save as: the budget written to a new file, which it is saved to from then on. A failed write
// leaves the budget on its old path and throws.
export async function saveToFile(path) {
    const old = S.path;
    S.path = path;
    const taken = edits;
    let text, digest;
    try {
        text = await serialize();
        const writing = host.writeText(path, text);
        digest = digestOf(text);
        await writing;
    } catch (err) {
        S.path = old;
        throw err;
    }
    if (edits === taken) S.dirty = false;
    await knowFile(text, digest);
    S.saveError = null;
    S.savedAt = nowHM();
    await dropAutosave();
    await maybeBackup(text, true);
    await remember();
}

// A copy of the current state before a backup replaces it, also of a budget without a file.
export async function keepCurrent() {
    if (S.path) await maybeBackup(null, true);
    else if (S.doc) await host.waitingWrite(backupName(null, new Date()), await serialize()).catch(() => {});
}

// At start: the unsaved budget's text when this window holds its slot and it has one.
export async function unsavedAtStart() {
    const held = await holdSlot();
    const text = held ? await readAutosave() : null;
    if (!text) autosaveOwned = held;
    return text;
}

// The unsaved budget was brought back: autosave.qlr is this window's to write.
export const ownAutosave = () => void (autosaveOwned = true);

// The waiting budget this window keeps its unsaved budget in, when another holds the slot.
export const ownWaitingName = () => ownWaiting;

// Closing: every change written, an unsaved budget of a window that waited for the slot moved
// into it when it has become free, and a budget whose last save failed kept in the store. False
// when even that failed, and the latest changes are nowhere.
export async function closeSaving() {
    await flush();
    if (S.doc && !S.path && ownWaiting && (await holdSlot())) await writeAutosave(await serialize()).catch(() => {});
    return !S.doc || !S.dirty || keptEdits === edits;
}
