// The look in the real window: the page's text is drawn in its own two faces, Latin Extended names
// included, and the web view takes the user's languages from the environment, so that its date
// fields put the day first like every date the app writes, and an empty one shows empty.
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
    { LANG: "en_GB.UTF-8", language: "en-GB" },
    { LANG: "de_DE.UTF-8", language: "de-DE" },
    { LANG: "C.UTF-8", language: "en-GB" },
];

for (const { LANG, language } of LOCALES) {
    test(`under LANG=${LANG} the web view prefers ${language}, and a date field takes the day first and shows empty when empty`, async () => {
        const app = await launch({ env: { LANG } });
        try {
            const seen = await app.run(() => ({
                language: navigator.language,
                languages: navigator.languages,
                locale: new Intl.DateTimeFormat().resolvedOptions().locale,
                order: new Intl.DateTimeFormat()
                    .formatToParts(new Date(2027, 5, 12))
                    .map((p) => p.type)
                    .filter((t) => t !== "literal"),
            }));
            assert.deepEqual(seen, {
                language,
                languages: [language],
                locale: language,
                order: ["day", "month", "year"],
            });

            // The welcome form's date field: no redraw follows what is typed into it.
            const field = () =>
                app.run(() => {
                    const f = document.querySelector('input[type="date"][name="date"]');
                    return { value: f.value, transparent: getComputedStyle(f).color === "rgba(0, 0, 0, 0)" };
                });
            assert.deepEqual(await field(), { value: "", transparent: true }, "empty, and left: nothing shown");
            await app.run(() => document.querySelector('input[type="date"][name="date"]').focus());
            assert.deepEqual(await field(), { value: "", transparent: false }, "empty while edited: its parts shown");

            // Real keys: WebKit's date field moves to the next part on Tab, not after two digits.
            const x = { env: { DISPLAY: app.display } };
            const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], x);
            await run("xdotool", ["windowfocus", "--sync", stdout.trim().split("\n")[0]], x);
            for (const [kind, keys] of [
                ["type", "12"],
                ["key", "Tab"],
                ["type", "06"],
                ["key", "Tab"],
                ["type", "2027"],
            ])
                await run("xdotool", [kind, "--delay", "60", keys], x);
            await sleep(200);
            await app.run(() => document.querySelector('[name="location"]').focus());
            assert.deepEqual(
                await field(),
                { value: "2027-06-12", transparent: false },
                "12, 06, 2027 is the 12th of June",
            );
        } finally {
            await app.quit();
        }
    });
}
