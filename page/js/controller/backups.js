// Backups and passwords as the user meets them: the settings screen's list of backups and
// waiting budgets, restoring and deleting one, and adding, changing and removing the password.
// Owns backups of the state record.

import { host } from "../host.js";
import { fmtDate, toast, modal, alertBox, confirmBox } from "../ui.js";
import { makeSession } from "../crypto.js";
import * as V from "../views.js";
import { S, message } from "./state.js";
import { resetHistory } from "./history.js";
import { changed, flush, keepCurrent, restoreDoc, setSession } from "./saving.js";
import { showScreen } from "./screen.js";
import { render } from "./redraw.js";
import { decode, saveAs, pwCheck } from "./files.js";

// Seconds, or seconds and milliseconds; then the suffix of a name that was taken.
const BACKUP_NAME = /^([\s\S]*)__(\d{4})-(\d{2})-(\d{2})_(\d{2})(\d{2})(\d{2})(?:\d{3})?(?: \(\d+\))?\.qlr$/;

// `seconds`: the time is written with its seconds, as where two backups share a minute.
export function backupEntry(name, seconds = false) {
    const m = BACKUP_NAME.exec(name);
    if (!m) return { name, label: name, when: "" };
    const [, label, y, mo, d, h, mi, sec] = m;
    return { name, label, when: `${fmtDate(`${y}-${mo}-${d}`, true)}, ${h}:${mi}${seconds ? ":" + sec : ""}` };
}

// The entries of one list, each time with its seconds where another of the same budget shares
// its minute, so that no two read the same.
function entriesOf(names) {
    const plain = names.map((n) => backupEntry(n));
    const key = (e) => e.label + "\n" + e.when;
    const seen = new Map();
    for (const e of plain) seen.set(key(e), (seen.get(key(e)) ?? 0) + 1);
    return plain.map((e, k) => (e.when && seen.get(key(e)) > 1 ? backupEntry(names[k], true) : e));
}

// The budgets waiting for their owner first, then the backups; a list that fails is empty.
export async function loadBackups() {
    const listOf = async (ask) => {
        const list = await ask().catch(() => []);
        return Array.isArray(list) ? list : [];
    };
    const waiting = await listOf(host.waitingList);
    const backups = await listOf(host.backupList);
    S.backups = [
        ...entriesOf(waiting.map((b) => String(b.name))).map((e) => ({ ...e, waiting: true })),
        ...entriesOf(backups.map((b) => String(b.name))),
    ];
    render();
}

export async function cmdDeleteWaiting(name) {
    const yes = await confirmBox(
        "Delete this budget?",
        "It is kept nowhere else, and deleting it cannot be undone.",
        "Delete",
    );
    if (yes !== true) return;
    await host.waitingDelete(name).catch(() => {});
    await loadBackups();
    toast("Deleted.");
}

export async function cmdRestore(name, waiting = false) {
    const yes = await confirmBox(
        "Restore this backup?",
        "Your current budget will be replaced by the backup. A backup of the current state is made first.",
        "Restore",
    );
    if (yes !== true) return;
    let got;
    try {
        // A backup sealed with the open budget's own key opens without asking for its password.
        const text = await (waiting ? host.waitingRead(name) : host.backupRead(name));
        got = await decode(text, name, S.session);
    } catch (err) {
        await alertBox("Could not restore.", message(err));
        // The list may name a backup pruned since it was read.
        loadBackups();
        return;
    }
    if (!got) return;
    await flush();
    // The confirmation promises a copy of the current state, a budget without a file included.
    await keepCurrent();
    restoreDoc(got.doc, got.session);
    resetHistory();
    showScreen("overview");
    changed();
    toast("Backup restored.");
    // A waiting budget has found its owner once it is saved again.
    if (waiting) {
        await flush();
        if (!S.dirty) await host.waitingDelete(name).catch(() => {});
    }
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
    setSession(await makeSession(answer.a));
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
    setSession(null);
    changed();
    await flush();
    // A save refused keeps the file locked, and the footer says why.
    if (!S.saveError) toast("Password removed.");
}
