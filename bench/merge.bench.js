// Milliseconds to merge two versions of the large budget, each with 5000 payments and 2000
// changes of its own made since their common base, some of them on the same fields.
// Aim: the merge, and the budget built from the conflicts' choices, under 1000 ms each.
import { merge, newPayment, normalize, resolve } from "../page/js/model.js";
import { isMain, largeBudget, median } from "./shared.js";

const CLASHES = 50;

const copy = (doc) => normalize(JSON.parse(JSON.stringify(doc)));

// A side's 2000 changes, on every other record from `from`, so that the two sides' changes
// interleave: 550 estimates and 800 payments edited, 300 payments added and 300 deleted, and 50
// estimates that the other side sets too, to another value.
function changed(base, from, clash) {
    const doc = copy(base);
    const items = doc.groups.flatMap((g) => g.items);
    const payments = items.flatMap((it) => it.payments);
    for (let k = 0; k < 550; k++) items[from + 2 * k].est += 1;
    for (let k = 0; k < 400; k++) payments[from + 2 * k].paid = !payments[from + 2 * k].paid;
    for (let k = 400; k < 800; k++) payments[from + 2 * k].amount += 5;
    for (let k = 0; k < 300; k++) items[from + 2 * k].payments.push(newPayment(50, "2027-03-01"));
    for (let k = 0; k < 300; k++) items[from + 2 * k + 1200].payments.pop();
    for (let k = 0; k < CLASHES; k++) items[1900 + k].est = clash;
    return doc;
}

export function measureMerge(rounds = 7) {
    const base = copy(largeBudget());
    const ours = changed(base, 0, 111);
    const theirs = changed(base, 1, 222);
    const count = (doc) => doc.groups.reduce((s, g) => s + g.items.reduce((t, it) => t + it.payments.length, 0), 0);
    const time = (fn) => {
        const start = performance.now();
        const out = fn();
        return [performance.now() - start, out];
    };
    const merges = [];
    const resolves = [];
    let result;
    for (let r = 0; r < rounds; r++) {
        const [ms, out] = time(() => merge(base, ours, theirs));
        merges.push(ms);
        result = out;
        const chosen = out.conflicts.map((c) => ({ ...c, choice: "theirs" }));
        resolves.push(time(() => resolve(base, ours, theirs, chosen))[0]);
    }
    return {
        payments: [count(ours), count(theirs)],
        taken: result.taken,
        conflicts: result.conflicts.length,
        merge: median(merges),
        resolve: median(resolves),
    };
}

if (isMain(import.meta)) {
    const m = measureMerge();
    console.log(
        `sides of ${m.payments.join(" and ")} payments, 2000 changes each: ` +
            `${m.taken} taken from theirs, ${m.conflicts} conflicts`,
    );
    const row = (label, ms) => console.log(`${label.padEnd(48)} ${ms.toFixed(1).padStart(8)} ms   (aim < 1000 ms)`);
    row("merge", m.merge);
    row("resolve, theirs chosen for every conflict", m.resolve);
}
