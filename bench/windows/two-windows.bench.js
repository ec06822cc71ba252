// Two real windows with one budget file open save their own edits at skews of 0 to 50 ms, at
// 130 KB and 4.6 MB, 30 trials per skew (or the number given): how many edits were lost without a
// word (the aim is none), and whether the window that lost showed the changed-elsewhere dialog.
//
//   node bench/windows/two-windows.bench.js [trials per skew]

import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { bigBudget, twoWindows, trial } from "../../tests/desktop/two_windows.js";

const TRIALS = Number(process.argv[2] ?? 30);
const SKEWS = [0, 1, 2, 5, 10, 20, 50];

const rows = [];
for (const bytes of [130_000, 4_600_000]) {
    const text = bigBudget(bytes);
    const pair = await twoWindows((dir) => writeFile(join(dir, "Plan.qlr"), text));
    try {
        await pair.first.until(() => window.__S?.path);
        await pair.second.until(() => window.__S?.path);
        let k = 0;
        for (const skew of SKEWS) {
            const row = { bytes, skew, trials: 0, silent: 0, asked: 0, firstWon: 0 };
            for (let n = 0; n < TRIALS; n++) {
                const got = await trial(pair, text, skew, k++);
                row.trials++;
                row.silent += got.silent;
                row.asked += got.dialogShown ? 1 : 0;
                row.firstWon += got.winner === 0 ? 1 : 0;
            }
            rows.push(row);
            console.log(
                `${(bytes / 1e6).toFixed(2)} MB  skew ${String(skew).padStart(2)} ms: ${row.trials} trials, ` +
                    `${row.silent} silent losses, the loser asked in ${row.asked}, the first window won ${row.firstWon}`,
            );
        }
    } finally {
        await pair.quit();
    }
}
const silent = rows.reduce((n, r) => n + r.silent, 0);
console.log(`two windows, one file: ${silent} silent losses in ${rows.reduce((n, r) => n + r.trials, 0)} trials`);
process.exit(silent === 0 ? 0 : 1);
