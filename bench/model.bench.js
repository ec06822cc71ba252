// Milliseconds per call of the budget figures and of loading and saving a large file.
// Aims: totals of the example under 0.05 ms, of 2000 items with 5000 payments under 1 ms;
// loading and saving a file of about 5 MB under 100 ms each.
import { exampleDoc, totals, normalize } from "../page/js/model.js";
import { fiveMegabytes, isMain, largeBudget, median } from "./shared.js";

// The median over five rounds of the mean time per call within a round, so that one slow round
// on a noisy machine does not move the figure.
function perCall(fn, minMs = 500) {
    for (let k = 0; k < 5; k++) fn();
    const rounds = [];
    for (let r = 0; r < 5; r++) {
        let calls = 0;
        const start = performance.now();
        let elapsed = 0;
        while (elapsed < minMs / 5) {
            fn();
            calls++;
            elapsed = performance.now() - start;
        }
        rounds.push(elapsed / calls);
    }
    return median(rounds);
}

// Every figure, in milliseconds per call, and the size of the file in MB.
export function measureModel() {
    const example = exampleDoc();
    const large = largeBudget();
    const file = fiveMegabytes();
    const text = JSON.stringify(file);
    const raw = JSON.parse(text);
    return {
        totalsExample: perCall(() => totals(example)),
        totalsLarge: perCall(() => totals(large)),
        fileMB: text.length / 1e6,
        fileGroups: file.groups.length,
        saveRepaired: perCall(() => JSON.stringify(normalize(raw)), 2000),
        load: perCall(() => normalize(JSON.parse(text), text.length), 2000),
        save: perCall(() => JSON.stringify(file), 2000),
    };
}

if (isMain(import.meta)) {
    const row = (label, ms, aim) =>
        console.log(`${label.padEnd(48)} ${ms.toFixed(4).padStart(10)} ms   (aim < ${aim} ms)`);
    const m = measureModel();
    row("totals, example", m.totalsExample, 0.05);
    row("totals, 2000 items / 5000 payments", m.totalsLarge, 1);
    console.log(`file: ${m.fileMB.toFixed(2)} MB, ${m.fileGroups} categories`);
    row("normalize + JSON.stringify (save after repair)", m.saveRepaired, 100);
    row("JSON.parse + normalize (load)", m.load, 100);
    row("JSON.stringify (save)", m.save, 100);
}
