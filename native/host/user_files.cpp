#include "host/user_files.hpp"

#include "host/base64.hpp"
#include "host/os.hpp"
#include "host/text.hpp"

namespace qlr {

namespace {

constexpr std::size_t read_limit = 20 * 1024 * 1024;

// The temporary file of a write: the extension replaced by "qlr-saving", in the same folder.
std::string saving_path(std::string_view path) {
    const auto ext = extension(path);
    const auto stem = ext ? path.substr(0, path.size() - ext->size() - 1) : path;
    return std::string(stem) + ".qlr-saving";
}

} // namespace

std::optional<std::string_view> extension(std::string_view path) {
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

result<std::string> user_path(const std::string& path, std::string_view required) {
    const auto ext = extension(path);
    // A NUL byte would silently cut the path short at the system call.
    const bool whole = path.find('\0') == std::string::npos;
    if (whole && path.starts_with('/') && ext && ascii_lower(*ext) == required) return path;
    return fail("This kind of file is not supported.");
}

result<std::string> read_limited(const std::string& path) {
    auto bytes = os::read_file(path, read_limit);
    if (!bytes) return fail(bytes.error());
    if (!*bytes) return fail("The file is too large.");
    if (!valid_utf8(**bytes)) return fail("stream did not contain valid UTF-8");
    return std::move(**bytes);
}

result<void> write_atomic(const std::string& path, std::string_view bytes) {
    return os::replace_file(path, saving_path(path), bytes);
}

reply read_text(const std::string& path) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    return as_reply(read_limited(*accepted));
}

reply write_text(const std::string& path, const std::string& text) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    return as_reply(write_atomic(*accepted, text));
}

reply write_base64(const std::string& path, const std::string& data) {
    const auto accepted = user_path(path, "xlsx");
    if (!accepted) return fail(accepted.error());
    const auto bytes = base64_decode(data);
    if (!bytes) return fail(bytes.error());
    return as_reply(write_atomic(*accepted, *bytes));
}

reply file_exists(const std::string& path) {
    return user_path(path, "qlr") && os::is_regular_file(path);
}

} // namespace qlr
