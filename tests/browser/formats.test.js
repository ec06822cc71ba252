// Numbers and dates the couple's way: the number format from the languages or pinned in Settings
// (kept on this computer, not in the budget), amounts typed in it, and dates typed in the
// languages' order, straight through or with separators, a text that is no date refused.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, settled, dialog, answer } from "./lib.js";
import { budget, group, item, pay, go, PATH } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

// A page whose languages are `locale`'s, with the budget of PATH open.
async function openIn(locale, doc, { app = {}, view = "overview" } = {}) {
    const page = await t.open(
        { files: { [PATH]: JSON.stringify(doc) }, app: { "state.json": JSON.stringify({ lastPath: PATH }), ...app } },
        { wait: false, locale },
    );
    await page.waitForFunction(() => __S.doc);
    await settled(page);
    if (view !== "overview") await go(page, view);
    return page;
}

const DOC = budget(
    [group("g1", "Venue", [item("i1", "Meal", 3.75, 0, [pay("p1", 1234.5, "2027-06-12")], { perGuest: true })])],
    { guests: 120, budget: 25000, date: "2027-06-12" },
);

test("amounts follow the languages' number format, and a format pinned in Settings stays on this computer", async () => {
    const page = await openIn("de-DE", DOC);
    assert.equal(await page.locator("#view .kpi .v").first().textContent(), "€25.000");
    await go(page, "expenses");
    const cost = page.locator('[data-f="it.act"][data-i=i1]');
    await cost.fill("4.800");
    await cost.press("Tab");
    await page.waitForFunction(() => __S.doc.groups[0].items[0].act === 4800);
    assert.equal(await cost.inputValue(), "4.800");
    const sheets = async () =>
        page.evaluate(async () =>
            (await import("./js/controller/share.js")).workbookSheets(__S.doc)[1].rows[1].slice(2, 5),
        );
    assert.deepEqual(await sheets(), ["3,75 × 120", 450, 576000]);

    await go(page, "settings");
    const choice = page.locator("[data-pref=numberFormat]");
    assert.equal(await choice.locator("option:checked").textContent(), "Automatic (1.234,56)");
    await choice.selectOption("apostrophe");
    await settled(page);
    assert.equal(await page.locator('[data-f="doc.budget"]').inputValue(), "25’000");
    assert.deepEqual(JSON.parse(await page.evaluate(() => __fakeApp.get("settings.json"))), {
        numberFormat: "apostrophe",
    });
    assert.deepEqual(await sheets(), ["3.75 × 120", 450, 576000]);
    await page.waitForTimeout(1000);
    assert.ok(!(await page.evaluate((p) => __fakeFiles.get(p), PATH)).includes("apostrophe"));

    // The next start reads the pinned format back.
    const again = await openIn("de-DE", DOC, { app: { "settings.json": '{"numberFormat":"point"}' } });
    assert.equal(await again.locator("#view .kpi .v").first().textContent(), "€25,000");
    await page.close();
    await again.close();
});

test("dates are typed in the languages' order, straight through or with separators; a text that is no date is refused", async () => {
    for (const [locale, placeholder, typed, want, shown] of [
        ["en-GB", "DD/MM/YYYY", "12062027", "2027-06-12", "12/06/2027"],
        ["en-GB", "DD/MM/YYYY", "1.2.28", "2028-02-01", "01/02/2028"],
        ["en-GB", "DD/MM/YYYY", "3 Mar 2027", "2027-03-03", "03/03/2027"],
        ["en-US", "MM/DD/YYYY", "06122027", "2027-06-12", "06/12/2027"],
        ["de-DE", "DD/MM/YYYY", "12.06.2027", "2027-06-12", "12/06/2027"],
    ]) {
        const page = await openIn(locale, { ...DOC, date: "" }, { view: "settings" });
        const date = page.locator('[data-f="doc.date"]');
        assert.equal(await date.getAttribute("placeholder"), placeholder, locale);
        await date.fill(typed);
        await date.press("Tab");
        await page.waitForFunction((w) => __S.doc.date === w, want);
        await settled(page);
        assert.equal(await date.inputValue(), shown, `${locale} ${typed}`);

        await date.fill("31/02/2027");
        await date.press("Tab");
        await page.waitForSelector("#toast.show");
        assert.equal(
            await page.textContent("#toast"),
            `“31/02/2027” is not a date. Type it as ${placeholder}, or leave it empty.`,
        );
        // The toast comes at once, the field's kept date with the redraw after it.
        await settled(page);
        assert.deepEqual([await page.evaluate(() => __S.doc.date), await date.inputValue()], [want, shown]);
        await page.close();
    }
});

test("the welcome form and the payment form refuse a date that is no date, and create nothing", async () => {
    const page = await t.open();
    await page.fill("#welcomeForm [name=date]", "30/02/2027");
    await page.click("[data-act=create]");
    await dialog(page).waitFor();
    assert.equal(await dialog(page).locator("h2").textContent(), "Check the wedding date.");
    await answer(page, "OK");
    assert.equal(await page.evaluate(() => __S.doc), null);
    await page.close();

    const pays = await openIn("en-GB", DOC, { view: "payments" });
    await pays.fill("[data-pf=amount]", "50");
    await pays.fill("[data-pf=due]", "soon");
    await pays.click("[data-act=payFormAdd]");
    await dialog(pays).waitFor();
    assert.deepEqual(
        [await dialog(pays).locator("h2").textContent(), await dialog(pays).locator("p").textContent()],
        ["Check the due date.", "“soon” is not a date. Type it as DD/MM/YYYY, or leave it empty."],
    );
    await answer(pays, "OK");
    assert.equal(await pays.evaluate(() => __S.doc.groups[0].items[0].payments.length), 1);
    assert.equal(await pays.inputValue("[data-pf=amount]"), "50");
    await pays.close();
});
