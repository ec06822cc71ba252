// Saving and loading as the page does them in the real window (bench/window.js):
// - a save of 1 MB through the bridge, host.writeText from the page to the host's write_text
//   (a temporary file, flushed and renamed over the file, the folder flushed), until its promise
//   resolves; and the save that autosave and Ctrl+S make of a budget's file: saveNow of
//   controller/saving.js on the same budget opened as a user opens it, after a note is changed
//   (its text made, the checked write that compares the file's digest and writes, carrying what
//   changed since the file was last written, the digest of the new text and the autosave slot's
//   cleanup). Both against the least that a save which survives a power
//   cut must do, from this process with the same bytes: a temporary file written and flushed,
//   renamed over the file, and the folder flushed (a bare write and fsync of the file itself,
//   the comparison before, leaves a torn file after a crash midway and a rename that a power cut
//   can undo, which no save of the program may). In alternating pairs of batches of five
//   (WebKit's clock ticks in whole milliseconds); medians of a save. Aim: 1.3 at most.
// - a budget's own load: its file read through the bridge (host.readText) and decoded by the
//   page (decode of controller/files.js: JSON.parse and the model's repair), without drawing; the 2000-item
//   budget and the 5 MB one. Aim: 100 ms at most for the 5 MB one.
// Run: node bench/files.bench.js [PAIRS]    (15 when not given)
import { closeSync, fsyncSync, openSync, renameSync, writeSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { openWindow } from "./window.js";
import { fiveMegabytes, isMain, largeBudget, median } from "./shared.js";

const BATCH = 5;

// The 2000-item budget's text with its first note grown to `size` bytes of UTF-8.
function textOf(size) {
    const doc = largeBudget();
    const short = Buffer.byteLength(JSON.stringify(doc));
    doc.groups[0].items[0].notes = "n".repeat(size - short);
    return JSON.stringify(doc);
}

// Runs in the page: milliseconds of one save in a batch of `batch` through the bridge.
async function pageSaves(path, text, batch) {
    const { host } = await import("./js/host.js");
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) await host.writeText(path, text);
    return (performance.now() - t0) / batch;
}

// Runs in the page: milliseconds of `runs` loads of the file.
async function pageLoads(path, runs) {
    const { host } = await import("./js/host.js");
    const { decode } = await import("./js/controller/files.js");
    const times = [];
    for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        const got = await decode(await host.readText(path), "bench.qlr");
        times.push(performance.now() - t0);
        if (!got.doc.groups.length) throw new Error("the budget did not load");
    }
    return times;
}

// Runs in the page: milliseconds of one Ctrl+S in a batch of `batch`, of the budget in the file
// at `path`, opened first as a user opens it, each after a note was changed, as a save follows
// an edit.
async function pageCtrlS(path, batch) {
    const { S } = await import("./js/controller/state.js");
    const { openPath } = await import("./js/controller/files.js");
    const { saveNow } = await import("./js/controller/saving.js");
    const { put } = await import("./js/controller/history.js");
    if (S.path !== path && !(await openPath(path, true))) throw new Error("the budget did not open");
    let total = 0;
    for (let i = 0; i < batch; i++) {
        put(S.doc.groups[0].items[1], "notes", `Called them on the ${performance.now().toFixed(3)}`);
        const t0 = performance.now();
        if (!(await saveNow())) throw new Error(S.saveError);
        total += performance.now() - t0;
    }
    return total / batch;
}

// Milliseconds of one raw atomic save in a batch of `batch`: a temporary file written and
// flushed, renamed over the file, the folder flushed.
function rawSaves(path, bytes, batch) {
    const temp = path + "-saving";
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) {
        const fd = openSync(temp, "w");
        writeSync(fd, bytes);
        fsyncSync(fd);
        closeSync(fd);
        renameSync(temp, path);
        const folder = openSync(dirname(path), "r");
        fsyncSync(folder);
        closeSync(folder);
    }
    return (performance.now() - t0) / batch;
}

export async function measureFiles(pairs = 15) {
    const app = await openWindow();
    try {
        const text = textOf(1_000_000);
        const bytes = Buffer.from(text);
        const [viaBridge, budget, raw] = ["saved.qlr", "budget.qlr", "raw.qlr"].map((name) => join(app.dir, name));
        await writeFile(budget, text);
        const ways = {
            bridge: () => app.run(pageSaves, viaBridge, text, BATCH),
            ctrlS: () => app.run(pageCtrlS, budget, BATCH),
            raw: async () => rawSaves(raw, bytes, BATCH),
        };
        await app.run(pageSaves, viaBridge, text, 1);
        // The first save of an opened budget also writes its backup.
        await app.run(pageCtrlS, budget, 2);
        rawSaves(raw, bytes, 1);
        const save = { bridge: [], ctrlS: [], raw: [] };
        const names = Object.keys(ways);
        for (let i = 0; i < pairs; i++) {
            // Each takes each place in turn.
            const order = names.map((_, k) => names[(i + k) % names.length]);
            for (const which of order) save[which].push(await ways[which]());
        }
        const load = {};
        for (const [key, doc] of [
            ["large", largeBudget()],
            ["five", fiveMegabytes()],
        ]) {
            const path = join(app.dir, `${key}.qlr`);
            const file = JSON.stringify(doc);
            await writeFile(path, file);
            const times = await app.run(pageLoads, path, Math.max(5, Math.ceil(pairs / 2)) + 1);
            load[key] = { ms: median(times.slice(1)), mb: Buffer.byteLength(file) / 1e6 };
        }
        return {
            save: {
                bridge: median(save.bridge),
                ctrlS: median(save.ctrlS),
                raw: median(save.raw),
                mb: bytes.length / 1e6,
            },
            load,
        };
    } finally {
        await app.quit();
    }
}

if (isMain(import.meta)) {
    const pairs = Number(process.argv[2] ?? 15);
    const m = await measureFiles(pairs);
    const { save, load } = m;
    console.log(`medians of ${pairs} alternating rounds of ${BATCH} saves each way`);
    console.log(
        `  raw atomic save of ${save.mb} MB (temporary file, fsync, rename, folder fsync) ${save.raw.toFixed(2)} ms`,
    );
    for (const [key, what] of [
        ["bridge", `a save of ${save.mb} MB through the bridge (write_text)`],
        ["ctrlS", "Ctrl+S of that budget after an edit (saveNow: its text, the checked write, digest)"],
    ])
        console.log(
            `  ${what} ${save[key].toFixed(2)} ms, ratio ${(save[key] / save.raw).toFixed(2)} (aim: 1.3 at most)`,
        );
    for (const key of ["large", "five"])
        console.log(`  load of ${load[key].mb.toFixed(2)} MB read through the bridge ${load[key].ms.toFixed(0)} ms`);
}
