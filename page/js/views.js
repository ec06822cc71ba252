// The screens and the frame: pure functions from the state record to markup. Nothing here
// touches the document; every value from a file or the user goes through `esc`.

import {
    esc,
    fmt,
    fmtNumInput,
    fmtPlain,
    fmtDate,
    fmtDateInput,
    datePlaceholder,
    dateParts,
    parseNum,
    NUMBER_FORMATS,
} from "./ui.js";
import {
    newDoc,
    symbolOf,
    groupTitle,
    itemCalc,
    totals,
    scenario,
    daysTo,
    allPayments,
    dueSoon,
    CURRENCIES,
    TEMPLATE,
    OPTIONAL,
    STATUS,
    whole,
    CAPS,
    BACKUPS,
} from "./model.js";
import { VERSION } from "./version.js";

// The maker, in one place: the project itself. No firm and no web address stand behind it, so
// where a web address would be shown the program says what it is instead.
export const MAKER = {
    name: "The Quillory project",
    credit: "Conceived, developed and distributed by the Quillory project, 2026.",
    legal: "© 2026 The Quillory project",
    web: "Free and offline",
};

const SEP = " · ";
const attr = (name, value) => ` ${name}="${esc(value)}"`;
const logo = (variant, cls = "") => `<img class="tz${cls}" src="img/tz-logo-${variant}.png"${attr("alt", MAKER.name)}>`;
const icon = (px) => `<img class="icon" src="img/app-icon.svg" alt="" width="${px}" height="${px}">`;

// A date field: a date is typed in this computer's order, straight through or with separators,
// and the empty field shows that order.
const dateInput = (value, more) =>
    `<input class="input date" type="text"${attr("value", fmtDateInput(value))}${attr("placeholder", datePlaceholder())} autocomplete="off"${more}>`;

export const field = (label, control, cls = "") =>
    `<label class="field${cls}"><span>${esc(label)}</span>${control}</label>`;

function head(eyebrow, title, more = "") {
    return `<header class="head"><p class="eyebrow">${esc(eyebrow)}</p><h1>${esc(title)}</h1>${more}</header>`;
}

// ---------------------------------------------------------------------------------------------
// Frame

// The keyboard's shortcuts: the keys, the word the help drawer gives those it lists (in this
// order), and what they run. `letter` goes with Ctrl; Shift picks a shortcut of its own where
// there is one. `doc`: it needs a budget. `undo`: a text field's own edit, and a page without a
// budget, leave the keys to the platform.
export const SHORTCUTS = [
    { keys: "Ctrl+S", letter: "s", word: "save", run: "save" },
    { keys: "Ctrl+O", letter: "o", word: "open", run: "open" },
    { keys: "Ctrl+N", letter: "n", word: "new", run: "new" },
    { keys: "Ctrl+P", letter: "p", word: "print", run: "print", doc: true },
    { keys: "Ctrl+Z", letter: "z", word: "undo", run: "undo", undo: true },
    { keys: "Ctrl+Shift+Z", letter: "z", shift: true, word: "redo", run: "redo", undo: true },
    { keys: "Ctrl+Y", letter: "y", run: "redo", undo: true },
    { keys: "Ctrl+Shift+S", letter: "s", shift: true, run: "saveas", doc: true },
    { keys: "Ctrl+W", letter: "w", word: "close", run: "close" },
    { keys: "Ctrl+Q", letter: "q", word: "quit", run: "close" },
    { keys: "F1", word: "help", run: "help" },
];

const listed = SHORTCUTS.filter((k) => k.word);
const keysOf = (act) => listed.find((k) => k.run === act)?.keys;

const MENU = [
    { label: "New budget…", act: "new" },
    { label: "Open…", act: "open" },
    { label: "Save", act: "save", doc: true },
    { label: "Save as…", act: "saveas", doc: true },
    { sep: true },
    { label: "Export to Excel…", act: "xlsx", doc: true },
    { label: "Print or save as PDF…", act: "print", doc: true },
    { sep: true },
    { label: "Password & backups", act: "go", v: "settings", doc: true },
];

const TABS = [
    ["overview", "Overview"],
    ["expenses", "Expenses"],
    ["payments", "Payments"],
    ["settings", "Settings"],
];

function dropdown(S) {
    const entries = MENU.filter((m) => S.doc || (!m.doc && !m.sep)).map((m) =>
        m.sep
            ? '<div class="sep" role="separator"></div>'
            : `<button role="menuitem" data-act="${m.act}"${m.v ? attr("data-v", m.v) : ""}><span>${esc(m.label)}</span>${keysOf(m.act) ? `<kbd>${keysOf(m.act)}</kbd>` : ""}</button>`,
    );
    return `<div class="dropdown" role="menu">${entries.join("")}</div>`;
}

export function menubar(S) {
    const tabs = S.doc
        ? `<nav class="tabs" aria-label="Screens">${TABS.map(
              ([key, label]) =>
                  `<button class="tab" data-act="go" data-v="${key}"${S.view === key ? ' aria-current="page"' : ""}>${label}</button>`,
          ).join("")}</nav>`
        : "";
    return (
        `<div class="brand">${icon(28)}<span class="name">Quillory</span></div>${tabs}<div class="grow"></div>` +
        `<div class="menu"><button class="mbtn" data-act="menu" aria-haspopup="true" aria-expanded="${S.menu}">File <span aria-hidden="true">▾</span></button>` +
        `${S.menu ? dropdown(S) : ""}</div>` +
        '<button class="mbtn help" data-act="help" title="How it works (F1)" aria-label="How it works">?</button>' +
        '<button class="mbtn" data-act="about">About</button>'
    );
}

function saveStatus(S) {
    if (!S.doc) return "Offline. Your data never leaves this computer.";
    if (S.saveError) {
        const kept = S.kept ? " Your changes are kept safe on this computer." : "";
        return `<span class="warn">Could not save: ${esc(S.saveError)}${kept}</span>`;
    }
    if (!S.path) {
        const kept = S.otherWindow ? SEP + "kept with the backups while another window is open" : "";
        return `<span class="dot unsaved"></span>Not saved to a file yet${kept}${SEP}<button class="link" data-act="save">Save it now</button>`;
    }
    const state = S.dirty ? "Saving…" : "Saved" + (S.savedAt ? " " + esc(S.savedAt) : "");
    const copies = S.copies?.length ?? 0;
    const copy = copies
        ? `${SEP}<span class="warn">${copies === 1 ? "A conflict copy lies" : `${copies} conflict copies lie`} beside it</span> <button class="link" data-act="mergeCopy">Bring it in</button>`
        : "";
    return `<span class="dot"></span>${state}${SEP}autosave on${S.session ? SEP + "password protected" : ""}${copy}`;
}

export function footer(S) {
    return (
        `${logo("white")}<span>${esc(MAKER.credit)}</span>` +
        `<span class="grow"></span><span class="status">${saveStatus(S)}</span><span>v${VERSION}</span>`
    );
}

const STEPS = [
    [
        "Set your budget.",
        "Start with your total budget, the guest count and your wedding date. Change them any time in Settings.",
    ],
    [
        "Add your costs.",
        "In Expenses, open a category and type each quote in the Estimate column. Missing something? Use Add item, or Add a category. Tick “each” for per-guest prices, like the meal, and they follow your guest count.",
    ],
    [
        "Set limits.",
        "Give a category a limit to keep it in check. You get a warning when it goes over. Suggest limits splits your budget the way most weddings do.",
    ],
    [
        "Track payments.",
        "Click Paid on any item, or open Payments, to plan deposits and balances with due dates. Tick them when paid. Payments due soon show up when you open the app.",
    ],
    ["Try “what if”.", "On the Overview, move the guest slider to see what more or fewer guests would cost."],
    [
        "Keep it safe.",
        "Everything saves by itself to your file, with backups. Add a password if you like. Export to Excel or PDF to share.",
    ],
];

export function helpHtml() {
    const steps = STEPS.map(
        ([title, text], i) =>
            `<div class="step"><span class="badge">${i + 1}</span><div><p class="st-t">${esc(title)}</p><p>${esc(text)}</p></div></div>`,
    ).join("");
    return (
        '<div class="drawer" role="dialog" aria-label="How it works">' +
        '<div class="dh dark"><div class="grow"><p class="eyebrow">Help</p><h2>How it works.</h2></div>' +
        '<button class="mbtn" data-act="help" aria-label="Close help">✕</button></div>' +
        `<div class="db">${steps}<p class="small muted keys">Shortcuts: ${listed.map((k) => `${k.keys} ${k.word}`).join(SEP)}</p></div></div>`
    );
}

const ABOUT = [
    [
        "Why it exists.",
        "We are the Quillory project, and Quillory is all we make. We built it to help couples from abroad plan and budget their wedding with less stress: every quote, payment and limit in one calm place, on their own computer. It is free, and it always will be.",
    ],
    [
        "Your privacy.",
        "The app works completely offline. It never connects to the internet, has no account and collects nothing. Your budget lives only in the file you save, plus a few backups and settings in your user folder.",
    ],
    [
        "Use at your own risk.",
        `${MAKER.name} accepts no liability for any loss or damage arising from the use of this app.`,
    ],
    [
        "Licence.",
        "Quillory is free software under the MIT License: anyone may use, copy, change and share it. Its fonts and the libraries it carries come with their own licences, whose texts are installed with it: Roboto Slab and SheetJS under the Apache License 2.0, Outfit under the SIL Open Font License 1.1, idiomorph under the Zero-Clause BSD licence.",
    ],
];

