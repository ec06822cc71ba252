// Every benchmark, run one after another, and one table of their figures and ratios, each with
// its aim. Web view figures are the real window's. Run it through bench/all, which checks the
// build and provides the X screen and the D-Bus session that the start-up benchmark needs.
//   node bench/all.js [START-UP PAIRS]
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { BUILD } from "../tests/desktop/harness.js";
import { measureExport } from "./export.bench.js";
import { measureMerge } from "./merge.bench.js";
import { measureModel } from "./model.bench.js";
import { measureRender } from "./render.bench.js";
import { measureStartup } from "./startup/startup.js";
import { measureUnlock } from "./unlock.bench.js";

const run = promisify(execFile);
const PAIRS = Number(process.argv[2] ?? 10);
const MiB = 1024 * 1024;

// Medians in milliseconds by benchmark and argument, from Google Benchmark's JSON report.
function nativeMedians(report) {
    const msPer = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 };
    const found = {};
    for (const b of report.benchmarks)
        if (b.aggregate_name === "median") {
            const [name, arg] = b.run_name.split("/");
            (found[name] ??= {})[arg] = b.real_time * msPer[b.time_unit];
        }
    return found;
}

// write_atomic and the bare write with fsync of the same bytes, in milliseconds, by size.
async function measureWrites(dir) {
    const out = join(dir, "host-bench.json");
    await run(join(BUILD, "qlr-host-bench"), [
        "--benchmark_filter=^(write_atomic|bare_write_fsync)/",
        `--benchmark_out=${out}`,
        "--benchmark_out_format=json",
    ]);
    const medians = nativeMedians(JSON.parse(await readFile(out, "utf8")));
    return ["10000", "1000000", "20000000"].map((size) => {
        const [atomic, bare] = [medians.write_atomic?.[size], medians.bare_write_fsync?.[size]];
        if (!atomic || !bare)
            throw new Error(`qlr-host-bench reported no median of write_atomic and bare_write_fsync at ${size} bytes`);
        return { size: Number(size), atomic, bare };
    });
}

// The executable's size in bytes, as built and stripped.
async function measureSize(dir) {
    const exe = join(BUILD, "quillory");
    const stripped = join(dir, "quillory-stripped");
    await run("strip", ["-o", stripped, exe]);
    return { built: (await stat(exe)).size, stripped: (await stat(stripped)).size };
}

const step = (what) => process.stderr.write(`bench/all: ${what}\n`);
const began = performance.now();
const dir = await mkdtemp(join(tmpdir(), "quillory-bench-all-"));
let m;
try {
    step(`start-up, ${PAIRS} pairs`);
    const startup = await measureStartup(PAIRS);
    step("unlock");
    const unlock = await measureUnlock();
    step("redraws");
    const render = await measureRender("window");
    step("workbook");
    const workbook = await measureExport("window");
    step("write_atomic");
    const writes = await measureWrites(dir);
    step("totals, load and save");
    const model = measureModel();
    step("merge");
    const merged = measureMerge();
    const size = await measureSize(dir);
    m = { startup, unlock, render, workbook, writes, model, merged, size };
} finally {
    await rm(dir, { recursive: true, force: true });
}

// The table: headings, and rows of a figure with its unit, what it is set against (a figure of
// the same unit and its name) and its aim, a bound on the ratio when it has one, else on itself.
const rows = [];
const heading = (text) => rows.push({ heading: text });
const figure = (what, value, unit, aim = null, against = null) => rows.push({ what, value, unit, aim, against });

const digits = (x) => String(Number(x.toPrecision(3)));
const bytes = (n) => (n < 1024 ? `${n.toFixed(0)} B` : n < MiB ? `${digits(n / 1024)} KiB` : `${digits(n / MiB)} MiB`);
const amount = (value, unit) => (unit === "B" ? bytes(value) : `${digits(value)} ${unit}`);

const { startup, unlock, render, workbook, writes, model, merged, size } = m;
const ratioOf = (key) => [startup.bare[key].median, "bare"];
heading(`start-up against the bare WebKitGTK program, ${PAIRS} alternating pairs`);
figure("exec to the first drawn frame", startup.quillory.frame.median, "ms", 1.1, ratioOf("frame"));
figure("peak private memory (USS) of all processes", startup.quillory.uss.median * MiB, "B", 1.15, [
    startup.bare.uss.median * MiB,
    "bare",
]);

