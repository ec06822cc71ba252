#include "shell/window.hpp"

#include "shell/automation.hpp"
#include "shell/bridge.hpp"
#include "shell/lockdown.hpp"
#include "shell/printing.hpp"
#include "shell/scheme.hpp"
#include "shell/startup_probe.hpp"
#include "shell/web_languages.hpp"

#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace qlr::shell {
namespace {

#ifdef QUILLORY_AUTOMATION
constexpr bool automation_build = true;
#else
constexpr bool automation_build = false;
#endif

// The close button asks the page first when it has a close handler; the handler destroys the
// window once the pending save is written.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    return hand_close_to_page(*static_cast<bridge*>(data));
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& b = *static_cast<bridge*>(data);
    forget_page(b);
    b.window = nullptr;
    gtk_main_quit();
}

// window.close() and WebDriver's window close.
void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) forget_page(*static_cast<bridge*>(data));
}

// A page that keeps taking its web process down (a budget too large for its memory, say) must
// not reload forever: a few restarts a minute at most.
constexpr int restarts_per_minute = 3;

struct restarts {
    bridge* b;
    std::vector<gint64> times; // monotonic microseconds of the recent ones
};

// With the page gone its close handler is gone too, and the close button must work again. The
// page is loaded anew: it brings back what the autosave kept and says that the view restarted.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer data) {
    auto& r = *static_cast<restarts*>(data);
    forget_page(*r.b);
    const gint64 now = g_get_monotonic_time();
    std::erase_if(r.times, [&](gint64 t) { return now - t > 60 * G_USEC_PER_SEC; });
    if (static_cast<int>(r.times.size()) >= restarts_per_minute) return;
    r.times.push_back(now);
    webkit_web_view_load_uri(view, page_uri("index.html#restarted").c_str());
}

// Date fields and the page's default Intl locale take the day and month order from these.
void prefer_user_languages(WebKitWebContext* context) {
    std::vector<std::string> names;
    for (auto* name = g_get_language_names(); *name; ++name)
        names.emplace_back(*name);
    const auto languages = web_languages(names);
    std::vector<const char*> list;
    for (const auto& language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

WebKitWebView* make_view(bridge& b, bool automated) {
    g_autoptr(WebKitWebContext) context = webkit_web_context_new_ephemeral();
    prefer_user_languages(context);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // Not DOCUMENT_VIEWER: without a memory cache every file the page preloads (its modules
    // and fonts) and every image is fetched a second time when it is used.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    serve_page(context);
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    attach_bridge(content, b);
    add_startup_probe(content);
    g_autoptr(WebKitSettings) settings = locked_settings(automation_build);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, "settings", settings,
                                              "is-controlled-by-automation", automated, nullptr));
    lock_down(view);
    print_full_sheets(view, b.print_name);
#ifdef QUILLORY_AUTOMATION
    if (automated) accept_automation(context, view);
    print_to_pdf_for_tests(view);
#endif
    return view;
}

GtkWidget* make_window(const shell_config& config) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* w = GTK_WINDOW(window);
    gtk_window_set_title(w, config.title);
    gtk_window_set_role(w, "main");
    gtk_window_set_default_size(w, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    GList* icons = nullptr;
    for (const auto& icon : config.icons)
        icons = g_list_append(icons, icon.get());
    gtk_window_set_default_icon_list(icons); // the file dialogs too
    gtk_window_set_icon_list(w, icons);
    g_list_free(icons);
    return window;
}

} // namespace

void run_window(const shell_config& config, std::vector<std::string> command_line) {
    bridge b;
    b.command_line = std::move(command_line);
    bool automated = false;
#ifdef QUILLORY_AUTOMATION
    automated = driven_by_webdriver();
#endif
    WebKitWebView* view = make_view(b, automated);
    GtkWidget* window = make_window(config);
    b.window = GTK_WINDOW(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &b);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &b);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &b);
    restarts crashes{&b, {}};
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &crashes);

    webkit_web_view_load_uri(view, page_uri("index.html").c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
}

} // namespace qlr::shell
