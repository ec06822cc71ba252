// The in-memory host's conflict copies: listed beside a budget by the native host's rules, newest
// first by the time each was set, and removed one at a time.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

test("the in-memory host lists a budget's conflict copies newest first and removes one at a time", async () => {
    const page = await t.open({
        files: {
            "/w/Plan.qlr": "ours",
            "/w/Plan (Ann's conflicted copy 2026-12-30).qlr": "dropbox",
            "/w/Plan2 conflict.qlr": "another budget's",
            "/w/plan (conflicted copy).qlr": "another case",
            "/w/Plan (copy).qlr": "no mark",
            "/w/Plan conflict.txt": "another kind",
            "/w/old/Plan conflict.qlr": "a folder below",
        },
    });
    const got = await page.evaluate(async () => {
        const { host } = await import("./js/host.js");
        const pause = () => new Promise((r) => setTimeout(r, 5));
        // Set after the start, as a sync tool would write them: the later one is the newer.
        __fakeFiles.set("/w/Plan.sync-conflict-20261230-121314-ABCDEFG.QLR", "syncthing ✓");
        await pause();
        __fakeFiles.set("/w/Plan_conflict-20261230-121314.qlr", "owncloud");
        const listed = await host.conflictCopies("/w/Plan.qlr");
        const refusal = (p) =>
            p.then(
                () => "answered",
                (e) => e.message,
            );
        return {
            listed,
            refused: [
                await refusal(host.conflictCopies("Plan.qlr")),
                await refusal(host.conflictCopies("/w/Plan.txt")),
                await refusal(host.removeConflictCopy("/w/Plan.qlr")),
                await refusal(host.removeConflictCopy("/w/Conflict.qlr")),
                await refusal(host.removeConflictCopy("/w/Plan conflict.txt")),
            ],
            removed: await host.removeConflictCopy("/w/Plan_conflict-20261230-121314.qlr"),
            again: await refusal(host.removeConflictCopy("/w/Plan_conflict-20261230-121314.qlr")),
            after: (await host.conflictCopies("/w/Plan.QLR")).map((c) => c.name),
            budget: __fakeFiles.get("/w/Plan.qlr"),
        };
    });
    const [newer, older] = got.listed;
    assert.ok(newer.modified > older.modified && older.modified > 0, JSON.stringify(got.listed));
    assert.deepEqual(got.listed, [
        {
            path: "/w/Plan_conflict-20261230-121314.qlr",
            name: "Plan_conflict-20261230-121314.qlr",
            size: 8,
            modified: newer.modified,
        },
        {
            path: "/w/Plan.sync-conflict-20261230-121314-ABCDEFG.QLR",
            name: "Plan.sync-conflict-20261230-121314-ABCDEFG.QLR",
            size: 13,
            modified: older.modified,
        },
        // There before the host began: no known time.
        {
            path: "/w/Plan (Ann's conflicted copy 2026-12-30).qlr",
            name: "Plan (Ann's conflicted copy 2026-12-30).qlr",
            size: 7,
            modified: 0,
        },
    ]);
    const notSupported = "This kind of file is not supported.";
    assert.deepEqual(got.refused, [notSupported, notSupported, notSupported, notSupported, notSupported]);
    assert.equal(got.removed, null);
    assert.equal(got.again, "No such file or directory (os error 2)");
    assert.deepEqual(got.after, [
        "Plan.sync-conflict-20261230-121314-ABCDEFG.QLR",
        "Plan (Ann's conflicted copy 2026-12-30).qlr",
    ]);
    assert.equal(got.budget, "ours");
    await page.close();
});
