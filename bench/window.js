// The real window as a user meets it, for the benchmarks: build/quillory launched as the desktop
// tests launch it (tests/desktop/harness.js) but with the environment the program runs in on a
// desktop (no WEBKIT_DISABLE_COMPOSITING_MODE, which the program never sets, and no NO_AT_BRIDGE:
// a desktop loads the accessibility bridge, and without it every frame of a click came about
// 8 ms later, in a bare WebKitGTK program too), and build/bench/native/screen-watch on its
// screen, which gives real input through the X server and says when the screen's pixels change.
//
// The desktop's settings turn off the text caret's blinking and the overlay scrollbars, whose
// indicator fades for a second and more after every change of the page's height: both change
// pixels by themselves, at any time, and would hide when the program's own drawing ends.
import { spawn } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { BUILD, launch } from "../tests/desktop/harness.js";

export const WATCH = join(BUILD, "bench/native/screen-watch");

const REACH_MS = 1000;

export const GTK_SETTINGS = "[Settings]\ngtk-cursor-blink = false\ngtk-overlay-scrolling = false\n";

// The desktop settings above in a configuration folder.
export async function writeDesktopSettings(configHome) {
    await mkdir(join(configHome, "gtk-3.0"), { recursive: true });
    await writeFile(join(configHome, "gtk-3.0/settings.ini"), GTK_SETTINGS);
}

// screen-watch on `display`: ask(line) answers its JSON line; end() stops it.
export function startWatch(display) {
    const child = spawn(WATCH, [], {
        env: { ...process.env, DISPLAY: display },
        stdio: ["pipe", "pipe", "inherit"],
    });
    const waiting = [];
    createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(JSON.parse(line)));
    const failed = new Promise((_, fail) =>
        child.on("exit", (code) => fail(new Error(`screen-watch exited with ${code}`))),
    );
    failed.catch(() => {});
    return {
        // A line answered with one JSON line; `more` answers follow it (watch gives two).
        ask(line, more = 0) {
            const answers = Array.from({ length: more + 1 }, () => new Promise((done) => waiting.push(done)));
            child.stdin.write(line + "\n");
            return more ? answers.map((a) => Promise.race([a, failed])) : Promise.race([answers[0], failed]);
        },
        end() {
            child.stdin.end();
            return new Promise((done) => (child.exitCode !== null ? done() : child.on("exit", done)));
        },
    };
}

// The program in the real window, focused, with screen-watch on its screen. `app.at(selector)`
// is the screen point at the middle of the first element it selects (scrolled into view when it
// is not visible), `app.act(steps, quiet, max)` performs the input steps of screen-watch and
// answers the milliseconds from the marked step until the last change of the screen's pixels,
// with the count of frames that changed. Pass `args` or `setup` as to launch().
export async function openWindow({ args = [], setup = async () => {}, env = {} } = {}) {
    const app = await launch({
        args,
        env: { WEBKIT_DISABLE_COMPOSITING_MODE: undefined, NO_AT_BRIDGE: undefined, ...env },
        async setup(dir) {
            await writeDesktopSettings(join(dir, "config"));
            await setup(dir);
        },
    });
    try {
        const window = (await app.windows())[0];
        await app.xdotool("windowfocus", "--sync", window);
        const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(await app.xdotool("getwindowgeometry", window)).map(Number);
        app.origin = { x, y };
        app.watch = startWatch(app.display);
    } catch (e) {
        await app.quit();
        throw e;
    }
    const quit = app.quit;
    app.quit = async () => {
        await app.watch?.end();
        await quit();
    };
    app.at = async (selector) => {
        const point = await app.run((s) => {
            const el = document.querySelector(s);
            if (!el) throw new Error("nothing on the screen matches " + s);
            const middle = () => {
                const box = el.getBoundingClientRect();
                return [box.x + box.width / 2, box.y + box.height / 2];
            };
            const bare = ([x, y]) => {
                const hit = document.elementFromPoint(x, y);
                return y >= 0 && y < innerHeight && (hit === el || el.contains(hit));
            };
            let [x, y] = middle();
            if (!bare([x, y])) {
                el.scrollIntoView({ block: "center" });
                [x, y] = middle();
            }
            if (!bare([x, y])) throw new Error(`${s} is covered at ${x},${y}`);
            return { x, y };
        }, selector);
        return { x: Math.round(app.origin.x + point.x), y: Math.round(app.origin.y + point.y) };
    };
    // The window is left alone for a second before the timed input, as a hand takes to reach the
    // control: a script run through WebDriver, as the setup of every action is, slows the frames
    // of the next 150 ms by 3–7 ms, and those of a second later by nothing, which no input of a
    // user's does (a click 150 ms after another is as quick as one after a second).
    app.act = async (steps, quiet = 500, max = 30000) => {
        await app.watch.ask(`settle ${REACH_MS} ${max}`);
        const answer = await app.watch.ask(`act ${quiet} ${max} ${steps.join(" ")}`);
        if (!answer.changes.length) throw new Error(`nothing on the screen changed after ${steps.join(" ")}`);
        if (!answer.settled) throw new Error(`the screen kept changing ${max} ms after ${steps.join(" ")}`);
        return { ms: answer.changes.at(-1)[0], frames: answer.changes.length };
    };
    // The page's pending work drawn (two frames), then the screen still for `quiet` ms.
    app.settle = async (quiet = 150, max = 30000) => {
        await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        return app.watch.ask(`settle ${quiet} ${max}`);
    };
    // A click as a hand gives it: the pointer comes to rest first, the button is held a moment;
    // the release, which makes the click, starts the clock. Then the pointer leaves the window:
    // resting there, it would show the tooltip of what the redraw put under it half a second
    // later, which is no work of the program's.
    app.click = async (selector, quiet) => {
        const { x, y } = await app.at(selector);
        await app.settle();
        return app.act([`move:${x},${y}`, "wait:60", "press:1", "wait:60", "*release:1", "move:1,1"], quiet);
    };
    return app;
}
