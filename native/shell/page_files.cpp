/*
 * Looks up a page file in the embedded table, unpacks it afresh on each call, and names its
 * content type from the path's ending.
 */
#include "shell/page_files.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <utility>

namespace qlr::shell {

std::optional<std::string> read_page_file(std::string_view path) {
    const auto files = embedded_page();
    // The path must match exactly, leading slash and case included; "/" does not stand for
    // "/index.html".
    const auto file =
        std::ranges::find_if(files, [&](const page_file& f) { return f.path == path; });
    if (file == files.end()) return std::nullopt;
    std::string bytes(file->size, '\0');
    // Passed in as the room available and overwritten with the bytes written. Longer data makes
    // the decoder fail, and shorter data is caught by comparing the sizes.
    std::size_t size = bytes.size();
    const auto result = BrotliDecoderDecompress(
        file->packed.size(), reinterpret_cast<const uint8_t*>(file->packed.data()), &size,
        reinterpret_cast<uint8_t*>(bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file->size) return std::nullopt;
    return bytes;
}

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types{{
        {".html", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".map", "application/json"},
    }};
    // No listed ending is the end of another, so the order does not matter: "/app.js.map" gets the
    // type of ".map", not of ".js".
    for (const auto& [ext, type] : types)
        if (path.ends_with(ext)) return type;
    return "application/octet-stream";
}

} // namespace qlr::shell
