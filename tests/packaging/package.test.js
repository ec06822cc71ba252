// What the Debian package holds, unpacked into a throwaway root: its control fields, exactly its
// files, the licence texts and icons it carries, and its desktop entry, AppStream metadata and MIME
// package through their validators; and that the tests' automation build cannot be installed.
import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { gunzipSync } from "node:zlib";
import { after, before, describe, test } from "node:test";
import { APP_ID, ARCH, DEB, MIME_TYPE, ROOT, VERSION, run, unpack } from "./package.js";

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const DOC = "usr/share/doc/quillory";
// The licence texts of the files the page takes from npm, by where the package puts them.
const LICENCES = {
    [`${DOC}/vendor/LICENSE-xlsx.txt`]: "xlsx/LICENSE",
    [`${DOC}/vendor/LICENSE-idiomorph.txt`]: "idiomorph/LICENSE",
    [`${DOC}/fonts/LICENSE-RobotoSlab.txt`]: "@fontsource-variable/roboto-slab/LICENSE",
    [`${DOC}/fonts/OFL-Outfit.txt`]: "@fontsource-variable/outfit/LICENSE",
};

async function filesUnder(dir) {
    const entries = await readdir(dir, { recursive: true, withFileTypes: true });
    return entries
        .filter((e) => !e.isDirectory())
        .map((e) => relative(dir, join(e.parentPath, e.name)))
        .sort();
}

// Output and exit status together, so that a validator's warnings show even when it exits 0.
const check = (program, args) =>
    run(program, args).then(
        ({ stdout, stderr }) => ({ status: 0, output: stdout + stderr }),
        (e) => ({ status: e.code, output: e.stdout + e.stderr }),
    );

