// What a screen reader is told: every screen's headings go down one level at a time, each
// category's title is a heading, and every control's accessible name says what it acts on, in
// the number format the screens use, never the same name twice on one screen.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, settled } from "./lib.js";
import { budget, group, item, pay, opened, go, example } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

async function allOpen(page) {
    await example(page, "expenses");
    await page.click("[data-act=expandAll]");
    await page.waitForFunction(() => document.querySelectorAll(".cat.open").length === __S.doc.groups.length);
    await page.locator(".paidbtn").first().click();
    await settled(page);
}

// Each state, and the region whose headings are read: the screen, or the newest dialog.
const HEADED = [
    ["the welcome screen", async () => {}, "#view"],
    ["the overview", example, "#view"],
    ["the expenses screen, every category open", allOpen, "#view"],
    ["the payments screen", (p) => example(p, "payments"), "#view"],
    ["the settings screen", (p) => example(p, "settings"), "#view"],
    ["the about box", (p) => p.click("[data-act=about]"), "#layer [role=dialog]"],
    [
        "the help drawer",
        async (p) => {
            await example(p);
            await p.keyboard.press("F1");
        },
        "#helpDrawer [role=dialog]",
    ],
];

// The levels of the headings shown in `root`, in document order.
const levels = (page, root) =>
    page.evaluate(
        (sel) =>
            [...document.querySelector(sel).querySelectorAll("h1, h2, h3, h4, h5, h6")]
                .filter((h) => h.checkVisibility())
                .map((h) => `${h.tagName[1]} ${h.textContent}`),
        root,
    );

for (const [name, reach, root] of HEADED) {
    test(`headings go down one level at a time: ${name}`, async () => {
        const page = await t.open();
        await reach(page);
        await page.locator(root).waitFor();
        const found = await levels(page, root);
        assert.ok(found.length, "the region has headings");
        // A screen starts at level 1; a dialog's own headings below the page's, at 2.
        let prev = root === "#view" ? 0 : 1;
        for (const h of found) {
            const level = Number(h[0]);
            assert.ok(level <= prev + 1, `${h} after level ${prev}: ${found.join(" | ")}`);
            prev = level;
        }
        if (root === "#view") assert.equal(found[0][0], "1", "the screen's first heading is its title");
        await page.close();
    });
}

test("each category's title on the expenses screen is a heading below the screen's, open or folded", async () => {
    const page = await t.open();
    await example(page, "expenses");
    const heads = () =>
        page.evaluate(() =>
            [...document.querySelectorAll("#view [data-cat]")].map((c) =>
                [...c.querySelectorAll("h1, h2, h3, h4, h5, h6")].map((h) => `${h.tagName} ${h.textContent}`),
            ),
        );
    const titles = await page.evaluate(async () => {
        const { groupTitle } = await import("./js/model.js");
        return __S.doc.groups.map((g) => [`H2 ${groupTitle(__S.doc, g)}`]);
    });
    assert.deepEqual(await heads(), titles);
    await page.click("[data-act=expandAll]");
    await settled(page);
    assert.deepEqual(await heads(), titles);
    await page.close();
});

// One category of two items, each with payments, on screens drawn in two number formats.
const DOC = budget(
    [
        group("gr", "Reception", [item("iv", "Venue fee", 65, 0, [], { perGuest: true })]),
        group("gp", "Photography & video", [
            item("ip", "Photographer", 2500, 2400, [pay("p1", 1200, "2027-03-01", true), pay("p2", 1200.5)]),
        ]),
    ],
    { guests: 100, budget: 30000 },
);

