#pragma once

#include "host/reply.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qlr {

struct backup_info {
    std::string name;       // U+FFFD for each part that is not UTF-8
    std::uint64_t size;     // bytes
    std::uint64_t modified; // milliseconds since 1970, 0 for earlier times
    std::string path;       // the real file, for pruning and reading
};

// The backups, newest first (a stable sort: equal times keep the folder's order).
result<std::vector<backup_info>> list();

// The rotating backups: a new one never replaces another; the newest twenty are kept.
reply backup_write(const std::string& name, std::string_view text);
reply backup_list();
reply backup_read(const std::string& name);
reply open_backup_folder();

// Budgets waiting for their owner (an unsaved budget of a window without the slot, the versions
// kept when a file changed elsewhere, an unsaved budget put aside): kept in a folder of their
// own, which no rotation prunes, until the user restores or deletes them.
reply waiting_write(const std::string& name, std::string_view text);
reply waiting_update(const std::string& name, std::string_view text);
reply waiting_list();
reply waiting_read(const std::string& name);
reply waiting_delete(const std::string& name);

} // namespace qlr
