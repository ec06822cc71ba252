// What a couple does in the real window (bench/window.js): each action given with real input
// through the X server, timed from the input event that makes it (a click's release, the key
// that acts) until the last change of the screen's pixels that it causes, so that what is timed
// is everything the program does before the user sees the result: the event's way through GTK
// and the web process, the page's handler and redraw, style, layout, paint, compositing and the
// copy to the screen. The control is left focused as a real click or key leaves it.
// With the example budget and the generated one of 2000 items and 5000 payments (shared.js),
// every category open. The floors under them: the same click given to a bare WebKitGTK program,
// a click that only moves the screen, and one that only puts in a screen's markup as the program
// draws it. Also one step of the undo history, timed in the page.
// Run: node bench/window.bench.js [REPEATS]     (9 of each action with 2000 items, 11 with the
// example, when not given); under bench/all, or on any machine with Xvfb: it starts its own.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BUILD } from "../tests/desktop/harness.js";
import { openWindow, writeDesktopSettings } from "./window.js";
import { isMain, largeBudget, median } from "./shared.js";

// Runs in the page: the budget (the example when null) with every category open, on `view`.
async function showBudget(text, view) {
    // The controller's modules, as one record of their exports.
    const a = Object.assign(
        {},
        ...(await Promise.all(
            ["state", "redraw", "history", "saving", "screen", "files"].map((m) => import(`./js/controller/${m}.js`)),
        )),
    );
    // Transitions off: the chevron's turn and the toast's fade are durations by design, which
    // start in the frame that shows the result, not waits for the program.
    const sheet = document.styleSheets[0];
    if (!sheet.cssRules[sheet.cssRules.length - 1].cssText.includes("transition: none"))
        sheet.insertRule(
            "*, ::before, ::after { transition: none !important; animation: none !important }",
            sheet.cssRules.length,
        );
    const doc = text ? JSON.parse(text) : (await import("./js/model.js")).exampleDoc();
    for (const g of doc.groups) g.open = true;
    a.setDoc(doc, null, null);
    a.showScreen(view);
    a.renderNow();
    document.getElementById("view").scrollTop = 0;
}

// Runs in the page: the pending save written, so that no autosave runs into the next action.
async function saved() {
    await (await import("./js/controller/saving.js")).flush();
}

// Run in the page: whether an action did its work.
const paid = (p) =>
    document.activeElement.dataset.p === p &&
    document.activeElement.checked &&
    __S.doc.groups.some((g) => g.items.some((it) => it.payments.some((x) => x.id === p && x.paid)));
const opened = (g, open) => __S.doc.groups.find((x) => x.id === g).open === open;
const shown = (view) => __S.view === view && document.querySelector(`.tab[data-v=${view}][aria-current=page]`) !== null;

