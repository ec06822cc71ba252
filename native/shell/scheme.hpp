// The page's own origin: a custom scheme serving the embedded files, secure and CORS-enabled (so
// that module scripts and crypto.subtle work), never local.
#pragma once

#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace qlr::shell {

// quillory://app/, named here only.
inline constexpr const char* page_scheme = "quillory";
inline constexpr const char* page_host = "app";

// A URI of the page's origin: page_uri("index.html") is quillory://app/index.html.
std::string page_uri(std::string_view path);

bool is_page_uri(std::string_view uri);

void serve_page(WebKitWebContext* context);

} // namespace qlr::shell
