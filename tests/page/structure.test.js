// The controller's structure, read from its source: every field of the state record is written
// only by the module that owns it, as state.js names it, and the modules import one another one
// way only.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join, basename } from "node:path";

const JS = join(import.meta.dirname, "../../page/js");
const CONTROLLER = join(JS, "controller");
const modules = [
    ...readdirSync(CONTROLLER)
        .filter((f) => f.endsWith(".js"))
        .map((f) => join(CONTROLLER, f)),
    join(JS, "app.js"),
];
const nameOf = (file) => basename(file, ".js");
// Comments and the texts of strings cannot write a field.
const code = (file) =>
    readFileSync(file, "utf8")
        .replace(/\/\/[^\n]*/g, "")
        .replace(/`(?:\\.|[^`\\])*`|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'/g, '""');

// Each field of S with the owner its line in state.js names: `field: value, // owner: …`.
function owners() {
    const source = readFileSync(join(CONTROLLER, "state.js"), "utf8");
    const record = source.slice(source.indexOf("export const S = {"), source.indexOf("\n};"));
    return Object.fromEntries([...record.matchAll(/^\s{4}(\w+): .*\/\/ (\w+):/gm)].map((m) => [m[1], m[2]]));
}

// The fields a module writes: by assignment, by ++ or --, and through Object.assign(S, {…}).
function writes(src) {
    const found = [...src.matchAll(/\bS\.(\w+)\s*(?:[-+*/]?=(?!=)|\+\+|--)/g)].map((m) => m[1]);
    for (const m of src.matchAll(/Object\.assign\(\s*S\s*,\s*\{([^}]*)\}/g))
        for (const key of m[1].matchAll(/(?:^|,)\s*(\w+)\s*(?=[:,]|$)/g)) found.push(key[1]);
    return found;
}

test("every field of the state record has an owner, and only its owner writes it", () => {
    const own = owners();
    const fields = Object.keys(own);
    assert.ok(fields.includes("doc") && fields.includes("view") && fields.includes("menu"));
    const names = new Set(modules.map(nameOf));
    for (const [field, owner] of Object.entries(own)) assert.ok(names.has(owner), `${field}: no module ${owner}`);
    const strays = [];
    for (const file of modules)
        for (const field of writes(code(file))) {
            if (!(field in own)) strays.push(`${nameOf(file)} writes ${field}, which S does not have`);
            else if (own[field] !== nameOf(file))
                strays.push(`${nameOf(file)} writes ${field}, owned by ${own[field]}`);
        }
    assert.deepEqual(strays, []);
});

test("the field check sees each kind of write, and not a write into a record a field holds", () => {
    assert.deepEqual(writes("S.a = 1; S.b += 2; S.c++; S.d === 1; Object.assign(S, { e, f: 2 }); S.g.h = 3;"), [
        "a",
        "b",
        "c",
        "e",
        "f",
    ]);
});

test("the controller's modules import one another one way only", () => {
    const graph = new Map();
    for (const file of modules) {
        const src = readFileSync(file, "utf8");
        const deps = [...src.matchAll(/from\s+"\.\/(?:controller\/)?(\w+)\.js"/g)]
            .map((m) => m[1])
            .filter((d) => modules.some((f) => nameOf(f) === d));
        graph.set(nameOf(file), deps);
    }
    const cycle = [];
    const state = new Map();
    const visit = (node, path) => {
        if (state.get(node) === "done") return false;
        if (state.get(node) === "open") return (cycle.push(...path, node), true);
        state.set(node, "open");
        for (const dep of graph.get(node) ?? []) if (visit(dep, [...path, node])) return true;
        state.set(node, "done");
        return false;
    };
    for (const node of graph.keys()) if (visit(node, [])) break;
    assert.deepEqual(cycle, [], "a cycle of imports");
    assert.deepEqual(
        [...graph].filter(([, deps]) => deps.includes("app")).map(([m]) => m),
        [],
        "no module imports app.js",
    );
});
