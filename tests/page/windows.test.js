// A long list drawn as a window onto it: the rows of its spans and the rows it keeps, in the list's
// order and numbered by their place in it, with each run of rows left out as one row of their
// height, so that the list keeps its length for the scroll bar and a screen reader.
import { test } from "node:test";
import assert from "node:assert/strict";
import { exampleDoc, normalize } from "../../page/js/model.js";
import { payments } from "../../page/js/views.js";

// The example with 60 unpaid payments of one item, due a day apart, so that the schedule's order
// is theirs; and the schedule's body as drawn: each row's place, and each run left out as [gap, height].
function schedule(spans, keep) {
    const doc = normalize(JSON.parse(JSON.stringify(exampleDoc(new Date("2026-12-30T12:00:00")))));
    for (const g of doc.groups) for (const it of g.items) it.payments = [];
    const ids = Array.from({ length: 60 }, (_, k) => `pw${k}`);
    doc.groups[0].items[0].payments = ids.map((id, k) => ({
        id,
        amount: 10,
        due: `2027-0${1 + Math.floor(k / 28)}-${String(1 + (k % 28)).padStart(2, "0")}`,
        paid: false,
        note: "",
    }));
    const windows = { lists: { schedule: { spans, height: 50 } }, keep: keep.map((k) => "pay-" + ids[k]) };
    const markup = payments({ doc, view: "payments", payForm: {}, backups: [], windows });
    const body = /<tbody id="rows-schedule"[^>]*>(.*?)<\/tbody>/s.exec(markup)[1];
    return [
        ...body.matchAll(
            /<tr (?:id="pay-pw(\d+)"[^>]*aria-rowindex="(\d+)"|class="gap" data-gap="(\d+)"[^>]*height:(\d+)px)/g,
        ),
    ].map(([, id, index, gap, height]) => (id ? [Number(id), Number(index)] : ["gap", Number(gap), Number(height)]));
}

const rows = (from, to) => Array.from({ length: to - from }, (_, k) => [from + k, from + k + 2]);

test("a windowed list draws its spans and kept rows in order, and each run left out as one row", () => {
    const cases = [
        ["one span in the middle", [[10, 20]], [], [["gap", 10, 500], ...rows(10, 20), ["gap", 40, 2000]]],
        ["a span from the top", [[0, 5]], [], [...rows(0, 5), ["gap", 55, 2750]]],
        ["a span past the end", [[55, 70]], [], [["gap", 55, 2750], ...rows(55, 60)]],
        [
            "two spans",
            [
                [0, 2],
                [50, 52],
            ],
            [],
            [...rows(0, 2), ["gap", 48, 2400], ...rows(50, 52), ["gap", 8, 400]],
        ],
        [
            "a kept row after the span",
            [[10, 12]],
            [40],
            [["gap", 10, 500], ...rows(10, 12), ["gap", 28, 1400], [40, 42], ["gap", 19, 950]],
        ],
        ["a kept row inside the span", [[0, 3]], [1], [...rows(0, 3), ["gap", 57, 2850]]],
        [
            "a kept row and no span",
            [],
            [0],
            [
                [0, 2],
                ["gap", 59, 2950],
            ],
        ],
        ["nothing drawn", [], [], [["gap", 60, 3000]]],
    ];
    for (const [name, spans, keep, want] of cases) assert.deepEqual(schedule(spans, keep), want, name);
});