export function aboutHtml() {
    const body = ABOUT.map(([h, p]) => `<h3>${esc(h)}</h3><p>${esc(p)}</p>`).join("");
    return (
        '<div class="modal wide about" role="dialog" aria-modal="true" aria-label="About">' +
        `<div class="about-top dark">${icon(72)}<div><h2>Quillory.</h2><p class="small">Version ${VERSION}${SEP}December 2026${SEP}Free</p></div></div>` +
        `<div class="about-body">${body}</div>` +
        `<div class="about-foot">${logo("navy")}<div class="grow small muted"><div>${esc(MAKER.legal)}</div><div>${esc(MAKER.web)}</div></div>` +
        '<button class="btn primary" data-close>Close</button></div></div>'
    );
}

// The due-payments banner; empty when nothing is overdue or due soon.
export function dueBanner(doc, { overdue, soon }) {
    if (!overdue.length && !soon.length) return "";
    const sym = symbolOf(doc.currency);
    const sum = (list) =>
        cut(
            fmt(
                list.reduce((a, e) => a + e.p.amount, 0),
                sym,
            ),
        );
    const count = (list) => (list.length === 1 ? "1 payment is" : `${list.length} payments are`);
    const parts = [];
    if (overdue.length) parts.push(`<strong class="warn">${count(overdue)} overdue</strong> (${sum(overdue)})`);
    if (soon.length) parts.push(`${count(soon)} due in the next 14 days (${sum(soon)})`);
    return (
        `<span class="mark" aria-hidden="true">◆</span><span class="grow">${parts.join(" and ")}.</span>` +
        '<button class="btn small" data-act="go" data-v="payments">See payments</button>' +
        '<button class="iconbtn" data-act="hideBanner" aria-label="Dismiss">×</button>'
    );
}

// ---------------------------------------------------------------------------------------------
// Pieces of the welcome and settings screens

export function curOptions(selected, none = false) {
    const opt = (value, text) =>
        `<option${attr("value", value)}${value === selected ? " selected" : ""}>${esc(text)}</option>`;
    return (
        (none ? opt("", "None") : "") + CURRENCIES.map((c) => opt(c.code, `${c.code} (${c.symbol.trim()})`)).join("")
    );
}

// A template's name as a chip shows it: the partners' wording without their names.
const NO_COUPLE = { couple: { p1: "", p2: "" } };
const chipName = (name) => groupTitle(NO_COUPLE, { name });

export function catChips(selected) {
    const chips = [...TEMPLATE, ...OPTIONAL].map(
        (t) =>
            `<label class="chip-c"><input type="checkbox"${attr("name", "cat_" + t.key)}${selected.includes(t.key) ? " checked" : ""}> ${esc(chipName(t.name))}</label>`,
    );
    return `<div class="chips">${chips.join("")}</div>`;
}

export function detailsForm(d, prefix = "w") {
    const bind = (key) => (prefix === "s" ? attr("data-f", "doc." + key) : "");
    const input = (name, value, more = "") =>
        `<input class="input" type="text"${attr("name", name)}${attr("value", value)}${bind(name)}${more}>`;
    return (
        '<div class="formgrid">' +
        field("Your name", input("p1", d.couple.p1, ` maxlength="${CAPS.name}" placeholder="Vure"`)) +
        field("Your partner’s name", input("p2", d.couple.p2, ` maxlength="${CAPS.name}" placeholder="Davev"`)) +
        field("Wedding date", dateInput(d.date, ` name="date"${bind("date")}`)) +
        field("Location", input("location", d.location, ` maxlength="${CAPS.location}" placeholder="Santorini"`)) +
        field(
            "Total budget",
            input("budget", fmtNumInput(d.budget), ` inputmode="decimal"${attr("placeholder", fmtNumInput(30000))}`),
        ) +
        field("Guests", input("guests", d.guests || "", ' inputmode="numeric" placeholder="100"')) +
        field(
            "Currency you pay in",
            `<select class="input" name="currency"${bind("currency")}>${curOptions(d.currency)}</select>`,
        ) +
        `<div class="field"><span id="${prefix}-home">Your home currency (optional)</span><div class="row home">` +
        `<select class="input" name="homeCode" aria-labelledby="${prefix}-home"${bind("homeCode")}>${curOptions(d.home.code, true)}</select>` +
        `<span class="small muted nowrap">1 ${esc(d.currency)} =</span>` +
        input(
            "homeRate",
            d.home.rate ? fmtPlain(d.home.rate) : "",
            ` inputmode="decimal"${attr("placeholder", fmtPlain(0.84))} aria-label="Rate"`,
        ) +
        '</div><p class="small muted">Type today’s rate yourself. The app never goes online to fetch it.</p></div>' +
        "</div>"
    );
}

// ---------------------------------------------------------------------------------------------
// Welcome screen

function radio(value, checked, title, text) {
    return (
        `<label class="radio"><input type="radio" name="pw" value="${value}"${checked ? " checked" : ""}>` +
        `<span><span class="med">${title}</span><span class="small muted">${text}</span></span></label>`
    );
}

export function welcome(S) {
    const d = S.draft ?? newDoc({ currency: "EUR" });
    const keys = S.draftKeys ?? TEMPLATE.map((t) => t.key);
    const locked = S.draftPw === "yes";
    const side =
        `<aside class="side dark">${icon(84)}<p class="eyebrow">Welcome</p><h1>Plan the day. Keep the numbers calm.</h1>` +
        "<p>A free planner for couples marrying away from home. Set your budget, add your quotes and payments, and always know where you stand.</p>" +
        "<p>Everything stays in a file on this computer. No account, no internet, no tracking.</p>" +
        '<div class="row wrapme"><button class="btn" data-act="open">Open a budget file…</button>' +
        '<button class="btn" data-act="example">Look around with an example</button></div>' +
        `${logo("white")}</aside>`;
    const pwFields =
        `<div id="pwFields" class="formgrid"${locked ? "" : " hidden"}>` +
        field("Password", '<input class="input" type="password" name="pw1" autocomplete="new-password">') +
        field("Type it again", '<input class="input" type="password" name="pw2" autocomplete="new-password">') +
        "</div>";
    const form =
        '<div id="welcomeForm" class="wform">' +
        head("New budget", "Tell us about your wedding.") +
        detailsForm(d) +
        '<section class="section"><h2 class="h3">Your categories.</h2>' +
        '<p class="small muted">Each one comes with suggested items. You can add, rename or remove anything later.</p>' +
        `${catChips(keys)}</section>` +
        '<section class="section"><h2 class="h3">Protect the file?</h2><div class="radios">' +
        radio("no", !locked, "No password", "Simplest. Anyone who can open your computer can open the file.") +
        radio(
            "yes",
            locked,
            "Lock it with a password",
            "The file is encrypted. If you forget the password, nobody can open it, not even us.",
        ) +
        `</div>${pwFields}</section>` +
        '<div class="row section create"><button class="btn gold big" data-act="create">Create my budget</button>' +
        '<span class="small muted">Next, you choose where to save the file.</span></div></div>';
    return `<div class="welcome">${side}${form}</div>`;
}

// ---------------------------------------------------------------------------------------------
// Settings screen

export function fileCard(S) {
    const locked = S.session ? ", locked with your password" : "";
    const where = S.path
        ? `<p class="small path">${esc(S.path)}</p><p class="small muted">Every change is saved automatically${locked}. Backups are kept for you.</p>`
        : '<p class="small muted">This budget is not in a file yet. Choose where to keep it, for example in Documents.</p>';
    const save = S.path
        ? '<button class="btn" data-act="saveas">Save as…</button>'
        : '<button class="btn primary" data-act="save">Save to a file…</button>';
    const more =
        S.view === "settings"
            ? ""
            : '<button class="btn quiet" data-act="go" data-v="settings">Password &amp; backups</button>';
    return `<div class="card"><p class="eyebrow">Your file</p><h2>Saved on this computer.</h2>${where}<div class="row wrapme">${save}${more}</div></div>`;
}

function extrasCard(S) {
    const have = new Set(S.doc.groups.map((g) => g.key));
    const missing = OPTIONAL.filter((t) => !have.has(t.key));
    const body = missing.length
        ? `<div class="row wrapme">${missing.map((t) => `<button class="btn small" data-act="addOptional"${attr("data-v", t.key)}>+ ${esc(t.name)}</button>`).join("")}</div>`
        : '<p class="small muted">All extra categories are in your budget.</p>';
    // The card takes the focus when its last entry is used.
    return `<div class="card" id="extras" tabindex="-1"><h2 class="h3">Extra categories.</h2><p class="small muted">Add one of these, or make your own in Expenses.</p>${body}</div>`;
}

