#include "host/base64.hpp"

#include <array>
#include <cstdint>

namespace qlr {

namespace {

constexpr std::int8_t no_symbol = -1;

constexpr std::array<std::int8_t, 256> symbol_values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(no_symbol);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

std::string byte_at(std::string_view what, unsigned char byte, std::size_t offset) {
    return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) +
           ".";
}

} // namespace

result<std::string> base64_decode(std::string_view text) {
    // The text must be symbols followed only by "=": find where the padding starts.
    const std::size_t pad = text.find('=');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '=') continue;
        if (symbol_values[byte] == no_symbol) return fail(byte_at("Invalid symbol", byte, i));
        if (i > pad) return fail(byte_at("Invalid symbol", '=', pad));
    }
    const std::size_t symbols = std::min(pad, text.size());
    const std::size_t padding = text.size() - symbols;
    const std::size_t tail = symbols % 4;

    // Padding may only follow the second or third symbol of a block of four.
    if (padding > 0 && tail < 2) return fail(byte_at("Invalid symbol", '=', symbols));
    if (tail == 1) return fail("Invalid input length: " + std::to_string(symbols));
    if (padding != (4 - tail) % 4) return fail("Invalid padding");

    // The bits of the last symbol that fall past the last whole byte must be zero.
    if (tail > 0) {
        const auto last = static_cast<unsigned char>(text[symbols - 1]);
        const int unused_bits = tail == 2 ? 0x0f : 0x03;
        if (symbol_values[last] & unused_bits)
            return fail(byte_at("Invalid last symbol", last, symbols - 1));
    }

    std::string bytes;
    bytes.reserve(symbols / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        bits = (bits << 6) |
               static_cast<std::uint32_t>(symbol_values[static_cast<unsigned char>(text[i])]);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

} // namespace qlr
