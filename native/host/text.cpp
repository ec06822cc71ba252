#include "host/text.hpp"

#include <cstdint>
#include <cstring>
#include <unicode/utf8.h>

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

} // namespace

bool valid_utf8(std::string_view bytes) {
    for (std::size_t start = 0; start < bytes.size();) {
        start += ascii_prefix(bytes.substr(start));
        if (start == bytes.size()) break;
        // ICU lengths are int32_t; decode one character, then go back to the fast scan.
        const auto rest = bytes.substr(start, 4);
        std::int32_t i = 0;
        UChar32 c;
        U8_NEXT(rest.data(), i, static_cast<std::int32_t>(rest.size()), c);
        if (c < 0) return false;
        start += static_cast<std::size_t>(i);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    const auto n = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes.data(), i, n, c);
        if (c < 0)
            out += "\uFFFD";
        else
            out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace qlr
