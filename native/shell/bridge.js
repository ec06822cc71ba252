// The page's script bridge, injected by the shell at document start into the main frame of the
// page's own origin only. Every call is one message to the shell's handler, carrying the key that
// the shell gave this script alone (a frame that posts to the handler itself has none), and
// answers with a promise:
//   {cmd, args}               a host command: its JSON value, or an Error whose message is the
//                             command's text
//   {shell: "pick_open", filters} / {shell: "pick_save", name, filters, folder}
//                             a file dialog: the chosen path, or null when cancelled; the save
//                             dialog starts in `folder` when it is an absolute path
//   {shell: "add_recent", path}
//                             the budget file joins the desktop's recently used files
//   {shell: "set_title", text} / {shell: "destroy"}
//   {shell: "announce", text}  the text for a screen reader to speak, as the window's announcement
//   {shell: "print_name", name}
//                             the PDF that the next print dialog suggests: an absolute path, or a
//                             bare name for the user's documents folder
//   {shell: "close_wait"}     answers when the close button is pressed; while one is pending the
//                             window does not close by itself
(() => {
    "use strict";
    const key = "BRIDGE_KEY_PLACEHOLDER"; // replaced by the shell with a new random key at each start
    const channel = window.webkit.messageHandlers.quillory;
    // Bound now, so that a script that later replaces postMessage never sees the key.
    const send = channel.postMessage.bind(channel);
    const post = (message) => {
        try {
            return send({ ...message, key });
        } catch (e) {
            return Promise.reject(e);
        }
    };
    let closeHandler = null;

    // One close request at a time: the next is awaited only once the handler has finished, so
    // a second press of the close button while it runs is ignored by the shell.
    async function serveCloseRequests() {
        for (;;) {
            try {
                await post({ shell: "close_wait" });
            } catch {
                return;
            }
            try {
                await closeHandler();
            } catch {
                // The handler failed: the window stays open and the next press asks again.
            }
        }
    }

    const quillory = {
        invoke: (cmd, args = {}) => post({ cmd, args }),
        pickOpen: (filters = []) => post({ shell: "pick_open", filters }),
        pickSave: (name = "", filters = [], folder = null) => post({ shell: "pick_save", name, filters, folder }),
        addRecent: (path) => post({ shell: "add_recent", path: String(path) }),
        setTitle: (text) => post({ shell: "set_title", text: String(text) }),
        destroy: () => post({ shell: "destroy" }),
        setPrintName: (name) => post({ shell: "print_name", name: String(name) }),
        announce: (text) => post({ shell: "announce", text: String(text) }),
        onCloseRequested(fn) {
            if (typeof fn !== "function") throw new TypeError("onCloseRequested needs a function");
            const first = closeHandler === null;
            closeHandler = fn;
            if (first) serveCloseRequests();
        },
    };
    Object.defineProperty(window, "quillory", { value: Object.freeze(quillory), enumerable: true });
})();
