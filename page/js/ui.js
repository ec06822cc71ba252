// The one place where the page turns values into text: markup escaping, typed amounts,
// money, amount fields and dates.

const ENTITIES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

export function esc(v) {
    return v == null ? "" : String(v).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

export function parseNum(v) {
    let s = (v == null ? "" : String(v)).replace(/[^0-9.,-]/g, "");
    if (!s) return 0;
    if (/,\d{1,2}$/.test(s) && !/\.\d{1,2}$/.test(s)) s = s.replace(/\./g, "").replace(",", ".");
    else s = s.replace(/,/g, "");
    const m = /^-?(\d+\.?\d*|\.\d+)/.exec(s);
    if (!m) return 0;
    const n = Number(m[0]);
    return Number.isFinite(n) && n > 0 ? Math.round(n * 100) / 100 : 0;
}

// Digits of a magnitude with `places` decimals, rounded half up on the exact double value
// (toFixed is exact where Intl rounds the shortest decimal form: 1.005 must give 1.00).
function fixedDigits(mag, places) {
    if (mag === Infinity) return "∞"; // a sum of huge amounts overflows; en-GB writes it so
    if (mag >= 1e21) return BigInt(mag).toString() + (places ? "." + "0".repeat(places) : "");
    return mag.toFixed(places);
}

function group(digits) {
    const [whole, frac] = digits.split(".");
    const grouped = whole.replace(/\B(?=(\d{3})+$)/g, ",");
    return frac === undefined ? grouped : grouped + "." + frac;
}

const amountOf = (v) => (typeof v === "number" && !Number.isNaN(v) ? v : 0);

export function fmt(amount, symbol = "€", opts = {}) {
    const n = amountOf(amount);
    const mag = Math.abs(n);
    const digits = group(fixedDigits(mag, Number.isInteger(mag) ? 0 : 2));
    const prefix = n < 0 ? "\u2212" : opts.sign && n > 0 ? "+" : "";
    return prefix + symbol + digits;
}

export function fmtNumInput(amount) {
    const n = amountOf(amount);
    if (n === 0) return "";
    const digits = group(fixedDigits(Math.abs(n), 2).replace(/\.?0+$/, ""));
    return (n < 0 ? "-" : "") + digits;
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
