/*
 * Narrows a web view by answering its signals before WebKit's own handlers do. lock_down connects
 * the handlers, and in most of them the returned TRUE means "handled", which keeps the default
 * behaviour from running. They keep no state, so no data pointer is passed. locked_settings
 * switches off engine features separately, and its result has to be given to the view by the
 * caller.
 */
#include "shell/lockdown.hpp"

#include "shell/scheme.hpp"

#include <algorithm>
#include <array>

namespace qlr::shell {
namespace {

// Each branch settles the decision with use or ignore, and TRUE then tells WebKit that it has been
// made. A navigation goes ahead only when is_page_uri accepts its address; a missing address
// counts as refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && is_page_uri(uri))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A response the view cannot show would become a download.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
    } else {
        webkit_policy_decision_ignore(decision); // new windows
    }
    return TRUE;
}

// Denying answers the request at once, and TRUE stops the default handler from answering it as
// well.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

// Returning no widget means that no view is made for the new window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// The page draws its own dialogs; alert, confirm and prompt show nothing and answer at once.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) {
    return TRUE;
}

// Cancels as soon as the download is announced, whatever started it.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
}

// Whatever route changes the zoom (keys, wheel, gesture), it goes back to 1.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
    // Setting the level raises the same notification again; the comparison ends that second call,
    // which would otherwise repeat without end.
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    // TRUE consumes the event before the view sees it; a plain scroll returns FALSE and moves the
    // page as usual.
    return (event->state & GDK_CONTROL_MASK) != 0; // Ctrl+wheel would zoom
}

// Editing entries stay; navigation (a reload would drop unsaved edits), links, images, media
// and downloads go.
bool editing_action(WebKitContextMenuAction action) {
    // This is a list of what may stay, so an action that is not named here, including one that a
    // newer WebKit adds, is removed from the menu.
    static constexpr std::array kept{
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, // present only with developer extras
    };
    return std::ranges::find(kept, action) != kept.end();
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
    // Removing an item changes the menu's own list, so the loop walks a shallow copy; only the
    // list cells are freed afterwards, not the items.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        const auto action = webkit_context_menu_item_get_stock_action(item);
        // A separator has no editing action of its own, so it needs this separate test to survive
        // until the second pass.
        if (!editing_action(action) && !webkit_context_menu_item_is_separator(item))
            webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    // Separators left at either end or side by side.
    bool previous_was_separator = true;
    // Copied afresh, because the first copy still names the removed items. Starting with the flag
    // set drops a leading separator, and a removed separator leaves the flag set, so a run keeps
    // only its first: separator, Copy, separator, separator, Paste becomes Copy, separator, Paste.
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && (previous_was_separator || !i->next))
            webkit_context_menu_remove(menu, item);
        else
            previous_was_separator = separator;
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0; // TRUE: no menu at all
}

} // namespace

// The arguments are name and value pairs ended by nullptr, which the compiler does not check: a
// new setting must keep the pairing and the terminator. The caller owns the returned object.
WebKitSettings* locked_settings(bool developer_extras) {
    return webkit_settings_new_with_settings(
        "enable-developer-extras", developer_extras, "javascript-can-open-windows-automatically",
        FALSE, "enable-fullscreen", FALSE, "enable-media-stream", FALSE, "enable-webrtc", FALSE,
        "enable-encrypted-media", FALSE, "enable-webgl", FALSE, "enable-page-cache", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-site-specific-quirks", FALSE,
        "enable-html5-database", FALSE, "default-charset", "utf-8", nullptr);
}

void lock_down(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    // Downloads are announced by the context, not the view, so this handler covers every view that
    // shares the context.
    g_signal_connect(webkit_web_view_get_context(view), "download-started",
                     G_CALLBACK(on_download_started), nullptr);
}

} // namespace qlr::shell
