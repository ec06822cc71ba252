// Opening and saving as the user meets them: the password question, opening a file, the File
// menu's New, Open, Save and Save as, creating a budget from the welcome form, leaving a budget
// and closing the window, a file changed elsewhere, and the start-up sequence. Owns no field of
// the state record: the budget's are the saving module's, the screen's the screen module's.

import { host, baseName, FILTER } from "../host.js";
import { esc, parseNum, parseRate, parseDateInput, toast, modal, alertBox } from "../ui.js";
import { newDoc, normalize, merge, resolve, unknownBase, whole, TEMPLATE, OPTIONAL } from "../model.js";
import { makeSession, isLocked, open, reopen } from "../crypto.js";
import * as V from "../views.js";
import { S, $, message } from "./state.js";
import { resetHistory } from "./history.js";
import {
    adopt,
    flush,
    forgetBudget,
    saveNow,
    saveToFile,
    dropAutosave,
    maybeBackup,
    remember,
    readState,
    closeSaving,
    unsavedAtStart,
    ownAutosave,
    ownWaitingName,
    theirText,
    wroteAgain,
    keepOurs,
    replaceTheirs,
    onChangedElsewhere,
    baseDoc,
    takeMerged,
    keptFor,
    ownBackups,
} from "./saving.js";
import { showScreen, freshScreen, welcomeScreen } from "./screen.js";
import { render, painted, commitFocused, resetControls, showDueBanner, hideBanner } from "./redraw.js";
import { notADate } from "./fields.js";
import { loadFormats } from "./formats.js";

const DAMAGED = "This file is damaged or is not a Quillory file.";
const OPEN_FAILED = "Could not open the file.";
let askingAboutTheirs = false;

// The file holds a version saved elsewhere since this window last read or wrote it. Both are
// merged with the version they were made from; without a conflict the merged budget is saved at
// once, else the couple chooses, row by row, or one of the old answers.
async function theyChanged() {
    if (askingAboutTheirs) return;
    askingAboutTheirs = true;
    try {
        const theirs = await theirVersion();
        // A file this window wrote again after it had gone was put back from elsewhere, not made
        // from what this window wrote: every difference is asked about.
        const base = theirs && (wroteAgain() ? unknownBase(S.doc, theirs.doc) : await baseDoc());
        const m = base ? merge(base, S.doc, theirs.doc) : null;
        if (m && !m.conflicts.length) return await keepMerged(m.doc, m.taken, theirs.text);
        const answer = await askAboutTheirs(m, theirs?.doc);
        if (answer?.merge) {
            const chosen = m.conflicts.map((c, k) => ({ ...c, choice: answer[`c${k}`] ? "theirs" : "ours" }));
            await keepMerged(resolve(base, S.doc, theirs.doc, chosen), m.taken, theirs.text);
        } else if (answer === "theirs") {
            // This window's version waits in the store first; without it, theirs is not opened.
            try {
                await keepOurs();
            } catch (err) {
                await alertBox("Could not keep your version.", message(err));
                return;
            }
            await openPath(S.path);
        } else if (answer === "both") {
            await saveAs();
        } else if (answer === "replace") {
            await replaceTheirs();
        }
    } finally {
        askingAboutTheirs = false;
    }
}

onChangedElsewhere(theyChanged);

// A sync tool's conflict copies beside the budget's file, which the footer offers to bring in.
async function lookForCopies() {
    const path = S.path;
    const list = path ? await host.conflictCopies(path).catch(() => []) : [];
    if (S.path !== path) return;
    S.copies = Array.isArray(list) ? list : [];
    render();
}

// A conflict copy merged into the budget: from the newest backup both come from, as far as a
// merge without conflicts tells, else asking about every difference. The copy then waits in the
// store and leaves the folder.
export async function cmdMergeCopy() {
    const copy = S.copies[0];
    const path = S.path;
    if (!copy || !path) return;
    let text;
    let got;
    try {
        text = await host.readText(copy.path);
        got = await decode(text, copy.name, S.session);
    } catch (err) {
        return alertBox("Could not bring the copy in.", message(err));
    }
    if (!got || S.path !== path) return;
    const base = await commonBase(got.doc, copy.modified);
    const m = merge(base, S.doc, got.doc);
    let merged = m.doc;
    if (m.conflicts.length) {
        const answer = await modal({
            title: "Bring the conflict copy in?",
            wide: true,
            body:
                `<p>${esc(`“${copy.name}” and this budget differ in what follows. Choose for each what to keep, then merge; yours is kept where you choose nothing.`)}</p>` +
                V.mergeConflicts(m.conflicts, S.doc, got.doc),
            buttons: [
                { label: "Cancel", value: null },
                { label: "Merge", value: "form", kind: "primary" },
            ],
        });
        if (!answer || S.path !== path) return;
        const chosen = m.conflicts.map((c, k) => ({ ...c, choice: answer[`c${k}`] ? "theirs" : "ours" }));
        merged = resolve(base, S.doc, got.doc, chosen);
    }
    await takeMerged(merged, text, true);
    await host.removeConflictCopy(copy.path).catch(() => {});
    await lookForCopies();
    toast(`“${copy.name}” was brought in.`);
}

