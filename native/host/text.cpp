#include "host/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <glib.h>
#include <iterator>
#include <other_alphabetic.hpp>

namespace qlr {

namespace {

// Length of the pure-ASCII prefix, eight bytes at a time: budgets are mostly ASCII JSON.
std::size_t ascii_prefix(std::string_view bytes) {
    std::size_t i = 0;
    for (std::uint64_t block; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&block, bytes.data() + i, 8);
        if (block & 0x8080808080808080u) break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Length of the well-formed start of `bytes`. Each character past the ASCII runs goes to GLib on
// its own: handed the rest, GLib would scan it byte by byte, and refuse a NUL that UTF-8 allows.
std::size_t well_formed_prefix(std::string_view bytes) {
    for (std::size_t i = 0;;) {
        i += ascii_prefix(bytes.substr(i));
        if (i == bytes.size()) return i;
        const std::size_t length = std::min<std::size_t>(
            g_utf8_skip[static_cast<unsigned char>(bytes[i])], bytes.size() - i);
        if (!g_utf8_validate_len(bytes.data() + i, length, nullptr)) return i;
        i += length;
    }
}

// Length of the ill-formed part at the start of `bytes`: its longest start that some well-formed
// character begins with, at least one byte (Unicode's maximal subpart, which gets one U+FFFD).
// GLib's own repair would replace each byte.
std::size_t ill_formed_part(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // The character's length and its second byte's range (the later ones are 80..BF), which
    // keeps out overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    std::size_t n = 1;
    for (; n < length && n < bytes.size(); ++n, low = 0x80, high = 0xBF) {
        const auto next = static_cast<unsigned char>(bytes[n]);
        if (next < low || next > high) break;
    }
    return n;
}

} // namespace

bool valid_utf8(std::string_view bytes) {
    return well_formed_prefix(bytes) == bytes.size();
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t good = well_formed_prefix(bytes);
        out.append(bytes.substr(0, good));
        bytes.remove_prefix(good);
        if (bytes.empty()) break;
        out += "\uFFFD";
        bytes.remove_prefix(ill_formed_part(bytes));
    }
    return out;
}

std::optional<std::size_t> byte_of_unit(std::string_view bytes, std::size_t unit) {
    std::size_t at = 0;
    while (unit > 0 && at < bytes.size()) {
        const std::size_t ascii = ascii_prefix(bytes.substr(at, unit));
        at += ascii;
        unit -= ascii;
        if (unit == 0 || at == bytes.size()) break;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t units = length == 4 ? 2 : 1;
        if (units > unit) return std::nullopt;
        unit -= units;
        at = std::min(bytes.size(), at + length);
    }
    if (unit > 0) return std::nullopt;
    return at;
}

bool alphanumeric(char32_t c) {
    switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        break;
    }
    if (g_unichar_isalpha(c)) return true;
    constexpr auto& ranges = unicode::other_alphabetic;
    static_assert(std::ranges::is_sorted(ranges, {}, [](const auto& r) { return r[0]; }));
    // The range after the last one that starts at or before c.
    const auto* after = std::ranges::upper_bound(ranges, c, {}, [](const auto& r) { return r[0]; });
    return after != std::begin(ranges) && c <= (*std::prev(after))[1];
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace qlr
