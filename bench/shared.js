// What the benchmarks share: the generated large budget and the median of a run's figures.
// The budget is built in Node from the page's own model; a benchmark that runs in the page
// passes it in as JSON text, since a function sent to the page cannot import from here.
import { pathToFileURL } from "node:url";
import { newDoc, newGroup, newItem, newPayment } from "../page/js/model.js";

// A budget of `items` items over `groups` categories (every other one with a limit), 2.5
// payments an item, every fourth item per guest, and notes of `notes` characters.
export function generated({ items = 2000, groups = 40, notes = 0 } = {}) {
    const d = newDoc({ keys: [], guests: 150, budget: 250000 });
    for (let g = 0; g < groups; g++) {
        d.groups.push(newGroup({ key: g % 3 ? "" : "reception", name: `Category ${g} with a name`, items: [] }));
        d.groups[g].limit = g % 2 ? 5000 : null;
    }
    for (let i = 0; i < items; i++) {
        const it = newItem(`Item number ${i} – été`, i % 4 === 0);
        it.est = (i % 97) * 10.5;
        it.act = i % 3 ? (i % 89) * 11.25 : 0;
        it.notes = 'Notes "quoted" and more. '.repeat(Math.ceil(notes / 26)).slice(0, notes);
        d.groups[i % groups].items.push(it);
    }
    const all = d.groups.flatMap((g) => g.items);
    for (let p = 0; p < items * 2.5; p++) {
        const day = String(1 + (p % 28)).padStart(2, "0");
        all[p % all.length].payments.push(newPayment(100 + (p % 50), `2027-0${1 + (p % 9)}-${day}`, p % 2 === 0));
    }
    return d;
}

// The large budget of every benchmark: 2000 items, 5000 payments.
export const largeBudget = () => generated();

// A budget file of about 5 MB: 5000 items over 200 categories, with notes.
export const fiveMegabytes = () => generated({ items: 5000, groups: 200, notes: 600 });

export function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Whether this module is the script that node was asked to run, not one imported by bench/all.
export const isMain = (meta) => process.argv[1] !== undefined && meta.url === pathToFileURL(process.argv[1]).href;
