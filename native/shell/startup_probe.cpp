/*
 * Prints moments of the page's start-up to standard error, and does nothing unless
 * QUILLORY_STARTUP_PROBE is set. An injected script posts one line for each moment; the handler
 * prints the line and answers null.
 */
#include "shell/startup_probe.hpp"

#include <cstdio>

namespace qlr::shell {
namespace {

gboolean on_probe(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer) {
    g_autofree char* line = jsc_value_to_string(value);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    // The page's postMessage returns a promise, and this reply settles it. TRUE then tells WebKit
    // that the message has been dealt with.
    g_autoptr(JSCValue) nothing = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    return TRUE;
}

} // namespace

void add_startup_probe(WebKitUserContentManager* manager) {
    if (!g_getenv("QUILLORY_STARTUP_PROBE")) return;
    // Connected before the name is registered, so that no message can arrive while nobody listens.
    g_signal_connect(manager, "script-message-with-reply-received::quillory_probe",
                     G_CALLBACK(on_probe), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, "quillory_probe", nullptr);
    // Injected at document start, so the listeners are in place before readyState changes. "frame"
    // waits for the first child of the view, then for an animation frame and a timeout after it,
    // because animation callbacks run before their frame is painted.
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        "const probe = (line) => window.webkit.messageHandlers.quillory_probe.postMessage(line);"
        "document.addEventListener('readystatechange', () =>"
        "    document.readyState === 'interactive' && probe('modules'));"
        "document.addEventListener('DOMContentLoaded', () => {"
        "    probe('ready');"
        // The first frame that shows a screen: the one after the view is first filled.
        "    const view = document.getElementById('view');"
        "    const drawn = () => requestAnimationFrame(() => setTimeout(() => probe('frame')));"
        "    if (view.firstChild) return drawn();"
        "    new MutationObserver((_, watch) => (watch.disconnect(), drawn()))"
        "        .observe(view, { childList: true });"
        "});",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

} // namespace qlr::shell
