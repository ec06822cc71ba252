// The overview: the example's figures and its one alert, the stacked bar that always fills its
// row, the category bars and their hover texts, what is coming up, and the what-if that
// changes nothing until it is applied.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, settled } from "./lib.js";
import { budget, group, item, pay, opened, show, today, daysAfter, look, saved } from "./budget.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const WARN = "rgb(163, 74, 46)";
const GOOD = "rgb(47, 107, 79)";
const SLATE = "rgb(62, 76, 85)";
const DAY = "2026-03-10";

// The share written in a part's style, as the markup has it (the style object would drop "0"s).
const SHARE = (el) => (el.getAttribute("style") ?? "").match(/[\d.]+%/)?.[0] ?? null;

// The stacked bar: its accessible name, the parts drawn with their share, their drawn widths.
const stack = (page) =>
    page.evaluate((share) => {
        const SHARE = eval(share);
        const bar = document.querySelector("#view [role=img]");
        const parts = [...bar.children];
        return {
            name: bar.getAttribute("aria-label"),
            shares: parts.map(SHARE),
            widths: parts.map((p) => p.getBoundingClientRect().width),
            width: bar.getBoundingClientRect().width,
        };
    }, SHARE.toString());

// The parts stand 2 px apart and together fill the bar to the pixel, each in proportion to its share.
function assertFills({ shares, widths, width }, label) {
    const room = width - 2 * (widths.length - 1);
    const total = shares.reduce((s, v) => s + parseFloat(v), 0);
    assert.ok(Math.abs(widths.reduce((s, w) => s + w, 0) - room) < 1, `${label}: ${widths} in ${width}`);
    widths.forEach((w, k) =>
        assert.ok(Math.abs(w - (room * parseFloat(shares[k])) / total) < 1, `${label}: part ${k} is ${w}`),
    );
}

test("the example's overview shows its figures, its one alert and a bar of four parts that fills its row", async () => {
    const page = await t.open();
    await page.clock.setFixedTime(new Date(DAY + "T12:00:00"));
    await page.click("text=Look around with an example");
    await page.waitForFunction(() => __S.doc);
    await settled(page);
    const shown = await look(page, (h) => {
        const view = document.querySelector("#view");
        const alerts = h.card("Worth a look.");
        return {
            line: h.leaf(view, "Your wedding, budgeted.").previousElementSibling.textContent,
            facts: ["Days to go", "Guests", "Per guest"].map((l) => h.cell(view, l)),
            figures: ["Budget", "Total cost", "Paid", "Still to pay", "Left"].map((l) => h.cell(view, l)),
            alerts: [...alerts.children].slice(2).map((a) => a.textContent),
            over: h.leaf(alerts, "Photography & video").tagName,
        };
    });
    assert.deepEqual(shown, {
        line: "Vure & Davev · Santorini · 12 Jun 2027",
        facts: [
            ["459", "Days to go"],
            ["120", "Guests"],
            ["€426", "Per guest"],
        ],
        figures: [
            ["Budget", "€55,000", "≈ £46,200"],
            ["Total cost", "€51,160", "Quotes, or estimates where no quote yet"],
            ["Paid", "€16,200", "32% of the total"],
            ["Still to pay", "€34,960", "≈ £29,366"],
            ["Left", "€3,840", "Room for the unexpected"],
        ],
        alerts: ["Over limitPhotography & video is €500 over its limit of €5,500."],
        over: "STRONG",
    });
    const bar = await stack(page);
    assert.equal(bar.name, "Paid €16,200, Booked, not paid €22,930, Estimated only €12,030, Left €3,840");
    assert.deepEqual(bar.shares, ["29.45%", "41.69%", "21.87%", "6.98%"]);
    assertFills(bar, "example");
    await page.close();
});