// Every action `repeats` times on the budget given as JSON text (the example when null):
// medians in milliseconds, and the most frames that changed in one action.
async function measureActions(app, text, repeats) {
    // A slow redraw may draw its parts some frames apart; the example's are quick.
    const quiet = text ? 500 : 250;
    const click = (selector) => app.click(selector, quiet);
    const act = (steps) => app.act(steps, quiet);
    const times = {};
    let frames = 0;
    // `done` the action's figures; `check`, run in the page with `values`, whether it did its work.
    const timed = async (name, done, check, ...values) => {
        const { ms, frames: n } = await done;
        if (!(await app.run(check, ...values))) throw new Error(`${name} did not do what it does`);
        if (process.env.BENCH_VERBOSE) process.stderr.write(`${name} ${ms.toFixed(1)} ms, ${n} frame(s)\n`);
        (times[name] ??= []).push(ms);
        frames = Math.max(frames, n);
        await app.run(saved);
        await app.settle();
    };
    const untimed = async (done) => {
        await done;
        await app.run(saved);
        await app.settle();
    };
    const show = async (view) => {
        await app.run(showBudget, text, view);
        await app.settle();
    };

    // A payment ticked as paid, by a click and by Space on its focused box; each time it is
    // unticked again by a click, so that every tick meets the same budget.
    await show("payments");
    const payment = await app.run(() => document.querySelector('#view input[data-f="p.paid"]:not(:checked)').dataset.p);
    const box = `#view input[data-f="p.paid"][data-p="${payment}"]`;
    for (let i = 0; i < repeats; i++) {
        await timed("tickClick", click(box), paid, payment);
        await untimed(click(box));
        await app.run((s) => document.querySelector(s).focus(), box);
        await app.settle();
        await timed("tickSpace", act(["down:space", "wait:60", "*up:space"]), paid, payment);
        await untimed(click(box));
    }

    // An estimate typed into its focused field and committed with Tab.
    await show("expenses");
    const item = await app.run(() => __S.doc.groups[0].items[0].id);
    const estimate = `#view input[data-f="it.est"][data-i="${item}"]`;
    for (let i = 0; i < repeats; i++) {
        await app.run((s) => document.querySelector(s).focus(), estimate);
        await app.settle();
        const digits = String(500 + i).split("");
        await timed(
            "commit",
            act(["down:Control_L", "key:a", "up:Control_L", ...digits.map((d) => `key:${d}`), "*key:Tab"]),
            (v) => __S.doc.groups[0].items[0].est === v && document.activeElement.dataset.f !== "it.est",
            500 + i,
        );
    }

    // A category folded and opened again by its chevron.
    const category = await app.run(
        (big) => __S.doc.groups.find((g) => (big ? g.items.length > 0 : g.key === "reception")).id,
        text !== null,
    );
    const chevron = `#view button.chev[data-g="${category}"]`;
    for (let i = 0; i < repeats; i++) {
        await timed("fold", click(chevron), opened, category, false);
        await timed("open", click(chevron), opened, category, true);
    }

    // An item added by its category's button.
    const items = (g) => __S.doc.groups.find((x) => x.id === g).items.length;
    for (let i = 0; i < repeats; i++) {
        const count = await app.run(items, category);
        await timed(
            "addItem",
            click(`#view [data-act=addItem][data-g="${category}"]`),
            (g, n) =>
                __S.doc.groups.find((x) => x.id === g).items.length === n &&
                document.activeElement.dataset.f === "it.name",
            category,
            count + 1,
        );
    }

    // A screen chosen by its tab, from the overview.
    await show("overview");
    for (let i = 0; i < repeats; i++)
        for (const view of ["payments", "expenses"]) {
            await timed(view, click(`.tab[data-v=${view}]`), shown, view);
            await untimed(click(".tab[data-v=overview]"));
        }

    // A category deleted: its button, then Delete in the dialog that asks, which is timed.
    await show("expenses");
    for (let i = 0; i < repeats; i++) {
        if ((await app.run(() => __S.doc.groups.length)) < 2) await show("expenses");
        const first = await app.run(() => __S.doc.groups[0].id);
        await untimed(click(`#view [data-act=delCat][data-g="${first}"]`));
        await timed(
            "delCat",
            click("#layer .modal .btn.danger"),
            (g) => !__S.doc.groups.some((x) => x.id === g),
            first,
        );
    }

    const medians = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
    return { ...medians, frames };
}

// Runs in the page: one step of the history, a field edit recorded, then undone and redone,
// without the redraw; each timed over 25 ms of steps, for WebKit's clock in whole milliseconds.
async function historyStep(text) {
    // The controller's modules, as one record of their exports.
    const a = Object.assign(
        {},
        ...(await Promise.all(
            ["state", "redraw", "history", "saving", "screen", "files"].map((m) => import(`./js/controller/${m}.js`)),
        )),
    );
    const doc = JSON.parse(text);
    a.setDoc(doc, null, null);
    const it = doc.groups[0].items[0];
    a.resetHistory();
    let n = 0;
    const t0 = performance.now();
    do {
        a.put(it, "est", 1000 + n++);
        a.changed("changed an estimate");
    } while (performance.now() - t0 < 25);
    const record = (performance.now() - t0) / n;
    const held = a.historySize();
    n = 0;
    const t1 = performance.now();
    do {
        a.undo();
        a.redo();
        n += 2;
    } while (performance.now() - t1 < 25);
    const replay = (performance.now() - t1) / n;
    a.setDoc(null, null, null);
    return { record, replay, bytes: held.bytes / held.steps };
}

