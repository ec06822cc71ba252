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

async function keyFrom(password, salt, iter) {
    const subtle = globalThis.crypto.subtle;
    const base = await subtle.importKey("raw", passwordBytes(password), "PBKDF2", false, ["deriveKey"]);
    return subtle.deriveKey(
        { name: "PBKDF2", hash: "SHA-256", salt, iterations: iter },
        base,
        { name: "AES-GCM", length: 256 },
        false,
        ["encrypt", "decrypt"],
    );
}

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
    const key = await keyFrom(password, salt, iter);
    const data = fromBase64(envelope.data);
    if (!data) throw new Error(WRONG_PASSWORD);
    let plain;
    try {
        plain = await globalThis.crypto.subtle.decrypt({ name: "AES-GCM", iv, tagLength: 128 }, key, data);
    } catch {
        throw new Error(WRONG_PASSWORD);
    }
    return { text: new TextDecoder().decode(plain), session: { salt, iter, key } };
}

function iterationsOf(value) {
    const n = readNumber(value);
    if (Number.isNaN(n) || n === 0) return ITER;
    return Math.trunc(Math.min(MAX_ITER, Math.max(MIN_ITER, n)));
}

function randomBytes(n) {
    return globalThis.crypto.getRandomValues(new Uint8Array(n));
}

// btoa takes a binary string; building it in slices keeps the argument list of
// fromCharCode far below engine limits for files of many megabytes.
function toBase64(bytes) {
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

// Forgiving-base64 decode (WHATWG Infra): bytes, or null when the text is not base64.
function fromBase64(text) {
    if (typeof text !== "string") return null;
    let s = text.replace(/[\t\n\f\r ]/g, "");
    if (s.length % 4 === 0) s = s.replace(/==?$/, "");
    if (s.length % 4 === 1 || !/^[A-Za-z0-9+/]*$/.test(s)) return null;
    const out = new Uint8Array(Math.floor((s.length * 3) / 4));
    let acc = 0;
    let bits = 0;
    let j = 0;
    for (let i = 0; i < s.length; i++) {
        acc = ((acc << 6) | SEXTET[s.charCodeAt(i)]) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[j++] = (acc >> bits) & 0xff;
        }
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
    try {
        const plain = await globalThis.crypto.subtle.decrypt(
            { name: "AES-GCM", iv, tagLength: 128 },
            session.key,
            data,
        );
        return new TextDecoder().decode(plain);
    } catch {
        return null;
    }
}
