/*
 * Prepares what the window needs and runs work on a thread with a stack of a chosen size.
 * build_config stops at the first piece that is missing or cannot be drawn and returns the reason
 * as text, so a configuration it returns has an icon for each size.
 */
#include "shell/startup.hpp"

#include "shell/page_files.hpp"

#include <gio/gio.h>
#include <pthread.h>

namespace qlr::shell {
namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

std::expected<shell_config, std::string> build_config() {
    if (!read_page_file("/index.html")) return std::unexpected("the page has no index.html");
    const auto svg = read_page_file("/img/app-icon.svg");
    if (!svg) return std::unexpected("the page has no app icon");
    shell_config config;
    for (const int size : {32, 64, 128, 256}) {
        // Each size needs a new stream, since drawing reads the last one to its end. The stream
        // only borrows the bytes of `svg`.
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_data(
            svg->data(), static_cast<gssize>(svg->size()), nullptr);
        GError* error = nullptr;
        GdkPixbuf* icon =
            gdk_pixbuf_new_from_stream_at_scale(stream, size, size, TRUE, nullptr, &error);
        if (!icon) {
            std::string reason = std::string("the app icon cannot be drawn: ") + error->message;
            g_error_free(error);
            return std::unexpected(reason);
        }
        config.icons.emplace_back(icon);
    }
    return config;
}

bool run_on_thread(std::size_t stack_size, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    // A stack size the system refuses ends the chain here, before any thread exists.
    const bool made = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                      pthread_create(&thread, &attributes, run_work,
                                     const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    // The thread holds only a pointer to the caller's `work`, so returning before it ends could
    // leave that pointer dangling.
    if (made) pthread_join(thread, nullptr);
    return made;
}

} // namespace qlr::shell
