// The page's files, carried in the program brotli-compressed and served by their URL paths.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qlr::shell {

struct page_file {
    std::string_view path; // "/index.html"
    std::size_t size;      // bytes once decompressed
    std::string_view packed;
};

// Generated at build time from page/ and the spreadsheet writer.
std::span<const page_file> embedded_page();

// The file's bytes, or nothing for a path that the page does not have (or a damaged entry).
std::optional<std::string> read_page_file(std::string_view path);

// The Content-Type for a page path; module scripts need a strict JavaScript type.
std::string_view content_type(std::string_view path);

} // namespace qlr::shell
