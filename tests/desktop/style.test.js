// The look in the real window: the page's text is drawn in its own two faces, Latin Extended names
// included, and the web view takes the user's languages from the environment, so that its date
// fields put the day first like every date the app writes, and an empty one shows empty; the
// window fits its content at its first and its smallest size, and no tooltip lies over a dialog.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { launch } from "./harness.js";

const run = promisify(execFile);

const FACES = [
    { family: "Roboto Slab", generic: "serif", font: '300 16px "Roboto Slab"' },
    { family: "Outfit", generic: "sans-serif", font: '400 16px "Outfit"' },
];
const NAMES = ["Zoë", "Łukasz", "Şule"];
// Only in the Latin Extended files, each alone: drawn in the fallback face if those were missing
// (together, Outfit's Ł and Ş happen to be as wide as the fallback's).
const EXTENDED = [...NAMES.join("")].filter((c) => c.codePointAt(0) > 0xff);

test("the page's text is drawn in Roboto Slab and Outfit, Latin Extended names too", async () => {
    const app = await launch({ env: { LANG: "en_GB.UTF-8" } });
    try {
        // The welcome screen's own headings and text, before anything is added to the page.
        const declared = await app.run(async () => {
            await document.fonts.ready;
            return [...document.fonts].map((f) => ({ family: f.family, range: f.unicodeRange, status: f.status }));
        });
        for (const { family } of FACES) {
            const faces = declared.filter((f) => f.family === family);
            assert.equal(faces.length, 2, `${family}: a Latin and a Latin Extended face`);
            const latin = faces.find((f) => /^U\+0-ff\b/i.test(f.range));
            assert.ok(latin, `${family}: a face for U+0000-00FF`);
            assert.equal(latin.status, "loaded", `${family}: the welcome screen's text uses it`);
            assert.ok(
                faces.some((f) => f.range.includes("U+100-2ba")),
                `${family}: a face for Latin Extended`,
            );
        }

        const drawn = await app.run(
            async (faces, texts) => {
                const box = document.createElement("div");
                box.style.cssText = "position:fixed;left:0;top:0;white-space:nowrap;font-size:32px";
                document.body.append(box);
                const span = (family, text) => {
                    const s = document.createElement("span");
                    s.style.fontFamily = family;
                    s.textContent = text;
                    box.append(s, document.createElement("br"));
                    return s;
                };
                const pairs = faces.flatMap((f) =>
                    texts.map((text) => ({
                        f,
                        text,
                        face: span(`"${f.family}", ${f.generic}`, text),
                        fallback: span(f.generic, text),
                    })),
                );
                // Laying the text out asks for the faces; WebKit's fonts.ready may already be
                // settled then, so wait for the set itself to finish loading.
                void box.offsetWidth;
                while (document.fonts.status !== "loaded") await new Promise(requestAnimationFrame);
                const result = pairs.map(({ f, text, face, fallback }) => ({
                    family: f.family,
                    text,
                    width: face.getBoundingClientRect().width,
                    fallback: fallback.getBoundingClientRect().width,
                    ready: document.fonts.check(f.font, text),
                }));
                const status = [...document.fonts].map((x) => ({
                    family: x.family,
                    range: x.unicodeRange,
                    status: x.status,
                }));
                box.remove();
                return { result, status };
            },
            FACES,
            [...NAMES, ...EXTENDED],
        );
        for (const { family, text, width, fallback, ready } of drawn.result) {
            assert.ok(ready, `${family} is loaded for ${text}`);
            assert.ok(width > 0, `${family}: ${text} is drawn`);
            assert.notEqual(width, fallback, `${family}: ${text} is not drawn in the fallback face`);
        }
        for (const face of drawn.status) assert.equal(face.status, "loaded", `${face.family} ${face.range}`);
    } finally {
        await app.quit();
    }
});

// navigator.languages shows only the first of the web view's languages.
const LOCALES = [
    { LANG: "en_GB.UTF-8", language: "en-GB", cost: "€51,160" },
    { LANG: "de_DE.UTF-8", language: "de-DE", cost: "€51.160" },
    { LANG: "C.UTF-8", language: "en-GB", cost: "€51,160" },
];

