// The blocks of the screens, which the redraw leaves alone while their markup stays the same: each
// written and read back the one way, and a committed estimate changing only its own row, its
// category's head and the totals, with the rest of the screen as it was.
import { test } from "node:test";
import assert from "node:assert/strict";
import { exampleDoc, normalize } from "../../page/js/model.js";
import {
    expenses,
    payments,
    splitBlocks,
    joinBlocks,
    joinBlock,
    outermostBlocks,
    block,
    KEPT,
    BLOCK_START,
    BLOCK_END,
} from "../../page/js/views.js";

const state = (doc, view) => ({
    doc,
    view,
    openPay: doc.groups[0].items[0].id,
    scenario: null,
    payForm: {},
    backups: [],
});
const example = () => {
    const doc = normalize(JSON.parse(JSON.stringify(exampleDoc(new Date("2026-12-30T12:00:00")))));
    for (const g of doc.groups) g.open = true;
    return doc;
};

test("every block of the working screens is read back whole, with its element's own id", () => {
    for (const screen of [expenses, payments]) {
        const markup = screen(state(example(), ""));
        const split = splitBlocks(markup);
        assert.ok(split.blocks.size > 10, screen.name);
        assert.equal(split.twice.size, 0, screen.name);
        for (const [id, html] of split.blocks) {
            const tag = /^<(\w+) id="([^"]*)"/.exec(html);
            assert.ok(tag, `${screen.name}: ${html.slice(0, 40)}`);
            assert.equal(tag[2], id);
            assert.ok(html.endsWith(`</${tag[1]}>`), id);
        }
        // Put together again with no block kept, it is the screen without its markers.
        assert.equal(
            joinBlocks(split, () => false),
            markup.replaceAll(BLOCK_START, "").replaceAll(BLOCK_END, ""),
        );
    }
    assert.equal(
        block("tr", 'a"b', ' class="x"', "<td></td>"),
        `${BLOCK_START}<tr id="a&quot;b" class="x"><td></td></tr>${BLOCK_END}`,
    );
});

test("a committed estimate changes its row, its category's head and the totals, and the frame not at all", () => {
    const doc = example();
    const before = splitBlocks(expenses(state(doc, "expenses")));
    const [g, it] = [doc.groups[2], doc.groups[2].items[1]];
    it.est = 1234;
    const after = splitBlocks(expenses(state(doc, "expenses")));
    assert.equal(
        joinBlocks(after, () => true),
        joinBlocks(before, () => true),
    );
    const changed = [...after.blocks.keys()].filter((id) => before.blocks.get(id) !== after.blocks.get(id));
    assert.deepEqual(changed.sort(), [`cat-${g.id}`, `head-${g.id}`, `it-${it.id}`, "totals"].sort());
    // The category is redrawn around its other rows, which stay as they were.
    const same = (id) => before.blocks.get(id) === after.blocks.get(id);
    const outer = outermostBlocks(after, (id) => !same(id));
    assert.deepEqual(
        outer.map((b) => b.id),
        [`cat-${g.id}`, "totals"],
    );
    const redrawn = joinBlock(outer[0], after, same);
    for (const other of g.items.filter((x) => x !== it))
        assert.ok(redrawn.includes(`<tr id="it-${other.id}" ${KEPT}></tr>`), other.name);
    assert.ok(redrawn.includes('value="1,234"'));
});
