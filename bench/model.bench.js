// Milliseconds per call of the budget figures and of loading and saving a large file.
// Aims: totals of the example under 0.05 ms, of 2000 items with 5000 payments under 1 ms;
// loading and saving a file of about 5 MB under 100 ms each.
import { exampleDoc, totals, normalize, newDoc, newGroup, newItem, newPayment } from "../page/js/model.js";

function perCall(fn, minMs = 500) {
    for (let k = 0; k < 5; k++) fn();
    let calls = 0;
    const start = performance.now();
    let elapsed = 0;
    while (elapsed < minMs) {
        fn();
        calls++;
        elapsed = performance.now() - start;
    }
    return elapsed / calls;
}

// A budget of `groups` categories holding `items` items and `payments` payments in all.
function generated(groups, items, payments, noteLength = 0) {
    const d = newDoc({ keys: [], guests: 150, budget: 250000 });
    for (let g = 0; g < groups; g++) {
        d.groups.push(newGroup({ key: g % 3 ? "" : "reception", name: `Category ${g} with a name`, items: [] }));
        d.groups[g].limit = g % 2 ? 5000 : null;
    }
    for (let i = 0; i < items; i++) {
        const it = newItem(`Item number ${i} – été`, i % 4 === 0);
        it.est = (i % 97) * 10.5;
        it.act = i % 3 ? (i % 89) * 11.25 : 0;
        it.notes = "Notes \"quoted\" and more. ".repeat(Math.ceil(noteLength / 26)).slice(0, noteLength);
        d.groups[i % groups].items.push(it);
    }
    const all = d.groups.flatMap((g) => g.items);
    for (let p = 0; p < payments; p++) {
        const day = String(1 + (p % 28)).padStart(2, "0");
        all[p % all.length].payments.push(newPayment(100 + (p % 50), `2027-0${1 + (p % 9)}-${day}`, p % 2 === 0));
    }
    return d;
}

const row = (label, ms, aim) => console.log(`${label.padEnd(48)} ${ms.toFixed(4).padStart(10)} ms   (aim < ${aim} ms)`);

const example = exampleDoc();
const large = generated(40, 2000, 5000);
row("totals, example", perCall(() => totals(example)), 0.05);
row("totals, 2000 items / 5000 payments", perCall(() => totals(large)), 1);

const file = generated(200, 5000, 12500, 600);
const text = JSON.stringify(file);
const raw = JSON.parse(text);
console.log(`file: ${(text.length / 1e6).toFixed(2)} MB, ${file.groups.length} categories`);
row("normalize + JSON.stringify (save after repair)", perCall(() => JSON.stringify(normalize(raw)), 2000), 100);
row("JSON.parse + normalize (load)", perCall(() => normalize(JSON.parse(text)), 2000), 100);
row("JSON.stringify (save)", perCall(() => JSON.stringify(file), 2000), 100);
