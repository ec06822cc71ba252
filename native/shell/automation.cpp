/*
 * Hands the program's existing web view to a WebDriver session, and turns the page's
 * window.print() into a PDF file. A starting session is given the program's name and version, then
 * a handler that supplies the view. For printing, an injected script posts a message whose handler
 * prints without a dialog. The signal connections carry the view as a bare pointer and hold no
 * reference, so it must outlive them.
 */
#include "shell/automation.hpp"

#include "shell/printing.hpp"

#include <gtk/gtk.h>

namespace qlr::shell {
namespace {

// Gives the driver the view that is already open instead of making one; a repeated request gets
// the same view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quillory");
    webkit_application_info_set_version(info, QUILLORY_VERSION_MAJOR, QUILLORY_VERSION_MINOR,
                                        QUILLORY_VERSION_PATCH);
    // This takes effect only during automation-started; the driver matches the browser name and
    // version a client asks for against it.
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

// A view controlled by automation ignores window.print(), so the test build sends it here.
void on_print_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
    // The variable is set here, since this handler is connected only when it is. A relative path
    // yields no URI, and the print is dropped.
    g_autofree char* uri = g_filename_to_uri(g_getenv("QUILLORY_PRINT_TO_PDF"), nullptr, nullptr);
    if (!uri) return;
    g_autoptr(WebKitPrintOperation) operation = webkit_print_operation_new(WEBKIT_WEB_VIEW(view));
    g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
    // The file printer is found by its name, which GTK translates.
    gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_autoptr(GtkPageSetup) setup = full_sheet_page_setup();
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    webkit_print_operation_print(operation);
}

} // namespace

// Presence alone counts: an empty value also gives true.
bool driven_by_webdriver() {
    return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

void accept_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

void print_to_pdf_for_tests(WebKitWebView* view) {
    const char* out = g_getenv("QUILLORY_PRINT_TO_PDF");
    if (!out || !*out) return;
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // Connected before the name is registered, so that no message arrives unheard. The part after
    // "::" must match the registered name and the one the script posts to.
    g_signal_connect(manager, "script-message-received::quillory_print",
                     G_CALLBACK(on_print_message), view);
    webkit_user_content_manager_register_script_message_handler(manager, "quillory_print");
    // Injected at document start, so that the page's own scripts already find the replacement.
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new("window.print = () => {"
                               "    window.webkit.messageHandlers.quillory_print.postMessage(null);"
                               "};",
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

} // namespace qlr::shell
