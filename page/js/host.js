// The page's only way to the native side. In the window, the shell injects one global object,
// `quillory`, at document start:
//   invoke(cmd, args)        a host command; resolves with its JSON value, rejects with Error(text)
//   pickOpen(filters)        open dialog for one file; resolves with a path or null
//   pickSave(name, filters, folder)
//                            save dialog with a default file name, starting in `folder` when it is
//                            an absolute path; resolves with a path or null
//   addRecent(path)          the budget file joins the desktop's recently used files
//   setTitle(text)           the native window's title
//   destroy()                destroys the window (the process then exits)
//   setPrintName(name)       the PDF that the next print dialog suggests: an absolute path, or a
//                            bare name for the user's documents folder
//   onCloseRequested(fn)     the close button runs fn() instead of closing; fn destroys when done
// In a plain browser the in-memory host stands in, its stores on the global object for tests.

const G = globalThis;
const bridge = G.quillory;

export const isDesktop = !!(bridge && typeof bridge.invoke === "function");

// The window's engine, WebKitGTK, reads the label of an option group as Pango markup.
export const markupGroupLabels = isDesktop;

export const FILTER = [{ name: "Wedding budget", extensions: ["qlr"] }];

export function baseName(p) {
    if (!p) return "";
    const s = String(p);
    return s.slice(Math.max(s.lastIndexOf("\\"), s.lastIndexOf("/")) + 1);
}

// A picker may answer a path or a record holding one; anything else is a cancel.
function pickedPath(answer) {
    if (typeof answer === "string") return answer || null;
    if (answer && typeof answer.path === "string") return answer.path || null;
    return null;
}

function desktopHost() {
    const call = (cmd, args = {}) => bridge.invoke(cmd, args);
    let closing = null;
    return {
        pickOpen: async () => pickedPath(await bridge.pickOpen(FILTER)),
        pickSave: async (def, filters = FILTER, folder = null) =>
            pickedPath(await bridge.pickSave(def, filters, folder)),
        // Not awaited by its callers: a file left out of the desktop's recent files is no failure.
        addRecent: (path) => bridge.addRecent(path).catch(() => null),
        readText: (path) => call("read_text", { path }),
        writeText: (path, text) => call("write_text", { path, text }),
        writeBase64: (path, data) => call("write_base64", { path, data }),
        appRead: (name) => call("app_read", { name }),
        appWrite: (name, text) => call("app_write", { name, text }),
        appDelete: (name) => call("app_delete", { name }),
        writeChecked: (path, text, digest) => call("write_checked", { path, text, digest }),
        backupWrite: (name, text) => call("backup_write", { name, text }),
        backupList: () => call("backup_list"),
        backupRead: (name) => call("backup_read", { name }),
        launchPath: () => call("launch_path"),
        exists: (path) => call("file_exists", { path }),
        lockAutosave: () => call("autosave_lock"),
        // Only a suggestion: without it the print dialog still prints.
        setPrintName: (name) => bridge.setPrintName(name).catch(() => null),
        waitingWrite: (name, text) => call("waiting_write", { name, text }),
        waitingUpdate: (name, text) => call("waiting_update", { name, text }),
        waitingList: () => call("waiting_list"),
        waitingRead: (name) => call("waiting_read", { name }),
        waitingDelete: (name) => call("waiting_delete", { name }),
        // Not awaited by its caller, so a failure to start the file manager is dropped here.
        openFolder: () => call("open_backup_folder").catch(() => null),
        onClose(fn) {
            // A handler that answers false keeps the window open.
            closing = async () => {
                if ((await fn()) !== false) await bridge.destroy();
            };
            try {
                bridge.onCloseRequested(closing);
            } catch {
                // No window facility: the window closes the platform's way.
            }
        },
        // Closing from the keyboard takes the close button's way.
        close: () => closing?.(),
        async setTitle(t) {
            if (G.document) G.document.title = t;
            try {
                await bridge.setTitle(t);
            } catch {
                // The page's own title is set; the native one is cosmetic.
            }
        },
    };
}

const BACKUPS_KEPT = 20;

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

function fakeHost() {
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
        pickOpen: async () => pickedPath(G.__nextOpen),
        pickSave: async (def) => pickedPath(G.__nextSave) ?? def,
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
            G.__fakeBackups.length = Math.min(G.__fakeBackups.length, BACKUPS_KEPT);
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
        onClose() {},
        // A page of a plain browser is not closed by its own keys.
        close() {},
        async setTitle(t) {
            if (G.document) G.document.title = t;
        },
    };
}

export const host = isDesktop ? desktopHost() : fakeHost();
