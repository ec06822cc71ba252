// Backups: their names, the list on the settings screen, and restoring plain and locked ones.

import { before, after } from "node:test";
import assert from "node:assert/strict";
import { test, setup, app, dialog, answer } from "./lib.js";
import { makeSession, seal } from "../../page/js/crypto.js";

let t;
before(async () => (t = await setup()));
after(() => t.close());

const budget = (location) => JSON.stringify({ format: "qlr", version: 1, location, groups: [] });
const locked = async (text, pw) => seal(text, await makeSession(pw, undefined, 100000));
const openAt = (path, files, more = {}) =>
    t.open({ files, app: { "state.json": JSON.stringify({ lastPath: path }) }, ...more }, { wait: false });

test("a backup is named after its file and the local time", async () => {
    const page = await t.open();
    const cases = [
        ["C:\\Docs\\Vure & Davev wedding budget.qlr", "Vure & Davev wedding budget"],
        ["/home/me/Ünïcödé budget.qlr", "_n_c_d_ budget"],
        ["/home/me/.qlr", "budget"],
        ["/home/me/Plan (final).QLR", "Plan (final)"],
        ["/home/me/Bröllop 💍.qlr", "Br_llop __"],
        ["/home/me/" + "x".repeat(70) + ".qlr", "x".repeat(60)],
    ];
    const names = await app(
        page,
        (a, paths) => paths.map((p) => a.backupName(p, new Date(2027, 2, 5, 14, 7, 9, 45))),
        cases.map(([p]) => p),
    );
    assert.deepEqual(
        names,
        // To the millisecond, so that two backups within one second have names of their own.
        cases.map(([, stem]) => `${stem}__2027-03-05_140709045.qlr`),
    );
    await page.close();
});

test("the settings screen groups backups by their budget, newest first, with seconds where two share a minute", async () => {
    const backups = [
        { name: "Plan__2027-03-05_140709.qlr", text: budget("a") },
        { name: "a__2025-01-01_000000.qlr__2026-12-24_090501.qlr", text: budget("b") },
        { name: "copied by hand.qlr", text: budget("c") },
        { name: "Plan__2027-03-05_140759.qlr", text: budget("d") },
        { name: "Plan__2027-03-05_140709.QLR", text: budget("e") },
        { name: "Plan__2027-03-05_140812345 (2).qlr", text: budget("f") },
    ];
    const page = await openAt("/w/Plan.qlr", { "/w/Plan.qlr": budget("Plan") }, { backups });
    await page.click(".tab[data-v=settings]");
    await page.locator(".backups .brow").nth(6).waitFor();
    const groups = await page.$$eval(".backups .bgroup", (gs) =>
        gs.map((g) => [
            g.querySelector("h3").textContent,
            [...g.querySelectorAll(".brow .grow")].map((r) => r.textContent),
        ]),
    );
    // The newest is the forced backup written when the file was opened.
    assert.equal(groups[0][0], "Plan");
    assert.match(groups[0][1][0], /^\d+ \w{3} \d{4}, \d\d:\d\d$/);
    assert.deepEqual(
        [[groups[0][0], groups[0][1].slice(1)], ...groups.slice(1)],
        [
            ["Plan", ["5 Mar 2027, 14:07:09", "5 Mar 2027, 14:07:59", "5 Mar 2027, 14:08"]],
            ["a__2025-01-01_000000.qlr", ["24 Dec 2026, 09:05"]],
            ["copied by hand.qlr", ["copied by hand.qlr"]],
            ["Plan__2027-03-05_140709.QLR", ["Plan__2027-03-05_140709.QLR"]],
        ],
    );
    assert.equal(
        await page.locator(".backups .brow [data-act=restore]").nth(1).getAttribute("aria-label"),
        "Restore the backup of Plan from 5 Mar 2027, 14:07:09",
    );
    await page.close();
});

test("an empty or failing list says there are no backups", async () => {
    const page = await t.open();
    await page.click("text=Look around with an example");
    await page.evaluate(
        async () => ((await import("./js/host.js")).host.backupList = async () => Promise.reject(new Error("gone"))),
    );
    await page.click(".tab[data-v=settings]");
    await page.waitForTimeout(30);
    assert.equal(await page.locator(".backups").count(), 0);
    assert.match(await page.textContent("#view"), /No backups yet\./);
    await page.close();
});

