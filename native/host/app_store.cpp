/*
 * Maps bare names to files in one application data folder and reads, writes or deletes them there.
 * The folder is looked up, and created if needed, on each call instead of being remembered, so it
 * may differ between calls. The waiting folder is built on the backups folder and that on the data
 * folder, and a failure at any level is handed up unchanged.
 */
#include "host/app_store.hpp"

#include "host/os.hpp"
#include "host/text.hpp"
#include "host/user_files.hpp"

#include <glib.h>

namespace qlr {

namespace {

// Counted in bytes of UTF-8: 60 two-byte letters fit, 61 do not.
constexpr std::size_t longest_name = 120;

result<std::string> made_dir(std::string path) {
    if (auto made = os::make_folders(path); !made) return fail(made.error());
    return path;
}

bool name_char(char32_t c) {
    // The bound comes before the cast, which would cut U+0120 down to 0x20 and accept it as a
    // space.
    if (c > 0 && c < 0x80 &&
        std::string_view(" ._-&()").find(static_cast<char>(c)) != std::string_view::npos)
        return true;
    return alphanumeric(c);
}

} // namespace

result<std::string> app_dir() {
    // The first folder that takes files; a folder that cannot be written (a read-only disk, a
    // folder of another user's) would lose every save, so the next one is used.
    std::optional<result<std::string>> first;
    for (const auto& folder : os::data_folders()) {
        auto made = made_dir(folder + "/" QUILLORY_APP_ID);
        if (made && os::writable_folder(*made)) return made;
        if (!first) first = std::move(made);
    }
    if (!first) return fail("unknown path");
    // When no folder takes files, the first one's outcome stands, be it an error or a path that
    // was created but is not writable.
    return *first;
}

result<std::string> backup_dir() {
    const auto app = app_dir();
    if (!app) return app;
    return made_dir(*app + "/backups");
}

result<std::string> waiting_dir() {
    const auto backups = backup_dir();
    if (!backups) return backups;
    return made_dir(*backups + "/waiting");
}

result<std::string> safe_name(const std::string& name) {
    // The UTF-8 check must pass before the loop below, since GLib's stepping functions expect
    // valid text. Refusing a leading dot also rules out "." and "..".
    if (name.empty() || name.size() > longest_name || name.front() == '.' || !valid_utf8(name))
        return fail("Invalid name");
    for (const char* c = name.data(); c < name.data() + name.size(); c = g_utf8_next_char(c))
        if (!name_char(g_utf8_get_char(c))) return fail("Invalid name");
    return name;
}

result<std::string> named_path(const result<std::string>& dir, const std::string& name) {
    if (!dir) return fail(dir.error());
    const auto safe = safe_name(name);
    if (!safe) return fail(safe.error());
    return *dir + "/" + *safe;
}

reply app_read(const std::string& name) {
    const auto path = named_path(app_dir(), name);
    if (!path) return fail(path.error());
    // A missing file is the usual answer at start-up, not a failure.
    if (!os::is_regular_file(*path)) return nullptr;
    return as_reply(read_limited(*path));
}

reply app_write(const std::string& name, std::string_view text) {
    const auto path = named_path(app_dir(), name);
    if (!path) return fail(path.error());
    return as_reply(write_atomic(*path, text));
}

reply app_delete(const std::string& name) {
    const auto path = named_path(app_dir(), name);
    if (!path) return fail(path.error());
    // Deleting a file that is not there succeeds, so a repeated call does no harm.
    if (!os::is_regular_file(*path)) return nullptr;
    return as_reply(os::remove_file(*path));
}

} // namespace qlr