for (const { LANG, language, cost } of LOCALES) {
    test(`under LANG=${LANG} the web view prefers ${language}: its number format, and dates typed straight through with real keys`, async () => {
        const app = await launch({ env: { LANG } });
        try {
            const seen = await app.run(() => ({
                language: navigator.language,
                languages: navigator.languages,
                locale: new Intl.DateTimeFormat().resolvedOptions().locale,
            }));
            assert.deepEqual(seen, { language, languages: [language], locale: language });
            assert.equal(
                await app.run(() => document.querySelector('#welcomeForm [name="date"]').placeholder),
                "DD/MM/YYYY",
            );

            await app.run(() => document.querySelector("[data-act=example]").click());
            await app.until(() => __S.doc);
            assert.equal(await app.until(() => document.querySelectorAll("#view .kpi .v")[1]?.textContent), cost);

            // Real keys, with the window focused: a date straight through, and a grouped amount.
            const x = { env: { DISPLAY: app.display } };
            const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], x);
            await run("xdotool", ["windowfocus", "--sync", stdout.trim().split("\n")[0]], x);
            const type = async (selector, text) => {
                await app.run((s) => {
                    const f = document.querySelector(s);
                    f.focus();
                    f.select();
                }, selector);
                await run("xdotool", ["type", "--delay", "40", text], x);
                await run("xdotool", ["key", "Tab"], x);
            };
            await app.run(() => document.querySelector(".tab[data-v=settings]").click());
            await app.until(() => document.querySelector('[data-f="doc.date"]'));
            await type('[data-f="doc.date"]', "01022028");
            await app.until(() => __S.doc.date === "2028-02-01");
            assert.equal(
                await app.until(() => document.querySelector('[data-f="doc.date"]').value === "01/02/2028" && "shown"),
                "shown",
            );

            await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
            await app.until(() => document.querySelector('[data-f="it.act"]'));
            await type('[data-f="it.act"]', "4.800");
            assert.equal(await app.until(() => __S.doc.groups[0].items[0].act), 4800);
        } finally {
            await app.quit();
        }
    });
}

test("the window fits: the welcome form's button at 1360 × 880, six item rows and whole names at 1100 × 680", async () => {
    const app = await launch();
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        await app.run(() => document.fonts.ready.then(() => true));
        const welcome = await app.run(() =>
            ["[data-act=create]", ".side .tz", "#view"].map((s) =>
                Math.round(document.querySelector(s).getBoundingClientRect().bottom),
            ),
        );
        assert.deepEqual(
            welcome.map((bottom) => bottom <= welcome[2]),
            [true, true, true],
            `the button and the logo end at ${welcome.slice(0, 2)}, the view at ${welcome[2]}`,
        );
        await app.driver.manage().window().setRect({ width: 1100, height: 680 });
        await app.until(() => innerWidth === 1100 && innerHeight === 680);
        await app.run(() => document.querySelector("[data-act=example]").click());
        await app.until(() => window.__S?.doc);
        await app.run(() => document.querySelector("[data-act=hideBanner]")?.click());
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        await app.until(() => document.querySelector("[data-act=expandAll]"));
        await app.run(() => document.querySelector("[data-act=expandAll]").click());
        await app.until(() => document.querySelectorAll(".cat.open").length === __S.doc.groups.length);
        const shown = await app.run(() => {
            const top = document.querySelector("#view").getBoundingClientRect().top;
            const bar = document.querySelector(".totalsbar").getBoundingClientRect().top;
            const rows = [...document.querySelectorAll("table.items tbody tr")].filter((r) => {
                const b = r.getBoundingClientRect();
                return b.top >= top && b.bottom <= bar;
            });
            const names = [...document.querySelectorAll(".items .nm")];
            return {
                rows: rows.length,
                clipped: names.filter((i) => i.scrollWidth > i.clientWidth).map((i) => i.value),
            };
        });
        assert.ok(shown.rows >= 6, `${shown.rows} item rows in view`);
        assert.deepEqual(shown.clipped, []);
    } finally {
        await app.quit();
    }
});

// The windows the program shows besides its main one: the tooltip is a window of its own.
const tooltips = async (app, main) => (await app.windows()).filter((w) => w !== main).length;

test("no tooltip of the window lies over a dialog: pointing at its amounts shows none", async () => {
    const app = await launch();
    try {
        await app.until(() => document.querySelector("[data-act=example]"));
        await app.run(() => document.querySelector("[data-act=example]").click());
        await app.until(() => window.__S?.doc);
        await app.run(() => document.querySelector(".tab[data-v=expenses]").click());
        await app.until(() => document.querySelector("[data-act=suggest]"));
        const [main] = await app.windows();
        const point = async (fn) => {
            const [x, y] = await app.run(fn);
            await app.xdotool("mousemove", "--window", main, String(x), String(y));
            await sleep(200);
            await app.xdotool("mousemove_relative", "--", "2", "0");
            await sleep(2000);
        };
        // A tooltip where there is no dialog: the check sees one when it is there.
        await point(() => {
            const r = document.querySelector("[data-act=suggest]").getBoundingClientRect();
            return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
        });
        assert.equal(await tooltips(app, main), 1);
        await app.run(() => document.querySelector("[data-act=suggest]").click());
        await app.until(() => document.querySelector("#layer .ptable"));
        await point(() => {
            const cell = document.querySelectorAll("#layer .ptable tbody tr")[1].querySelector("td.r");
            const r = cell.getBoundingClientRect();
            return [Math.round(r.right - 20), Math.round(r.top + r.height / 2)];
        });
        assert.equal(await tooltips(app, main), 0);
    } finally {
        await app.quit();
    }
});
