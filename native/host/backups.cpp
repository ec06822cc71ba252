#include "host/backups.hpp"

#include "host/app_store.hpp"
#include "host/os.hpp"
#include "host/os_error.hpp"
#include "host/text.hpp"
#include "host/user_files.hpp"

#include <algorithm>
#include <cerrno>
#include <ranges>

namespace qlr {

namespace {

constexpr std::size_t backups_kept = 20;
// Enough for every window of one user writing in the same millisecond.
constexpr int suffixes_tried = 100;

result<std::vector<backup_info>> list_in(const result<std::string>& dir) {
    if (!dir) return fail(dir.error());
    // Only the folder's own files count; a folder or link placed here by hand is not a backup.
    const auto files = os::files_in(*dir);
    if (!files) return fail(files.error());

    std::vector<backup_info> found;
    for (const auto& file : *files)
        if (extension(file.name) == "qlr")
            found.push_back(
                {lossy_utf8(file.name), file.size, file.modified, *dir + "/" + file.name});
    std::ranges::stable_sort(found, std::ranges::greater{}, &backup_info::modified);
    return found;
}

reply listed(const result<std::vector<backup_info>>& backups) {
    if (!backups) return fail(backups.error());
    auto answer = nlohmann::ordered_json::array();
    for (const auto& backup : *backups)
        answer.push_back(
            {{"name", backup.name}, {"size", backup.size}, {"modified", backup.modified}});
    return answer;
}

// "Plan.qlr", then "Plan (2).qlr", "Plan (3).qlr" and so on.
std::string with_suffix(const std::string& name, int n) {
    if (n == 1) return name;
    return name.substr(0, name.size() - 4) + " (" + std::to_string(n) + ").qlr";
}

// A new file under the name, or the first free one of its suffixed forms: never over another.
reply write_new(const result<std::string>& dir, const std::string& name, std::string_view text) {
    const auto safe = safe_name(name);
    if (!safe) return fail(safe.error());
    if (!safe->ends_with(".qlr")) return fail("Invalid name");
    if (!dir) return fail(dir.error());
    for (int n = 1; n <= suffixes_tried; ++n) {
        const std::string taken = with_suffix(*safe, n);
        const std::string path = *dir + "/" + taken;
        const auto placed =
            os::place_new_file(path, path.substr(0, path.size() - 4) + ".qlr-saving", text);
        if (!placed) return fail(placed.error());
        if (*placed) return taken;
    }
    return fail(err(EEXIST));
}

// The file of a listed name, as the listing gave it (a name that is not UTF-8, or longer than a
// new name may be, included); else the name itself, when it may be one.
reply read_in(const result<std::string>& dir, const std::string& name) {
    if (!dir) return fail(dir.error());
    if (const auto all = list_in(dir)) {
        const auto found = std::ranges::find(*all, name, &backup_info::name);
        if (found != all->end()) return as_reply(read_limited(found->path));
    }
    const auto path = named_path(dir, name);
    if (!path) return fail(path.error());
    return as_reply(read_limited(*path));
}

} // namespace

result<std::vector<backup_info>> list() {
    return list_in(backup_dir());
}

reply backup_write(const std::string& name, std::string_view text) {
    const auto safe = safe_name(name);
    if (!safe) return fail(safe.error());
    if (!safe->ends_with(".qlr")) return fail("Invalid name");
    const auto dir = backup_dir();
    auto written = write_new(dir, *safe, text);
    if (!written) return written;

    // What writes killed midway left behind is cleared with the old backups.
    os::remove_abandoned(*dir, ".qlr-saving");
    const auto backups = list();
    if (!backups) return fail(backups.error());
    // A deletion that fails leaves one backup too many until a later prune succeeds.
    for (const auto& old : *backups | std::views::drop(backups_kept))
        (void)os::remove_file(old.path);
    return written;
}

reply backup_list() {
    return listed(list());
}

reply backup_read(const std::string& name) {
    return read_in(backup_dir(), name);
}

reply open_backup_folder() {
    const auto dir = backup_dir();
    if (!dir) return fail(dir.error());
    return as_reply(os::open_folder(*dir));
}

reply waiting_write(const std::string& name, std::string_view text) {
    const auto dir = waiting_dir();
    auto written = write_new(dir, name, text);
    if (written) os::remove_abandoned(*dir, ".qlr-saving");
    return written;
}

reply waiting_update(const std::string& name, std::string_view text) {
    const auto safe = safe_name(name);
    if (!safe) return fail(safe.error());
    if (!safe->ends_with(".qlr")) return fail("Invalid name");
    const auto path = named_path(waiting_dir(), *safe);
    if (!path) return fail(path.error());
    return as_reply(write_atomic(*path, text));
}

reply waiting_list() {
    return listed(list_in(waiting_dir()));
}

reply waiting_read(const std::string& name) {
    return read_in(waiting_dir(), name);
}

reply waiting_delete(const std::string& name) {
    const auto dir = waiting_dir();
    if (!dir) return fail(dir.error());
    const auto all = list_in(dir);
    if (!all) return fail(all.error());
    const auto found = std::ranges::find(*all, name, &backup_info::name);
    // Gone already (deleted in another window): what was asked for holds.
    if (found == all->end()) return nullptr;
    return as_reply(os::remove_file(found->path));
}

} // namespace qlr
