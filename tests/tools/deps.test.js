// tools/deps and the Node.js it leaves first on PATH for the tools, with an older or newer Node.js
// (a stand-in that reports its version and otherwise runs this Node.js) or none at all, in a
// throwaway folder that stands for the project's.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmod, mkdir, mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

const DEPS = resolve(import.meta.dirname, "../../tools/deps");
const STOP =
    "Node.js 20 or newer is needed and could not be installed: install it, put it first on PATH and run this again.";
const run = promisify(execFile);

async function script(dir, name, text) {
    await mkdir(dir, { recursive: true });
    await writeFile(join(dir, name), `#!/bin/sh\n${text}\n`);
    await chmod(join(dir, name), 0o755);
}

// A node that says it is `version` and runs everything else on this Node.js, as npm needs.
const fakeNode = (dir, version) =>
    script(dir, "node", `[ "$1" = --version ] && { echo ${version}; exit 0; }\nexec "${process.execPath}" "$@"`);

// Sources tools/deps in `project` and makes sure of Node.js as the tools do, then tells which node
// is first on PATH and its version.
function ensureNode(project, path) {
    const shell = `source "${DEPS}"; ensure_node; command -v node; node --version`;
    return run("/bin/bash", ["-c", shell], { cwd: project, env: { ...process.env, PATH: path } }).then(
        ({ stdout, stderr }) => ({ status: 0, lines: stdout.trim().split("\n"), stderr }),
        (e) => ({ status: e.code, lines: e.stdout.trim().split("\n"), stderr: e.stderr }),
    );
}

const exists = (path) =>
    stat(path).then(
        () => true,
        () => false,
    );

async function inProject(check) {
    const project = await mkdtemp(join(tmpdir(), "quillory-deps-"));
    try {
        await check(project, join(project, "fake"), join(project, ".node/node_modules/.bin/node"));
    } finally {
        await rm(project, { recursive: true, force: true });
    }
}

test("with Node.js 18 first on PATH, Node.js 20 comes from the npm registry into .node/, first on PATH from then on", async () => {
    await inProject(async (project, fake, installed) => {
        await fakeNode(fake, "v18.19.0");
        // npm itself, and the folders of the system's own programs, after the old node.
        const path = `${fake}:${dirname(process.execPath)}:/usr/bin:/bin`;
        const first = await ensureNode(project, path);
        assert.equal(first.status, 0, first.stderr);
        assert.equal(first.lines[0], "Installing Node.js 20 into .node/ (found: v18.19.0)");
        assert.equal(first.lines.at(-2), installed);
        assert.match(first.lines.at(-1), /^v(2\d|[3-9]\d)\./);

        // Once there it is used without asking npm, which now fails.
        await script(fake, "npm", "exit 1");
        const again = await ensureNode(project, `${fake}:/usr/bin:/bin`);
        assert.deepEqual(again, { status: 0, lines: [installed, first.lines.at(-1)], stderr: "" });
    });
});

test("a Node.js new enough is kept; without one that npm can install the tools stop with one sentence", async () => {
    const cases = [
        ["Node.js 22", { node: "v22.1.0" }, { status: 0, node: "v22.1.0" }],
        [
            "Node.js 18 and an npm that fails",
            { node: "v18.19.0", npm: "echo 'npm error network' >&2; exit 1" },
            { status: 1 },
        ],
        ["Node.js 18 and no npm", { node: "v18.19.0" }, { status: 1 }],
        ["neither Node.js nor npm", {}, { status: 1 }],
        ["a node that does not run", { broken: true }, { status: 1 }],
    ];
    for (const [name, given, expected] of cases)
        await inProject(async (project, fake, installed) => {
            await mkdir(fake);
            if (given.node) await fakeNode(fake, given.node);
            if (given.npm) await script(fake, "npm", given.npm);
            if (given.broken) await script(fake, "node", "exit 127");
            // Only the stand-ins are on PATH: the shell's builtins are all the script needs.
            const got = await ensureNode(project, fake);
            assert.equal(got.status, expected.status, `${name}: ${got.stderr}`);
            if (expected.node) assert.deepEqual(got.lines, [join(fake, "node"), expected.node], name);
            else assert.equal(got.stderr.trim().split("\n").at(-1), STOP, name);
            assert.equal(await exists(installed), false, name);
        });
});
