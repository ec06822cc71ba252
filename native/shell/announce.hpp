// A text for a screen reader to speak now, whatever has the focus: the page's toasts.
#pragma once

#include <gtk/gtk.h>
#include <string>

namespace qlr::shell {

// Speaks `text` through the accessibility of `window`. Without a screen reader it does nothing.
void announce(GtkWindow* window, const std::string& text);

} // namespace qlr::shell
