#include "host/user_files.hpp"

#include "host/base64.hpp"
#include "host/os.hpp"
#include "host/text.hpp"

#include <charconv>
#include <cstdint>
#include <functional>
#include <nettle/sha2.h>

namespace qlr {

namespace {

constexpr std::size_t read_limit = 20 * 1024 * 1024;

// The temporary file of a write: the extension replaced by "qlr-saving", in the same folder.
std::string saving_path(std::string_view path) {
    const auto ext = extension(path);
    const auto stem = ext ? path.substr(0, path.size() - ext->size() - 1) : path;
    return std::string(stem) + ".qlr-saving";
}

// A user's read-only file is left as it is: rename(2) would replace it all the same.
result<std::string> writable_user_path(const std::string& path, std::string_view required) {
    auto accepted = user_path(path, required);
    if (!accepted) return accepted;
    if (os::read_only(os::final_target(*accepted))) return fail("This file is read-only.");
    return accepted;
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
    return fail(not_supported);
}

result<std::string> read_limited(const std::string& path) {
    auto bytes = os::read_file(path, read_limit);
    if (!bytes) return fail(bytes.error());
    if (!*bytes) return fail("The file is too large.");
    if (!valid_utf8(**bytes)) return fail("stream did not contain valid UTF-8");
    return std::move(**bytes);
}

result<void> write_atomic(const std::string& path, std::string_view bytes) {
    // Through a link, so that a budget shared by a link keeps being the one file both open.
    const auto target = os::final_target(path);
    const auto replaced = os::replace_file(target, saving_path(target), bytes);
    if (!replaced) return fail(replaced.error());
    return {};
}

// Nettle's, which uses the processor's SHA instructions where it has them: five times GLib's speed
// (1 MB in 0.7 ms against 3.9), and the checked write digests the whole file at every save.
std::string sha256_hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (const std::uint8_t byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

reply read_text(const std::string& path) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    return as_reply(read_limited(*accepted));
}

reply write_text(const std::string& path, std::string_view text) {
    const auto accepted = writable_user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    return as_reply(write_atomic(*accepted, text));
}

reply write_base64(const std::string& path, std::string_view data) {
    const auto accepted = writable_user_path(path, "xlsx");
    if (!accepted) return fail(accepted.error());
    const auto bytes = base64_decode(data);
    if (!bytes) return fail(bytes.error());
    return as_reply(write_atomic(*accepted, *bytes));
}

reply file_exists(const std::string& path) {
    return user_path(path, "qlr") && os::is_regular_file(path);
}

namespace {

// The checked write of write_checked and write_checked_change, with what makes the bytes from
// the file's when they are made so.
reply replace_checked(const std::string& path, std::string_view text, std::string_view expected,
                      std::function<result<std::string>(const std::string&)> rewrite) {
    const auto accepted = writable_user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    const auto target = os::final_target(*accepted);
    const os::replace_check check{
        read_limit,
        [&](const std::string* current) { return !current || sha256_hex(*current) == expected; },
        std::move(rewrite)};
    const auto outcome = os::replace_file(target, saving_path(target), text, &check);
    if (!outcome) return fail(outcome.error());
    switch (*outcome) {
    case os::replaced::written:
        return "written";
    case os::replaced::created:
        return "created";
    case os::replaced::refused:
        break;
    }
    return check.rewrite && !os::is_regular_file(target) ? "gone" : "changed";
}

// A count written in decimal digits, and nothing else.
std::optional<std::size_t> count_of(std::string_view digits) {
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

} // namespace

reply write_checked(const std::string& path, std::string_view text, std::string_view expected) {
    return replace_checked(path, text, expected, nullptr);
}

reply write_checked_change(const std::string& path, std::string_view expected, std::string_view at,
                           std::string_view cut, std::string_view text) {
    const auto from = count_of(at);
    const auto length = count_of(cut);
    if (!from || !length || *length > SIZE_MAX - *from) return fail(change_not_fitting);
    return replace_checked(
        path, {}, expected, [&](const std::string& current) -> result<std::string> {
            const auto begin = byte_of_unit(current, *from);
            const auto end = byte_of_unit(current, *from + *length);
            if (!begin || !end) return fail(change_not_fitting);
            std::string changed;
            changed.reserve(current.size() - (*end - *begin) + text.size());
            changed.append(current, 0, *begin).append(text).append(current, *end);
            return changed;
        });
}

} // namespace qlr
