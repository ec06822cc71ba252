// Every benchmark, run one after another, and one table of their figures and ratios, each with
// its aim. The couple's actions are timed in the real window with real input, from the input
// event to the last changed pixel (window.bench.js); start-up from exec to the screen drawn
// (startup/startup.js); a save, a load and an unlock in the same web view as the page does them,
// set against a raw atomic save and against the engine's own deriveBits (files.bench.js,
// unlock.bench.js). Run it through bench/all, which checks the build and provides the X screen
// and the D-Bus session that the start-up benchmark needs.
//   node bench/all.js [ROUNDS]    (start-up rounds and action repeats; 10 when not given)
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { BUILD } from "../tests/desktop/harness.js";
import { measureExport } from "./export.bench.js";
import { measureFiles } from "./files.bench.js";
import { measureMerge } from "./merge.bench.js";
import { measureModel } from "./model.bench.js";
import { measureStartup } from "./startup/startup.js";
import { measureUnlock } from "./unlock.bench.js";
import { measureWindow } from "./window.bench.js";

const run = promisify(execFile);
const ROUNDS = Number(process.argv[2] ?? 10);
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
const load = [];
const sampleLoad = setInterval(() => load.push(loadavg()[0]), 5000);
const dir = await mkdtemp(join(tmpdir(), "quillory-bench-all-"));
let m;
try {
    step(`start-up, ${ROUNDS} rounds`);
    const startup = await measureStartup(ROUNDS);
    step("actions in the window");
    const actions = await measureWindow(ROUNDS);
    step("saving and loading");
    const files = await measureFiles(Math.max(15, ROUNDS));
    step("unlock");
    const unlock = await measureUnlock(Math.max(15, ROUNDS));
    step("workbook");
    const workbook = await measureExport("window");
    step("write_atomic");
    const writes = await measureWrites(dir);
    step("totals, load and save in Node");
    const model = measureModel();
    step("merge");
    const merged = measureMerge();
    const size = await measureSize(dir);
    m = { startup, actions, files, unlock, workbook, writes, model, merged, size };
} finally {
    clearInterval(sampleLoad);
    await rm(dir, { recursive: true, force: true });
}

// The table: headings, and rows of a figure with its unit, what it is set against (a figure of
// the same unit and its name) and its aim: a bound on the ratio when it is set against another,
// else on itself; or a bound of its own ({ limit, text }).
const rows = [];
const heading = (text) => rows.push({ heading: text });
const figure = (what, value, unit, aim = null, against = null) => rows.push({ what, value, unit, aim, against });

const digits = (x) => String(Number(x.toPrecision(3)));
const bytes = (n) => (n < 1024 ? `${n.toFixed(0)} B` : n < MiB ? `${digits(n / 1024)} KiB` : `${digits(n / MiB)} MiB`);
const amount = (value, unit) => (unit === "B" ? bytes(value) : `${digits(value)} ${unit}`);

const { startup, actions, files, unlock, workbook, writes, model, merged, size } = m;

heading("the floor under every action: the same click given to a bare WebKitGTK program on the same screen");
figure("a click to its changed pixel, bare WebKitGTK program", actions.floor, "ms");
heading("the floor under an action that moves the screen: a click that moves it a row, no other work");
figure("2000 items on Expenses moved down a row, to the changed pixel", actions.moveFloor, "ms");
heading("the floor under a switch of screens: the markup the program draws for it, put in by a click, no other script");
for (const [name, key] of [
    ["2000 items", "large"],
    ["the example budget", "example"],
]) {
    figure(
        `${name}, Payments put in place of the overview, to the last changed pixel`,
        actions.showFloor[key].payments,
        "ms",
    );
    figure(
        `${name}, Expenses put in place of the overview, to the last changed pixel`,
        actions.showFloor[key].expenses,
        "ms",
    );
}
for (const [name, key, quick, screens] of [
    ["2000 items, 5000 payments", "large", 50, 100],
    ["the example budget", "example", 16, 50],
]) {
    const a = actions[key];
    heading(`what the couple does, ${name}, every category open: input event to the last changed pixel`);
    figure("tick a payment as paid, click", a.tickClick, "ms", quick);
    figure("tick a payment as paid, Space", a.tickSpace, "ms", quick);
    figure("commit an estimate (type, Tab)", a.commit, "ms", quick);
    figure("add an item", a.addItem, "ms", 50);
    figure("delete a category (Delete in its dialog)", a.delCat, "ms", 50);
    figure(`open a category (${key === "large" ? "50 items" : "Reception, 8 items"})`, a.open, "ms", 50);
    figure("fold it", a.fold, "ms", 50);
    figure("switch to Payments", a.payments, "ms", screens);
    figure("switch to Expenses", a.expenses, "ms", screens);
}

