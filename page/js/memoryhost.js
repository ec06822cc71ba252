// The in-memory host that stands in for the native side when the page runs in a plain browser:
// the same commands over stores on the global object (__fakeFiles, __fakeApp, __fakeBackups,
// __fakeWaiting), which are also the browser tests' handles, with the host's rules for names,
// pruning, the checked write and read-only files.

import { BACKUPS } from "./model.js";

const G = globalThis;

async function sha256(text) {
    const hash = await G.crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The name itself, or its first form with a suffix that no record of the list has.
function freeName(list, name) {
    const taken = (n) => list.some((b) => b.name === n);
    let free = name;
    for (let k = 2; taken(free); k++) free = name.replace(/\.qlr$/, ` (${k}).qlr`);
    return free;
}

export function memoryHost() {
    G.__fakeFiles ??= new Map();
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