function passwordCard(S) {
    const body = S.session
        ? '<h2>Locked with a password.</h2><p class="small muted">The file and its backups are encrypted (AES-256). You need the password to open them.</p>' +
          '<div class="row wrapme"><button class="btn" data-act="setPw">Change password</button><button class="btn quiet" data-act="removePw">Remove password</button></div>'
        : '<h2>No password.</h2><p class="small muted">The file is not encrypted. That’s fine for most couples. Add a password if others use this computer.</p>' +
          '<div class="row wrapme"><button class="btn" data-act="setPw">Add a password</button></div>';
    return `<div class="card"><p class="eyebrow">Password</p>${body}</div>`;
}

// Backups by the budget they were made from, the waiting ones first, each group newest first
// (the store's order).
function backupGroups(list) {
    const groups = new Map();
    for (const b of list) {
        const key = (b.waiting ? "waiting\n" : "\n") + b.label;
        if (!groups.has(key)) groups.set(key, { label: b.label, waiting: !!b.waiting, entries: [] });
        groups.get(key).entries.push(b);
    }
    return [...groups.values()].sort((a, b) => b.waiting - a.waiting);
}

function backupRow(b) {
    const what = `${b.waiting ? "the waiting budget" : "the backup"} of ${b.label}${b.when ? " from " + b.when : ""}`;
    return (
        `<div class="brow"><span class="grow">${esc(b.when || b.name)}</span>` +
        `<button class="btn small" data-act="restore"${attr("data-v", b.name)}${b.waiting ? ' data-w="1"' : ""}${attr("aria-label", "Restore " + what)}>Restore</button>` +
        (b.waiting
            ? `<button class="btn small quiet" data-act="dropWaiting"${attr("data-v", b.name)}${attr("aria-label", "Delete " + what)}>Delete</button>`
            : "") +
        "</div>"
    );
}

function backupsCard(S) {
    const groups = backupGroups(S.backups).map(
        (g) =>
            `<div class="bgroup"><h3 class="bg">${esc(g.label)}${g.waiting ? ' <span class="muted">· waiting</span>' : ""}</h3>` +
            `${g.entries.map(backupRow).join("")}</div>`,
    );
    const rows = groups.length
        ? `<div class="backups">${groups.join("")}</div>`
        : '<p class="small muted">No backups yet.</p>';
    return (
        '<div class="card"><p class="eyebrow">Backups</p><h2>Backups.</h2>' +
        `<p class="small muted">A copy is kept every ${BACKUPS.minutes} minutes while you work, and each time you open a file. The last ${BACKUPS.kept} are kept, on this computer only. Budgets marked waiting (not saved elsewhere) stay until you restore or delete them.</p>` +
        `${rows}<button class="btn small quiet" data-act="openBackups">Show backups folder</button></div>`
    );
}

// How this computer writes numbers: chosen from its languages, or pinned here. It belongs to the
// computer, not to the budget, since two partners may read numbers each their own way.
function numbersCard(S) {
    const option = (value, label) =>
        `<option${attr("value", value)}${value === S.numberFormat ? " selected" : ""}>${esc(label)}</option>`;
    const options =
        option("", `Automatic (${NUMBER_FORMATS[S.autoNumberFormat]?.label ?? NUMBER_FORMATS.point.label})`) +
        Object.entries(NUMBER_FORMATS)
            .map(([key, f]) => option(key, f.label))
            .join("");
    return (
        '<div class="card"><p class="eyebrow">This computer</p><h2>Numbers and dates.</h2>' +
        field("Number format", `<select class="input" data-pref="numberFormat">${options}</select>`) +
        `<p class="small muted">Dates are typed as ${esc(datePlaceholder())}, or with the month’s name. Both follow the languages of this computer.</p></div>`
    );
}

export function settings(S) {
    return (
        `<div class="wrap">${head("Settings", "Your wedding details.")}<div class="settings">` +
        `<div class="stackcol"><div class="card" id="settingsForm">${detailsForm(S.doc, "s")}</div>${extrasCard(S)}</div>` +
        `<div class="stackcol">${fileCard(S)}${passwordCard(S)}${backupsCard(S)}${numbersCard(S)}</div></div></div>`
    );
}

// The password dialog's fields, with the error line that its check fills.
// A choice that does more than give a field their value (a record kept or deleted, moved,
// reordered) says what taking theirs does.
const explains = (c) => c.kind === "record" || c.kind === "order" || c.field === "Category" || c.field === "Item";

// A merge's conflicts as the changed-elsewhere question shows them: where, what, theirs and ours,
// and a box per row that takes theirs (ours is kept where it stays clear).
export function mergeConflicts(conflicts, ours, theirs) {
    const valueOf = (c, v, doc) => {
        if (c.kind === "money") return v ? fmt(v, symbolOf(doc.currency)) : "none";
        if (c.kind === "date") return v ? fmtDate(v, true) : "no date";
        if (c.kind === "yesno") return v ? "Yes" : "No";
        if (c.kind === "rate") return v ? fmtPlain(v) : "none";
        if (c.kind === "record") return v === "deleted" ? "Deleted" : "Changed";
        if (c.kind === "order") return v.join(", ");
        if (v === null || v === "") return "empty";
        return String(v);
    };
    const rows = conflicts
        .map((c, k) => {
            const where = [...c.where, c.field].filter(Boolean).join(" › ") || "The budget";
            return (
                `<tr><th scope="row">${esc(where)}${explains(c) ? `<span class="sub">Theirs: ${esc(c.ifTheirs)}</span>` : ""}</th>` +
                `<td>${esc(valueOf(c, c.theirs, theirs))}</td><td>${esc(valueOf(c, c.ours, ours))}</td>` +
                `<td><label class="check"><input type="checkbox"${attr("name", "c" + k)}${attr("aria-label", `Take theirs for ${where}`)}> Theirs</label></td></tr>`
            );
        })
        .join("");
    return (
        '<div class="merge"><table class="ptable"><thead><tr><th scope="col">Where</th><th scope="col">Theirs</th><th scope="col">Yours</th><th scope="col">Take</th></tr></thead>' +
        `<tbody>${rows}</tbody></table></div>`
    );
}

export function passwordForm() {
    return (
        '<p class="muted">The file and its future backups will be encrypted. Write the password down somewhere safe: if it’s lost, the file can’t be opened.</p>' +
        '<div class="formgrid">' +
        field("New password", '<input class="input" type="password" name="a" autocomplete="new-password">') +
        field("Type it again", '<input class="input" type="password" name="b" autocomplete="new-password">') +
        '</div><p class="err warn small" hidden></p>'
    );
}

// ---------------------------------------------------------------------------------------------
// Pieces shared by the three working screens

// A part of a screen that the redraw may leave alone while its markup stays the same: one
// element with an id, written as the redraw reads it back (the tag, then its id first), between
// markers that let the redraw find it.
export const BLOCK_START = "<!--block-->";
export const BLOCK_END = "<!--/block-->";
export const block = (tag, id, attrs, inner) =>
    `${BLOCK_START}<${tag} id="${esc(id)}"${attrs}>${inner}</${tag}>${BLOCK_END}`;

// A screen's markup taken apart, as `block` writes it: its parts, each a text or a block, and each
// block's markup by id. A block is `{ id, tag, parts }`, its parts from its own tag to its end, so
// that blocks hold blocks. A block begins `<tag id="…"`: its tag ends at the first space, its id
// at the next quote.
export function splitBlocks(markup) {
    const blocks = new Map();
    const twice = new Set();
    const open = [{ parts: [] }];
    let at = 0;
    for (;;) {
        const start = markup.indexOf(BLOCK_START, at);
        const end = markup.indexOf(BLOCK_END, at);
        if (end < 0) break;
        const inner = open[open.length - 1];
        if (start >= 0 && start < end) {
            const from = start + BLOCK_START.length;
            const space = markup.indexOf(" ", from);
            const b = {
                id: markup.slice(space + 5, markup.indexOf('"', space + 5)),
                tag: markup.slice(from + 1, space),
                parts: [],
                from,
            };
            inner.parts.push(markup.slice(at, start), b);
            open.push(b);
            at = from;
        } else {
            inner.parts.push(markup.slice(at, end));
            if (blocks.has(inner.id)) twice.add(inner.id);
            blocks.set(inner.id, markup.slice(inner.from, end));
            open.pop();
            at = end + BLOCK_END.length;
        }
    }
    open[0].parts.push(markup.slice(at));
    return { parts: open[0].parts, blocks, twice };
}
// A block the redraw leaves as it is, in the markup it morphs.
export const KEPT = "data-kept";
const standIn = (b) => `<${b.tag} id="${b.id}" ${KEPT}></${b.tag}>`;

const joinParts = (parts, twice, keep) =>
    parts
        .map((p) =>
            typeof p === "string" ? p : !twice.has(p.id) && keep(p.id) ? standIn(p) : joinParts(p.parts, twice, keep),
        )
        .join("");

// The markup put together again, with a stand-in for every block that `keep` accepts. A block
// id seen twice is always drawn.
export const joinBlocks = ({ parts, twice }, keep) => joinParts(parts, twice, keep);

// One block's markup, with a stand-in for every block within it that `keep` accepts.
export const joinBlock = (b, { twice }, keep) => joinParts(b.parts, twice, keep);

