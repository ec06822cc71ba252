// The one place where the page turns values into text: markup escaping, typed amounts,
// money, amount fields and dates, in the number format and date order of this computer.

const ENTITIES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function esc(v) {
    return v == null ? "" : String(v).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

// The four ways of writing 1234.56; the keys are what a setting stores, the labels what a list
// of them shows.
export const NUMBER_FORMATS = {
    point: { group: ",", decimal: ".", label: "1,234.56" },
    comma: { group: ".", decimal: ",", label: "1.234,56" },
    space: { group: "\u202f", decimal: ",", label: "1\u202f234,56" },
    apostrophe: { group: "\u2019", decimal: ".", label: "1\u2019234.56" },
};
export const DEFAULT_NUMBER_FORMAT = "point";

// Module state rather than an argument: every amount on every screen, dialog, toast and print
// page goes through fmt, and all of them follow the one format this computer is set to.
let numberFormat = NUMBER_FORMATS[DEFAULT_NUMBER_FORMAT];

export function setNumberFormat(key) {
    numberFormat = NUMBER_FORMATS[Object.hasOwn(NUMBER_FORMATS, key) ? key : DEFAULT_NUMBER_FORMAT];
}

// A language tag the engine knows, in its canonical form; none for what is not a language: an
// invalid tag ("C") or the POSIX variant that a C locale resolves to.
function knownLocale(tag) {
    try {
        const [locale] = Intl.getCanonicalLocales(tag);
        if (/-va-posix(?:-|$)/.test(locale)) return null;
        return Intl.NumberFormat.supportedLocalesOf(locale)[0] ?? null;
    } catch {
        return null;
    }
}

function formatOfSigns(group, decimal) {
    const sign = /^\p{Zs}$/u.test(group) ? "\u202f" : group === "'" ? "\u2019" : group;
    return Object.keys(NUMBER_FORMATS).find(
        (key) => NUMBER_FORMATS[key].group === sign && NUMBER_FORMATS[key].decimal === decimal,
    );
}

// The first of the languages whose signs (with Latin digits, the only ones the page writes) are
// those of one of the formats.
export function numberFormatFor(languages) {
    for (const tag of languages ?? []) {
        const locale = knownLocale(tag);
        if (!locale) continue;
        const parts = new Intl.NumberFormat(locale, { numberingSystem: "latn" }).formatToParts(1234567.5);
        const sign = (type) => parts.find((p) => p.type === type)?.value;
        const key = formatOfSigns(sign("group"), sign("decimal"));
        if (key) return key;
    }
    return DEFAULT_NUMBER_FORMAT;
}

// Full-width forms, as input methods for Chinese and Japanese type them, are the same signs.
const narrow = (s) => s.replace(/[\uff01-\uff5e]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0));
// Digits of other scripts come with separators of their own; a text holding them reads as
// nothing, which the field shows, rather than as the part of it in Latin digits.
const OTHER_DIGIT = /(?![0-9])\p{Nd}/u;
// The number: from its first digit (or a full stop or comma just before it that does not end a
// word, as in ".5" but not "approx.5") to its last, across separators of every format.
const NUMBER = /(?:(?<!\p{L})[.,])?[0-9](?:[0-9.,'\u2019\p{Zs}]*[0-9])?/u;
// 25.000 and 1.234.567: full stops that group digits, never a decimal point.
const GROUPED = /^[1-9][0-9]{0,2}(?:\.[0-9]{3})+$/;

export function parseNum(v) {
    const text = narrow(v == null ? "" : String(v));
    const found = OTHER_DIGIT.test(text) ? null : NUMBER.exec(text);
    if (!found || /[-\u2212]/.test(text.slice(0, found.index))) return 0;
    let s = found[0].replace(/[^0-9.,]/g, "");
    if (/,[0-9]{1,2}$/.test(s)) s = s.replace(/\./g, "").replace(",", ".");
    else if (GROUPED.test(s)) s = s.replace(/\./g, "");
    else s = s.replace(/,/g, "");
    return centsOf(s);
}

// An exchange rate: a small number whose decimals matter, so that its last full stop or comma is
// always the decimal sign (1.175 and 1,175 are both one and a bit) and the others are dropped.
export function parseRate(v) {
    const text = narrow(v == null ? "" : String(v));
    const found = OTHER_DIGIT.test(text) ? null : NUMBER.exec(text);
    if (!found || /[-\u2212]/.test(text.slice(0, found.index))) return 0;
    const s = found[0].replace(/[^0-9.,]/g, "");
    const point = Math.max(s.lastIndexOf("."), s.lastIndexOf(","));
    return centsOf(point < 0 ? s : s.slice(0, point).replace(/[.,]/g, "") + "." + s.slice(point + 1));
}

// A read number rounded to cents; 0 for one that is not above 0.
function centsOf(s) {
    const n = parseFloat(s);
    if (!(Number.isFinite(n) && n > 0)) return 0;
    // Near the largest double, n × 100 overflows; cents are far below its precision there.
    const cents = Math.round(n * 100) / 100;
    return Number.isFinite(cents) ? cents : n;
}

// Digits of a magnitude with `places` decimals, rounded half up on the exact double value
// (toFixed is exact where Intl rounds the shortest decimal form: 1.005 must give 1.00).
function fixedDigits(mag, places) {
    if (mag === Infinity) return "∞"; // a sum of huge amounts overflows; en-GB writes it so
    if (mag >= 1e21) return BigInt(mag).toString() + (places ? "." + "0".repeat(places) : "");
    return mag.toFixed(places);
}

function groupDigits(digits) {
    const [whole, frac] = digits.split(".");
    const grouped = whole.replace(/\B(?=(\d{3})+$)/g, numberFormat.group);
    return frac === undefined ? grouped : grouped + numberFormat.decimal + frac;
}

const amountOf = (v) => (typeof v === "number" && !Number.isNaN(v) ? v : 0);

export function fmt(amount, symbol = "€", opts = {}) {
    const n = amountOf(amount);
    const mag = Math.abs(n);
    const digits = groupDigits(fixedDigits(mag, Number.isInteger(mag) ? 0 : 2));
    const prefix = n < 0 ? "\u2212" : opts.sign && n > 0 ? "+" : "";
    return prefix + symbol + digits;
}

export function fmtNumInput(amount) {
    const n = amountOf(amount);
    if (n === 0) return "";
    const digits = groupDigits(fixedDigits(Math.abs(n), 2).replace(/\.?0+$/, ""));
    return (n < 0 ? "-" : "") + digits;
}

// A number inside a text, such as the workbook's "3.75 × 120": its shortest form, ungrouped.
export function fmtPlain(n) {
    return String(amountOf(n)).replace(".", numberFormat.decimal);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

function splitDate(s) {
    const [y, m, d] = String(s).split("-").map(Number);
    return { y, month: MONTHS[m - 1] ?? String(m), d };
}

export function fmtDate(s, long = false) {
    if (!s) return "";
    const { y, month, d } = splitDate(s);
    return long ? `${d} ${month} ${y}` : `${d} ${month}`;
}

export function dateParts(s) {
    if (!s) return { d: "\u2014", m: "No date" };
    const { y, month, d } = splitDate(s);
    return { d: String(d), m: `${month} ${y}` };
}

// The orders in which a date is typed, each with the text an empty date field shows.
export const DATE_ORDERS = { dmy: "DD/MM/YYYY", mdy: "MM/DD/YYYY", ymd: "YYYY-MM-DD" };
export const DEFAULT_DATE_ORDER = "dmy";

// The order of the first language the engine knows; month first only where that language puts it
// first.
export function dateOrderFor(languages) {
    for (const tag of languages ?? []) {
        const locale = knownLocale(tag);
        if (!locale) continue;
        const types = new Intl.DateTimeFormat(locale, { year: "numeric", month: "2-digit", day: "2-digit" })
            .formatToParts(new Date(2027, 5, 12))
            .map((p) => p.type);
        const at = (type) => types.indexOf(type);
        if (at("year") < at("month") && at("year") < at("day")) return "ymd";
        return at("month") < at("day") ? "mdy" : "dmy";
    }
    return DEFAULT_DATE_ORDER;
}

const orderOf = (order) => (Object.hasOwn(DATE_ORDERS, order) ? order : DEFAULT_DATE_ORDER);

// The order this computer types dates in, as the number format: every date field follows it.
let dateOrder = DEFAULT_DATE_ORDER;

export function setDateOrder(order) {
    dateOrder = orderOf(order);
}

// What an empty date field shows: the order its date is typed in.
export const datePlaceholder = () => DATE_ORDERS[dateOrder];

// A stored date as its field shows it: 2027-06-12 is 12/06/2027 in day-month order.
export function fmtDateInput(s, order = dateOrder) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
    if (!m) return "";
    const [, y, mo, d] = m;
    return DATE_ORDERS[orderOf(order)].replace("YYYY", y).replace("MM", mo).replace("DD", d);
}

const MONTH_NAMES = [
    "january",
    "february",
    "march",
    "april",
    "may",
    "june",
    "july",
    "august",
    "september",
    "october",
    "november",
    "december",
];

// 1 to 12 for a month's English name or its beginning of three letters or more (Jun, Sept).
function monthOfName(word) {
    const w = word.toLowerCase();
    return w.length >= 3 ? MONTH_NAMES.findIndex((name) => name.startsWith(w)) + 1 : 0;
}

const isLeap = (y) => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const DAYS_IN = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

// A date of the given texts, or null when it is not a real one. A year of two digits is in the
// 2000s: the dates planned here lie in the years to come.
function dateOf(year, month, day) {
    if (!/^(\d{2}|\d{4})$/.test(year) || !/^\d{1,2}$/.test(month) || !/^\d{1,2}$/.test(day)) return null;
    const yyyy = year.length === 2 ? "20" + year : year;
    const [m, d] = [Number(month), Number(day)];
    if (m < 1 || m > 12 || d < 1 || d > (m === 2 && isLeap(Number(yyyy)) ? 29 : DAYS_IN[m - 1])) return null;
    return `${yyyy}-${month.padStart(2, "0")}-${day.padStart(2, "0")}`;
}

// The three parts of a typed date in the given order: digits straight through (12062027, or
// 120627 with a two-digit year), or three parts between separators of any kind.
function partsInOrder(tokens, order) {
    if (tokens.length === 1 && /^(\d{6}|\d{8})$/.test(tokens[0])) {
        const t = tokens[0];
        const yl = t.length - 4;
        if (order === "ymd") return [t.slice(0, yl), t.slice(yl, yl + 2), t.slice(yl + 2)];
        const [a, b] = [t.slice(0, 2), t.slice(2, 4)];
        return order === "mdy" ? [t.slice(4), a, b] : [t.slice(4), b, a];
    }
    if (tokens.length !== 3) return null;
    const [a, b, c] = tokens;
    // A four-digit year first is ISO 8601's order, whatever the languages' order.
    if (order === "ymd" || a.length === 4) return [a, b, c];
    return order === "mdy" ? [c, a, b] : [c, b, a];
}

// What a person types into a date field, as a stored date: "" for a blank text (no date), null
// for a text that is not a real date.
export function parseDateInput(text, order = dateOrder) {
    const s = narrow(String(text ?? "")).trim();
    if (!s) return "";
    // Digits of other scripts are words here, so that they make the text no date.
    const tokens = s.match(/[0-9]+|(?:(?![0-9])[\p{L}\p{N}])+/gu) ?? [];
    const named = tokens.filter((t) => !/^[0-9]/.test(t));
    if (named.length === 0) {
        const parts = partsInOrder(tokens, orderOf(order));
        return parts ? dateOf(...parts) : null;
    }
    // 12 Jun 2027, June 12, 2027 or 2027 Jun 12: the name is the month, the rest day and year.
    const month = named.length === 1 && tokens.length === 3 ? monthOfName(named[0]) : 0;
    if (!month) return null;
    const [a, b] = tokens.filter((t) => t !== named[0]);
    return a.length === 4 ? dateOf(a, String(month), b) : dateOf(b, String(month), a);
}

// ---------------------------------------------------------------------------------------------
// Toasts and dialogs. They touch the page only when called, so the functions above stay usable
// without one.

let toastTimer = null;

// Where a toast's text is also handed to be spoken: the web view does not speak the toast's
// live region, so the controller passes the host's announcement in.
let announce = () => {};
export const setAnnouncer = (fn) => (announce = fn);

export function toast(text) {
    const el = globalThis.document.getElementById("toast");
    el.textContent = text;
    announce(text);
    el.classList.add("show");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => el.classList.remove("show"), 2600);
}

const OK = [{ label: "OK", value: true, kind: "primary" }];
const isPrimary = (b) =>
    String(b.kind ?? "")
        .split(/\s+/)
        .includes("primary");

function dialogBox(title, body, buttons, wide) {
    const btns = buttons
        .map((b, i) => `<button class="btn${b.kind ? " " + esc(b.kind) : ""}" data-i="${i}">${esc(b.label)}</button>`)
        .join("");
    return (
        `<div class="modal${wide ? " wide" : ""}" role="dialog" aria-modal="true" aria-label="${esc(title)}">` +
        `<div class="mh"><h2>${esc(title)}</h2></div><div class="mb">${body}</div><div class="mf">${btns}</div></div>`
    );
}

// What Tab can reach inside `root`, in document order: enabled, shown, not taken out of the
// order, and of a radio group only its ticked member (or its first, when none is ticked).
const TABBABLE = "a[href], button, input, select, textarea, [tabindex]";

export function tabbables(root) {
    return [...root.querySelectorAll(TABBABLE)].filter((el) => {
        if (el.disabled || el.tabIndex < 0 || el.closest("[hidden], [inert]")) return false;
        if (!(el.checkVisibility ? el.checkVisibility({ visibilityProperty: true }) : el.getClientRects().length))
            return false;
        if (el.type !== "radio" || el.checked || !el.name) return true;
        const group = [...root.querySelectorAll(`input[type="radio"][name="${CSS.escape(el.name)}"]`)];
        return !group.some((r) => r.checked) && group[0] === el;
    });
}

// The next stop of Tab (or Shift+Tab) within `stops`; from outside them, the first (or last).
export function nextStop(stops, current, back) {
    if (!stops.length) return null;
    const i = stops.indexOf(current);
    if (i < 0) return back ? stops[stops.length - 1] : stops[0];
    return stops[(i + (back ? -1 : 1) + stops.length) % stops.length];
}

function formOf(root) {
    const form = {};
    for (const el of root.querySelectorAll("[name]")) form[el.name] = el.type === "checkbox" ? el.checked : el.value;
    return form;
}

export function modal({ title = "", body = "", buttons = OK, wide = false, html } = {}) {
    const doc = globalThis.document;
    const back = doc.activeElement;
    const layer = doc.getElementById("layer");
    const scrim = doc.createElement("div");
    scrim.className = "scrim";
    scrim.innerHTML = html ?? dialogBox(title, body, buttons, wide);
    // The window draws an element's tooltip above every layer of the page, so over a dialog it
    // would cover the values beside the one pointed at: a dialog's amounts stand whole without.
    for (const el of scrim.querySelectorAll("[title]")) el.removeAttribute("title");
    layer.appendChild(scrim);
    // The box takes the focus itself when it holds nothing that can.
    const box = scrim.querySelector("[role=dialog]") ?? scrim;
    if (!box.hasAttribute("tabindex")) box.tabIndex = -1;

    return new Promise((resolve) => {
        let done = false;
        function close(value) {
            if (done) return;
            done = true;
            scrim.remove();
            doc.removeEventListener("keydown", onKey, true);
            if (back && back.isConnected && typeof back.focus === "function") back.focus();
            resolve(value);
        }
        // Capturing on the document runs ahead of the page's own key handler.
        function onKey(e) {
            if (layer.lastElementChild !== scrim) return; // only the newest dialog answers
            if (e.key === "Escape") {
                e.preventDefault();
                e.stopImmediatePropagation();
                close(null);
            } else if (e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey) {
                // The page behind stays out of reach; the help drawer, which lies above every
                // dialog, is part of the round while it is open.
                e.preventDefault();
                const drawer = doc.getElementById("helpDrawer");
                const stops = [...tabbables(scrim), ...(drawer ? tabbables(drawer) : [])];
                (nextStop(stops, doc.activeElement, e.shiftKey) ?? box).focus();
            } else if (e.key === "Enter" && e.target.tagName === "INPUT" && scrim.contains(e.target)) {
                e.preventDefault();
                const i = html ? -1 : buttons.findIndex(isPrimary);
                if (i >= 0) scrim.querySelector(`.mf [data-i="${i}"]`).click();
            }
        }
        scrim.addEventListener("click", async (e) => {
            const btn = html ? null : e.target.closest(".mf [data-i]");
            if (btn) {
                const b = buttons[Number(btn.dataset.i)];
                const value = b.value === "form" ? formOf(scrim) : b.value;
                if (b.check && (await b.check(value, scrim))) return;
                close(value);
            } else if (e.target.closest("[data-close]")) {
                close(null);
            }
        });
        doc.addEventListener("keydown", onKey, true);
        (scrim.querySelector("input, select, textarea") ?? scrim.querySelector("button") ?? box).focus();
    });
}

export function alertBox(title, text) {
    return modal({ title, body: `<p>${esc(text)}</p>` });
}

export function confirmBox(title, text, yes = "OK", kind = "primary") {
    return modal({
        title,
        body: `<p>${esc(text)}</p>`,
        buttons: [
            { label: "Cancel", value: false },
            { label: yes, value: true, kind },
        ],
    });
}