async function restore(page, name) {
    await page.click(".tab[data-v=settings]");
    await page.locator(`.backups [data-v="${name}"]`).click();
    assert.equal(await dialog(page).locator("h2").textContent(), "Restore this backup?");
    await answer(page, "Restore");
}

test("a plain backup restored into a locked budget is saved locked, after a backup of the current state", async () => {
    const page = await openAt(
        "/w/Locked.qlr",
        { "/w/Locked.qlr": await locked(budget("Current"), "secret1") },
        {
            backups: [{ name: "Old__2026-01-01_100000.qlr", text: budget("Old") }],
        },
    );
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.doc);
    await restore(page, "Old__2026-01-01_100000.qlr");
    await page.waitForFunction(() => __S.doc.location === "Old");
    assert.equal(await page.textContent("#toast"), "Backup restored.");
    await app(page, (a) => a.flush());
    const got = await app(page, async (a) => {
        const { open } = await import("./js/crypto.js");
        const file = JSON.parse(__fakeFiles.get("/w/Locked.qlr"));
        const before = JSON.parse(__fakeBackups[0].text);
        return [
            a.S.view,
            file.format,
            JSON.parse((await open(file, "secret1")).text).location,
            before.format,
            JSON.parse((await open(before, "secret1")).text).location,
        ];
    });
    assert.deepEqual(got, ["overview", "qlr-locked", "Old", "qlr-locked", "Current"]);
    await page.close();
});

test("a locked backup asks for its password: cancelling changes nothing, the password makes the budget locked", async () => {
    const name = "Secret__2026-01-01_100000.qlr";
    const page = await openAt(
        "/w/Plan.qlr",
        { "/w/Plan.qlr": budget("Plan") },
        { backups: [{ name, text: await locked(budget("Secret"), "secret1") }] },
    );
    // The budget's own backup, made once it is on the screen, is counted with the rest.
    await page.waitForFunction(() => __fakeBackups.some((b) => b.name.startsWith("Plan__")));
    const count = await page.evaluate(() => __fakeBackups.length);
    await restore(page, name);
    await dialog(page).locator("input[name=pw]").waitFor();
    assert.equal(await dialog(page).locator(".mb p").textContent(), `“${name}” is locked with a password.`);
    await answer(page, "Cancel");
    await page.waitForTimeout(30);
    assert.deepEqual(await page.evaluate(() => [__S.doc.location, !!__S.session, __fakeBackups.length]), [
        "Plan",
        false,
        count,
    ]);

    await restore(page, name);
    await dialog(page).locator("input[name=pw]").fill("secret1");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => __S.doc.location === "Secret");
    await app(page, (a) => a.flush());
    const got = await page.evaluate(() => [
        !!__S.session,
        JSON.parse(__fakeFiles.get("/w/Plan.qlr")).format,
        JSON.parse(__fakeBackups[0].text).location,
    ]);
    assert.deepEqual(got, [true, "qlr-locked", "Plan"]);

    // The budget now holds that backup's key: the backup restores again without asking.
    await page.evaluate(() => {
        __S.doc.location = "Changed";
    });
    await app(page, (a) => a.changed());
    await app(page, (a) => a.flush());
    const own = await page.evaluate(() => __fakeBackups.find((b) => JSON.parse(b.text).format === "qlr-locked").name);
    await restore(page, own);
    await page.waitForFunction(() => __S.doc.location === "Secret" || document.querySelector("#layer input[name=pw]"));
    assert.equal(await dialog(page).count(), 0, "no password question");
    await page.close();
});

test("a backup that cannot be read is reported and the budget is untouched", async () => {
    const page = await openAt(
        "/w/Plan.qlr",
        { "/w/Plan.qlr": budget("Plan") },
        { backups: [{ name: "Bad__2026-01-01_100000.qlr", text: "{oops" }] },
    );
    await page.waitForFunction(() => __S.doc);
    await restore(page, "Bad__2026-01-01_100000.qlr");
    await page.waitForFunction(() => document.querySelector("#layer h2")?.textContent === "Could not restore.");
    assert.equal(await dialog(page).locator(".mb").textContent(), "This file is damaged or is not a Quillory file.");
    await answer(page, "OK");
    assert.deepEqual(await page.evaluate(() => [__S.doc.location, __S.dirty]), ["Plan", false]);
    await page.close();
});
