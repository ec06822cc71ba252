// The floor of start-up: a bare WebKitGTK window on an empty page from a custom scheme, whose
// one module script posts a message, and again after the next frame; "modules" and "ready" go
// to standard error when the first arrives, "frame" when the second does.
#include <cstdio>
#include <webkit2/webkit2.h>

static void serve(WebKitURISchemeRequest* request, gpointer) {
    const bool script = g_str_has_suffix(webkit_uri_scheme_request_get_path(request), ".js");
    const char* body = script ? "webkit.messageHandlers.probe.postMessage(1);"
                                "requestAnimationFrame(() => setTimeout(() =>"
                                "    webkit.messageHandlers.probe.postMessage(2)));"
                              : "<!doctype html><script type=module src=m.js></script>";
    GInputStream* stream = g_memory_input_stream_new_from_data(body, -1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, -1, script ? "text/javascript" : "text/html");
    g_object_unref(stream);
}

static void ready(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    const int mark = jsc_value_to_int32(webkit_javascript_result_get_js_value(result));
    std::fputs(mark == 1 ? "modules\nready\n" : "frame\n", stderr);
    std::fflush(stderr);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::probe", G_CALLBACK(ready), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 880);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
}
