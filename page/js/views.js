// The screens and the frame: pure functions from the state record to markup. Nothing here
// touches the document; every value from a file or the user goes through `esc`.

import { esc, fmt, fmtNumInput } from "./ui.js";
import { newDoc, symbolOf, CURRENCIES, TEMPLATE, OPTIONAL } from "./model.js";

export const VERSION = "1.0.0";

// The maker, in one place.
export const MAKER = {
    name: "Tarazed Studio",
    web: "tarazed.studio",
    legal: "© 2026 Tarazed Studio",
};

const SEP = " · ";
const attr = (name, value) => ` ${name}="${esc(value)}"`;
const logo = (variant, cls = "") => `<img class="tz${cls}" src="img/tz-logo-${variant}.png"${attr("alt", MAKER.name)}>`;
const icon = (px) => `<img class="icon" src="img/app-icon.svg" alt="" width="${px}" height="${px}">`;

export const field = (label, control, cls = "") => `<label class="field${cls}"><span>${esc(label)}</span>${control}</label>`;

function head(eyebrow, title, more = "") {
    return `<header class="head"><p class="eyebrow">${esc(eyebrow)}</p><h1>${esc(title)}</h1>${more}</header>`;
}

// ---------------------------------------------------------------------------------------------
// Frame

const MENU = [
    { label: "New budget…", act: "new", key: "Ctrl+N" },
    { label: "Open…", act: "open", key: "Ctrl+O" },
    { label: "Save", act: "save", key: "Ctrl+S", doc: true },
    { label: "Save as…", act: "saveas", doc: true },
    { sep: true },
    { label: "Export to Excel…", act: "xlsx", doc: true },
    { label: "Print or save as PDF…", act: "print", key: "Ctrl+P", doc: true },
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
            : `<button role="menuitem" data-act="${m.act}"${m.v ? attr("data-v", m.v) : ""}><span>${esc(m.label)}</span>${m.key ? `<kbd>${m.key}</kbd>` : ""}</button>`,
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
    if (S.saveError) return `<span class="warn">Could not save: ${esc(S.saveError)}</span>`;
    if (!S.path) {
        return '<span class="dot unsaved"></span>Not saved to a file yet · <button class="link" data-act="save">Save it now</button>';
    }
    const state = S.dirty ? "Saving…" : "Saved" + (S.savedAt ? " " + esc(S.savedAt) : "");
    return `<span class="dot"></span>${state}${SEP}autosave on${S.session ? SEP + "password protected" : ""}`;
}

export function footer(S) {
    return (
        `${logo("white")}<span>Conceived, developed and distributed by ${esc(MAKER.name)}, 2026.</span>` +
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
        `<div class="db">${steps}<p class="small muted keys">Shortcuts: Ctrl+S save · Ctrl+O open · Ctrl+N new · Ctrl+P print · F1 help</p></div></div>`
    );
}

const ABOUT = [
    [
        "Why it exists.",
        `We are ${MAKER.name}, a small studio that makes calm, careful software. Between us we have planned our own wedding far from home and helped friends through theirs, with quotes in three currencies and spreadsheets nobody trusted. We built Quillory ourselves to help couples from abroad plan and budget their wedding with less stress. It is free, and it always will be.`,
    ],
    [
        "Your privacy.",
        "The app works completely offline. It never connects to the internet, has no account and collects nothing. Your budget lives only in the file you save, plus a few backups and settings in your user folder.",
    ],
    ["Use at your own risk.", `${MAKER.name} accepts no liability for any loss or damage arising from the use of this app.`],
    [
        "Licence.",
        "Quillory is free to use. Its fonts and its spreadsheet writer come with their own licences: Roboto Slab and SheetJS under the Apache License 2.0, Outfit under the SIL Open Font License 1.1.",
    ],
];

export function aboutHtml() {
    const body = ABOUT.map(([h, p]) => `<h3>${esc(h)}</h3><p>${esc(p)}</p>`).join("");
    return (
        '<div class="modal wide about" role="dialog" aria-modal="true" aria-label="About">' +
        `<div class="about-top dark">${icon(72)}<div><h1>Quillory.</h1><p class="small">Version ${VERSION}${SEP}December 2026${SEP}Free</p></div></div>` +
        `<div class="about-body">${body}</div>` +
        `<div class="about-foot">${logo("navy")}<div class="grow small muted"><div>${esc(MAKER.legal)}</div><div>${esc(MAKER.web)}</div></div>` +
        '<button class="btn primary" data-close>Close</button></div></div>'
    );
}

// The due-payments banner; empty when nothing is overdue or due soon.
export function dueBanner(doc, { overdue, soon }) {
    if (!overdue.length && !soon.length) return "";
    const sym = symbolOf(doc.currency);
    const sum = (list) => esc(fmt(list.reduce((a, e) => a + e.p.amount, 0), sym));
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
    const opt = (value, text) => `<option${attr("value", value)}${value === selected ? " selected" : ""}>${esc(text)}</option>`;
    return (none ? opt("", "None") : "") + CURRENCIES.map((c) => opt(c.code, `${c.code} (${c.symbol.trim()})`)).join("");
}