// The outermost blocks that `changed` accepts, in order: the blocks within them go with them.
export function outermostBlocks({ parts }, changed) {
    const found = [];
    const walk = (ps) => ps.forEach((p) => typeof p !== "string" && (changed(p.id) ? found.push(p) : walk(p.parts)));
    walk(parts);
    return found;
}

// The rows of a list as the last drawing left them, by everything a row is drawn from: a row
// whose inputs are all the same is not written again. Each drawing keeps only its own rows.
const memos = [];

function rowMemo() {
    let last = new Map();
    let next = new Map();
    const memo = {
        begin() {
            last = next;
            next = new Map();
        },
        forget() {
            last = new Map();
            next = new Map();
        },
        row(inputs, draw) {
            const markup = last.get(inputs) ?? draw();
            next.set(inputs, markup);
            return markup;
        },
    };
    memos.push(memo);
    return memo;
}

// The next drawing writes every row anew, as if none had been drawn before.
export const forgetRows = () => memos.forEach((m) => m.forget());

// A screen whose lists hold this many rows together, about two tall screens' worth, draws each
// list as a window onto it: WebKitGTK spends about a millisecond on each row it lays out.
export const WINDOWED_FROM = 40;

// What a screen's lists are drawn with: `windows` as the redraw measured them (by list, the spans
// of rows [from, to) within sight or near it, and the rows' height; and the ids of rows always
// drawn, as the focused one), or null to draw every row.
const listsOf = (windows, rows) => (windows && rows >= WINDOWED_FROM ? windows : null);

const rowIndex = (index) => (index ? ` aria-rowindex="${index}"` : "");

// A list's body of rows, `{ id, draw(index) }` in order, drawn as a window onto the list: only the
// rows of its spans and those the window keeps, each run of rows left out as one empty row of
// their height, so that the page keeps its height and the scroll bar its place. A screen reader
// is told each row's place in the whole list (`index`, the table's head being row 1). A windowed
// body is one block around its rows' blocks, so that a scroll redraws it and not the screen
// around it, and a changed row redraws that row alone. A list not measured yet is drawn without
// rows: the redraw measures where they would be and draws those in sight, so that no row is laid
// out only to be taken away again. `head`, the table's head, goes before the body; a list with no
// row drawn is far out of sight and leaves its head out too (a sixth of a long screen's elements).
function listBody(rows, lists, name, height, columns, head) {
    if (!lists) return `${head}<tbody>${rows.map((row) => row.draw(0)).join("")}</tbody>`;
    const win = lists.lists?.[name];
    const rowHeight = win?.height ?? height;
    // The rows drawn: those of the spans, and those the window keeps wherever they are. Only these
    // are visited, and the list's other rows only when it keeps one: a list may have thousands.
    const drawn = new Set();
    for (const [from, to] of win?.spans ?? [])
        for (let k = Math.max(0, from); k < Math.min(to, rows.length); k++) drawn.add(k);
    const keep = new Set(lists.keep);
    if (keep.size) rows.forEach((row, k) => keep.has(row.id) && drawn.add(k));
    let out = "";
    let next = 0;
    const skipTo = (k) => {
        const gap = k - next;
        if (gap > 0)
            out += `<tr class="gap" data-gap="${gap}" aria-hidden="true" style="height:${gap * rowHeight}px"><td colspan="${columns}"></td></tr>`;
    };
    for (const k of [...drawn].sort((a, b) => a - b)) {
        skipTo(k);
        out += rows[k].draw(k + 2);
        next = k + 1;
    }
    skipTo(rows.length);
    return (drawn.size ? head : "") + block("tbody", "rows-" + name, ` data-window="${esc(name)}"`, out);
}

// A windowed list's table tells its whole length, with its head.
const rowCount = (lists, rows) => (lists ? ` aria-rowcount="${rows + 1}"` : "");

const plural = (n, one, many) => `${n}${n === 1 ? one : many}`;
const nbsp = "\u00a0";

// An amount's text on one line: where its box is too narrow it is cut with an ellipsis, and its
// tooltip shows it whole.
const cut = (text) => `<span class="cut"${attr("title", text)}>${esc(text)}</span>`;

// Money of the document's currency, as markup.
const moneyOf = (d) => {
    const sym = symbolOf(d.currency);
    return (n, opts) => cut(fmt(n, sym, opts));
};

export const coupleName = (d) => [d.couple.p1, d.couple.p2].filter(Boolean).join(" & ");

// "≈ £46,200" when a home currency other than the one paid in has a rate; else the empty text.
export function homeHint(d, n) {
    if (!d.home.code || !(d.home.rate > 0) || d.home.code === d.currency) return "";
    return "≈ " + fmt(whole(n * d.home.rate), symbolOf(d.home.code));
}

// The wedding's facts in one line, the empty ones left out.
export const weddingLine = (d) => [coupleName(d), d.location, fmtDate(d.date, true)].filter(Boolean).join(SEP);

// The largest estimate, cost or limit of any category, at least 1: the scale of the bars.
export function barScale(t) {
    let max = 1;
    for (const { g, c } of t.groups) max = Math.max(max, c.est, c.cost, g.limit > 0 ? g.limit : 0);
    return max;
}

const pct = (n, of) => ((n / of) * 100).toFixed(2) + "%";

// Drawn in the warning colour: over its limit, or a cost above a non-zero estimate.
const catWarn = (c) => c.over > 0 || (c.est > 0 && c.cost > c.est);

// The track of a category's bar: estimate along the top, cost under it, the limit as a mark.
export function barTrack(g, c, scale) {
    const limit = g.limit > 0 ? `<span class="bl" style="left:${pct(g.limit, scale)}"></span>` : "";
    return (
        `<span class="track"><span class="be" style="width:${pct(c.est, scale)}"></span>` +
        `<span class="bc${catWarn(c) ? " over" : ""}" style="width:${pct(c.cost, scale)}"></span>${limit}</span>`
    );
}

// What a control of an item or a payment acts on, for its accessible name: a screen reader reads
// these one control at a time, away from the row that shows which item and which payment.
const itemName = (it) => it.name || "Untitled item";
const paymentName = (d, it, p) =>
    `the payment of ${fmt(p.amount, symbolOf(d.currency))} for ${itemName(it)}` +
    (p.due ? `, due ${fmtDate(p.due, true)}` : "");

// The paid mark and the delete button of a payment, in the item's editor and in the schedule.
const paidCheck = (d, it, p, ids) =>
    `<label class="check"><input type="checkbox" data-f="p.paid"${attrsOf(ids)}${p.paid ? " checked" : ""}${attr("aria-label", "Paid: " + paymentName(d, it, p))}> Paid</label>`;
const deletePayment = (d, it, p, ids) =>
    `<button class="iconbtn" data-act="delPay"${attrsOf(ids)} title="Delete payment"${attr("aria-label", "Delete " + paymentName(d, it, p))}>×</button>`;

// "in 3 days", "in 1 day"; for a due date 0 to 14 days away, else null.
const dueWithin = (n) => (n !== null && n >= 0 && n <= 14 ? plural(n, " day", " days") : null);

export function moneyInput(value, attrs, placeholder = "0") {
    const sym = symbolOf(attrs.currency).trim();
    // A symbol of three letters (CHF, AED) needs more room before the digits.
    return (
        `<span class="money${sym.length > 2 ? " long" : ""}">` +
        `<span class="sym" aria-hidden="true">${esc(sym)}</span>` +
        `<input class="input" type="text" inputmode="decimal"${attr("value", fmtNumInput(value))}${attr("placeholder", placeholder)}${attrs.bind}>` +
        "</span>"
    );
}

// The attributes of a control: its binding, ids and accessible name.
const attrsOf = (pairs) =>
    Object.entries(pairs)
        .filter(([, v]) => v !== undefined)
        .map(([k, v]) => attr(k, v))
        .join("");

const bindOf = (d, pairs) => ({ currency: d.currency, bind: attrsOf(pairs) });

// ---------------------------------------------------------------------------------------------
// Overview screen

function hero(d, t) {
    const days = daysTo(d.date);
    const fact = (value, label) =>
        `<div class="fact"><span class="v">${value}</span><span class="l">${esc(label)}</span></div>`;
    const facts = [];
    if (days !== null)
        facts.push(fact(esc(Math.max(0, days)), days > 0 ? "Days to go" : days === 0 ? "It’s today" : "Married!"));
    facts.push(fact(esc(d.guests), "Guests"));
    facts.push(fact(cut(fmt(whole(t.perGuest), symbolOf(d.currency))), "Per guest"));
    return (
        '<section class="hero dark"><div class="hero-in">' +
        `<div><p class="eyebrow">${esc(weddingLine(d) || "Your wedding")}</p><h1>Your wedding, budgeted.</h1></div>` +
        `<div class="facts">${facts.join("")}</div></div></section>`
    );
}

