// Unlocking a budget in the real web view (build/quillory, built with -DQUILLORY_AUTOMATION=ON):
// page/js/crypto.js `open` of the sealed 2000-item budget (shared.js), that is PBKDF2-SHA-256 at
// 600 000 iterations and the AES-GCM decryption, and `makeSession`, the derivation alone, against
// `openssl kdf` PBKDF2 with the same parameters less its process start (the same command at one
// iteration). Medians over RUNS of each, 7 when not given. Aim: unlock within 1.5 of openssl's
// derivation, so that what the user waits for is the derivation itself.
// Run: node bench/unlock.bench.js [RUNS]
import { execFile } from "node:child_process";
import { randomBytes } from "node:crypto";
import { promisify } from "node:util";
import { launch as launchWindow } from "../tests/desktop/harness.js";
import { isMain, largeBudget, median } from "./shared.js";

const run = promisify(execFile);
const PASSWORD = "correct horse battery staple";

// Runs in the page: the times of `runs` derivations and of `runs` unlocks of the text sealed.
async function measure(text, password, runs) {
    const C = await import("./js/crypto.js");
    const envelope = JSON.parse(await C.seal(text, await C.makeSession(password)));
    const derive = [];
    const unlock = [];
    for (let i = 0; i < runs; i++) {
        let t0 = performance.now();
        await C.makeSession(password);
        derive.push(performance.now() - t0);
        t0 = performance.now();
        const opened = await C.open(envelope, password);
        unlock.push(performance.now() - t0);
        if (opened.text !== text) throw new Error("the sealed budget did not open to itself");
    }
    return { derive, unlock, iter: envelope.iter };
}

// Milliseconds of one `openssl kdf` PBKDF2-SHA-256 process at `iter` iterations.
async function openssl(iter) {
    const salt = randomBytes(16).toString("hex");
    const t0 = performance.now();
    await run("openssl", [
        "kdf",
        "-keylen",
        "32",
        "-kdfopt",
        "digest:SHA256",
        "-kdfopt",
        `pass:${PASSWORD}`,
        "-kdfopt",
        `hexsalt:${salt}`,
        "-kdfopt",
        `iter:${iter}`,
        "PBKDF2",
    ]);
    return performance.now() - t0;
}

// Medians in milliseconds: the web view's unlock and derivation, and openssl's derivation with
// its process start (one iteration's run) taken away; the iterations of both.
export async function measureUnlock(runs = 7) {
    const app = await launchWindow();
    let page;
    try {
        page = await app.run(measure, JSON.stringify(largeBudget()), PASSWORD, runs);
    } finally {
        await app.quit();
    }
    const full = [];
    const start = [];
    for (let i = 0; i < runs; i++) {
        full.push(await openssl(page.iter));
        start.push(await openssl(1));
    }
    return {
        iter: page.iter,
        unlock: median(page.unlock),
        derive: median(page.derive),
        openssl: median(full) - median(start),
        opensslStart: median(start),
    };
}

if (isMain(import.meta)) {
    const runs = Number(process.argv[2] ?? 7);
    const m = await measureUnlock(runs);
    console.log(`unlock, PBKDF2-SHA-256 at ${m.iter} iterations, median of ${runs} runs each`);
    console.log(
        `  the web view: unlock of the 2000-item budget ${m.unlock.toFixed(0)} ms, derivation alone ${m.derive.toFixed(0)} ms`,
    );
    console.log(
        `  openssl kdf: ${m.openssl.toFixed(0)} ms (its process start, ${m.opensslStart.toFixed(0)} ms, taken away)`,
    );
    console.log(`  ratio unlock / openssl ${(m.unlock / m.openssl).toFixed(2)} (aim: 1.5 at most)`);
}
