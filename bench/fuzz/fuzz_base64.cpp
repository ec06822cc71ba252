// base64_decode: any text either decodes to bytes that encode back to exactly that text (the
// padding and the spare bits are canonical) or fails with one of the four error texts; and any
// bytes, encoded, decode back to themselves.
#include "check.hpp"
#include "host/base64.hpp"

#include <string>

namespace {

using qlr_fuzz::require;

std::string encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= n ? alphabet[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// "<what> <byte>, offset <offset>." naming a byte that is really there.
bool names_a_byte(std::string_view error, std::string_view what, std::string_view text) {
    if (!error.starts_with(what)) return false;
    const auto rest = std::string(error.substr(what.size()));
    unsigned byte = 0;
    std::size_t offset = 0;
    int used = 0;
    if (std::sscanf(rest.c_str(), "%u, offset %zu.%n", &byte, &offset, &used) != 2 ||
        static_cast<std::size_t>(used) != rest.size())
        return false;
    return offset < text.size() && static_cast<unsigned char>(text[offset]) == byte;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const auto text = qlr_fuzz::as_text(data, size);
    const auto decoded = qlr::base64_decode(text);
    if (decoded) {
        require(encode(*decoded) == text, "a decoded text encodes back to itself");
    } else {
        const auto& error = decoded.error();
        require(names_a_byte(error, "Invalid symbol ", text) ||
                    names_a_byte(error, "Invalid last symbol ", text) ||
                    error.starts_with("Invalid input length: ") || error == "Invalid padding",
                "a refusal is one of the four texts");
    }
    const auto round_trip = qlr::base64_decode(encode(text));
    require(round_trip && *round_trip == text, "encoded bytes decode back to themselves");
    return 0;
}
