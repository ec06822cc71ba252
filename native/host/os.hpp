// What the commands ask of the operating system, and all of it: the command files call nothing
// else of the system. posix.cpp gives it here; a port to another system is one file beside it.
#pragma once

#include "host/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlr::os {

// The user's folder for application data ($XDG_DATA_HOME, else ~/.local/share); none when the
// environment names neither as an absolute path.
std::optional<std::string> data_folder();

// Creates the folder and any missing parents; an existing folder is fine.
result<void> make_folders(const std::string& path);

// The whole file, or none when it holds more than `limit` bytes, judged by its size and again
// while reading (it may grow, or be a device that never ends). A FIFO does not stall it.
result<std::optional<std::string>> read_file(const std::string& path, std::size_t limit);

// Replaces the file by `bytes` through `temp`, a temporary file in the same folder: written,
// flushed, renamed over the target, then the folder flushed. A reader sees the old bytes or the
// new ones, whole. A replaced file keeps its permissions, a new one follows the umask. Writers of
// one target, in any process, take turns on the lock of `temp`; a link there is removed, never
// written through.
result<void> replace_file(const std::string& path, const std::string& temp, std::string_view bytes);

struct folder_file {
    std::string name;       // as the system gives it, not always UTF-8
    std::uint64_t size;     // bytes
    std::uint64_t modified; // milliseconds since 1970, 0 for earlier times
};

// The regular files directly in the folder, in the folder's order. A link is not followed, so
// neither a link nor a folder is listed.
result<std::vector<folder_file>> files_in(const std::string& folder);

// Whether the path names a regular file, following links.
bool is_regular_file(const std::string& path);

result<void> remove_file(const std::string& path);

// Takes the exclusive lock of the file (created when missing) for the rest of the process's
// life, without waiting: false when another process holds it. Asked again after it succeeded,
// it answers false, so the caller remembers. The system drops the lock however the process ends.
result<bool> lock_for_life(const std::string& path);

// The path itself when it is absolute; a relative one made absolute against the working folder,
// its folder resolved by the system and its own name kept. None when the folder cannot be.
std::optional<std::string> absolute_path(const std::string& path);

// Starts the desktop's file manager on the folder and returns at once, ignoring its outcome;
// "program not found" when there is none.
result<void> open_folder(const std::string& folder);

} // namespace qlr::os
