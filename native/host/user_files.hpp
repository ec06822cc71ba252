#pragma once

#include "host/reply.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qlr {

// The extension of the path's last component, as it stands (not lowered), or none.
std::optional<std::string_view> extension(std::string_view path);

// The path itself when it is absolute and has the required extension (lower case).
result<std::string> user_path(const std::string& path, std::string_view required);

// The whole file as UTF-8 text, at most 20 MiB.
result<std::string> read_limited(const std::string& path);

// Replaces the file by `bytes` through a flushed temporary file beside it, keeping its permissions.
// Writers of one target, in any process, take turns on the temporary file's lock.
result<void> write_atomic(const std::string& path, std::string_view bytes);

reply read_text(const std::string& path);
reply write_text(const std::string& path, const std::string& text);
reply write_base64(const std::string& path, const std::string& data);
reply file_exists(const std::string& path);

} // namespace qlr
