// The page prints two A4 landscape pages that fill the sheet, so every print starts from that
// page setup without margins.
#pragma once

#include <webkit2/webkit2.h>

namespace qlr::shell {

// A4 in landscape with no margins; the caller owns it.
GtkPageSetup* full_sheet_a4_landscape();

// The print dialog that window.print() opens starts with that page setup.
void print_full_sheets(WebKitWebView* view);

} // namespace qlr::shell