async function commonBase(theirs, before) {
    for (const b of (await ownBackups()).slice(0, 20)) {
        if (before && b.modified > before) continue;
        const text = await host.backupRead(b.name).catch(() => null);
        const got = text && (await decode(text, b.name, S.session, false).catch(() => null));
        if (got && !merge(got.doc, S.doc, theirs).conflicts.length) return got.doc;
    }
    return unknownBase(S.doc, theirs);
}

// Their version as a budget, with its text; none when it is gone, cannot be read as a budget, or
// is locked with another password than this window's.
async function theirVersion() {
    const path = S.path;
    const text = await theirText(path);
    if (!text) return null;
    const got = await decode(text, baseName(path), S.session, false).catch(() => null);
    return got && S.path === path ? { doc: got.doc, text } : null;
}

async function keepMerged(doc, taken, theirsText) {
    if (!(await takeMerged(doc, theirsText))) return;
    const what = taken === 1 ? "1 change" : `${taken} changes`;
    toast(taken ? `Merged ${what} made elsewhere with yours.` : "Merged the version saved elsewhere with yours.");
}

// The question, with the rows to choose from when the merge found conflicts: answers a record
// of the rows' choices for Merge, "theirs", "both", "replace", or nothing.
function askAboutTheirs(m, theirs) {
    const name = baseName(S.path);
    const rows = m?.conflicts.length
        ? `<p>Both of you changed the same things. Choose for each what to keep, then merge; yours is kept where you choose nothing.</p>${V.mergeConflicts(m.conflicts, S.doc, theirs)}`
        : "<p>Open their version, keep both by saving yours to a new file, or replace theirs with yours.</p>";
    return modal({
        title: "This budget was changed elsewhere.",
        wide: !!m?.conflicts.length,
        body:
            `<p>${esc(`“${name}” was changed by another window or program since this window last saved it. Your changes here have not been written over it.`)}</p>` +
            rows,
        buttons: [
            { label: "Cancel", value: null },
            { label: "Open theirs", value: "theirs" },
            { label: "Replace theirs", value: "replace", kind: "danger" },
            ...(m?.conflicts.length
                ? [
                      { label: "Keep both", value: "both" },
                      { label: "Merge", value: "form", kind: "primary" },
                  ]
                : [{ label: "Keep both", value: "both", kind: "primary" }]),
        ],
    }).then((answer) => (answer && typeof answer === "object" ? { ...answer, merge: true } : answer));
}

// Back in the window: a file that changed elsewhere while nothing here is unsaved is opened
// again, when that needs no password (its own, or none). A file this window wrote again after
// it had gone asks instead: what replaced it was not made from ours.
export async function reloadIfChanged() {
    const path = S.path;
    if (path) lookForCopies();
    if (!path || S.dirty || askingAboutTheirs) return;
    const text = await theirText(path);
    if (!text || S.path !== path || S.dirty) return;
    if (wroteAgain()) return theyChanged();
    const got = await decode(text, baseName(path), S.session, false).catch(() => null);
    if (!got || S.path !== path || S.dirty) return;
    const view = S.view;
    const adopted = setDoc(got.doc, path, got.session, text);
    // On the same screen from the redraw that first shows it: set once the budget is, not after
    // the frame that the budget's digest waits for, which would show its overview between.
    showScreen(view);
    toast(`“${baseName(path)}” was changed elsewhere and has been opened again.`);
    await adopted;
}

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
    let plain = text;
    let session = null;
    const reopened = isLocked(value) && known ? await reopen(value, known) : null;
    if (reopened !== null) {
        value = parsed(reopened);
        plain = reopened;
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
        plain = opened.text;
        session = opened.session;
    }
    return { doc: normalize(value, plain.length), session };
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
    await setDoc(got.doc, path, got.session, text);
    showDueBanner();
    // The budget is on the screen before its copy is sent to be written (5 MB take a tenth of a
    // second and more, which the first frame waited for).
    await painted();
    await maybeBackup(text, true);
    await remember();
    lookForCopies();
    return true;
}

