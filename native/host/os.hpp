// What the commands ask of the operating system, and all of it: the command files call nothing
// else of the system. posix.cpp gives it here; a port to another system is one file beside it.
#pragma once

#include "host/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlr::os {

// The folders that may hold the user's application data, best first: $XDG_DATA_HOME, then
// ~/.local/share, with ~ from $HOME or else the system's record of the user; only absolute
// paths, each once. Empty when none can be named.
std::vector<std::string> data_folders();

// Whether the folder exists (following links) and this process may create files in it.
bool writable_folder(const std::string& path);

// When $XDG_DATA_HOME names something that cannot be a folder (a file, or a place where none can
// be made), it is removed from this process's environment, so that the store and the web view
// alike fall back to ~/.local/share; answers the sentence that says so. Called first in main.
std::optional<std::string> drop_unusable_data_home();

// Creates the folder and any missing parents; an existing folder is fine.
result<void> make_folders(const std::string& path);

// The whole file, or none when it holds more than `limit` bytes, judged by its size and again
// while reading (it may grow, or be a device that never ends). A FIFO does not stall it.
result<std::optional<std::string>> read_file(const std::string& path, std::size_t limit);

// The file that the path finally names: its symbolic links followed, each relative one from its
// own folder, up to 40 of them. The path itself when it is no link (or does not exist).
std::string final_target(const std::string& path);

// Whether the file exists and must not be written: nobody may write it by its mode (which root
// respects too), or this process may not.
bool read_only(const std::string& path);

// Called under the write lock with the target's bytes (null when there is no file); false leaves
// the target as it is. A target larger than `limit` is never the expected one. With `rewrite`,
// what is written is made from the target's bytes once they are as expected, in place of the
// bytes given, and a target that is gone is left so.
struct replace_check {
    std::size_t limit;
    std::function<bool(const std::string* current)> still_expected;
    std::function<result<std::string>(const std::string& current)> rewrite = nullptr;
};

enum class replaced { written, created, refused };

// Replaces the file by `bytes` through `temp`, a temporary file in the same folder: written,
// flushed, renamed over the target, then the folder flushed. A reader sees the old bytes or the
// new ones, whole. A replaced file keeps its owner and group (where the process may give them),
// its mode and its extended attributes (ACLs among them); a new one follows the umask. Writers of
// one target, in any process, take turns on the lock of `temp`, and a check runs within that
// turn, so no other writer of ours can come between it and the rename. A link at `temp` is
// removed, never written through; a failed write removes the temporary file.
result<replaced> replace_file(const std::string& path, const std::string& temp,
                              std::string_view bytes, const replace_check* check = nullptr);

// Writes a new file at `path` through `temp`, never over an existing one: false, and nothing
// written, when the name is taken.
result<bool> place_new_file(const std::string& path, const std::string& temp,
                            std::string_view bytes);

// Removes the files of the folder whose names end in `suffix` and that no writer holds: what
// writes killed midway left behind. Failures are ignored.
void remove_abandoned(const std::string& folder, std::string_view suffix);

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

// Removes the name itself: a link goes, the file it points to stays.
result<void> remove_file(const std::string& path);

// The identity of one file, as the system knows it.
struct file_id {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const file_id&) const = default;
};

// The file the path names now, following links; none when there is none.
std::optional<file_id> identity(const std::string& path);

// Takes the exclusive lock of the file (created when missing) for the rest of the process's
// life, without waiting: the locked file's identity, or none when another process holds it. The
// system drops the lock however the process ends.
result<std::optional<file_id>> lock_for_life(const std::string& path);

// The path itself when it is absolute; a relative one made absolute against the working folder,
// its folder resolved by the system and its own name kept. None when the folder cannot be.
std::optional<std::string> absolute_path(const std::string& path);

// Starts the desktop's file manager on the folder and returns at once, ignoring its outcome;
// "program not found" when there is none.
result<void> open_folder(const std::string& folder);

} // namespace qlr::os