// The floor under every action: the same click given to a bare WebKitGTK program (bench/startup/
// bare.cpp, whose click adds a character to its line of text), its window over the program's on
// the same screen; the median milliseconds to its changed pixel. No program in this WebKitGTK,
// on this screen, shows the result of a click sooner.
async function measureFloor(app, repeats) {
    const dir = await mkdtemp(join(tmpdir(), "quillory-floor-"));
    await writeDesktopSettings(join(dir, "config"));
    const folders = { HOME: "", XDG_CONFIG_HOME: "config", XDG_CACHE_HOME: "cache", XDG_DATA_HOME: "data" };
    const env = { PATH: process.env.PATH, LANG: "C.UTF-8", DISPLAY: app.display, XDG_RUNTIME_DIR: dir };
    for (const [key, folder] of Object.entries(folders)) env[key] = join(dir, folder);
    const bare = spawn("dbus-run-session", ["--", join(BUILD, "bench/startup/startup-bare")], {
        env,
        stdio: "ignore",
        detached: true,
    });
    try {
        const window = (await app.xdotool("search", "--sync", "--onlyvisible", "--name", "^startup-bare$")).split(
            "\n",
        )[0];
        const geometry = await app.xdotool("getwindowgeometry", window);
        const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(geometry).map(Number);
        const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(geometry).map(Number);
        const [cx, cy] = [x + Math.round(w / 2), y + Math.round(h / 2)];
        await app.watch.ask("settle 1000 30000");
        const times = [];
        for (let i = 0; i < repeats; i++)
            times.push(
                (await app.act([`move:${cx},${cy}`, "wait:60", "press:1", "wait:60", "*release:1", "move:1,1"], 250))
                    .ms,
            );
        return median(times);
    } finally {
        process.kill(-bare.pid, "SIGKILL");
        await rm(dir, { recursive: true, force: true });
        await app.settle();
    }
}

// Runs in the page: a button over the screen whose click moves everything on it down by a row,
// or back up, with a spacer at the top of the screen and no other work.
function addMover() {
    const view = document.getElementById("view");
    const spacer = document.createElement("div");
    const button = Object.assign(document.createElement("button"), { id: "bench-move", textContent: "Move" });
    button.style.cssText = "position: fixed; left: 4px; bottom: 4px; z-index: 99";
    button.addEventListener("click", () => (spacer.style.height = spacer.style.height ? "" : "58px"));
    view.prepend(spacer);
    document.body.append(button);
}

// The floor under an action that moves what is on the screen, as a fold, an open, an added row
// or a deleted category do: the budget given on Expenses, every category open, moved down by a
// row and back by a real click, with 1–2 ms of layout and no script but the move. The median
// milliseconds to the changed pixel: the engine's repaint of the moved screen.
async function measureMoveFloor(app, text, repeats) {
    await app.run(showBudget, text, "expenses");
    await app.run(addMover);
    await app.settle();
    const times = [];
    for (let i = 0; i < repeats; i++) {
        times.push((await app.click("#bench-move", 400)).ms);
        await app.settle();
    }
    await app.run(() => document.getElementById("bench-move").remove());
    return median(times);
}

