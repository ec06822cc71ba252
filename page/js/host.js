// The page's only way to the native side. In the window, the shell injects one global object,
// `quillory`, at document start:
//   invoke(cmd, args)        a host command; resolves with its JSON value, rejects with Error(text)
//   pickOpen(filters)        open dialog for one file; resolves with a path or null
//   pickSave(name, filters)  save dialog with a default file name; resolves with a path or null
//   setTitle(text)           the native window's title
//   destroy()                destroys the window (the process then exits)
//   setPrintName(name)       the PDF that the next print dialog suggests: an absolute path, or a
//                            bare name for the user's documents folder
//   announce(text)           the text for a screen reader to speak (the window's announcement)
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
    return {
        pickOpen: async () => pickedPath(await bridge.pickOpen(FILTER)),
        pickSave: async (def, filters = FILTER) => pickedPath(await bridge.pickSave(def, filters)),
        readText: (path) => call("read_text", { path }),
        writeText: (path, text) => call("write_text", { path, text }),
        writeBase64: (path, data) => call("write_base64", { path, data }),
        appRead: (name) => call("app_read", { name }),
        appWrite: (name, text) => call("app_write", { name, text }),
        appDelete: (name) => call("app_delete", { name }),
        backupWrite: (name, text) => call("backup_write", { name, text }),
        backupList: () => call("backup_list"),
        backupRead: (name) => call("backup_read", { name }),
        launchPath: () => call("launch_path"),
        exists: (path) => call("file_exists", { path }),
        lockAutosave: () => call("autosave_lock"),
        // Only a suggestion: without it the print dialog still prints.
        setPrintName: (name) => bridge.setPrintName(name).catch(() => null),
        // Spoken or not, the toast is on screen; a shell without the facility says nothing.
        announce: (text) => bridge.announce?.(text).catch(() => null),
        // Not awaited by its caller, so a failure to start the file manager is dropped here.
        openFolder: () => call("open_backup_folder").catch(() => null),
        onClose(fn) {
            try {
                bridge.onCloseRequested(async () => {
                    await fn();
                    await bridge.destroy();
                });
            } catch {
                // No window facility: the window closes the platform's way.
            }
        },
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

function fakeHost() {
    G.__fakeFiles ??= new Map();
    G.__fakeApp ??= new Map();
    G.__fakeBackups ??= [];
    const files = G.__fakeFiles;
    const app = G.__fakeApp;
    return {
        pickOpen: async () => pickedPath(G.__nextOpen),
        pickSave: async (def) => pickedPath(G.__nextSave) ?? def,
        async readText(p) {
            if (!files.has(p)) throw new Error("File not found");
            return files.get(p);
        },
        async writeText(p, t) {
            files.set(p, t);
        },
        async writeBase64(p, b) {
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
            G.__fakeBackups.unshift({ name: n, text: t, modified: Date.now(), size: t.length });
            G.__fakeBackups.length = Math.min(G.__fakeBackups.length, BACKUPS_KEPT);
        },
        backupList: async () => G.__fakeBackups.map(({ name, modified, size }) => ({ name, modified, size })),
        backupRead: async (n) => G.__fakeBackups.find((b) => b.name === n)?.text ?? null,
        launchPath: async () => null,
        exists: async (p) => files.has(p),
        // Another window holds the slot while __fakeLockTaken is set.
        lockAutosave: async () => !G.__fakeLockTaken,
        openFolder() {},
        async setPrintName() {},
        async announce() {},
        onClose() {},
        async setTitle(t) {
            if (G.document) G.document.title = t;
        },
    };
}

export const host = isDesktop ? desktopHost() : fakeHost();