function keyFigures(d, t) {
    const money = moneyOf(d);
    const over = t.left < 0;
    const paidPct = t.cost === 0 ? 0 : whole((t.paid / t.cost) * 100);
    // The line under a figure is markup: a home-currency hint is an amount, cut like the figure.
    const kpi = (eyebrow, value, line, cls = "") =>
        `<div class="kpi"><p class="eyebrow">${esc(eyebrow)}</p><p class="num v${cls}">${value}</p><p class="small muted">${line || nbsp}</p></div>`;
    const hint = (n) => {
        const text = homeHint(d, n);
        return text && cut(text);
    };
    return (
        '<div class="kpis">' +
        kpi("Budget", money(d.budget), hint(d.budget)) +
        kpi("Total cost", money(t.cost), esc("Quotes, or estimates where no quote yet")) +
        kpi("Paid", money(t.paid), esc(`${paidPct}% of the total`)) +
        kpi("Still to pay", money(t.toPay), hint(t.toPay)) +
        kpi(
            over ? "Over budget" : "Left",
            money(Math.abs(t.left)),
            esc(over ? "Time to trim, or raise the budget" : "Room for the unexpected"),
            over ? " warn" : "",
        ) +
        "</div>"
    );
}

// The four parts of the stacked bar, in order; the fourth is what is left, or the overrun.
export function stackSegments(d, t) {
    const over = t.left < 0;
    return [
        { key: "paid", label: "Paid", amount: t.paid },
        { key: "booked", label: "Booked, not paid", amount: t.booked },
        { key: "est", label: "Estimated only", amount: t.estOnly },
        over ? { key: "over", label: "Over budget", amount: -t.left } : { key: "left", label: "Left", amount: t.left },
    ];
}

function glanceCard(d, t) {
    const sym = symbolOf(d.currency);
    const segs = stackSegments(d, t);
    const scale = Math.max(d.budget, t.cost, 1);
    const drawn = segs
        .filter((s) => s.amount > 0)
        .map(
            (s) =>
                `<span class="seg ${s.key}" style="flex-basis:${pct(s.amount, scale)}"${attr("title", `${s.label}: ${fmt(s.amount, sym)}`)}></span>`,
        )
        .join("");
    const name = segs.map((s) => `${s.label} ${fmt(s.amount, sym)}`).join(", ");
    const legend = segs
        .map(
            (s) =>
                `<div><p class="lg"><span class="sw ${s.key}"></span>${esc(s.label)}</p>` +
                `<p class="num v${s.key === "over" ? " warn" : ""}">${cut(fmt(s.amount, sym))}</p></div>`,
        )
        .join("");
    return (
        '<div class="card"><p class="eyebrow">Overview</p><h2>Your budget at a glance.</h2>' +
        `<div class="stack" role="img"${attr("aria-label", name)}>${drawn}</div><div class="legend">${legend}</div></div>`
    );
}

function cardHead(eyebrow, title, button = "") {
    return `<div class="row ch"><div class="grow"><p class="eyebrow">${esc(eyebrow)}</p><h2>${esc(title)}</h2></div>${button}</div>`;
}

function categoryCard(d, t) {
    const money = moneyOf(d);
    const sym = symbolOf(d.currency);
    const scale = barScale(t);
    const rows = t.groups
        .map(({ g, c }) => {
            const title = groupTitle(d, g);
            const hover =
                `${title}: estimate ${fmt(c.est, sym)}, cost ${fmt(c.cost, sym)}` +
                (g.limit > 0 ? `, limit ${fmt(g.limit, sym)}` : "") +
                `, paid ${fmt(c.paid, sym)}`;
            const over = c.over > 0 ? ` <small class="warn">+${money(c.over)}</small>` : "";
            return (
                `<button class="bar" data-act="opencat"${attr("data-g", g.id)}${attr("data-hover", hover)}>` +
                `<span class="bn">${esc(title)}</span>${barTrack(g, c, scale)}<span class="bv num">${money(c.cost)}${over}</span></button>`
            );
        })
        .join("");
    return (
        '<div class="card">' +
        cardHead(
            "Categories",
            "By category.",
            '<button class="btn small" data-act="go" data-v="expenses">Open expenses</button>',
        ) +
        `<div class="bars">${rows}</div>` +
        '<div class="bars-key"><span><i class="sw est"></i>Estimate</span><span><i class="sw cost"></i>Cost</span>' +
        '<span><i class="sw over"></i>Over estimate or limit</span><span><i class="sw limit"></i>Limit</span></div>' +
        '<p class="hoverline" id="hoverline">Point at a category to see its numbers. Click to open it.</p></div>'
    );
}

function alertsCard(d, t, overdue) {
    const money = moneyOf(d);
    const line = (chip, sentence) =>
        `<div class="a"><span class="chip warn">${esc(chip)}</span><span>${sentence}</span></div>`;
    const lines = [
        ...t.overLimits.map(({ g, c }) =>
            line(
                "Over limit",
                `<strong>${esc(groupTitle(d, g))}</strong> is ${money(c.over)} over its limit of ${money(g.limit)}.`,
            ),
        ),
        ...overdue.map(({ p, it }) =>
            line(
                "Overdue",
                `${money(p.amount)} for <strong>${esc(it.name)}</strong> was due ${esc(fmtDate(p.due, true))}.`,
            ),
        ),
    ];
    if (t.left < 0) lines.push(line("Budget", `Your expected total is ${money(-t.left)} over your budget.`));
    if (!lines.length) return "";
    return `<div class="card alerts"><p class="eyebrow">Heads up</p><h2>Worth a look.</h2>${lines.join("")}</div>`;
}

// " · in 3 days", " · overdue" or nothing, after the category's name.
function dueSuffix(due) {
    const n = daysTo(due);
    if (n !== null && n < 0) return `${SEP}<span class="warn">overdue</span>`;
    const within = dueWithin(n);
    return within ? `${SEP}in ${within}` : "";
}

function comingUpCard(d) {
    const money = moneyOf(d);
    const next = allPayments(d, (e) => !e.p.paid).slice(0, 6);
    const lines = next
        .map(({ p, it, g }) => {
            const { d: day, m } = dateParts(p.due);
            return (
                `<div class="li"><div class="date"><span class="dd">${esc(day)}</span>${esc(m)}</div>` +
                `<div class="who"><p>${esc(it.name)}</p><p class="small muted">${esc(groupTitle(d, g))}${dueSuffix(p.due)}</p></div>` +
                `<span class="num amt">${money(p.amount)}</span></div>`
            );
        })
        .join("");
    const body = next.length
        ? `<div class="list">${lines}</div>`
        : '<p class="muted">No payments planned yet. Add them in Payments, or from any item in Expenses.</p>';
    return `<div class="card">${cardHead("Payments", "Coming up.", '<button class="btn small" data-act="go" data-v="payments">All payments</button>')}${body}</div>`;
}

// The guest count the what-if shows: the one being tried, else the stored one, else the real one.
export const scenarioCount = (S) => S.scenario ?? S.doc.scenarioGuests ?? S.doc.guests;

function whatIfCard(S) {
    const d = S.doc;
    const money = moneyOf(d);
    const sg = scenarioCount(S);
    const sc = scenario(d, sg);
    const k = d.groups.reduce((n, g) => n + g.items.filter((it) => it.perGuest).length, 0);
    const intro =
        k === 0
            ? "Mark items such as the meal as “per guest” in Expenses to see how the guest count changes your total."
            : `${k === 1 ? "1 item is priced per guest, so it follows" : `${k} items are priced per guest, so they follow`} the number of guests. Nothing changes in your budget until you apply it.`;
    const min = Math.max(2, whole(0.4 * d.guests));
    const max = Math.max(20, whole(1.6 * d.guests));
    const delta =
        sc.delta === 0
            ? '<p class="small muted">Same as now</p>'
            : `<p class="small ${sc.delta > 0 ? "warn" : "good"}">${money(sc.delta, { sign: true })} compared to now</p>`;
    const short = sc.left < 0;
    const apply =
        sg !== d.guests
            ? `<div class="row"><button class="btn small primary" data-act="applyScenario">Use ${sg} guests</button>` +
              '<button class="btn small quiet" data-act="resetScenario">Reset</button></div>'
            : "";
    return (
        '<div class="card whatif"><p class="eyebrow">What if</p><h2>Change the guest list.</h2>' +
        `<p class="small muted intro">${esc(intro)}</p>` +
        // A count outside the slider's range stands at its end, as the slider shows it anyway.
        `<input type="range" min="${min}" max="${max}" step="1" value="${Math.min(max, Math.max(min, sg))}" data-f="scenario" aria-label="Guests in this scenario">` +
        `<div class="row invite"><span>If you invite</span><input class="input" type="text" inputmode="numeric" value="${sg}" data-f="scenario" aria-label="Guests">` +
        `<span>guests instead of ${d.guests}</span></div>` +
        '<div class="res">' +
        `<div><p class="eyebrow">Total cost</p><p class="num v">${money(sc.cost)}</p>${delta}</div>` +
        `<div><p class="eyebrow">${short ? "Over budget" : "Left"}</p><p class="num v${short ? " warn" : ""}">${money(Math.abs(sc.left))}</p>` +
        `<p class="small muted">${money(whole(sc.perGuest))} per guest</p></div></div>${apply}</div>`
    );
}