const bare = startup.bare.drawn.median;
const withFile = (key) => ({ limit: 1.3 * bare + files.load[key].ms, text: "1.3 × bare + load" });
heading(`start-up against the bare WebKitGTK program, exec to the screen drawn, ${ROUNDS} rounds`);
figure("start to the first drawn frame (the welcome screen)", startup.quillory.drawn.median, "ms", 1.1, [bare, "bare"]);
figure("start with the 2000-item budget given, to it drawn", startup.large.drawn.median, "ms", withFile("large"), [
    bare,
    "bare",
]);
figure("start with the 5 MB budget given, to it drawn", startup.five.drawn.median, "ms", withFile("five"), [
    bare,
    "bare",
]);
const bareUss = [startup.bare.uss.median * MiB, "bare"];
figure("private memory (USS), the welcome screen drawn", startup.quillory.uss.median * MiB, "B", 1.15, bareUss);
figure("private memory (USS), the 2000-item budget drawn", startup.large.uss.median * MiB, "B", 1.2, bareUss);

heading("saving and loading in the web view, as the page does them");
const rawSave = [files.save.raw, "raw atomic save"];
figure(`save of ${files.save.mb} MB through the bridge to a flushed file`, files.save.bridge, "ms", 1.3, rawSave);
figure(
    "Ctrl+S of that budget after an edit (its text, the checked write, the digest)",
    files.save.ctrlS,
    "ms",
    1.3,
    rawSave,
);
figure(
    `load the 5 MB budget (${files.load.five.mb.toFixed(1)} MB: read through the bridge, decoded)`,
    files.load.five.ms,
    "ms",
    100,
);
figure(`load the 2000-item budget (${files.load.large.mb.toFixed(2)} MB)`, files.load.large.ms, "ms");

heading(
    `unlock in the web view, PBKDF2-SHA-256 at ${unlock.iter} iterations, against the engine's deriveBits; ` +
        `base64 decoder ${unlock.engineBase64 ? "the engine's" : "the page's own"}`,
);
figure("unlock the 2000-item budget", unlock.large.unlock, "ms", 1.05, [unlock.large.derive, "deriveBits"]);
figure(`unlock the 5 MB budget (${unlock.five.mb.toFixed(1)} MB)`, unlock.five.unlock, "ms", 1.05, [
    unlock.five.derive,
    "deriveBits",
]);

heading("other figures");
for (const key of ["example", "large"])
    figure(
        `Excel workbook, ${key === "example" ? "example" : "2000 items"}, with the writer's first load`,
        workbook[key].first,
        "ms",
        key === "example" ? 50 : 500,
    );
figure("undo step, 2000 items: recorded", actions.step.record, "ms", 2);
figure("undo step: undone or redone", actions.step.replay, "ms", 2);
figure("undo step: bytes held", actions.step.bytes, "B", MiB);
figure("totals in Node, example budget", model.totalsExample, "ms", 0.05);
figure("totals in Node, 2000 items, 5000 payments", model.totalsLarge, "ms", 1);
figure(`JSON.parse and normalize in Node, ${model.fileMB.toFixed(2)} MB`, model.load, "ms", 100);
figure("JSON.stringify in Node, the same", model.save, "ms", 100);
figure(
    `merge of two versions of ${merged.payments.join(" and ")} payments, 2000 changes each`,
    merged.merge,
    "ms",
    1000,
);
figure("the budget from the merge's choices (resolve)", merged.resolve, "ms", 1000);
for (const w of writes)
    figure(
        `write_atomic of ${w.size < 1e6 ? `${w.size / 1e3} kB` : `${w.size / 1e6} MB`} (native)`,
        w.atomic,
        "ms",
        w.size >= 1e6 ? 1.3 : null,
        [w.bare, "write+fsync"],
    );
figure("build/quillory", size.built, "B");
figure("build/quillory stripped", size.stripped, "B", MiB);

const cells = rows.map((r) => {
    if (r.heading) return r;
    const ratio = r.against ? r.value / r.against[0] : null;
    const own = r.aim !== null && typeof r.aim === "object";
    const met = r.aim === null ? null : own ? r.value <= r.aim.limit : (ratio ?? r.value) <= r.aim;
    const aim =
        r.aim === null
            ? ""
            : own
              ? `≤ ${amount(r.aim.limit, r.unit)} (${r.aim.text})`
              : r.against
                ? `ratio ≤ ${r.aim}`
                : `≤ ${amount(r.aim, r.unit)}`;
    return [
        "  " + r.what,
        amount(r.value, r.unit),
        r.against ? `${amount(r.against[0], r.unit)} ${r.against[1]}` : "",
        ratio === null ? "" : ratio.toFixed(2),
        aim,
        met === null ? "" : met ? "met" : "MISSED",
    ];
});
const header = ["", "measured", "against", "ratio", "aim", ""];
const widths = header.map((h, k) => Math.max(h.length, ...cells.filter(Array.isArray).map((c) => c[k].length)));
const line = (c) =>
    c
        .map((text, k) => (k === 0 ? text.padEnd(widths[k]) : text.padStart(widths[k])))
        .join("   ")
        .trimEnd();

const busy = load.length ? `load average ${Math.min(...load).toFixed(1)}–${Math.max(...load).toFixed(1)}` : "";
console.log(
    `Quillory benchmarks: medians; ${((performance.now() - began) / 60000).toFixed(1)} minutes on ${cpus().length} CPUs, ${busy}`,
);
console.log(line(header));
for (const c of cells) console.log(Array.isArray(c) ? line(c) : c.heading);