test("the bar scales by the larger of budget and cost, leaves out parts of nothing, and an overrun still fits it", async () => {
    const cases = [
        {
            label: "over budget",
            doc: budget(
                [group("g", "Venue", [item("a", "Hall", 0, 1000, [pay("p", 300, "", true)]), item("b", "Band", 500)])],
                { budget: 1000 },
            ),
            name: "Paid €300, Booked, not paid €700, Estimated only €500, Over budget €500",
            shares: ["20.00%", "46.67%", "33.33%", "33.33%"],
        },
        {
            label: "estimates only",
            doc: budget([group("g", "Venue", [item("b", "Band", 400)])], { budget: 1000 }),
            name: "Paid €0, Booked, not paid €0, Estimated only €400, Left €600",
            shares: ["40.00%", "60.00%"],
        },
        {
            label: "nothing at all",
            doc: budget([]),
            name: "Paid €0, Booked, not paid €0, Estimated only €0, Left €0",
            shares: [],
        },
    ];
    const page = await t.open();
    for (const c of cases) {
        await show(page, c.doc);
        const bar = await stack(page);
        assert.deepEqual([bar.name, bar.shares], [c.name, c.shares], c.label);
        if (bar.shares.length) assertFills(bar, c.label);
    }

    // What the overrun does to the figures, the legend and the alerts.
    await show(page, cases[0].doc);
    const over = await look(page, (h) => {
        const view = document.querySelector("#view");
        const value = h.leaf(view, "Over budget").nextElementSibling;
        const legend = [...view.querySelectorAll("*")].filter((e) => e.textContent === "Over budget")[1]
            .nextElementSibling;
        return {
            figure: h.cell(view, "Over budget"),
            colours: [getComputedStyle(value).color, getComputedStyle(legend).color],
            alerts: [...h.card("Worth a look.").children].slice(2).map((a) => a.textContent),
        };
    });
    assert.deepEqual(over, {
        figure: ["Over budget", "€500", "Time to trim, or raise the budget"],
        colours: [WARN, WARN],
        alerts: ["BudgetYour expected total is €500 over your budget."],
    });
    await show(page, cases[2].doc);
    assert.deepEqual(await look(page, (h) => h.cell(document.querySelector("#view"), "Paid")), [
        "Paid",
        "€0",
        "0% of the total",
    ]);
    await page.close();
});