const chipName = (name) => name.replace("{p1}", "Partner one’s").replace("{p2}", "Partner two’s");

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
    const sym = symbolOf(d.currency).trim();
    return (
        '<div class="formgrid">' +
        field("Your name", input("p1", d.couple.p1, ' maxlength="60" placeholder="Vure"')) +
        field("Your partner’s name", input("p2", d.couple.p2, ' maxlength="60" placeholder="Davev"')) +
        field("Wedding date", `<input class="input" type="date" name="date"${attr("value", d.date)}${bind("date")}>`) +
        field("Location", input("location", d.location, ' maxlength="120" placeholder="Santorini"')) +
        field(
            "Total budget",
            `<span class="money"><span class="sym">${esc(sym)}</span>${input("budget", fmtNumInput(d.budget), ' inputmode="decimal" placeholder="30,000"')}</span>`,
        ) +
        field("Guests", input("guests", d.guests || "", ' inputmode="numeric" placeholder="100"')) +
        field("Currency you pay in", `<select class="input" name="currency"${bind("currency")}>${curOptions(d.currency)}</select>`) +
        `<div class="field"><span id="${prefix}-home">Your home currency (optional)</span><div class="row home">` +
        `<select class="input" name="homeCode" aria-labelledby="${prefix}-home"${bind("homeCode")}>${curOptions(d.home.code, true)}</select>` +
        `<span class="small muted nowrap">1 ${esc(d.currency)} =</span>` +
        input("homeRate", d.home.rate ? String(d.home.rate) : "", ` inputmode="decimal" placeholder="0.84" aria-label="Rate"`) +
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
        '<section class="section"><h3>Your categories.</h3>' +
        '<p class="small muted">Each one comes with suggested items. You can add, rename or remove anything later.</p>' +
        `${catChips(keys)}</section>` +
        '<section class="section"><h3>Protect the file?</h3><div class="radios">' +
        radio("no", !locked, "No password", "Simplest. Anyone who can open your computer can open the file.") +
        radio("yes", locked, "Lock it with a password", "The file is encrypted. If you forget the password, nobody can open it, not even us.") +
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
        ? '<button class="btn" data-act="saveas">Save a copy as…</button>'
        : '<button class="btn primary" data-act="save">Save to a file…</button>';
    const more = S.view === "settings" ? "" : '<button class="btn quiet" data-act="go" data-v="settings">Password &amp; backups</button>';
    return `<div class="card"><p class="eyebrow">Your file</p><h2>Saved on this computer.</h2>${where}<div class="row wrapme">${save}${more}</div></div>`;
}

function extrasCard(S) {
    const have = new Set(S.doc.groups.map((g) => g.key));
    const missing = OPTIONAL.filter((t) => !have.has(t.key));
    const body = missing.length
        ? `<div class="row wrapme">${missing.map((t) => `<button class="btn small" data-act="addOptional"${attr("data-v", t.key)}>+ ${esc(t.name)}</button>`).join("")}</div>`
        : '<p class="small muted">All extra categories are in your budget.</p>';
    return `<div class="card"><h3>Extra categories.</h3><p class="small muted">Add one of these, or make your own in Expenses.</p>${body}</div>`;
}

function passwordCard(S) {
    const body = S.session
        ? '<h2>Locked with a password.</h2><p class="small muted">The file and its backups are encrypted (AES-256). You need the password to open them.</p>' +
          '<div class="row wrapme"><button class="btn" data-act="setPw">Change password</button><button class="btn quiet" data-act="removePw">Remove password</button></div>'
        : '<h2>No password.</h2><p class="small muted">The file is not encrypted. That’s fine for most couples. Add a password if others use this computer.</p>' +
          '<div class="row wrapme"><button class="btn" data-act="setPw">Add a password</button></div>';
    return `<div class="card"><p class="eyebrow">Password</p>${body}</div>`;
}

function backupsCard(S) {
    const rows = S.backups.length
        ? `<div class="backups">${S.backups
              .map(
                  (b) =>
                      `<div class="brow"><span class="grow">${esc(b.label)}</span><span class="small muted">${esc(b.when)}</span>` +
                      `<button class="btn small" data-act="restore"${attr("data-v", b.name)}>Restore</button></div>`,
              )
              .join("")}</div>`
        : '<p class="small muted">No backups yet.</p>';
    return (
        '<div class="card"><p class="eyebrow">Backups</p><h2>Backups.</h2>' +
        '<p class="small muted">A copy is kept every 10 minutes while you work, and each time you open a file. The last 20 are kept, on this computer only.</p>' +
        `${rows}<button class="btn small quiet" data-act="openBackups">Show backups folder</button></div>`
    );
}

export function settings(S) {
    return (
        `<div class="wrap">${head("Settings", "Your wedding details.")}<div class="settings">` +
        `<div class="stackcol"><div class="card" id="settingsForm">${detailsForm(S.doc, "s")}</div>${extrasCard(S)}</div>` +
        `<div class="stackcol">${fileCard(S)}${passwordCard(S)}${backupsCard(S)}</div></div></div>`
    );
}

// The password dialog's fields, with the error line that its check fills.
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
// Screens drawn by later work: for now their header alone.

export const overview = () => `<div class="wrap">${head("Your wedding", "Your wedding, budgeted.")}</div>`;
export const expenses = () => `<div class="wrap">${head("Expenses", "Every cost, in one place.")}</div>`;
export const payments = () => `<div class="wrap">${head("Payments", "What to pay, and when.")}</div>`;