// Each control by its place, and its name in each number format.
const NAMED = [
    ["expenses", '[data-f="it.name"][data-i=iv]', "Item name in Reception"],
    ["expenses", '[data-f="it.perGuest"][data-i=iv]', "Venue fee: price for each guest"],
    ["expenses", '[data-f="it.est"][data-i=iv]', "Estimate for Venue fee"],
    ["expenses", "[data-act=togglePay][data-i=iv]", "Payments for Venue fee, none paid: Add"],
    ["expenses", "[data-act=togglePay][data-i=ip]", ["Paid for Photographer: €1,200, 2 payments", "€1.200"]],
    ["expenses", "[data-act=addItem][data-g=gp]", "Add item to Photography & video"],
    ["expenses", "[data-act=renameCat][data-g=gp]", "Rename Photography & video"],
    ["expenses", "[data-act=delCat][data-g=gp]", "Delete category Photography & video"],
    ["expenses", '[data-f="p.amount"][data-p=p2]', "Amount of payment 2 for Photographer"],
    ["expenses", '[data-f="p.due"][data-p=p2]', "Due date of payment 2 for Photographer"],
    ["expenses", '[data-f="p.note"][data-p=p1]', "Note of payment 1 for Photographer"],
    [
        "expenses",
        '#view .payrow [data-f="p.paid"][data-p=p1]',
        ["Paid: the payment of €1,200 for Photographer, due 1 Mar 2027", "€1.200"],
    ],
    ["expenses", "[data-act=addPay][data-i=ip]", "Add payment for Photographer"],
    ["expenses", "[data-act=delPay][data-p=p2]", ["Delete the payment of €1,200.50 for Photographer", "€1.200,50"]],
    ["payments", '[data-f="p.paid"][data-p=p2]', ["Paid: the payment of €1,200.50 for Photographer", "€1.200,50"]],
    [
        "payments",
        "[data-act=delPay][data-p=p1]",
        ["Delete the payment of €1,200 for Photographer, due 1 Mar 2027", "€1.200"],
    ],
];

// The accessible name of the one element `selector` finds, as the browser computes it.
async function nameOf(page, selector) {
    const el = page.locator(selector);
    assert.equal(await el.count(), 1, selector);
    const cdp = await page.context().newCDPSession(page);
    const { result } = await cdp.send("Runtime.evaluate", {
        expression: `document.querySelector(${JSON.stringify(selector)})`,
    });
    const { nodes } = await cdp.send("Accessibility.getPartialAXTree", {
        objectId: result.objectId,
        fetchRelatives: false,
    });
    await cdp.detach();
    return nodes[0].name?.value ?? "";
}

test("each control of an item or a payment is named after what it acts on, in the screens' number format", async () => {
    const page = await opened(t, DOC, "expenses");
    for (const format of ["point", "comma"]) {
        if (format === "comma") {
            await go(page, "settings");
            await page.selectOption("[data-pref=numberFormat]", "comma");
            await settled(page);
        }
        for (const view of ["expenses", "payments"]) {
            await go(page, view);
            if (view === "expenses") {
                await page.click("[data-act=togglePay][data-i=ip]");
                await settled(page);
            }
            for (const [where, selector, want] of NAMED) {
                if (where !== view) continue;
                const [point, amount] = Array.isArray(want) ? want : [want];
                const expected = format === "comma" && amount ? point.replace(/€\d[\d,.]*\d/, amount) : point;
                assert.equal(await nameOf(page, selector), expected, `${format}: ${selector}`);
            }
            if (view === "expenses") await page.click("[data-act=togglePay][data-i=ip]");
        }
    }
    await page.close();
});

// Every control of the page with its role and name, as the browser's accessibility tree has them.
async function controls(page) {
    const cdp = await page.context().newCDPSession(page);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    await cdp.detach();
    const kinds = new Set(["button", "textbox", "checkbox", "combobox", "link", "slider", "menuitem", "radio"]);
    return nodes
        .filter((n) => !n.ignored && kinds.has(n.role?.value))
        .map((n) => ({ role: n.role.value, name: (n.name?.value ?? "").trim(), value: n.value?.value ?? "" }));
}

for (const [name, reach] of [
    ["the expenses screen, every category open and a payment editor open", allOpen],
    ["the payments screen", (p) => example(p, "payments")],
]) {
    test(`every control has a name of its own: ${name}`, async () => {
        const page = await t.open();
        await reach(page);
        const all = await controls(page);
        assert.ok(all.length > 40, "the screen's controls are read");
        assert.deepEqual(
            all.filter((c) => !c.name),
            [],
        );
        // Text fields of one kind (the items' names) are told apart by what they hold.
        const seen = new Map();
        for (const c of all) {
            const key = `${c.role} ${c.name}` + (c.role === "textbox" ? ` = ${c.value}` : "");
            seen.set(key, (seen.get(key) ?? 0) + 1);
        }
        assert.deepEqual(
            [...seen].filter(([, n]) => n > 1),
            [],
        );
        await page.close();
    });
}
