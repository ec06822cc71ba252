// The in-memory host that stands in for the native side when the page runs in a plain browser:
// the same commands over stores on the global object (__fakeFiles, __fakeApp, __fakeBackups,
// __fakeWaiting), which are also the browser tests' handles, with the host's rules for names,
// pruning, the checked write, read-only files and sync tools' conflict copies.

import { BACKUPS } from "./model.js";

const G = globalThis;

async function sha256(text) {
    const hash = await G.crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
}

const NOT_SUPPORTED = "This kind of file is not supported.";

// Only A to Z, as the native host lowers: no other letter may make "conflict" or "qlr".
const asciiLower = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

// The file name without its ".qlr" (in any case), or null.
function qlrStem(name) {
    const dot = name.lastIndexOf(".");
    if (name === ".." || dot <= 0 || asciiLower(name.slice(dot + 1)) !== "qlr") return null;
    return name.slice(0, dot);
}

// The path's folder (with its "/") and name, when the path is one a budget command takes.
function budgetPath(p) {
    const cut = p.lastIndexOf("/") + 1;
    if (!p.startsWith("/") || p.includes("\0") || qlrStem(p.slice(cut)) === null) throw new Error(NOT_SUPPORTED);
    return [p.slice(0, cut), p.slice(cut)];
}

const marked = (text, from) => asciiLower(text).indexOf("conflict", from) >= 0;

// The native rule: the budget's stem exactly, then a space, ".", "_", "-" or "(", and "conflict".
function conflictCopyOf(budget, name) {
    const own = qlrStem(budget);
    const stem = qlrStem(name);
    if (stem === null || !stem.startsWith(own)) return false;
    const rest = stem.slice(own.length);
    return rest !== "" && " ._-(".includes(rest[0]) && marked(rest, 0);
}

const utf8Length = (text) => new TextEncoder().encode(text).length;

// The name itself, or its first form with a suffix that no record of the list has.
function freeName(list, name) {
    const taken = (n) => list.some((b) => b.name === n);
    let free = name;
    for (let k = 2; taken(free); k++) free = name.replace(/\.qlr$/, ` (${k}).qlr`);
    return free;
}

export function memoryHost() {
    // When each file was last set, by the page or by a test standing in for a sync tool: the
    // conflict copies' times. Files that were there before the host began have none (0).
    const setAt = new Map();
    class Files extends Map {
        set(k, v) {
            setAt.set(k, Date.now());
            return super.set(k, v);
        }
        delete(k) {
            setAt.delete(k);
            return super.delete(k);
        }
    }
    G.__fakeFiles = new Files(G.__fakeFiles ?? []);
    setAt.clear();
    G.__fakeApp ??= new Map();
    G.__fakeBackups ??= [];
    G.__fakeWaiting ??= [];
    // Paths in __fakeReadOnly refuse every write, as a read-only file does.
    G.__fakeReadOnly ??= new Set();
    const files = G.__fakeFiles;
    const app = G.__fakeApp;
    const writable = (p) => {
        if (G.__fakeReadOnly.has(p)) throw new Error("This file is read-only.");
    };
    const record = (name, text) => ({ name, text, modified: Date.now(), size: text.length });
    const listed = (list) => list.map(({ name, modified, size }) => ({ name, modified, size }));
    return {
        // The file dialogs answer what the tests set: a path, else a cancel (or the suggested name).
        pickOpen: async () => G.__nextOpen || null,
        pickSave: async (def) => G.__nextSave || def,
        addRecent(path) {
            (G.__fakeRecent ??= []).push(path);
        },
        async readText(p) {
            if (!files.has(p)) throw new Error("File not found");
            return files.get(p);
        },
        async writeText(p, t) {
            writable(p);
            files.set(p, t);
        },
        async writeChecked(p, t, digest) {
            writable(p);
            const existed = files.has(p);
            if (existed && (await sha256(files.get(p))) !== digest) return "changed";
            files.set(p, t);
            return existed ? "written" : "created";
        },
        async writeBase64(p, b) {
            writable(p);
            files.set(p, "base64:" + b);
        },
        appRead: async (n) => (app.has(n) ? app.get(n) : null),
        async appWrite(n, t) {
            app.set(n, t);
        },
        async appDelete(n) {
            app.delete(n);
        },
        async backupWrite(n, t) {
            const name = freeName(G.__fakeBackups, n);
            G.__fakeBackups.unshift(record(name, t));
            G.__fakeBackups.length = Math.min(G.__fakeBackups.length, BACKUPS.kept);
            return name;
        },
        backupList: async () => listed(G.__fakeBackups),
        backupRead: async (n) => G.__fakeBackups.find((b) => b.name === n)?.text ?? null,
        async waitingWrite(n, t) {
            const name = freeName(G.__fakeWaiting, n);
            G.__fakeWaiting.unshift(record(name, t));
            return name;
        },
        async waitingUpdate(n, t) {
            G.__fakeWaiting = [record(n, t), ...G.__fakeWaiting.filter((b) => b.name !== n)];
        },
        waitingList: async () => listed(G.__fakeWaiting),
        async waitingRead(n) {
            const found = G.__fakeWaiting.find((b) => b.name === n);
            if (!found) throw new Error("No such file or directory (os error 2)");
            return found.text;
        },
        async waitingDelete(n) {
            G.__fakeWaiting = G.__fakeWaiting.filter((b) => b.name !== n);
        },
        async conflictCopies(p) {
            const [folder, budget] = budgetPath(p);
            const copies = [];
            for (const [path, text] of files) {
                const name = path.slice(folder.length);
                if (!path.startsWith(folder) || name.includes("/") || !name.isWellFormed()) continue;
                if (conflictCopyOf(budget, name))
                    copies.push({ path, name, size: utf8Length(text), modified: setAt.get(path) ?? 0 });
            }
            return copies.sort((a, b) => b.modified - a.modified || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        },
        async removeConflictCopy(p) {
            const [, name] = budgetPath(p);
            if (!marked(qlrStem(name), 1)) throw new Error(NOT_SUPPORTED);
            if (!files.has(p)) throw new Error("No such file or directory (os error 2)");
            files.delete(p);
            return null;
        },
        launchPath: async () => null,
        exists: async (p) => files.has(p),
        // Another window holds the slot while __fakeLockTaken is set.
        lockAutosave: async () => !G.__fakeLockTaken,
        openFolder() {},
        async setPrintName() {},
        async announce() {},
        onClose() {},
        // A page of a plain browser is not closed by its own keys.
        close() {},
        async setTitle(t) {
            if (G.document) G.document.title = t;
        },
    };
}
