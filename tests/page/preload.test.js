// What index.html asks for before its module script runs: every module of the script's static
// import graph at once (else each level of imports waits for the one above it), and the fonts of
// the first screen in the form in which app.css fetches them (else each is fetched twice).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, posix } from "node:path";

const PAGE = join(import.meta.dirname, "../../page");
const html = readFileSync(join(PAGE, "index.html"), "utf8");
const links = [...html.matchAll(/<link\b[^>]*>/g)].map((m) => m[0]);
const attr = (tag, name) => new RegExp(`\\s${name}(?:="([^"]*)")?[\\s/>]`).exec(tag);
const hrefs = (rel) => links.filter((l) => attr(l, "rel")?.[1] === rel).map((l) => attr(l, "href")[1]);

// What a module's static imports name, each statement at the start of a line; a dynamic
// import() loads later, when it is used.
const specifiers = (source) =>
    [...source.matchAll(/^\s*(?:import|export)\b[^;"'`]*?\bfrom\s*"([^"]+)"|^\s*import\s*"([^"]+)"/gm)].map(
        (m) => m[1] ?? m[2],
    );

// The modules a module imports, as paths of the page; the vendor files, served from npm, import
// nothing.
const imports = (path) =>
    path.startsWith("vendor/")
        ? []
        : specifiers(readFileSync(join(PAGE, path), "utf8")).map((s) => posix.normalize(posix.join(dirname(path), s)));

function graph(entry) {
    const seen = new Set();
    const visit = (path) => {
        if (seen.has(path)) return;
        seen.add(path);
        imports(path).forEach(visit);
    };
    visit(entry);
    return seen;
}

test("index.html preloads exactly the static import graph of its module script", () => {
    const scripts = [...html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"[^>]*>/g)].map((m) => m[1]);
    assert.deepEqual(scripts, ["js/app.js"]);
    const modules = graph("js/app.js");
    assert.ok(modules.has("js/controller/files.js") && modules.has("vendor/idiomorph.js"));
    assert.deepEqual(new Set(hrefs("modulepreload")), modules);
    const served = readFileSync(join(PAGE, "../native/shell/npm_page_files.txt"), "utf8");
    for (const path of modules)
        if (path.startsWith("vendor/")) assert.match(served, new RegExp(`^${path}=`, "m"), path);
});

test("the import reader follows every form of static import and no dynamic one", () => {
    const source = `import { a } from "./a.js";\nimport * as b from\n    "../b.js";\nexport { c } from "./c.js";\nimport "./d.js";\n// import { e } from "./e.js";\nconst f = await import("./f.js");`;
    assert.deepEqual(specifiers(source), ["./a.js", "../b.js", "./c.js", "./d.js"]);
});

test("each preloaded font is a face of app.css, fetched as the face fetches it", () => {
    const css = readFileSync(join(PAGE, "app.css"), "utf8");
    const faces = new Set([...css.matchAll(/@font-face\s*\{[^}]*?src:\s*url\("([^"]+)"\)/g)].map((m) => m[1]));
    const fonts = links.filter((l) => attr(l, "as")?.[1] === "font");
    assert.ok(fonts.length > 0);
    for (const link of fonts) {
        assert.equal(attr(link, "rel")[1], "preload", link);
        assert.ok(faces.has(attr(link, "href")[1]), link);
        assert.equal(attr(link, "type")?.[1], "font/woff2", link);
        // Fonts are fetched in CORS mode: a preload without it is not the same request.
        assert.ok(attr(link, "crossorigin"), link);
    }
});