export function overview(S) {
    const d = S.doc;
    const t = totals(d);
    const { overdue } = dueSoon(d);
    return (
        `<div class="ov">${hero(d, t)}<div class="wrap">${keyFigures(d, t)}<div class="cols">` +
        `<div class="stackcol">${glanceCard(d, t)}${categoryCard(d, t)}</div>` +
        `<div class="stackcol">${alertsCard(d, t, overdue)}${comingUpCard(d)}${whatIfCard(S)}</div>` +
        "</div></div></div>"
    );
}

// ---------------------------------------------------------------------------------------------
// Expenses screen

export const STATUS_HELP = {
    plan: "No estimate yet",
    estimate: "An estimate, no quote yet",
    booked: "Quote agreed, nothing paid",
    deposit: "Partly paid",
    paid: "Fully paid",
};

const dash = '<span class="muted">—</span>';

// Under a per-guest amount: what it comes to for every guest, or that it is per guest.
function perGuestLine(d, value) {
    const line =
        value !== 0 ? `${esc(`× ${d.guests} = `)}${cut(fmt(value * d.guests, symbolOf(d.currency)))}` : "per guest";
    return `<p class="sub">${line}</p>`;
}

// `repeated`: another item has the same name, so that its controls are named with the category.
function itemRow(d, g, it, open, index, repeated) {
    const money = moneyOf(d);
    const c = itemCalc(it, d.guests);
    const ids = { "data-g": g.id, "data-i": it.id };
    const name = itemName(it) + (repeated ? " in " + groupTitle(d, g) : "");
    const amount = (f, label) =>
        moneyInput(it[f], bindOf(d, { "data-f": "it." + f, ...ids, "aria-label": label + name }), "") +
        (it.perGuest ? perGuestLine(d, it[f]) : "");
    const counted = it.payments.length ? plural(it.payments.length, " payment", " payments") : "";
    // The space keeps the two lines apart as words, for what reads the button's text.
    const count = counted ? ` <span class="sub">${counted}</span>` : "";
    // Its text as shown, after what it is for: the amount paid, or "Add", then the count.
    const paidName =
        (c.paid ? `Paid for ${name}: ${fmt(c.paid, symbolOf(d.currency))}` : `Payments for ${name}, none paid: Add`) +
        (counted ? ", " + counted : "");
    const diffCls = c.diff < 0 ? "warn" : c.diff > 0 ? "good" : "muted";
    return block(
        "tr",
        "it-" + it.id,
        rowIndex(index),
        `<td><input class="input nm" type="text" data-f="it.name"${attrsOf(ids)}${attr("value", it.name)} placeholder="Item name"${attr("aria-label", "Item name in " + groupTitle(d, g))}></td>` +
            `<td><label class="pg"><input type="checkbox" data-f="it.perGuest"${attrsOf(ids)}${it.perGuest ? " checked" : ""}${attr("aria-label", name + ": price for each guest")}> each</label></td>` +
            `<td>${amount("est", "Estimate for ")}</td><td>${amount("act", "Cost for ")}</td>` +
            `<td><button class="paidbtn${open ? " on" : ""}" data-act="togglePay"${attrsOf(ids)} title="Payments for this item"${attr("aria-label", paidName)} aria-expanded="${open}">` +
            `<span class="num">${c.paid ? money(c.paid) : '<span class="muted">Add</span>'}</span>${count}</button></td>` +
            `<td class="num">${c.toPay ? money(c.toPay) : dash}</td>` +
            `<td class="num ${diffCls}">${c.diff ? money(c.diff, { sign: true }) : "—"}</td>` +
            `<td><span class="st ${c.status}"${attr("title", STATUS_HELP[c.status])}>${esc(STATUS[c.status])}</span></td>` +
            `<td><button class="iconbtn" data-act="delItem"${attrsOf(ids)} title="Delete item"${attr("aria-label", "Delete " + name)}>×</button></td>`,
    );
}

const itemRows = rowMemo();

// `title`: the category's, which the name field's accessible name holds.
function itemRowOnce(d, g, title, it, open, index, repeated) {
    const inputs = [d.currency, d.guests, open, g.id, title, index, repeated, JSON.stringify(it)].join("\n");
    return itemRows.row(inputs, () => itemRow(d, g, it, open, index, repeated));
}

// The names that more than one item of the budget has.
function repeatedNames(d) {
    const seen = new Set();
    const twice = new Set();
    for (const g of d.groups) for (const it of g.items) (seen.has(it.name) ? twice : seen).add(it.name);
    return twice;
}

export function payEditor(d, g, it, index = 0) {
    const money = moneyOf(d);
    const c = itemCalc(it, d.guests);
    const left = Math.max(0, c.cost - c.scheduled);
    const facts =
        c.cost !== 0
            ? `Cost ${money(c.cost)}${SEP}planned ${money(c.scheduled)}${left !== 0 ? `${SEP}${money(left)} not planned yet` : ""}`
            : "Add a cost or estimate first, or just record what you pay.";
    const rows = it.payments
        .map((p, k) => {
            const ids = { "data-g": g.id, "data-i": it.id, "data-p": p.id };
            const of = ` of payment ${k + 1} for ${itemName(it)}`;
            return (
                '<div class="payrow">' +
                moneyInput(p.amount, bindOf(d, { "data-f": "p.amount", ...ids, "aria-label": "Amount" + of })) +
                dateInput(p.due, ` data-f="p.due"${attrsOf(ids)}${attr("aria-label", "Due date" + of)}`) +
                `<input class="input" type="text" data-f="p.note"${attrsOf(ids)}${attr("value", p.note)} placeholder="Note, e.g. deposit"${attr("aria-label", "Note" + of)}>` +
                paidCheck(d, it, p, ids) +
                deletePayment(d, it, p, ids) +
                "</div>"
            );
        })
        .join("");
    const ids = attrsOf({ "data-g": g.id, "data-i": it.id });
    // One span inside, so that the button's gap between its parts does not open before the amount.
    const rest =
        left > 0
            ? `<button class="btn small quiet" data-act="addPayRest"${ids}${attr("aria-label", `Add the remaining ${fmt(left, symbolOf(d.currency))} for ${itemName(it)}`)}><span>+ Add the remaining ${money(left)}</span></button>`
            : "";
    return block(
        "tr",
        "pays-" + it.id,
        ' class="pays"' + rowIndex(index),
        '<td colspan="9">' +
            `<p class="payhead"><span class="med">Payments for ${esc(it.name || "this item")}</span> <span class="small muted">${facts}</span></p>` +
            (rows ? `<div class="paylist">${rows}</div>` : '<p class="small muted">No payments yet.</p>') +
            `<div class="row"><button class="btn small" data-act="addPay"${ids}${attr("aria-label", "Add payment for " + itemName(it))}>+ Add payment</button>${rest}</div>` +
            "</td>",
    );
}

const ITEM_COLUMNS = ["", "90px", "130px", "130px", "120px", "100px", "100px", "110px", "36px"];
const ITEM_HEADS = ["Item", "Per guest", "Estimate", "Cost", "Paid", "To pay", "Difference", "Status", ""];

// The height of an item's row, for the rows a window leaves out before it has measured one.
const ITEM_ROW_HEIGHT = 58;

function itemsTable(d, g, openPay, lists, repeated) {
    // The widths on the heads, not in a column group: a fixed table takes them from its first row,
    // and every category's table would otherwise carry ten more elements to style and lay out.
    const heads = ITEM_HEADS.map(
        (h, k) => `<th scope="col"${ITEM_COLUMNS[k] ? ` style="width:${ITEM_COLUMNS[k]}"` : ""}>${h}</th>`,
    ).join("");
    const title = groupTitle(d, g);
    const rows = g.items.flatMap((it) => {
        const open = it.id === openPay;
        const row = {
            id: "it-" + it.id,
            draw: (index) => itemRowOnce(d, g, title, it, open, index, repeated.has(it.name)),
        };
        return open ? [row, { id: "pays-" + it.id, draw: (index) => payEditor(d, g, it, index) }] : [row];
    });
    const name = "items-" + g.id;
    const head = `<thead><tr>${heads}</tr></thead>`;
    const body = rows.length
        ? listBody(rows, lists, name, ITEM_ROW_HEIGHT, ITEM_COLUMNS.length, head)
        : `${head}<tbody><tr><td colspan="9" class="muted none">No items yet.</td></tr></tbody>`;
    return `<table class="items"${rowCount(rows.length ? lists : null, rows.length)}>${body}</table>`;
}

// A category's room, less its rows': its head, and open, its table's head and its buttons.
const CAT_HEAD_HEIGHT = 76;
const CAT_ROWS_TOP = CAT_HEAD_HEIGHT + 34;
const CAT_FOOT_HEIGHT = 56;

// A category is drawn whole near sight, and while it holds the focus. Far from sight, where no key
// reaches it before it comes near, it is its heading alone in about the room it takes drawn whole;
// its rows, left out, are measured as a window's are, so that it is drawn whole with the rows in
// sight as soon as it comes near.
const farFrom = (g, lists) => !!lists && !lists.near?.includes(g.id) && !lists.keep?.includes("cat-" + g.id);

