#include "host/backups.hpp"

#include "host/app_store.hpp"
#include "host/os.hpp"
#include "host/text.hpp"
#include "host/user_files.hpp"

#include <algorithm>
#include <ranges>

namespace qlr {

namespace {

constexpr std::size_t backups_kept = 20;

} // namespace

result<std::vector<backup_info>> list() {
    const auto dir = backup_dir();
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

reply backup_write(const std::string& name, const std::string& text) {
    const auto safe = safe_name(name);
    if (!safe) return fail(safe.error());
    if (!safe->ends_with(".qlr")) return fail("Invalid name");
    const auto dir = backup_dir();
    if (!dir) return fail(dir.error());
    if (auto written = write_atomic(*dir + "/" + *safe, text); !written)
        return fail(written.error());

    const auto backups = list();
    if (!backups) return fail(backups.error());
    // A deletion that fails leaves one backup too many until a later prune succeeds.
    for (const auto& old : *backups | std::views::drop(backups_kept))
        (void)os::remove_file(old.path);
    return nullptr;
}

reply backup_list() {
    const auto backups = list();
    if (!backups) return fail(backups.error());
    auto answer = nlohmann::ordered_json::array();
    for (const auto& backup : *backups)
        answer.push_back(
            {{"name", backup.name}, {"size", backup.size}, {"modified", backup.modified}});
    return answer;
}

reply backup_read(const std::string& name) {
    const auto path = named_path(backup_dir(), name);
    if (!path) return fail(path.error());
    return as_reply(read_limited(*path));
}

reply open_backup_folder() {
    const auto dir = backup_dir();
    if (!dir) return fail(dir.error());
    return as_reply(os::open_folder(*dir));
}

} // namespace qlr
