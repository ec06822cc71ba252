#pragma once

#include "host/reply.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlr {

// The extension of the path's last component, as it stands (not lowered), or none.
std::optional<std::string_view> extension(std::string_view path);

// The refusal of a path that is not absolute or lacks the extension a command requires.
inline constexpr const char* not_supported = "This kind of file is not supported.";

// The path itself when it is absolute and has the required extension (lower case).
result<std::string> user_path(const std::string& path, std::string_view required);

// The whole file as UTF-8 text, at most 20 MiB.
result<std::string> read_limited(const std::string& path);

// Replaces the file by `bytes` through a flushed temporary file beside it, keeping its owner,
// group, mode and extended attributes. A link is written through: its target is replaced, the
// link stays. Writers of one target, in any process, take turns on the temporary file's lock.
result<void> write_atomic(const std::string& path, std::string_view bytes);

// The SHA-256 digest of the bytes, in lower-case hexadecimal.
std::string sha256_hex(std::string_view bytes);

reply read_text(const std::string& path);
reply write_text(const std::string& path, std::string_view text);
reply write_base64(const std::string& path, std::string_view data);
reply file_exists(const std::string& path);

// Writes the budget only while the file still holds what this window last read or wrote (its
// digest `expected`), or is gone: the check and the write are one turn of the writers' lock, so
// two windows saving one file cannot both win. "written" or "created" (there was no file), or
// "changed" when the file holds something else and was left as it is.
reply write_checked(const std::string& path, std::string_view text, std::string_view expected);

// The refusal of a change whose place is not within the file's text.
inline constexpr const char* change_not_fitting = "The change does not fit the file.";

// As write_checked, but with what changed rather than the whole text: the file's text with its
// UTF-16 code units from `at` (decimal digits), `cut` of them, replaced by `text`. Since the file
// must hold what this window last read or wrote, the change meets the text it was made from.
// "gone" when there is no file to change, which is left so.
reply write_checked_change(const std::string& path, std::string_view expected, std::string_view at,
                           std::string_view cut, std::string_view text);

} // namespace qlr
