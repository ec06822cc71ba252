// The start-up configuration: everything the window needs, built before it opens.
#pragma once

#include "shell/gobject.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>
#include <vector>

namespace qlr::shell {

struct shell_config {
    const char* title = "Quillory";
    int width = 1360;
    int height = 880;
    int min_width = 1100;
    int min_height = 680;
    std::vector<gobject_ptr<GdkPixbuf>> icons; // the app icon at a few sizes
};

std::expected<shell_config, std::string> build_config();

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits for it. False when
// such a thread cannot be made.
bool run_on_thread(std::size_t stack_size, const std::function<void()>& work);

} // namespace qlr::shell
