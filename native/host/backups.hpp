#pragma once

#include "host/reply.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace qlr {

struct backup_info {
    std::string name;       // U+FFFD for each part that is not UTF-8
    std::uint64_t size;     // bytes
    std::uint64_t modified; // milliseconds since 1970, 0 for earlier times
    std::string path;       // the real file, for pruning
};

// The backups, newest first (a stable sort: equal times keep the folder's order).
result<std::vector<backup_info>> list();

reply backup_write(const std::string& name, const std::string& text);
reply backup_list();
reply backup_read(const std::string& name);
reply open_backup_folder();

} // namespace qlr