// Runs in the page: the markup of `view` as the program first draws it when its tab is chosen on
// the overview shown now, and a button over the screen whose click puts that markup in place of
// the overview's, or the overview's back, with no other work.
async function addSwapper(view) {
    const a = Object.assign(
        {},
        ...(await Promise.all(["state", "redraw", "screen"].map((m) => import(`./js/controller/${m}.js`)))),
    );
    const screen = document.getElementById("view");
    const overview = screen.innerHTML;
    a.showScreen(view);
    a.renderNow();
    const shown = screen.innerHTML;
    a.showScreen("overview");
    a.renderNow();
    const button = Object.assign(document.createElement("button"), { id: "bench-swap", textContent: "Swap" });
    button.style.cssText = "position: fixed; left: 4px; bottom: 4px; z-index: 99";
    let swapped = false;
    button.addEventListener("click", () => {
        swapped = !swapped;
        screen.innerHTML = swapped ? shown : overview;
    });
    document.body.append(button);
}

// The floor under a switch of screens: the markup that the program draws for Payments or for
// Expenses, put in by a real click in place of the overview's with no script but that, the
// budget given (the example when null) with every category open. The median milliseconds to the
// last changed pixel: the engine's parse, style, layout and paint of the screen as the program
// first draws it.
async function measureShowFloor(app, text, view, repeats) {
    await app.run(showBudget, text, "overview");
    await app.run(addSwapper, view);
    await app.settle();
    const times = [];
    for (let i = 0; i < repeats; i++) {
        times.push((await app.click("#bench-swap", 500)).ms);
        await app.settle();
        await app.click("#bench-swap", 500);
        await app.settle();
    }
    await app.run(() => document.getElementById("bench-swap").remove());
    return median(times);
}

const showFloors = async (app, text, repeats) => ({
    payments: await measureShowFloor(app, text, "payments", repeats),
    expenses: await measureShowFloor(app, text, "expenses", repeats),
});

// Medians of every action with the example and with 2000 items, the floors under them, and the
// history's step.
export async function measureWindow(repeats = 9) {
    const large = JSON.stringify(largeBudget());
    const app = await openWindow();
    try {
        return {
            floor: await measureFloor(app, Math.max(repeats, 11)),
            moveFloor: await measureMoveFloor(app, large, Math.max(repeats, 11)),
            showFloor: {
                example: await showFloors(app, null, Math.max(repeats, 11)),
                large: await showFloors(app, large, repeats),
            },
            example: await measureActions(app, null, Math.max(repeats, 11)),
            large: await measureActions(app, large, repeats),
            step: await app.run(historyStep, large),
        };
    } finally {
        await app.quit();
    }
}

if (isMain(import.meta)) {
    const m = await measureWindow(Number(process.argv[2] ?? 9));
    const ms = (x) => `${x.toFixed(1)} ms`;
    console.log(`the floor: a click in a bare WebKitGTK program to its changed pixel ${ms(m.floor)}`);
    console.log(`the floor of a moved screen: 2000 items on Expenses moved down a row by a click ${ms(m.moveFloor)}`);
    for (const [name, key] of [
        ["example budget", "example"],
        ["2000 items", "large"],
    ]) {
        const f = m.showFloor[key];
        console.log(
            `the floor of a screen shown, its markup put in by a click, ${name}: Payments ${ms(f.payments)}, Expenses ${ms(f.expenses)}`,
        );
    }
    for (const [name, r] of [
        ["example budget", m.example],
        ["2000 items, 5000 payments", m.large],
    ]) {
        console.log(`${name}, every category open: from the input event to the last changed pixel`);
        console.log(`  tick a payment as paid: click ${ms(r.tickClick)}, Space ${ms(r.tickSpace)}`);
        console.log(`  commit an estimate (type, Tab) ${ms(r.commit)}`);
        console.log(`  fold a category ${ms(r.fold)}, open it ${ms(r.open)}`);
        console.log(`  add an item ${ms(r.addItem)}, delete a category ${ms(r.delCat)}`);
        console.log(`  switch to Payments ${ms(r.payments)}, to Expenses ${ms(r.expenses)}`);
        console.log(`  (at most ${r.frames} changed frames in one action)`);
    }
    console.log(
        `one undo step: recorded ${m.step.record.toFixed(4)} ms, undone or redone ${m.step.replay.toFixed(4)} ms, ${m.step.bytes.toFixed(0)} bytes held`,
    );
}
