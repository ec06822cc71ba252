// The change a save carries in place of the whole text: applied to the text it was made from it
// gives the new one, whatever the two share, and it never begins or ends between the two units
// of one character (a file's bytes hold them as one).
import { test } from "node:test";
import assert from "node:assert/strict";
import fc from "fast-check";
import { changeOf } from "../../page/js/textchange.js";

// 😀 and 😁 share their first unit, so that a change can fall between a character's two.
const pieces = fc
    .array(fc.constantFrom("a", "b", "ë", "李", "😀", "😁", "\n"), { maxLength: 12 })
    .map((a) => a.join(""));
// Runs long enough to cross the blocks compared at once.
const run = fc.tuple(fc.nat(9000), pieces).map(([n, s]) => "x".repeat(n) + s);

const between = (s, at) => /[\ud800-\udbff]/.test(s[at - 1] ?? "") && /[\udc00-\udfff]/.test(s[at] ?? "");

test("a change applied to its base gives the text, and never cuts a character in two", () => {
    fc.assert(
        fc.property(run, pieces, pieces, run, (start, ours, theirs, end) => {
            const base = start + ours + end;
            const text = start + theirs + end;
            const change = changeOf(base, text);
            if (!change) {
                assert.ok(text.length - start.length - end.length >= text.length / 2 - 2, "refused a small change");
                return;
            }
            const { at, cut, insert } = change;
            assert.equal(base.slice(0, at) + insert + base.slice(at + cut), text);
            assert.ok(!between(base, at) && !between(base, at + cut), `cuts a character at ${at}, ${cut}`);
            assert.ok(insert.length * 2 < text.length);
        }),
        { numRuns: 400 },
    );
});

test("a change is only what differs, and none where it would carry most of the text", () => {
    const cases = [
        ["same", '{"a":"Ama"}', '{"a":"Ama"}', { at: 11, cut: 0, insert: "" }],
        ["a name's end", '{"a":"Ama","b":1}', '{"a":"Amara","b":1}', { at: 9, cut: 0, insert: "ra" }],
        ["the second unit of 😀 to 😁", "xx😀yy", "xx😁yy", { at: 2, cut: 2, insert: "😁" }],
        ["everything new", "abcdef", "uvwxyz", null],
    ];
    for (const [what, base, text, want] of cases) assert.deepEqual(changeOf(base, text), want, what);
});
