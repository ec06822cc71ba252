// The welcome and settings screens: the welcome form's defaults, and the settings cards for a
// document with or without a file, a password and the extra categories.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup } from "./lib.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

test("a new welcome form: EUR, no home currency, the eleven standard categories, no password", async () => {
    const page = await t.open();
    const form = await page.evaluate(() => {
        const f = document.querySelector("#welcomeForm");
        return {
            currency: f.querySelector("[name=currency]").value,
            home: f.querySelector("[name=homeCode]").value,
            chips: [...f.querySelectorAll(".chips label")].map((l) => [
                l.textContent.trim(),
                l.querySelector("input").checked,
            ]),
            pw: f.querySelector("[name=pw]:checked").value,
            pwFields: f.querySelector("#pwFields").hidden,
        };
    });
    const standard = [
        "Reception",
        "Photography & video",
        "Music & entertainment",
        "Flowers",
        "Decorations",
        "Ceremony & legal",
        "Partner one’s attire & beauty",
        "Partner two’s attire",
        "Travel & accommodation",
        "Printing & stationery",
        "Other",
    ];
    assert.deepEqual(form, {
        currency: "EUR",
        home: "",
        chips: [
            ...standard.map((n) => [n, true]),
            ["Welcome party", false],
            ["Day-after party", false],
            ["Honeymoon", false],
        ],
        pw: "no",
        pwFields: true,
    });
    await page.close();
});

test("the settings cards follow the file, the password, the rate and the extra categories", async () => {
    const page = await t.open();
    const cases = [
        [
            "unsaved, plain, no extras",
            { path: null, session: null, rate: 0, extras: false },
            {
                save: "Save to a file…",
                note: "This budget is not in a file yet. Choose where to keep it, for example in Documents.",
                pw: "No password.",
                rate: "",
                extras: ["+ Welcome party", "+ Day-after party", "+ Honeymoon"],
            },
        ],
        [
            "filed, locked, every extra",
            { path: "/w/Plan.qlr", session: {}, rate: 0.84, extras: true },
            {
                save: "Save as…",
                note: "Every change is saved automatically, locked with your password. Backups are kept for you.",
                pw: "Locked with a password.",
                rate: "0.84",
                extras: ["All extra categories are in your budget."],
            },
        ],
    ];
    const shown = await page.evaluate(async (cases) => {
        const { settings, fileCard } = await import("./js/views.js");
        const { newDoc, OPTIONAL } = await import("./js/model.js");
        const el = document.createElement("div");
        return cases.map(([, s]) => {
            const doc = newDoc({ homeRate: s.rate, keys: s.extras ? OPTIONAL.map((o) => o.key) : [] });
            const S = { doc, path: s.path, session: s.session, view: "settings", backups: [] };
            el.innerHTML = settings(S);
            const extras = [...el.querySelectorAll(".card")].find(
                (c) => c.querySelector("h2")?.textContent === "Extra categories.",
            );
            const file = el.querySelectorAll(".stackcol")[1].firstElementChild;
            el.innerHTML = fileCard({ ...S, view: "payments" });
            return {
                save: file.querySelector(".btn").textContent,
                note: file.querySelector("p.muted").textContent,
                settingsLink: file.querySelectorAll("[data-act=go]").length,
                paymentsLink: el.querySelectorAll('[data-act=go][data-v="settings"]').length,
                pw: [...file.parentElement.querySelectorAll("h2")].map((h) => h.textContent)[1],
                rate: file.closest(".settings").querySelector('[data-f="doc.homeRate"]').value,
                extras: [...extras.querySelectorAll("[data-act=addOptional], p:last-child")].map((e) => e.textContent),
            };
        });
    }, cases);
    assert.deepEqual(
        shown,
        cases.map(([, , want]) => ({ ...want, settingsLink: 0, paymentsLink: 1 })),
    );
    await page.close();
});