// `text`: what the file held when it was read, the version its next write replaces.
export async function setDoc(doc, path, session, text = null) {
    resetHistory();
    freshScreen();
    S.copies = [];
    render();
    await adopt(doc, path, session, text);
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

export async function cmdOpen() {
    if (!(await leaveCurrent())) return;
    const path = await host.pickOpen();
    if (path) await openPath(path);
}

export async function cmdNew() {
    if (!(await leaveCurrent())) return;
    forgetBudget();
    welcomeScreen();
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
    toast((await saveNow()) ? "Saved." : "Could not save.");
}

// The folder of the budget's file, where its save dialogs start; none for a budget without one.
export const folderOf = (path) => (path ? path.slice(0, path.length - baseName(path).length) || null : null);

export function suggestedName() {
    const names = [S.doc?.couple.p1, S.doc?.couple.p2].filter(Boolean).join(" & ");
    return ((names ? names + " " : "") + "wedding budget.qlr").replace(/[\\/:*?"<>|]/g, "");
}

export async function saveAs() {
    const answer = await host.pickSave(suggestedName(), FILTER, folderOf(S.path));
    if (!answer) return false;
    const path = /\.qlr$/i.test(answer) ? answer : answer + ".qlr";
    try {
        await saveToFile(path);
    } catch (err) {
        await alertBox("Could not save the file.", message(err));
        return false;
    }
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
    await setDoc(doc, null, session);
    showScreen("expenses");
    if (doc.groups.length) doc.groups[0].open = true;
    await saveNow();
    render();
    if (!(await saveAs())) toast("Not saved to a file yet. It’s kept safe until you do.");
}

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

// Closing: the focused field committed and every change kept somewhere (see closeSaving); when
// the latest changes could be kept nowhere, the window asks before it lets the budget go.
// Answers false to stay open.
export async function beforeClose() {
    commitFocused();
    if (await closeSaving()) return true;
    const answer = await modal({
        title: "Close without your latest changes?",
        body:
            `<p>${esc(`They could not be saved: ${S.saveError ?? "the save did not finish."}`)}</p>` +
            "<p>Save the budget to another file first, or close and lose these changes.</p>",
        buttons: [
            { label: "Cancel", value: null },
            { label: "Close anyway", value: "close", kind: "danger" },
            { label: "Save…", value: "save", kind: "primary" },
        ],
    });
    if (answer === "save") return saveAs();
    return answer === "close";
}

// ---------------------------------------------------------------------------------------------
// A file changed elsewhere

export async function start() {
    // The shell loads the page again after its web process ended; the budget comes back from
    // what was saved, not from the command line. (The page's origin refuses history changes, so
    // the mark stays in the address, where nothing else reads it.)
    const restarted = location.hash === "#restarted";
    const [launch] = await Promise.all([restarted ? null : host.launchPath().catch(() => null), loadFormats()]);
    // A file given at launch is drawn as the first screen; the welcome screen only without one.
    if (!launch) render();
    let said = "";
    try {
        said = await startSequence(launch);
    } catch (err) {
        console.error("Start-up stopped:", err);
    }
    render();
    const waiting = await host.waitingList().catch(() => []);
    const others = Array.isArray(waiting) ? waiting.filter((b) => b.name !== ownWaitingName()).length : 0;
    const notes = [
        restarted ? "The view stopped and has been restarted." : "",
        said,
        others === 1 ? "A budget is waiting in Settings, under Backups." : "",
        others > 1 ? `${others} budgets are waiting in Settings, under Backups.` : "",
    ].filter(Boolean);
    if (notes.length) toast(notes.join(" "));
}

async function startSequence(launch) {
    if (launch && (await openPath(launch))) return "";
    const state = await readState();
    // Another window's unsaved budget is never taken over.
    const auto = await unsavedAtStart();
    if (auto) {
        const got = await decode(auto, "your unsaved budget").catch(() => null);
        if (got) {
            ownAutosave();
            // Changes their file refused, with the version they were made to: the budget of that
            // file again, whose next save merges them into what the file holds now.
            const base =
                state.kept && (await host.exists(state.kept).catch(() => false)) && (await keptFor(state.kept));
            await setDoc(got.doc, base ? state.kept : null, got.session, base || null);
            showDueBanner();
            if (base && (await saveNow()))
                return `Your last changes to “${baseName(state.kept)}” could not be saved to it before; they were kept, and are saved to it now.`;
            if (state.kept)
                return `Your last changes to “${baseName(state.kept)}” could not be saved to it, so they were kept; here they are. Save them to a file.`;
            return "Welcome back. Your unsaved budget was restored.";
        }
    }
    const lastPath = state.lastPath;
    if (lastPath && (await host.exists(lastPath)) && (await openPath(lastPath, true))) return "";
    return "";
}

// ---------------------------------------------------------------------------------------------
// Backups
