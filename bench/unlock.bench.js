// Unlocking a budget in the real web view (bench/window.js), against the engine's own
// derivation in the same web view: page/js/crypto.js `open` of a sealed budget (PBKDF2-SHA-256 at
// 600 000 iterations, the base64 decoding and the AES-GCM decryption), and
// crypto.subtle.importKey and deriveBits of the same 256 bits from the same password, salt and
// count, which is the least any unlock must wait. In alternating pairs, so that both meet the
// same load; medians. With the 2000-item budget and the 5 MB one of shared.js. Aim: 1.05 at most.
// Run: node bench/unlock.bench.js [PAIRS]      (15 when not given: the derivation alone varies by a
// third on a busy machine)
import { openWindow } from "./window.js";
import { fiveMegabytes, isMain, largeBudget, median } from "./shared.js";

const PASSWORD = "correct horse battery staple";

// Runs in the page: `pairs` unlocks of the text sealed, each beside a bare derivation, in
// alternating order; milliseconds of each, and whether the engine decodes base64 itself.
async function measure(text, password, pairs) {
    const C = await import("./js/crypto.js");
    const envelope = JSON.parse(await C.seal(text, await C.makeSession(password)));
    const salt = Uint8Array.from(atob(envelope.salt), (c) => c.charCodeAt(0));
    const subtle = crypto.subtle;
    const unlock = async () => {
        const t0 = performance.now();
        const opened = await C.open(envelope, password);
        const ms = performance.now() - t0;
        if (opened.text !== text) throw new Error("the sealed budget did not open to itself");
        return ms;
    };
    const derive = async () => {
        const t0 = performance.now();
        const bytes = new TextEncoder().encode(password.normalize("NFC"));
        const base = await subtle.importKey("raw", bytes, "PBKDF2", false, ["deriveBits"]);
        await subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt, iterations: envelope.iter }, base, 256);
        return performance.now() - t0;
    };
    const times = { unlock: [], derive: [] };
    await derive(); // the first call of each pays for loading and compiling
    await unlock();
    for (let i = 0; i < pairs; i++)
        if (i % 2) {
            times.derive.push(await derive());
            times.unlock.push(await unlock());
        } else {
            times.unlock.push(await unlock());
            times.derive.push(await derive());
        }
    return { ...times, iter: envelope.iter, engineBase64: typeof Uint8Array.fromBase64 === "function" };
}

// Medians in milliseconds by budget, the iterations and whether the engine decoded the base64.
export async function measureUnlock(pairs = 15) {
    const app = await openWindow();
    try {
        const found = {};
        for (const [key, doc] of [
            ["large", largeBudget()],
            ["five", fiveMegabytes()],
        ]) {
            const text = JSON.stringify(doc);
            const r = await app.run(measure, text, PASSWORD, pairs);
            found[key] = { unlock: median(r.unlock), derive: median(r.derive), mb: text.length / 1e6 };
            found.iter = r.iter;
            found.engineBase64 = r.engineBase64;
        }
        return found;
    } finally {
        await app.quit();
    }
}

if (isMain(import.meta)) {
    const pairs = Number(process.argv[2] ?? 15);
    const m = await measureUnlock(pairs);
    console.log(
        `unlock in the web view, PBKDF2-SHA-256 at ${m.iter} iterations, medians of ${pairs} alternating pairs`,
    );
    console.log(`  the engine's base64 decoder (Uint8Array.fromBase64): ${m.engineBase64 ? "present" : "missing"}`);
    for (const key of ["large", "five"]) {
        const r = m[key];
        console.log(
            `  ${r.mb.toFixed(2)} MB: unlock ${r.unlock.toFixed(0)} ms, deriveBits ${r.derive.toFixed(0)} ms, ratio ${(r.unlock / r.derive).toFixed(2)} (aim: 1.05 at most)`,
        );
    }
}
