// Saving and loading as the page does them in the real window (bench/window.js):
// - a save of 1 MB through the bridge, host.writeText from the page to the host's write_text
//   (a temporary file, flushed and renamed over the file), until its promise resolves, against
//   a raw write and fsync of the same bytes to the same folder from this process; in
//   alternating pairs of batches of five (WebKit's clock ticks in whole milliseconds); medians
//   of a save. Aim: 1.3 at most.
// - a budget's own load: its file read through the bridge (host.readText) and decoded by the
//   page (decode of controller/files.js: JSON.parse and the model's repair), without drawing; the 2000-item
//   budget and the 5 MB one. Aim: 100 ms at most for the 5 MB one.
// Run: node bench/files.bench.js [PAIRS]    (15 when not given)
import { closeSync, fsyncSync, openSync, writeSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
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

// Milliseconds of one raw write and fsync in a batch of `batch`.
function rawSaves(path, bytes, batch) {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) {
        const fd = openSync(path, "w");
        writeSync(fd, bytes);
        fsyncSync(fd);
        closeSync(fd);
    }
    return (performance.now() - t0) / batch;
}

export async function measureFiles(pairs = 15) {
    const app = await openWindow();
    try {
        const text = textOf(1_000_000);
        const bytes = Buffer.from(text);
        const [viaBridge, raw] = [join(app.dir, "saved.qlr"), join(app.dir, "raw.qlr")];
        await app.run(pageSaves, viaBridge, text, 1);
        rawSaves(raw, bytes, 1);
        const save = { bridge: [], raw: [] };
        for (let i = 0; i < pairs; i++) {
            const order = i % 2 ? ["raw", "bridge"] : ["bridge", "raw"];
            for (const which of order)
                save[which].push(
                    which === "raw" ? rawSaves(raw, bytes, BATCH) : await app.run(pageSaves, viaBridge, text, BATCH),
                );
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
        return { save: { bridge: median(save.bridge), raw: median(save.raw), mb: bytes.length / 1e6 }, load };
    } finally {
        await app.quit();
    }
}

if (isMain(import.meta)) {
    const pairs = Number(process.argv[2] ?? 15);
    const m = await measureFiles(pairs);
    const { save, load } = m;
    console.log(`medians of ${pairs} alternating pairs of ${BATCH} saves`);
    console.log(
        `  a save of ${save.mb} MB through the bridge ${save.bridge.toFixed(2)} ms, raw write and fsync ${save.raw.toFixed(2)} ms, ratio ${(save.bridge / save.raw).toFixed(2)} (aim: 1.3 at most)`,
    );
    for (const key of ["large", "five"])
        console.log(`  load of ${load[key].mb.toFixed(2)} MB read through the bridge ${load[key].ms.toFixed(0)} ms`);
}