test("each category's bars scale to the largest estimate, cost or limit, and its row tells its numbers on the hover line", async () => {
    const doc = budget([
        group("g1", "Cake", [item("c", "Cake", 100)]),
        group("g2", "Flowers", [item("f", "Bouquet", 200, 250, [pay("p", 50, "", true)])], { limit: 300 }),
        group("g3", "Venue", [item("v", "Hall", 400, 400)], { limit: 350 }),
        group("g4", "Music"),
    ]);
    const page = await opened(t, doc);
    const rows = await page.$$eval(
        "#view [data-act=opencat]",
        (rows, share) => {
            const SHARE = eval(share);
            return rows.map((r) => {
                const [est, cost, limit] = r.children[1].children;
                return {
                    g: r.dataset.g,
                    title: r.firstElementChild.textContent,
                    amount: r.lastElementChild.textContent,
                    est: SHARE(est),
                    cost: SHARE(cost),
                    limit: limit ? SHARE(limit) : null,
                    colour: getComputedStyle(cost).backgroundColor,
                    hover: r.dataset.hover,
                };
            });
        },
        SHARE.toString(),
    );
    const NAVY = "rgb(1, 37, 57)";
    assert.deepEqual(rows, [
        {
            g: "g1",
            title: "Cake",
            amount: "€100",
            est: "25.00%",
            cost: "25.00%",
            limit: null,
            colour: NAVY,
            hover: "Cake: estimate €100, cost €100, paid €0",
        },
        {
            g: "g2",
            title: "Flowers",
            amount: "€250",
            est: "50.00%",
            cost: "62.50%",
            limit: "75.00%",
            colour: WARN,
            hover: "Flowers: estimate €200, cost €250, limit €300, paid €50",
        },
        {
            g: "g3",
            title: "Venue",
            amount: "€400 +€50",
            est: "100.00%",
            cost: "100.00%",
            limit: "87.50%",
            colour: WARN,
            hover: "Venue: estimate €400, cost €400, limit €350, paid €0",
        },
        {
            g: "g4",
            title: "Music",
            amount: "€0",
            est: "0.00%",
            cost: "0.00%",
            limit: null,
            colour: NAVY,
            hover: "Music: estimate €0, cost €0, paid €0",
        },
    ]);

    const line = () => page.textContent("#hoverline");
    assert.equal(await line(), "Point at a category to see its numbers. Click to open it.");
    await page.hover("#view [data-act=opencat][data-g=g2]");
    assert.equal(await line(), rows[1].hover);
    // Pointing away keeps the last row's text; the screen drawn again for a change starts over.
    await page.hover("text=By category.");
    assert.equal(await line(), rows[1].hover);
    await page.locator("#view input[type=range][data-f=scenario]").fill("10");
    await page.waitForFunction(() => __S.scenario === 10);
    await settled(page);
    assert.equal(await line(), "Point at a category to see its numbers. Click to open it.");

    // A row opens its category alone on the expenses screen, scrolled to its top, and changes nothing to save.
    await page.setViewportSize({ width: 1360, height: 500 });
    // Where the category is in each frame, from the first that shows the expenses screen.
    await page.evaluate(() => {
        globalThis.__tops = [];
        const look = () => {
            const cat = document.querySelector('#view [data-cat="g3"]');
            if (cat)
                __tops.push(
                    cat.getBoundingClientRect().top - document.querySelector("#view").getBoundingClientRect().top,
                );
            if (__tops.length < 5) requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
    });
    await page.click("#view [data-act=opencat][data-g=g3]");
    await page.waitForFunction(() => __S.view === "expenses" && __tops.length === 5);
    assert.deepEqual(
        await page.evaluate(() => __tops.map((top) => Math.round(top) || 0)),
        [0, 0, 0, 0, 0],
        "the category at the top from the first frame on",
    );
    assert.equal(await page.evaluate(() => document.activeElement.matches('button.chev[data-g="g3"]')), true);
    const opened3 = await page.evaluate(() => ({
        open: __S.doc.groups.map((g) => g.open),
        dirty: __S.dirty,
        top:
            Math.round(
                document.querySelector('[data-cat="g3"]').getBoundingClientRect().top -
                    document.querySelector("#view").getBoundingClientRect().top,
            ) || 0,
    }));
    assert.deepEqual(opened3, { open: [false, false, true, false], dirty: false, top: 0 });
    await page.close();
});

test("coming up lists the first six unpaid payments by date with how soon each is due", async () => {
    const doc = budget([
        group("g1", "Venue", [
            item("i1", "Flowers", 0, 0, [pay("p1", 50, daysAfter(DAY, 15))]),
            item("i2", "Hats", 0, 0, [pay("p2", 60)]),
            item("i3", "Gifts", 0, 0, [pay("p3", 70)]),
            item("i4", "Rings", 0, 0, [pay("p4", 80, daysAfter(DAY, -5), true)]),
        ]),
        group("g2", "Party", [
            item("i5", "Dress", 0, 0, [pay("p5", 40, daysAfter(DAY, 14))]),
            item("i6", "Cake", 0, 0, [pay("p6", 30, daysAfter(DAY, 1))]),
            item("i7", "Band", 0, 0, [pay("p7", 20, DAY)]),
            item("i8", "Alpha hall", 0, 0, [pay("p8", 10, daysAfter(DAY, -1))]),
        ]),
    ]);
    const page = await opened(t, doc);
    await today(page, DAY);
    const shown = await look(page, (h) => {
        const card = h.card("Coming up.");
        const lines = [...card.lastElementChild.children].map((line) => [
            line.firstElementChild.textContent,
            ...[...line.querySelectorAll("p")].map((p) => p.textContent),
            line.lastElementChild.textContent,
        ]);
        const overdue = h.leaf(card, "overdue");
        return {
            lines,
            overdue: overdue && getComputedStyle(overdue).color,
            alerts: [...h.card("Worth a look.").children].slice(2).map((a) => a.textContent),
        };
    });
    assert.deepEqual(shown, {
        lines: [
            ["9Mar 2026", "Alpha hall", "Party · overdue", "€10"],
            ["10Mar 2026", "Band", "Party · in 0 days", "€20"],
            ["11Mar 2026", "Cake", "Party · in 1 day", "€30"],
            ["24Mar 2026", "Dress", "Party · in 14 days", "€40"],
            ["25Mar 2026", "Flowers", "Venue", "€50"],
            ["—No date", "Gifts", "Venue", "€70"],
        ],
        overdue: WARN,
        alerts: ["Overdue€10 for Alpha hall was due 9 Mar 2026."],
    });

    await show(page, budget([group("g", "Venue", [item("i", "Hall", 0, 0, [pay("p", 5, "", true)])])]));
    assert.equal(
        await look(page, (h) => h.card("Coming up.").lastElementChild.textContent),
        "No payments planned yet. Add them in Payments, or from any item in Expenses.",
    );
    await page.close();
});

// The what-if card: its slider and field, its two results and its buttons.
const whatIf = (page) =>
    look(page, (h) => {
        const card = h.card("Change the guest list.");
        const slider = card.querySelector("input[type=range][data-f=scenario]");
        const field = card.querySelector("input:not([type=range])[data-f=scenario]");
        const delta = h.cell(card, "Total cost")[2];
        return {
            range: [slider.min, slider.max, slider.value],
            field: field.value,
            cost: h.cell(card, "Total cost").slice(1),
            left: (h.cell(card, "Left") ?? h.cell(card, "Over budget")).slice(1),
            deltaColour: getComputedStyle(h.leaf(card, delta)).color,
            buttons: [...card.querySelectorAll("[data-act]")].map((b) => [b.dataset.act, b.textContent]),
            figure: h.cell(document.querySelector("#view"), "Total cost")[1],
            dirty: __S.dirty,
            scenario: __S.scenario,
        };
    });

test("the what-if follows the slider and its field without touching the budget until its count is used", async () => {
    const doc = budget(
        [group("g", "Venue", [item("m", "Meal", 10, 0, [], { perGuest: true }), item("v", "Hall", 500)])],
        { guests: 100, budget: 2000 },
    );
    const page = await opened(t, doc);
    const file = await saved(page);
    const now = {
        cost: ["€1,500", "Same as now"],
        left: ["€500", "€15 per guest"],
        deltaColour: SLATE,
        buttons: [],
        figure: "€1,500",
        dirty: false,
        scenario: null,
    };
    assert.deepEqual(await whatIf(page), { ...now, range: ["40", "160", "100"], field: "100" });

    const slider = page.locator("#view input[type=range][data-f=scenario]");
    await slider.fill("120");
    await page.waitForFunction(() => __S.scenario === 120);
    await settled(page);
    assert.deepEqual(await whatIf(page), {
        range: ["40", "160", "120"],
        field: "120",
        cost: ["€1,700", "+€200 compared to now"],
        left: ["€300", "€14 per guest"],
        deltaColour: WARN,
        buttons: [
            ["applyScenario", "Use 120 guests"],
            ["resetScenario", "Reset"],
        ],
        figure: "€1,500",
        dirty: false,
        scenario: 120,
    });

    // Typed counts are held at 5000, with the thumb at the slider's end.
    const field = page.locator("#view input:not([type=range])[data-f=scenario]");
    await field.fill("7000");
    await field.press("Enter");
    await page.waitForFunction(() => __S.scenario === 5000);
    await settled(page);
    const most = await whatIf(page);
    assert.deepEqual([most.range, most.field, most.left], [["40", "160", "160"], "5000", ["€48,500", "€10 per guest"]]);

    await page.click("#view [data-act=resetScenario]");
    await page.waitForFunction(() => __S.scenario === null);
    await settled(page);
    assert.deepEqual(await whatIf(page), { ...now, range: ["40", "160", "100"], field: "100" });
    await app(page, (a) => a.flush());
    assert.deepEqual(await saved(page), file);

    await slider.fill("60");
    await page.waitForFunction(() => __S.scenario === 60);
    await settled(page);
    const fewer = await whatIf(page);
    assert.deepEqual([fewer.cost, fewer.deltaColour], [["€1,100", "−€400 compared to now"], GOOD]);
    await page.click("#view [data-act=applyScenario]");
    await page.waitForFunction(() => __S.doc.guests === 60);
    assert.equal(await page.textContent("#toast"), "Guest count updated.");
    await app(page, (a) => a.flush());
    assert.equal((await saved(page)).guests, 60);
    await settled(page);
    assert.deepEqual(await whatIf(page), {
        ...now,
        range: ["24", "96", "60"],
        field: "60",
        cost: ["€1,100", "Same as now"],
        left: ["€900", "€18 per guest"],
        figure: "€1,100",
    });
    await page.close();
});

test("the slider spans 40 to 160 per cent of the guests, at least 2 to 20, and starts at the stored scenario", async () => {
    const cases = [
        // guests, stored scenario, slider min, max and value, field, buttons
        [100, null, ["40", "160", "100"], "100", 0],
        [0, null, ["2", "20", "2"], "0", 0],
        [100, 80, ["40", "160", "80"], "80", 2],
    ];
    const page = await t.open();
    for (const [guests, scenarioGuests, range, field, buttons] of cases) {
        await show(page, budget([], { guests, scenarioGuests }));
        const shown = await whatIf(page);
        assert.deepEqual(
            [shown.range, shown.field, shown.buttons.length],
            [range, field, buttons],
            `${guests} guests, ${scenarioGuests}`,
        );
    }
    await page.close();
});