heading(`unlock in the web view, PBKDF2-SHA-256 at ${unlock.iter} iterations, against openssl kdf less its start`);
figure("unlock the 2000-item budget (derive and decrypt)", unlock.unlock, "ms", 1.5, [unlock.openssl, "openssl"]);
figure("derivation alone (makeSession)", unlock.derive, "ms", null, [unlock.openssl, "openssl"]);

const VIEWS = ["overview", "expenses", "payments", "settings"];
for (const [name, key, aims] of [
    ["example budget", "example", { overview: 4, expenses: 16, payments: 16, settings: 4 }],
    ["2000 items, 5000 payments", "large", { overview: 50, expenses: 50, payments: 50, settings: 50 }],
]) {
    const r = render[key];
    heading(`${name} in the web view, every category open`);
    for (const view of VIEWS) figure(`redraw of ${view}`, r.redraw[view], "ms", aims[view]);
    figure("committed estimate to the next frame (expenses)", r.commit.expenses, "ms", aims.expenses);
    figure("committed paid mark to the next frame (payments)", r.commit.payments, "ms", aims.payments);
    figure("Excel workbook, with the writer's first load", workbook[key].first, "ms", key === "example" ? 50 : 500);
    figure("undo step: recorded", r.step.record, "ms", 2);
    figure("undo step: undone or redone", r.step.replay, "ms", 2);
    figure("undo step: bytes held", r.step.bytes, "B", MiB);
}

heading(`budget figures in Node; a file of ${model.fileMB.toFixed(2)} MB`);
figure("totals, example budget", model.totalsExample, "ms", 0.05);
figure("totals, 2000 items, 5000 payments", model.totalsLarge, "ms", 1);
figure("load the file (JSON.parse, normalize)", model.load, "ms", 100);
figure("save it (JSON.stringify)", model.save, "ms", 100);
figure("save it after repair (normalize, JSON.stringify)", model.saveRepaired, "ms", 100);

heading(
    `merging two versions of ${merged.payments.join(" and ")} payments, 2000 changes each, ${merged.conflicts} conflicts`,
);
figure("merge", merged.merge, "ms", 1000);
figure("the budget from the conflicts' choices (resolve)", merged.resolve, "ms", 1000);

heading("write_atomic against a bare write and fsync of the same bytes");
for (const w of writes)
    figure(w.size < 1e6 ? `${w.size / 1e3} kB` : `${w.size / 1e6} MB`, w.atomic, "ms", w.size >= 1e6 ? 1.3 : null, [
        w.bare,
        "bare",
    ]);

heading("the executable");
figure("build/quillory", size.built, "B");
figure("build/quillory stripped", size.stripped, "B", MiB);

const cells = rows.map((r) => {
    if (r.heading) return r;
    const ratio = r.against ? r.value / r.against[0] : null;
    const aimed = ratio ?? r.value;
    return [
        "  " + r.what,
        amount(r.value, r.unit),
        r.against ? `${amount(r.against[0], r.unit)} ${r.against[1]}` : "",
        ratio === null ? "" : ratio.toFixed(2),
        r.aim === null ? "" : r.against ? `ratio ≤ ${r.aim}` : `≤ ${amount(r.aim, r.unit)}`,
        r.aim === null ? "" : aimed <= r.aim ? "met" : "MISSED",
    ];
});
const header = ["", "measured", "against", "ratio", "aim", ""];
const widths = header.map((h, k) => Math.max(h.length, ...cells.filter(Array.isArray).map((c) => c[k].length)));
const line = (c) =>
    c
        .map((text, k) => (k === 0 ? text.padEnd(widths[k]) : text.padStart(widths[k])))
        .join("   ")
        .trimEnd();

console.log(`Quillory benchmarks: medians; ${((performance.now() - began) / 60000).toFixed(1)} minutes`);
console.log(line(header));
for (const c of cells) console.log(Array.isArray(c) ? line(c) : c.heading);