// The room a category takes drawn far from sight, with its rows as tall as `lists` measured them:
// its rows' list, their count and where they begin in it, and its height.
export function farRoom(g, lists = null) {
    const list = "items-" + g.id;
    const rows = g.open ? g.items.length : 0;
    const rowHeight = lists?.lists?.[list]?.height ?? ITEM_ROW_HEIGHT;
    const height = g.open ? CAT_ROWS_TOP + rows * rowHeight + CAT_FOOT_HEIGHT : CAT_HEAD_HEIGHT;
    return { list, rows, rowsTop: CAT_ROWS_TOP, rowHeight, height };
}

function farCategory(d, g, lists) {
    const { list, rows, rowsTop, rowHeight, height } = farRoom(g, lists);
    const left = rows
        ? `<div class="far-rows" data-window="${esc(list)}" style="top:${rowsTop}px">` +
          `<div data-gap="${rows}" style="height:${rows * rowHeight}px"></div></div>`
        : "";
    return block(
        "section",
        "cat-" + g.id,
        ` class="cat far${g.open ? " open" : ""}"${attr("data-cat", g.id)} style="height:${height}px"`,
        `<h2 class="cn">${esc(groupTitle(d, g))}</h2>${left}`,
    );
}

export function category(d, g, c, openPay, lists, repeated) {
    if (farFrom(g, lists)) return farCategory(d, g, lists);
    const money = moneyOf(d);
    const title = groupTitle(d, g);
    const gid = attr("data-g", g.id);
    const state =
        c.over > 0
            ? `${SEP}<span class="warn">${money(c.over)} over limit</span>`
            : c.near
              ? `${SEP}<span class="near">close to its limit</span>`
              : "";
    const cell = (label, value, cls = "") =>
        `<div class="cv"><span class="lbl">${label}</span><span class="num v${cls}">${value}</span></div>`;
    const limit = moneyInput(
        g.limit ?? 0,
        bindOf(d, { "data-f": "g.limit", "data-g": g.id, "aria-label": "Spending limit for " + title }),
        "None",
    );
    const headRow = block(
        "div",
        "head-" + g.id,
        ` class="cat-h" data-act="toggleCat"${gid}`,
        `<button class="chev" data-act="toggleCat"${gid} aria-expanded="${g.open}"${attr("aria-label", title)}>›</button>` +
            `<div class="ct"><h2 class="cn">${esc(title)}</h2><p class="small muted">${plural(c.items, " item", " items")}${state}</p></div>` +
            `<div class="cv" data-stop><span class="lbl">Limit</span>${limit}</div>` +
            cell("Estimate", money(c.est)) +
            cell("Cost", money(c.cost), catWarn(c) ? " warn" : "") +
            cell("Paid", money(c.paid)) +
            `<div class="cv"><span class="lbl">${c.pct}% paid</span><span class="pbar"><span style="width:${c.pct}%"></span></span></div>`,
    );
    const body = g.open
        ? `<div class="cat-b">${itemsTable(d, g, openPay, lists, repeated)}<div class="cat-f">` +
          `<button class="btn small" data-act="addItem"${gid}${attr("aria-label", "Add item to " + title)}>+ Add item</button><span class="grow"></span>` +
          `<button class="btn small quiet" data-act="renameCat"${gid}${attr("aria-label", "Rename " + title)}>Rename</button>` +
          `<button class="btn small quiet" data-act="delCat"${gid}${attr("aria-label", "Delete category " + title)}>Delete category</button></div></div>`
        : "";
    const cls = "cat" + (g.open ? " open" : "") + (c.over > 0 ? " over" : "");
    // A category is a block of its own around its head's and its rows' blocks, so that a fold or an
    // open redraws it and not the screen around it.
    return block("section", "cat-" + g.id, ` class="${cls}"${attr("data-cat", g.id)}`, headRow + body);
}

// The block of the totals bar, which sticks to the bottom of sight on a long screen.
export const TOTALS_BAR = "totals";

function totalsBar(d, t) {
    const money = moneyOf(d);
    const short = t.left < 0;
    // A label is markup: "Left of" holds the budget, cut like the figures.
    const cell = (label, value, cls = "") =>
        `<div><span class="lbl">${label}</span><span class="num v${cls}">${value}</span></div>`;
    return block(
        "div",
        TOTALS_BAR,
        ' class="totalsbar dark"',
        cell("Estimate", money(t.est)) +
            cell("Total cost", money(t.cost)) +
            cell("Paid", money(t.paid)) +
            cell("Still to pay", money(t.toPay)) +
            cell(short ? "Over budget" : "Left of " + money(d.budget), money(Math.abs(t.left)), short ? " warn" : "") +
            `<p class="small">${d.guests} guests${SEP}${money(whole(t.perGuest))} each</p>`,
    );
}

export function expenses(S) {
    itemRows.begin();
    const d = S.doc;
    const t = totals(d);
    const toolbar =
        '<div class="toolbar">' +
        field(
            "Guests",
            `<input class="input" type="text" inputmode="numeric" data-f="doc.guests"${attr("value", d.guests || "")}>`,
        ) +
        field("Total budget", moneyInput(d.budget, bindOf(d, { "data-f": "doc.budget" }))) +
        '<span class="grow"></span>' +
        '<button class="btn small" data-act="suggest" title="Give each category a spending limit based on typical weddings">Suggest limits</button>' +
        '<button class="btn small quiet" data-act="expandAll">Expand all</button>' +
        '<button class="btn small quiet" data-act="collapseAll">Collapse all</button></div>';
    const open = d.groups.reduce((n, g) => n + (g.open ? g.items.length : 0), 0);
    const lists = listsOf(S.windows, open);
    const repeated = repeatedNames(d);
    const cats = t.groups.map(({ g, c }) => category(d, g, c, S.openPay, lists, repeated)).join("");
    return (
        '<div class="wrap">' +
        head(
            "Expenses",
            "Every cost, in one place.",
            "<p>Type an estimate for each item, then the real cost once you have a quote. Payments you add to an item fill in what’s paid.</p>",
        ) +
        `${toolbar}${cats}<button class="btn addcat" data-act="addCat">+ Add a category</button>${totalsBar(d, t)}</div>`
    );
}

// The suggested limits' dialog body: the split of the budget, one row per category.
export function suggestTable(d, limits) {
    const money = moneyOf(d);
    const rows = d.groups
        .map(
            (g, k) =>
                `<tr><td>${esc(groupTitle(d, g))}</td><td class="r">${g.limit > 0 ? money(g.limit) : "—"}</td>` +
                `<td class="r med">${money(limits[k])}</td></tr>`,
        )
        .join("");
    return (
        `<p class="muted">A typical split of your ${money(d.budget)} budget. Treat it as a starting point, then adjust any limit in Expenses.</p>` +
        '<table class="ptable"><thead><tr><th scope="col">Category</th><th scope="col" class="r">Now</th><th scope="col" class="r">Suggested</th></tr></thead>' +
        `<tbody>${rows}</tbody></table>`
    );
}

// ---------------------------------------------------------------------------------------------
// Payments screen

function summaryStrip(d, t, all) {
    const money = moneyOf(d);
    const planned = all.reduce((s, e) => s + e.p.amount, 0);
    const today = new Date();
    const overdue = all.filter((e) => !e.p.paid && e.p.due && daysTo(e.p.due, today) < 0);
    const overdueSum = overdue.reduce((s, e) => s + e.p.amount, 0);
    const card = (eyebrow, value, line, cls = "") =>
        `<div class="card"><p class="eyebrow">${esc(eyebrow)}</p><p class="num v${cls}">${value}</p>${line ? `<p class="small muted">${esc(line)}</p>` : ""}</div>`;
    return block(
        "div",
        "summary",
        ' class="sumstrip"',
        card("Planned", money(planned), plural(all.length, " payment", " payments")) +
            card("Paid", money(t.paid), "") +
            card(
                "Overdue",
                money(overdueSum),
                plural(overdue.length, " payment", " payments"),
                overdue.length ? " warn" : "",
            ) +
            card("Not planned yet", money(Math.max(0, t.cost - planned)), "Cost not yet in the schedule"),
    );
}

// WebKitGTK's list popup reads an option group's label as Pango markup: "&" and "<" break it (the
// heading then shows another row's text) and entities and tags are applied. Where the state says
// so, the label is escaped once more for that reader; elsewhere it is the title as it stands.
const groupLabel = (title, markup) => (markup ? esc(title) : title);

// The payment form's list of items: with many items, only the chosen one (or the first) until the
// list is used (`form.listed`), since thousands of options cost more to draw than the rest of the
// screen.
const LISTED_FROM = 150;

function payItemOptions(d, form, markupLabels) {
    const count = d.groups.reduce((n, g) => n + g.items.length, 0);
    const shown = (g) =>
        count < LISTED_FROM || form.listed ? g.items : g.items.filter((it) => g.id + "|" + it.id === form.item);
    let first = !d.groups.some((g) => shown(g).length);
    return d.groups
        .filter((g) => g.items.length)
        .map((g) => {
            const items = first ? [g.items[0]] : shown(g);
            first = false;
            if (!items.length) return "";
            const options = items.map((it) => {
                const value = g.id + "|" + it.id;
                return `<option${attr("value", value)}${value === form.item ? " selected" : ""}>${esc(it.name || "Untitled item")}</option>`;
            });
            const label = groupLabel(groupTitle(d, g), markupLabels);
            return `<optgroup${attr("label", label)}>${options.join("")}</optgroup>`;
        })
        .join("");
}

