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
//   announce(text)           the text for a screen reader to speak (the window's announcement)
//   onCloseRequested(fn)     the close button runs fn() instead of closing; fn destroys when done
// In a plain browser the in-memory host of memoryhost.js stands in.

import { memoryHost } from "./memoryhost.js";
import { changeOf } from "./textchange.js";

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
        // `base`, the text whose digest is given: only what changed from it goes to the host,
        // which makes the new text from the file, as the file must hold that text.
        async writeChecked(path, text, digest, base = null) {
            const change = base === null ? null : changeOf(base, text);
            if (change) {
                const { at, cut, insert } = change;
                const args = { path, digest, at: String(at), cut: String(cut), text: insert };
                const answer = await call("write_checked_change", args);
                if (answer !== "gone") return answer;
            }
            return call("write_checked", { path, text, digest });
        },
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
        // Spoken or not, the toast is on screen; a shell without the facility says nothing.
        announce: (text) => bridge.announce?.(text).catch(() => null),
        // A sync tool's conflict copies beside the budget, newest first: [{path, name, size, modified}].
        conflictCopies: (path) => call("conflict_copies", { path }),
        removeConflictCopy: (path) => call("remove_conflict_copy", { path }),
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

export const host = isDesktop ? desktopHost() : memoryHost();
