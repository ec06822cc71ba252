#include "host/backups.hpp"

#include "host/app_store.hpp"
#include "host/file_manager.hpp"
#include "host/os_error.hpp"
#include "host/text.hpp"
#include "host/user_files.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <ranges>
#include <sys/stat.h>
#include <unistd.h>

namespace qlr {

namespace {

constexpr std::size_t backups_kept = 20;

std::uint64_t milliseconds(const timespec& time) {
    if (time.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
           static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

struct dir_closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

result<std::vector<backup_info>> list() {
    const auto dir = backup_dir();
    if (!dir) return fail(dir.error());
    const std::unique_ptr<DIR, dir_closer> entries(::opendir(dir->c_str()));
    if (!entries) return fail(err(errno));

    std::vector<backup_info> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (!entry && errno != 0) return fail(err(errno));
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (extension(name) != "qlr") continue;
        // Only the folder's own files count; a folder or link placed here by hand is not a backup.
        struct stat info;
        if (::fstatat(::dirfd(entries.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        found.push_back({lossy_utf8(name), static_cast<std::uint64_t>(info.st_size),
                         milliseconds(info.st_mtim), *dir + "/" + std::string(name)});
    }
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
        ::unlink(old.path.c_str());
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
    auto text = read_limited(*path);
    if (!text) return fail(text.error());
    return std::move(*text);
}

reply open_backup_folder() {
    const auto dir = backup_dir();
    if (!dir) return fail(dir.error());
    if (auto started = start_file_manager(*dir); !started) return fail(started.error());
    return nullptr;
}

} // namespace qlr