function addForm(d, form, markupLabels) {
    const groups = payItemOptions(d, form, markupLabels);
    return (
        '<div class="card"><h2 class="h3">Add a payment.</h2><div class="addpay">' +
        // A block: with thousands of items, morphing the list's options would cost more than all
        // the rest of the screen.
        field("For", block("select", "payFor", ' class="input" data-pf="item"', groups)) +
        field("Amount", moneyInput(parseNum(form.amount), bindOf(d, { "data-pf": "amount" }))) +
        field("Due", dateInput(form.due ?? "", ' data-pf="due"')) +
        field(
            "Note",
            `<input class="input" type="text" data-pf="note"${attr("value", form.note ?? "")} placeholder="Deposit, balance…">`,
        ) +
        '<button class="btn primary" data-act="payFormAdd">Add</button></div></div>'
    );
}

function scheduleRow(d, { p, it, g }, index) {
    const n = daysTo(p.due);
    const late = !p.paid && n !== null && n < 0;
    const within = !p.paid ? dueWithin(n) : null;
    const note = late ? '<span class="sub">Overdue</span>' : within ? `<span class="sub near">In ${within}</span>` : "";
    const ids = { "data-g": g.id, "data-i": it.id, "data-p": p.id };
    const cls = p.paid ? ' class="done"' : late ? ' class="late"' : "";
    return block(
        "tr",
        "pay-" + p.id,
        cls + rowIndex(index),
        `<td>${p.due ? esc(fmtDate(p.due, true)) : '<span class="muted">No date</span>'}${note}</td>` +
            `<td><p>${esc(it.name)}</p><p class="small muted">${esc(groupTitle(d, g))}</p></td>` +
            `<td>${esc(p.note)}</td><td class="r num amt">${cut(fmt(p.amount, symbolOf(d.currency)))}</td>` +
            `<td>${paidCheck(d, it, p, ids)}</td><td>${deletePayment(d, it, p, ids)}</td>`,
    );
}

const scheduleRows = rowMemo();

// A row also depends on today, through its "Overdue" and "In n days".
function scheduleRowOnce(d, e, today, index) {
    const inputs = [d.currency, today, index, e.g.id, e.it.id, e.it.name, groupTitle(d, e.g), JSON.stringify(e.p)];
    return scheduleRows.row(inputs.join("\n"), () => scheduleRow(d, e, index));
}

// The height of a payment's row, for the rows a window leaves out before it has measured one.
const PAYMENT_ROW_HEIGHT = 57;

const SCHEDULE_HEAD =
    '<thead><tr><th scope="col">Due</th><th scope="col">Item</th><th scope="col">Note</th><th scope="col" class="r">Amount</th><th scope="col">Paid</th><th scope="col"></th></tr></thead>';

function schedule(d, all, windows) {
    scheduleRows.begin();
    if (!all.length)
        return '<div class="card"><p class="empty">No payments yet. Add your first one above, or from any item in Expenses.</p></div>';
    const today = new Date().toDateString();
    const list = [...all.filter((e) => !e.p.paid), ...all.filter((e) => e.p.paid)];
    const rows = list.map((e) => ({ id: "pay-" + e.p.id, draw: (index) => scheduleRowOnce(d, e, today, index) }));
    const lists = listsOf(windows, rows.length);

    return (
        `<div class="card"><table class="ptable"${rowCount(lists, rows.length)}><colgroup><col style="width:120px"><col><col><col><col style="width:90px"><col style="width:36px"></colgroup>` +
        `${listBody(rows, lists, "schedule", PAYMENT_ROW_HEIGHT, 6, SCHEDULE_HEAD)}</table></div>`
    );
}

export function payments(S) {
    const d = S.doc;
    const t = totals(d);
    const all = allPayments(d);
    const share =
        '<div class="card"><p class="eyebrow">Share</p><h2>Share it.</h2>' +
        '<p class="small muted">Send your planner or family a copy. Both stay on this computer until you send them.</p>' +
        '<div class="row wrapme"><button class="btn" data-act="xlsx">Export to Excel</button><button class="btn" data-act="print">Printable PDF</button></div></div>';
    return (
        '<div class="wrap">' +
        head(
            "Payments",
            "What to pay, and when.",
            "<p>Every payment belongs to an item, so ticking it as paid updates Expenses and the Overview too.</p>",
        ) +
        `${summaryStrip(d, t, all)}<div class="stackcol">${addForm(d, S.payForm ?? {}, S.markupLabels)}${schedule(d, all, S.windows)}</div>` +
        `<div class="pair">${fileCard(S)}${share}</div></div>`
    );
}

// ---------------------------------------------------------------------------------------------
// Print pages: a dark cover with the key figures and the bars, a light page with the tables

function printTop(variant) {
    return (
        `<div class="pp-top"><img class="tz" src="img/tz-logo-${variant}.png" alt="">` +
        '<span class="pp-mark"><img src="img/app-icon.svg" alt="">Quillory</span></div>'
    );
}

// The foot is dated in UTC, whatever the local day.
const printFoot = (n, now) =>
    `<div class="pp-foot"><span>${esc(MAKER.web)}</span><span>${n} / 2</span>` +
    `<span>Wedding budget summary${SEP}${esc(fmtDate(now.toISOString().slice(0, 10), true))}</span></div>`;

function printCover(d, t, now) {
    const money = moneyOf(d);
    const days = daysTo(d.date, now);
    const hint = homeHint(d, d.budget);
    const sub =
        esc(`${d.guests} guests` + (days !== null && days >= 0 ? `${SEP}${days} days to go` : "")) +
        (hint ? esc(`${SEP}budget `) + cut(hint) : "");
    const figure = (label, value) => `<div><p class="lbl">${esc(label)}</p><p class="v">${value}</p></div>`;
    const scale = barScale(t);
    const bars = t.groups
        .map(
            ({ g, c }) =>
                `<div class="pb"><span class="bn">${esc(groupTitle(d, g))}</span>${barTrack(g, c, scale)}<span class="bv">${money(c.cost)}</span></div>`,
        )
        .join("");
    return (
        `<section class="pp navy dark">${printTop("white")}` +
        `<p class="eyebrow pp-line">${esc(weddingLine(d))}</p><h1>Your wedding, budgeted.</h1><p class="pp-sub">${sub}</p>` +
        '<div class="pp-kpis">' +
        figure("Budget", money(d.budget)) +
        figure("Total cost", money(t.cost)) +
        figure("Paid", money(t.paid)) +
        figure("Still to pay", money(t.toPay)) +
        figure(t.left < 0 ? "Over budget" : "Left", money(Math.abs(t.left))) +
        figure("Per guest", money(whole(t.perGuest))) +
        `</div><div class="pp-bars">${bars}</div>` +
        '<p class="pp-key">Upper bar: estimate · lower bar: cost · white mark: limit</p>' +
        `${printFoot(1, now)}</section>`
    );
}

function printDetails(d, t, now) {
    const money = moneyOf(d);
    const heads = (cells) => `<thead><tr>${cells.map((h) => `<th scope="col">${h}</th>`).join("")}</tr></thead>`;
    const cats = t.groups
        .map(
            ({ g, c }) =>
                `<tr><td>${esc(groupTitle(d, g))}</td><td>${g.limit > 0 ? money(g.limit) : "—"}</td><td>${money(c.est)}</td>` +
                `<td${c.over > 0 ? ' class="warn"' : ""}>${money(c.cost)}</td><td>${money(c.paid)}</td><td>${money(c.toPay)}</td></tr>`,
        )
        .join("");
    const total = `<tr class="total"><td>Total</td><td>${money(d.budget)}</td><td>${money(t.est)}</td><td>${money(t.cost)}</td><td>${money(t.paid)}</td><td>${money(t.toPay)}</td></tr>`;
    const next = allPayments(d, (e) => !e.p.paid).slice(0, 12);
    const pays = next.length
        ? next
              .map(
                  ({ p, it }) =>
                      `<tr><td>${p.due ? esc(fmtDate(p.due, true)) : "—"}</td><td>${esc(it.name)}</td><td>${money(p.amount)}</td></tr>`,
              )
              .join("")
        : '<tr><td colspan="3">No payments planned.</td></tr>';
    return (
        `<section class="pp light">${printTop("navy")}<div class="pp-cols">` +
        '<div><p class="eyebrow">Categories</p><h2>Where it all goes.</h2>' +
        `<table class="pp-table">${heads(["Category", "Limit", "Estimate", "Cost", "Paid", "To pay"])}<tbody>${cats}${total}</tbody></table></div>` +
        '<div><p class="eyebrow">Payments</p><h2>Next payments.</h2>' +
        `<table class="pp-table pays">${heads(["Due", "Item", "Amount"])}<tbody>${pays}</tbody></table></div></div>` +
        '<p class="pp-note">This summary was made with Quillory, free from the Quillory project. ' +
        "Figures are as entered by the couple; please confirm amounts with each supplier.</p>" +
        `${printFoot(2, now)}</section>`
    );
}

export function printPages(d, now = new Date()) {
    const t = totals(d);
    return printCover(d, t, now) + printDetails(d, t, now);
}
