// The floor of start-up: a bare WebKitGTK window on a page from a custom scheme whose one module
// script writes a line of text, so that its first drawn frame shows what a script made. Also the
// floor of an action (bench/window.bench.js): a click anywhere adds a character to that line.
#include <webkit2/webkit2.h>

static void serve(WebKitURISchemeRequest* request, gpointer) {
    const bool script = g_str_has_suffix(webkit_uri_scheme_request_get_path(request), ".js");
    const char* body = script
                           ? "document.body.textContent = 'A bare WebKitGTK program';"
                             "addEventListener('click', () => (document.body.textContent += '.'));"
                           : "<!doctype html><script type=module src=m.js></script>";
    GInputStream* stream = g_memory_input_stream_new_from_data(body, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, -1, script ? "text/javascript" : "text/html");
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    GtkWidget* view = webkit_web_view_new();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 880);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
}
