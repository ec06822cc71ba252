// The shell's side of the script bridge: the page's requests arrive as messages on one handler,
// host commands go to the dispatcher on this (the main) thread one at a time, and every request
// is answered exactly once.
#pragma once

#include "shell/page_reply.hpp"

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace qlr::shell {

extern const char* const bridge_script; // bridge.js

struct bridge {
    std::vector<std::string> command_line; // as launch_path sees it, program path first
    std::string key; // new at each start; only the script in the page's main frame holds it
    GtkWindow* window = nullptr;
    bool page_handles_close = false;      // the page has registered a close handler
    std::optional<page_reply> close_wait; // held until the close button is pressed
    std::string print_name; // the PDF the print dialog suggests, as the page last named it
};

// Defines `quillory` in the main frame of the page's own origin and routes its messages to `b`,
// which must outlive the manager. A message without the bridge's key is refused: it comes from
// another frame, or from a script that went round the bridge.
void attach_bridge(WebKitUserContentManager* manager, bridge& b);

// The close button was pressed. True when the page takes over: its handler is told (or is
// already running) and destroys the window when done.
bool hand_close_to_page(bridge& b);

// A new document (or none, after a crash) starts without a close handler.
void forget_page(bridge& b);

} // namespace qlr::shell
