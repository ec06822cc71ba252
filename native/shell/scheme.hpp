// The page's own origin: a custom scheme serving the embedded files, secure and CORS-enabled (so
// that module scripts and crypto.subtle work), never local.
#pragma once

#include <string_view>
#include <webkit2/webkit2.h>

namespace qlr::shell {

inline constexpr std::string_view page_origin = "quillory://app/";
inline constexpr const char* start_uri = "quillory://app/index.html";

bool is_page_uri(std::string_view uri);

void serve_page(WebKitWebContext* context);

} // namespace qlr::shell
