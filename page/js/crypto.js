// The password-locked envelope of a budget file: PBKDF2-HMAC-SHA-256 derives an AES-256-GCM key,
// which seals the plain-form text. Only the derived key is kept, in a session.

import { readNumber } from "./model.js";

export const ITER = 600000;
const MIN_ITER = 100000;
const MAX_ITER = 5000000;
const SALT_BYTES = 16;
const IV_BYTES = 12;

const WRONG_PASSWORD = "That password does not open this file.";
const DAMAGED = "This locked file is damaged.";

// HMAC pads its key with zero bytes to the block size, so an empty password and a single zero
// byte derive the same key; the zero byte spares us platforms whose importKey refuses empty keys.
function passwordBytes(password) {
    const bytes = new TextEncoder().encode(String(password).normalize("NFC"));
    return bytes.length ? bytes : new Uint8Array(1);
}

// Starts the derivation, which the engine runs off the page's thread; its promise is wrapped so
// that awaiting this waits only for the start.
async function deriving(password, salt, iter) {
    const subtle = globalThis.crypto.subtle;
    const base = await subtle.importKey("raw", passwordBytes(password), "PBKDF2", false, ["deriveKey"]);
    const key = subtle.deriveKey(
        { name: "PBKDF2", hash: "SHA-256", salt, iterations: iter },
        base,
        { name: "AES-GCM", length: 256 },
        false,
        ["encrypt", "decrypt"],
    );
    return { key };
}

const keyFrom = async (password, salt, iter) => (await deriving(password, salt, iter)).key;

export async function makeSession(password, salt = randomBytes(SALT_BYTES), iter = ITER) {
    return { salt, iter, key: await keyFrom(password, salt, iter) };
}

export async function seal(text, session) {
    const iv = randomBytes(IV_BYTES);
    const data = await globalThis.crypto.subtle.encrypt(
        { name: "AES-GCM", iv, tagLength: 128 },
        session.key,
        new TextEncoder().encode(text),
    );
    return JSON.stringify({
        format: "qlr-locked",
        v: 1,
        kdf: "PBKDF2-SHA256",
        iter: session.iter,
        salt: toBase64(session.salt),
        iv: toBase64(iv),
        data: toBase64(new Uint8Array(data)),
    });
}

export function isLocked(value) {
    return typeof value === "object" && value !== null && value.format === "qlr-locked";
}

// `v` and `kdf` are deliberately not read: every envelope is PBKDF2-SHA-256 and AES-256-GCM.
export async function open(envelope, password) {
    const salt = fromBase64(envelope.salt);
    const iv = fromBase64(envelope.iv);
    if (!salt || !iv) throw new Error(DAMAGED);
    const iter = iterationsOf(envelope.iter);
    const derivation = (await deriving(password, salt, iter)).key;
    // Decoded while the key is derived: a budget's data is megabytes of base64.
    const data = fromBase64(envelope.data);
    const key = await derivation;
    const text = data ? await decrypted(key, iv, data) : null;
    if (text === null) throw new Error(WRONG_PASSWORD);
    return { text, session: { salt, iter, key } };
}

// The sealed text under the key, or null when the key does not open it.
async function decrypted(key, iv, data) {
    try {
        const plain = await globalThis.crypto.subtle.decrypt({ name: "AES-GCM", iv, tagLength: 128 }, key, data);
        return new TextDecoder().decode(plain);
    } catch {
        return null;
    }
}

function iterationsOf(value) {
    const n = readNumber(value);
    if (Number.isNaN(n) || n === 0) return ITER;
    return Math.trunc(Math.min(MAX_ITER, Math.max(MIN_ITER, n)));
}

function randomBytes(n) {
    return globalThis.crypto.getRandomValues(new Uint8Array(n));
}

// The engine's encoder where it has one. btoa takes a binary string; building it in slices keeps
// the argument list of fromCharCode far below engine limits for files of many megabytes.
function toBase64(bytes) {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    const SLICE = 0x8000;
    const parts = [];
    for (let i = 0; i < bytes.length; i += SLICE) {
        parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE)));
    }
    return btoa(parts.join(""));
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const SEXTET = new Uint8Array(128);
for (let i = 0; i < ALPHABET.length; i++) SEXTET[ALPHABET.charCodeAt(i)] = i;

// Forgiving-base64 decode (WHATWG Infra): bytes, or null when the text is not base64. The text is
// checked here; the engine's decoder, where it has one, decodes what passed.
function fromBase64(text) {
    if (typeof text !== "string") return null;
    let s = text.replace(/[\t\n\f\r ]/g, "");
    if (s.length % 4 === 0) s = s.slice(0, s.length - (s.endsWith("==") ? 2 : s.endsWith("=") ? 1 : 0));
    if (s.length % 4 === 1 || !/^[A-Za-z0-9+/]*$/.test(s)) return null;
    return typeof Uint8Array.fromBase64 === "function" ? Uint8Array.fromBase64(s) : decodeQuads(s);
}

// Checked base64 without padding, four characters to three bytes at a time.
function decodeQuads(s) {
    const out = new Uint8Array((s.length * 3) >> 2);
    const whole = s.length & ~3;
    const at = (i) => SEXTET[s.charCodeAt(i)];
    let j = 0;
    for (let i = 0; i < whole; i += 4) {
        const n = (at(i) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6) | at(i + 3);
        out[j++] = n >> 16;
        out[j++] = (n >> 8) & 0xff;
        out[j++] = n & 0xff;
    }
    const rest = s.length - whole;
    if (rest > 1) {
        const n = (at(whole) << 18) | (at(whole + 1) << 12) | (rest > 2 ? at(whole + 2) << 6 : 0);
        out[j++] = n >> 16;
        if (rest > 2) out[j] = (n >> 8) & 0xff;
    }
    return out;
}

// Opens an envelope sealed under the session's own salt and iterations with the session's key,
// so that a file this window's budget shares its password with opens without asking; null when
// it was sealed otherwise or does not open so.
export async function reopen(envelope, session) {
    const salt = fromBase64(envelope.salt);
    const iv = fromBase64(envelope.iv);
    const data = fromBase64(envelope.data);
    if (
        !salt ||
        !iv ||
        !data ||
        iterationsOf(envelope.iter) !== session.iter ||
        toBase64(salt) !== toBase64(session.salt)
    )
        return null;
    return decrypted(session.key, iv, data);
}
