// Start-up of the window against a bare WebKitGTK program, run in pairs, alternately: the time
// from exec until the page's first module script runs (for the window: the page parsed, modules
// next), until the first frame that shows a screen has been drawn (what the user waits for), and
// the peak memory summed over the program and its web and network processes, private (USS:
// what the program itself costs) and proportional (PSS, which moves with whatever else runs).
// The bare program's one module script marks the first point, the frame after it the second.
// Run it through run.sh (or bench/all), which provides the X screen and the D-Bus session.
//   node bench/startup/startup.js [RUNS]
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { BUILD, descendants } from "../../tests/desktop/harness.js";
import { isMain, median } from "../shared.js";

const SETTLE_MS = 1000; // memory keeps growing a little after the first paint
const PROGRAMS = {
    quillory: join(BUILD, "quillory"),
    bare: join(BUILD, "bench/startup/startup-bare"),
};

// Megabytes of memory over the processes: proportional (PSS) and private (USS).
async function memory(pids) {
    let pss = 0;
    let uss = 0;
    for (const pid of pids) {
        const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8").catch(() => "");
        const kib = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(rollup)?.[1] ?? 0);
        pss += kib("Pss");
        uss += kib("Private_Clean") + kib("Private_Dirty");
    }
    return { pss: pss / 1024, uss: uss / 1024 };
}

function signal(pid, name) {
    try {
        process.kill(pid, name);
    } catch {
        // already gone
    }
}

async function once(program, env) {
    const start = performance.now();
    const child = spawn(program, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let modules = 0;
    const drawn = new Promise((done, fail) => {
        let text = "";
        child.stderr.on("data", (chunk) => {
            text += chunk;
            if (!modules && /^(modules|ready)$/m.test(text)) modules = performance.now() - start;
            if (/^frame$/m.test(text)) done(performance.now() - start);
        });
        child.on("exit", (code) => fail(new Error(`${program} exited with ${code}`)));
    });
    const peak = { pss: 0, uss: 0 };
    let stop = false;
    const sampling = (async () => {
        while (!stop) {
            const now = await memory(await descendants(child.pid));
            peak.pss = Math.max(peak.pss, now.pss);
            peak.uss = Math.max(peak.uss, now.uss);
            await sleep(50);
        }
    })();
    try {
        const frame = await drawn;
        await sleep(SETTLE_MS);
        return { modules, frame, ...peak };
    } finally {
        stop = true;
        await sampling;
        const tree = await descendants(child.pid);
        for (const pid of tree) signal(pid, "SIGTERM");
        await new Promise((done) => (child.exitCode !== null ? done() : child.on("exit", done)));
        for (const pid of tree) signal(pid, "SIGKILL");
    }
}

// For each program and figure (modules, frame, uss, pss): the median, least and greatest over
// `runs` launches, run in pairs whose order alternates so that both meet the same drift.
export async function measureStartup(runs = 10) {
    const root = await mkdtemp(join(tmpdir(), "quillory-bench-"));
    const env = { ...process.env, QUILLORY_STARTUP_PROBE: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
    for (const [key, folder] of Object.entries({
        HOME: "home",
        XDG_DATA_HOME: "data",
        XDG_CACHE_HOME: "cache",
        XDG_CONFIG_HOME: "config",
        XDG_RUNTIME_DIR: "runtime",
    })) {
        env[key] = join(root, folder);
        await mkdir(env[key], { mode: 0o700 });
    }
    try {
        const results = { quillory: [], bare: [] };
        await once(PROGRAMS.quillory, env); // warm the page cache of the libraries for both
        for (let i = 0; i < runs; ++i) {
            const order = i % 2 ? ["bare", "quillory"] : ["quillory", "bare"];
            for (const name of order) results[name].push(await once(PROGRAMS[name], env));
        }
        const figures = (list) =>
            Object.fromEntries(
                ["modules", "frame", "uss", "pss"].map((key) => {
                    const values = list.map((r) => r[key]);
                    return [key, { median: median(values), min: Math.min(...values), max: Math.max(...values) }];
                }),
            );
        return { quillory: figures(results.quillory), bare: figures(results.bare) };
    } finally {
        await rm(root, { recursive: true, force: true });
    }
}

if (isMain(import.meta)) {
    const runs = Number(process.argv[2] ?? 10);
    const figures = await measureStartup(runs);
    const line = (what, key, unit) => {
        const [app, bare] = [figures.quillory[key], figures.bare[key]];
        const range = (f) => `${f.min.toFixed(0)}–${f.max.toFixed(0)}`;
        console.log(
            `${what}: quillory ${app.median.toFixed(0)} ${unit} (${range(app)}), ` +
                `bare ${bare.median.toFixed(0)} ${unit} (${range(bare)}), ratio ${(app.median / bare.median).toFixed(2)}`,
        );
    };
    console.log(`start-up, median of ${runs} runs each`);
    line("exec to the first drawn frame (aim: ratio 1.10 at most)", "frame", "ms");
    line("exec to the first module", "modules", "ms");
    line("peak private memory, USS (aim: ratio 1.15 at most)", "uss", "MB");
    line("peak PSS", "pss", "MB");
}
