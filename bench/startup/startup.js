// Start-up of the window against a bare WebKitGTK program (bare.cpp), as the programs run: no
// probe in the page and none of the environment variables that change how WebKit draws. Each
// start is timed from its exec until the last change of the X screen's pixels before the screen
// stays still for 1.5 s (bench/native/screen-watch), which is when what the user waits for is on
// the screen: the welcome screen, or, with a budget file on the command line, that budget drawn.
// The bare program's is its first frame after its module script ran. Also the private memory
// (USS) summed over the program and its web and network processes, once the screen is still,
// and the proportional (PSS), which moves with whatever else runs.
// Four kinds of start (bare, the window, the window with the 2000-item budget, with the 5 MB
// one) in rounds whose order alternates, so that all meet the same drift; each start has a
// fresh data folder (no last file to reopen), the caches are kept, as a user's are.
// Run it through run.sh (or bench/all), which provides the X screen and the D-Bus session.
//   node bench/startup/startup.js [ROUNDS]
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BUILD, descendants } from "../../tests/desktop/harness.js";
import { fiveMegabytes, isMain, largeBudget, median } from "../shared.js";
import { startWatch, writeDesktopSettings } from "../window.js";

const QUIET_MS = 1500;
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

// One start: milliseconds from exec to the screen drawn, and the memory then.
async function once(watch, program, args, env) {
    await watch.ask("settle 300 10000");
    const [ready, done] = watch.ask(`watch ${QUIET_MS} 60000`, 1);
    await ready;
    const start = process.hrtime.bigint();
    const data = await mkdtemp(join(env.XDG_DATA_HOME, "run-"));
    const child = spawn(program, args, { env: { ...env, XDG_DATA_HOME: data }, stdio: "ignore" });
    const exited = new Promise((_, fail) =>
        child.on("exit", (code) => fail(new Error(`${program} exited with ${code}`))),
    );
    try {
        const seen = await Promise.race([done, exited]);
        if (!seen.settled || !seen.changes.length) throw new Error(`${program} did not come to rest on the screen`);
        const drawn = Number(BigInt(seen.t0) - start) / 1e6 + seen.changes.at(-1)[0];
        const figures = { drawn, ...(await memory(await descendants(child.pid))) };
        // A start that paused longer than the quiet before drawing more would be cut short.
        const after = await watch.ask("settle 500 5000");
        if (after.changes) throw new Error(`${program} ${args.join(" ")} drew again after ${QUIET_MS} ms of rest`);
        return figures;
    } finally {
        exited.catch(() => {});
        const tree = await descendants(child.pid);
        for (const pid of tree) signal(pid, "SIGTERM");
        await new Promise((r) => (child.exitCode !== null ? r() : child.on("exit", r)));
        for (const pid of tree) signal(pid, "SIGKILL");
        await rm(data, { recursive: true, force: true });
    }
}

// For each kind (bare, quillory, large, five) and figure (drawn, uss, pss): the median, least
// and greatest over `rounds` starts.
export async function measureStartup(rounds = 10) {
    const root = await mkdtemp(join(tmpdir(), "quillory-bench-"));
    const env = { ...process.env };
    delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    delete env.QUILLORY_STARTUP_PROBE;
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
    await writeDesktopSettings(env.XDG_CONFIG_HOME);
    const [large, five] = [join(root, "large.qlr"), join(root, "five.qlr")];
    await writeFile(large, JSON.stringify(largeBudget()));
    await writeFile(five, JSON.stringify(fiveMegabytes()));
    const kinds = {
        bare: [PROGRAMS.bare, []],
        quillory: [PROGRAMS.quillory, []],
        large: [PROGRAMS.quillory, [large]],
        five: [PROGRAMS.quillory, [five]],
    };
    const watch = startWatch(process.env.DISPLAY);
    try {
        const results = Object.fromEntries(Object.keys(kinds).map((k) => [k, []]));
        for (const [program, args] of Object.values(kinds)) await once(watch, program, args, env); // warm the caches
        for (let i = 0; i < rounds; ++i) {
            const order = Object.keys(kinds);
            if (i % 2) order.reverse();
            for (const kind of order) results[kind].push(await once(watch, ...kinds[kind], env));
        }
        const figures = (list) =>
            Object.fromEntries(
                ["drawn", "uss", "pss"].map((key) => {
                    const values = list.map((r) => r[key]);
                    return [key, { median: median(values), min: Math.min(...values), max: Math.max(...values) }];
                }),
            );
        return Object.fromEntries(Object.entries(results).map(([kind, list]) => [kind, figures(list)]));
    } finally {
        await watch.end();
        await rm(root, { recursive: true, force: true });
    }
}

if (isMain(import.meta)) {
    const rounds = Number(process.argv[2] ?? 10);
    const f = await measureStartup(rounds);
    const range = (x) => `${x.min.toFixed(0)}–${x.max.toFixed(0)}`;
    console.log(`start-up, medians of ${rounds} rounds in alternating order`);
    for (const [kind, what] of [
        ["bare", "bare WebKitGTK program"],
        ["quillory", "the window, to the welcome screen"],
        ["large", "the window with the 2000-item budget, to it drawn"],
        ["five", "the window with the 5 MB budget, to it drawn"],
    ]) {
        const r = f[kind];
        console.log(
            `  ${what}: ${r.drawn.median.toFixed(0)} ms (${range(r.drawn)}), ratio ${(r.drawn.median / f.bare.drawn.median).toFixed(2)}; ` +
                `USS ${r.uss.median.toFixed(0)} MB, ratio ${(r.uss.median / f.bare.uss.median).toFixed(2)}; PSS ${r.pss.median.toFixed(0)} MB`,
        );
    }
}
