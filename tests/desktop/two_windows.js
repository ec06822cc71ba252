// Two real windows with one budget file open, each saving its own edit at a moment fixed on the
// shared clock, `skew` milliseconds apart. Used by the desktop test (a few trials per skew) and by
// bench/windows (thirty). A silent loss is a window that reports its edit saved while the file
// holds the other one's; the window that lost must show the changed-elsewhere dialog instead.

import { writeFile, readFile } from "node:fs/promises";
import { join } from "node:path";
import { launch } from "./harness.js";

// A budget of about `bytes`, in items with long names and notes.
export function bigBudget(bytes, location = "Start") {
    const items = [];
    for (let i = 0; JSON.stringify(items).length < bytes; i++)
        items.push({
            id: "i" + i,
            name: `Item ${i} `.padEnd(150, "n"),
            est: 100 + i,
            act: 0,
            perGuest: false,
            status: "idea",
            note: "".padEnd(190, "x"),
            payments: [],
        });
    return JSON.stringify({ format: "qlr", version: 1, location, groups: [{ id: "g1", name: "Venue", items }] });
}

// A budget of one category with two items, for edits of one each.
export const TWO_ITEMS = JSON.stringify({
    format: "qlr",
    version: 1,
    created: "2026-01-01T00:00:00.000Z",
    groups: [
        {
            id: "g1",
            name: "Venue",
            items: [
                { id: "i1", name: "Hall", est: 450, payments: [] },
                { id: "i2", name: "Meal", est: 65, payments: [] },
            ],
        },
    ],
});

// Two windows on one file in the folder of the first; quit() ends both.
export async function twoWindows(setup) {
    const args = [];
    const first = await launch({
        async setup(dir) {
            await setup(dir);
            args.push(join(dir, "Plan.qlr"));
        },
        args,
    });
    const second = await launch({ args, env: { XDG_DATA_HOME: join(first.dir, "data") } });
    const plan = args[0];
    return { first, second, plan, quit: () => Promise.all([second.quit(), first.quit()]) };
}

// Both windows open the file as it is now, with no dialog or save left over.
async function reopen(app, plan) {
    await app.run(async (plan) => {
        // The dialog of the last trial is answered with Cancel.
        for (const button of document.querySelectorAll("#layer .scrim .mf button"))
            if (button.textContent === "Cancel") button.click();
        await new Promise((r) => setTimeout(r, 50));
        await (await import("./js/controller/saving.js")).flush();
        if (!(await (await import("./js/controller/files.js")).openPath(plan)))
            throw new Error("the file did not open");
    }, plan);
}

// One trial: answers { silent, dialogShown, winner }.
export async function trial({ first, second, plan }, text, skew, k) {
    await writeFile(plan, text);
    await Promise.all([reopen(first, plan), reopen(second, plan)]);
    const at = Date.now() + 400;
    const save = (app, location, when) =>
        app.run(
            async (location, when) => {
                const a = await import("./js/controller/saving.js");
                await new Promise((r) => setTimeout(r, Math.max(0, when - Date.now())));
                __S.doc.location = location;
                a.changed();
                await a.flush();
                return { saved: !__S.dirty && !__S.saveError, error: __S.saveError };
            },
            location,
            when,
        );
    const names = [`one ${k}`, `two ${k}`];
    const [one, two] = await Promise.all([save(first, names[0], at), save(second, names[1], at + skew)]);
    const inFile = JSON.parse(await readFile(plan, "utf8")).location;
    const outcomes = [one, two];
    const lost = outcomes.filter((o, i) => o.saved && names[i] !== inFile).length;
    const loser = outcomes.findIndex((o) => !o.saved);
    const dialog =
        loser >= 0 &&
        (await [first, second][loser].until(() => document.querySelector("#layer .scrim h2")?.textContent)) ===
            "This budget was changed elsewhere.";
    return { silent: lost, dialogShown: dialog, winner: names.indexOf(inFile), outcomes };
}

// At the moment `when` on the shared clock: one item's estimate set, and every change written; a
// merge that follows a refused write saves again by itself. Answers whether it was all written.
export const editItemAt = (app, item, est, when) =>
    app.run(
        async (item, est, when) => {
            const saving = await import("./js/controller/saving.js");
            await new Promise((r) => setTimeout(r, Math.max(0, when - Date.now())));
            __S.doc.groups[0].items[item].est = est;
            saving.changed();
            await saving.flush();
            for (let k = 0; k < 100 && __S.dirty; k++) await new Promise((r) => setTimeout(r, 50));
            return !__S.dirty;
        },
        item,
        est,
        when,
    );

// One trial of two partners editing different items at the same moment: whether both edits are
// in the file, and whether either window asked.
export async function mergeTrial({ first, second, plan }, text, k) {
    await writeFile(plan, text);
    await Promise.all([reopen(first, plan), reopen(second, plan)]);
    const at = Date.now() + 400;
    const saved = await Promise.all([editItemAt(first, 0, 500 + k, at), editItemAt(second, 1, 70 + k, at)]);
    const items = JSON.parse(await readFile(plan, "utf8")).groups[0].items;
    const asked = await Promise.all(
        [first, second].map((app) => app.run(() => !!document.querySelector("#layer .scrim"))),
    );
    return { saved, both: items[0].est === 500 + k && items[1].est === 70 + k, asked: asked.some(Boolean) };
}
