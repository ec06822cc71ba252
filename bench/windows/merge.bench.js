// Two partners editing different items of one budget at the same moment, in two real windows on
// one file, 50 times (or the number given): how often both edits end in the file without a
// question (the aim is every time), and how long the slower of the two took to be written.
//
//   node bench/windows/merge.bench.js [trials]

import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { twoWindows, mergeTrial, TWO_ITEMS as PLAN } from "../../tests/desktop/two_windows.js";

const TRIALS = Number(process.argv[2] ?? 50);

const pair = await twoWindows((dir) => writeFile(join(dir, "Plan.qlr"), PLAN));
let both = 0;
let asked = 0;
const times = [];
try {
    await pair.first.until(() => window.__S?.path);
    await pair.second.until(() => window.__S?.path);
    for (let k = 0; k < TRIALS; k++) {
        const t0 = Date.now();
        const got = await mergeTrial(pair, PLAN, k);
        times.push(Date.now() - t0 - 400);
        both += got.both && got.saved.every(Boolean) ? 1 : 0;
        asked += got.asked ? 1 : 0;
    }
} finally {
    await pair.quit();
}
times.sort((a, b) => a - b);
console.log(
    `two partners, one file: both edits in the file ${both} of ${TRIALS} times, a question ${asked} times; ` +
        `both written after a median of ${times[times.length >> 1]} ms (slowest ${times.at(-1)} ms), opening included`,
);
process.exit(both === TRIALS && asked === 0 ? 0 : 1);
