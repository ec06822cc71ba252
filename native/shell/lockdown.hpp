// What the page may do beyond its own origin: nothing. No navigation away, no new windows, no
// permissions, no downloads, no message boxes, no zoom, no browser chrome in the context menu.
#pragma once

#include <webkit2/webkit2.h>

namespace qlr::shell {

WebKitSettings* locked_settings(bool developer_extras);

void lock_down(WebKitWebView* view);

} // namespace qlr::shell
