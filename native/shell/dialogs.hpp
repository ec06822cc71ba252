// The open-file and save-file dialogs (native, so desktop portals are used where present).
#pragma once

#include "shell/page_reply.hpp"

#include <expected>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qlr::shell {

struct file_filter {
    std::string name;
    std::vector<std::string> extensions; // without the dot: "qlr"
};

struct pick {
    bool save = false;
    std::string name;   // the save dialog's suggested file name
    std::string folder; // where the save dialog starts: the budget's folder, or empty
    std::vector<file_filter> filters;
};

// Reads the page's filter list, [{name, extensions: ["qlr"]}]; nothing when it has another shape.
std::optional<std::vector<file_filter>> read_filters(const nlohmann::json& filters);

// Shows the dialog over the window; answers the chosen path, or null when it is cancelled or
// closed.
void show_pick(GtkWindow* parent, pick request, page_reply answer);

// Adds a budget file to the desktop's recently used files, opened again with the program's own
// command, so that the file manager's Recent opens it in Quillory.
void note_recent(const std::string& path);

} // namespace qlr::shell
