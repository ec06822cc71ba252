// Every amount a screen shows can be cut to its box: it stands in its own one-line span whose
// tooltip is the whole amount. The cutting itself is the style sheet's, seen in the real window.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as V from "../../page/js/views.js";
import { normalize, dueSoon, suggestSplit } from "../../page/js/model.js";

const soon = new Date(Date.now() + 3 * 864e5).toISOString().slice(0, 10);

// Amounts of every size, in a currency whose symbol is a word and with a home currency, so that
// the hints are drawn too; a payment overdue and one due soon, for the banner.
function budgetOf(big) {
    return normalize({
        format: "qlr",
        currency: "CHF",
        home: { code: "GBP", rate: 0.9 },
        guests: 120,
        budget: big,
        date: "2099-06-12",
        groups: [
            {
                id: "g1",
                name: "Reception",
                limit: big / 2,
                open: true,
                items: [
                    {
                        id: "i1",
                        name: "Venue",
                        est: big,
                        act: big,
                        payments: [
                            { id: "p1", amount: big, due: "2020-01-01" },
                            { id: "p2", amount: big / 3, due: soon },
                        ],
                    },
                    { id: "i2", name: "Meal", perGuest: true, est: big / 1e3, act: 1234.56 },
                    {
                        id: "i3",
                        name: "Cake",
                        est: 500,
                        act: 480,
                        payments: [{ id: "p3", amount: 480, due: "2020-02-01", paid: true }],
                    },
                ],
            },
            { id: "g2", name: "Photo", items: [{ id: "i4", name: "Photographer", est: 1200, act: 1500 }] },
        ],
    });
}

function screens(doc) {
    const S = { doc, view: "overview", openPay: "i1", scenario: 90, payForm: {} };
    return {
        overview: V.overview(S),
        expenses: V.expenses(S),
        payments: V.payments(S),
        banner: V.dueBanner(doc, dueSoon(doc)),
        suggest: V.suggestTable(doc, suggestSplit(doc)),
        print: V.printPages(doc),
    };
}

const CUT = /<span class="cut" title="([^"]*)">([^<]*)<\/span>/g;
// Money as fmt writes it: a sign, then the symbol, then digits or the infinity sign.
const MONEY = /(CHF |£)[\d∞]/;

test("every amount on every screen is cut to its box and whole in its tooltip", () => {
    for (const big of [1e308, 1e15, 1234.5]) {
        for (const [name, markup] of Object.entries(screens(budgetOf(big)))) {
            const what = `${name} with ${big}`;
            const spans = [...markup.matchAll(CUT)];
            assert.ok(
                spans.some(([, , text]) => MONEY.test(text)),
                what,
            );
            for (const [, title, text] of spans) assert.equal(title, text, what);
            // What remains on screen, outside those spans and outside every tag, holds no amount;
            // the texts of two elements are two words (a symbol and the count beside it are not one).
            const rest = markup.replace(CUT, "").replace(/<[^>]*>/g, " ");
            assert.doesNotMatch(rest, MONEY, what);
        }
    }
});
