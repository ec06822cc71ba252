// Quillory: one window holding the budget page. Start-up fails only before the window opens,
// with a message on standard error and exit status 101.
#include "host/os.hpp"
#include "shell/startup.hpp"
#include "shell/window.hpp"

#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace {

int fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 101;
}

std::string display_failure() {
    const char* name = gdk_get_display_arg_name();
    if (!name) name = g_getenv("WAYLAND_DISPLAY");
    if (!name) name = g_getenv("DISPLAY");
    return name ? std::string("cannot open display: ") + name : "cannot open display";
}

} // namespace

int main(int argc, char** argv) {
    // Every argument is the page's to read (launch_path); GTK is given none to interpret.
    std::vector<std::string> command_line(argv, argv + argc);
    // Before anything reads it: the web view's sandbox cannot start on a data folder that is a
    // file, and the store would lose every save in it.
    if (const auto sentence = qlr::os::drop_unusable_data_home())
        std::fprintf(stderr, "%s\n", sentence->c_str());
#ifndef QUILLORY_AUTOMATION
    // WebKit would listen on these addresses for an inspector; the packaged program opens none.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
    // The page is painted on the CPU and composited by the GPU. Painting it through Skia on the
    // GPU gains nothing for forms and tables, and where GL is software (no GPU, a virtual
    // machine) it spends the first frames compiling shaders: the first screen came some 100 ms
    // later. Set in the environment, it reaches the web process; a user's own setting wins.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    g_set_prgname(QUILLORY_APP_ID);
    g_set_application_name("Quillory");
    if (!gtk_init_check(nullptr, nullptr))
        return fatal("error while running Quillory: " + display_failure());

    // The configuration is built on a short-lived thread with a stack of its own, as large as a
    // main thread's (8 MiB), whatever the caller's limit; it is joined before the window opens.
    std::expected<qlr::shell::shell_config, std::string> config = std::unexpected("not built");
    if (!qlr::shell::run_on_thread(8 * 1024 * 1024, [&] { config = qlr::shell::build_config(); }))
        return fatal("unable to create thread with 8MiB stack");
    if (!config)
        return fatal("error: the generated start-up context failed during creation: " +
                     config.error());

    qlr::shell::run_window(*config, std::move(command_line));
    return 0;
}
