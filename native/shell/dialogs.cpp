/*
 * Runs the file chooser without blocking: show_pick builds and shows it, then returns, and the
 * answer goes out later from on_response, on GTK's main loop. Between the two, the dialog and the
 * page's reply live in one heap object that the signal carries as its data. read_filters checks
 * the page's JSON before it becomes the filters that show_pick turns into patterns.
 */
#include "shell/dialogs.hpp"

#include <glib.h>

namespace qlr::shell {
namespace {

// Owns the dialog and the unanswered reply while the user chooses; on_response deletes it, so it
// must not be touched after a response.
struct pending_pick {
    gobject_ptr<GtkFileChooserNative> dialog;
    page_reply answer;
};

// Patterns are matched case-sensitively, and Plan.QLR is a budget file too.
std::string any_case_pattern(const std::string& extension) {
    // For example, "qlr" becomes "*.[qQ][lL][rR]", and a "*" inside an extension becomes "[*]", so
    // that it matches only itself.
    std::string pattern = "*.";
    for (const char c : extension) {
        if (g_ascii_isalpha(c))
            pattern += {'[', g_ascii_tolower(c), g_ascii_toupper(c), ']'};
        else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            pattern += {'[', c, ']'};
        else
            pattern += c;
    }
    return pattern;
}

void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
    auto* pending = static_cast<pending_pick*>(data);
    g_autofree char* path = response == GTK_RESPONSE_ACCEPT
                                ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                                : nullptr;
    pending->answer.ok(path ? nlohmann::ordered_json(path) : nlohmann::ordered_json(nullptr));
    // Drops the dialog's last owned reference; the signal emission holds its own until the
    // handlers return.
    delete pending;
}

} // namespace

std::optional<std::vector<file_filter>> read_filters(const nlohmann::json& filters) {
    if (!filters.is_array()) return std::nullopt;
    std::vector<file_filter> out;
    for (const auto& entry : filters) {
        // The order matters: a const json object must not be indexed with a key it lacks. One
        // malformed entry rejects the whole list, while an empty list is valid and gives no
        // filters.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("extensions") || !entry["extensions"].is_array())
            return std::nullopt;
        file_filter filter{entry["name"].get<std::string>(), {}};
        for (const auto& extension : entry["extensions"]) {
            if (!extension.is_string()) return std::nullopt;
            filter.extensions.push_back(extension.get<std::string>());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

void show_pick(GtkWindow* parent, pick request, page_reply answer) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.save ? "Save As" : "Open", parent,
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        request.save ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const auto& filter : request.filters) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(f, any_case_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, f); // takes the floating reference
    }
    if (request.save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // An empty or relative folder is skipped, and the chooser then picks its own starting
        // place.
        if (g_path_is_absolute(request.folder.c_str()))
            gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
        gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    }
    auto* pending = new pending_pick{gobject_ptr<GtkFileChooserNative>(dialog), std::move(answer)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void note_recent(const std::string& path) {
    // The conversion fails for a path that is not absolute, and then nothing is recorded.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    char mime[] = "application/x-quillory-budget";
    char app[] = "Quillory";
    char exec[] = "quillory %f";
    GtkRecentData data{};
    data.mime_type = mime;
    data.app_name = app;
    data.app_exec = exec;
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
}

} // namespace qlr::shell