describe("the Debian package", () => {
    let root;
    const at = (path) => join(root, path);

    before(async () => {
        root = await unpack();
    });
    after(() => rm(root, { recursive: true, force: true }));

    test("is named, versioned and depends on what the window needs to run, and on no ICU", async () => {
        const field = async (name) => (await run("dpkg-deb", ["-f", DEB, name])).stdout.trim();
        assert.equal(await field("Package"), "quillory");
        assert.equal(await field("Version"), VERSION);
        assert.equal(await field("Architecture"), ARCH);
        const depends = (await field("Depends")).split(",").map((d) => d.trim().split(" ")[0]);
        for (const needed of [
            /^libwebkit2gtk-4\.1-0$/,
            /^libgtk-3-0$/,
            /^libglib2\.0-0$/,
            /^libbrotli1$/,
            /^librsvg2-common$/,
        ])
            assert.ok(
                depends.some((d) => needed.test(d)),
                `${needed} in ${depends}`,
            );
        // GLib checks the text; ICU, whose package name changes with each Debian release, is not needed.
        assert.deepEqual(
            depends.filter((d) => /^libicu/.test(d)),
            [],
        );
    });

    test("holds the program, its manual, changelog, desktop files, icons and licences, and nothing else", async () => {
        const icons = "usr/share/icons/hicolor";
        const expected = [
            "usr/bin/quillory",
            `usr/share/applications/${APP_ID}.desktop`,
            `usr/share/metainfo/${APP_ID}.metainfo.xml`,
            `usr/share/mime/packages/${APP_ID}.xml`,
            `${icons}/scalable/apps/${APP_ID}.svg`,
            ...ICON_SIZES.map((size) => `${icons}/${size}x${size}/apps/${APP_ID}.png`),
            "usr/share/man/man1/quillory.1.gz",
            "usr/share/lintian/overrides/quillory",
            `${DOC}/copyright`,
            `${DOC}/changelog.gz`,
            ...Object.keys(LICENCES),
        ].sort();
        assert.deepEqual(await filesUnder(root), expected);
        assert.equal((await stat(at("usr/bin/quillory"))).mode & 0o777, 0o755);
    });

    test("carries the normal program, not the tests' automation build", async () => {
        // Only the automation build answers the web context's automation-started signal.
        const marker = "automation-started";
        assert.ok(
            (await readFile(join(ROOT, "build/quillory"))).includes(marker),
            "the tests' build/quillory is the automation build",
        );
        assert.ok(!(await readFile(at("usr/bin/quillory"))).includes(marker));
    });

    test("installs the licence texts unchanged, and a copyright file with the project's own", async () => {
        for (const [path, source] of Object.entries(LICENCES))
            assert.equal(
                await readFile(at(path), "utf8"),
                await readFile(join(ROOT, "node_modules", source), "utf8"),
                path,
            );
        const copyright = await readFile(at(`${DOC}/copyright`), "utf8");
        assert.ok(copyright.includes(await readFile(join(ROOT, "LICENSE"), "utf8")));
        for (const path of Object.keys(LICENCES)) assert.ok(copyright.includes(relative(DOC, path)), path);
    });

    test("has the page's icon as the scalable icon and PNGs of it at every size", async () => {
        const icons = "usr/share/icons/hicolor";
        assert.equal(
            await readFile(at(`${icons}/scalable/apps/${APP_ID}.svg`), "utf8"),
            await readFile(join(ROOT, "page/img/app-icon.svg"), "utf8"),
        );
        for (const size of ICON_SIZES) {
            const png = await readFile(at(`${icons}/${size}x${size}/apps/${APP_ID}.png`));
            assert.equal(png.toString("latin1", 1, 4), "PNG");
            // The IHDR chunk's width and height.
            assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size} px`);
        }
    });

    test("its desktop entry, AppStream metadata and MIME package pass their validators", async () => {
        const quiet = [
            ["desktop-file-validate", at(`usr/share/applications/${APP_ID}.desktop`)],
            ["xmllint", "--noout", at(`usr/share/mime/packages/${APP_ID}.xml`)],
        ];
        for (const [program, ...args] of quiet)
            assert.deepEqual(await check(program, args), { status: 0, output: "" }, program);

        const appstream = await check("appstreamcli", [
            "validate",
            "--no-net",
            "--pedantic",
            at(`usr/share/metainfo/${APP_ID}.metainfo.xml`),
        ]);
        assert.equal(appstream.status, 0, appstream.output);
        // Every issue at any severity; the one pedantic note is the id's capitals, which the app id
        // (and with it the data folder's name) has.
        const issues = [...appstream.output.matchAll(/^([EWIP]): \S+: (\S+)/gm)].map((m) => `${m[1]} ${m[2]}`);
        assert.deepEqual(issues, ["P cid-contains-uppercase-letter"], appstream.output);
    });

    test("its desktop entry opens one file of the budget type, and the metadata says so", async () => {
        const entry = await readFile(at(`usr/share/applications/${APP_ID}.desktop`), "utf8");
        assert.match(entry, /^Exec=quillory %f$/m);
        assert.match(entry, new RegExp(`^MimeType=${MIME_TYPE};$`, "m"));
        assert.match(entry, new RegExp(`^Icon=${APP_ID}$`, "m"));
        const metainfo = await readFile(at(`usr/share/metainfo/${APP_ID}.metainfo.xml`), "utf8");
        assert.ok(metainfo.includes(`<mediatype>${MIME_TYPE}</mediatype>`));
        assert.ok(metainfo.includes(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`));
    });

    test("states one version, one release date and one licence wherever they are written", async () => {
        const metainfo = await readFile(at(`usr/share/metainfo/${APP_ID}.metainfo.xml`), "utf8");
        const changelog = gunzipSync(await readFile(at(`${DOC}/changelog.gz`))).toString();
        const manual = gunzipSync(await readFile(at("usr/share/man/man1/quillory.1.gz"))).toString();
        const pkg = JSON.parse(await readFile(join(ROOT, "package.json"), "utf8"));
        // The newest release comes first in the metainfo and in the changelog.
        const release = /<release version="([^"]+)" date="([^"]+)"/.exec(metainfo);
        const entry = /^quillory \(([^)]+)\) .*\n[^]*?^ -- .*?>  (.+)$/m.exec(changelog);
        const title = /^\.TH QUILLORY 1 (\S+) "Quillory (\S+)"/m.exec(manual);
        // The page the package's program embeds and the tests' page, as pack_page wrote them.
        const pages = ["build-package/page", "build/page"];
        const pageVersions = await Promise.all(
            pages.map(
                async (dir) => /VERSION = "([^"]*)"/.exec(await readFile(join(ROOT, dir, "js/version.js"), "utf8"))[1],
            ),
        );
        assert.deepEqual(
            {
                metainfo: release[1],
                changelog: entry[1],
                manual: title[2],
                "package.json": pkg.version,
                ...Object.fromEntries(pages.map((dir, i) => [dir, pageVersions[i]])),
            },
            {
                metainfo: VERSION,
                changelog: VERSION,
                manual: VERSION,
                "package.json": VERSION,
                ...Object.fromEntries(pages.map((dir) => [dir, VERSION])),
            },
        );
        const day = (text) => new Date(text).toISOString().slice(0, 10);
        assert.deepEqual([day(entry[2]), title[1]], [release[2], release[2]]);

        assert.equal(/<project_license>(.*)<\/project_license>/.exec(metainfo)[1], "MIT");
        assert.equal(pkg.license, "MIT");
        assert.match(
            await readFile(join(ROOT, "LICENSE"), "utf8"),
            /^MIT License\n\nCopyright 2026 The Quillory project\n/,
        );
    });

    test("Lintian, pedantic and at every level, finds nothing but what the package overrides with a reason", async () => {
        const lines = (await readFile(at("usr/share/lintian/overrides/quillory"), "utf8")).split("\n");
        const overridden = [];
        lines.forEach((line, i) => {
            if (line === "" || line.startsWith("#")) return;
            assert.match(lines[i - 1] ?? "", /^# \S/, `no reason above the override "${line}"`);
            overridden.push(/^quillory: (\S+)/.exec(line)[1]);
        });
        const { status, output } = await check("lintian", [
            "--pedantic",
            "--display-info",
            "--display-experimental",
            "--show-overrides",
            // Its findings are read below; a status other than 0 is then Lintian failing to run.
            "--fail-on",
            "none",
            DEB,
        ]);
        assert.equal(status, 0, output);
        // E, W, I, P and X are findings; O is one that an override answers (N lines are its reason).
        const findings = output.split("\n").filter((line) => /^[EWIPXO]: /.test(line));
        assert.deepEqual(
            findings.filter((line) => !line.startsWith("O: ")),
            [],
            output,
        );
        // Each override still answers a finding: none is left over from an older package.
        assert.deepEqual(findings.map((line) => /^O: quillory: (\S+)/.exec(line)[1]).sort(), overridden.sort(), output);
    });
});

test("the tests' automation build refuses to be installed, before copying anything", async () => {
    const prefix = await mkdtemp(join(tmpdir(), "quillory-install-"));
    try {
        const { status, output } = await check("cmake", ["--install", join(ROOT, "build"), "--prefix", prefix]);
        assert.notEqual(status, 0);
        assert.match(output, /An automation build \(QUILLORY_AUTOMATION=ON\) is never installed/);
        assert.deepEqual(await readdir(prefix), []);
    } finally {
        await rm(prefix, { recursive: true, force: true });
    }
});
