// The one state record of the page, from which every screen is drawn, and the small lookups the
// controller's modules share. Each field names the module that owns it: only that module writes
// it (the others ask it to, through its functions).

import { markupGroupLabels } from "../host.js";
import { numberFormatFor } from "../ui.js";

export const S = {
    doc: null, // saving: the open budget; null on the welcome screen
    path: null, // saving: the file it is saved to; null before it has one
    session: null, // saving: the password session it is sealed with, or null
    dirty: false, // saving: changes that no write has taken yet
    savedAt: null, // saving: the time of the last successful write, HH:MM
    saveError: null, // saving: the message of the last failed write
    kept: false, // saving: changes its file refused are kept in the app data store
    otherWindow: false, // saving: another window holds the unsaved budget's slot
    lastBackup: 0, // saving: the time of the last backup attempt for this file
    view: "welcome", // screen: the screen shown while there is a budget
    openPay: null, // screen: the item whose payment editor is open
    scenario: null, // screen: the what-if's guest count, never saved
    payForm: {}, // screen: what the payment form is drawn with
    windows: {}, // redraw: the long lists' rows in sight (`lists`) and the rows always drawn (`keep`)
    // The welcome form is drawn from these, which stay null: the form keeps what is typed in it.
    draft: null, // screen: the welcome form's document (null: its defaults)
    draftKeys: null, // screen: the welcome form's categories (null: its defaults)
    draftPw: "no", // screen: the welcome form's password choice
    menu: false, // app: the File menu is open
    help: false, // app: the help drawer is open
    markupLabels: markupGroupLabels, // app: the platform reads option groups' labels as markup
    backups: [], // backups: the settings screen's list of backups and waiting budgets
    copies: [], // files: a sync tool's conflict copies beside the budget's file
    numberFormat: "", // formats: the number format pinned in Settings; "" follows the languages
    autoNumberFormat: numberFormatFor(globalThis.navigator?.languages), // formats: the languages' one
};
globalThis.__S = S;

export const $ = (id) => document.getElementById(id);
export const message = (err) =>
    err && typeof err === "object" && "message" in err ? String(err.message) : String(err);
export const pad2 = (n) => String(n).padStart(2, "0");

export const findG = (id) => S.doc?.groups.find((g) => g.id === id);
export const findI = (g, id) => g?.items.find((it) => it.id === id);
export const nowHM = (t = new Date()) => pad2(t.getHours()) + ":" + pad2(t.getMinutes());
