// The page prints two A4 landscape pages that fill the sheet, so every print starts from a page
// setup without margins, and the file printer suggests the PDF that the page names.
#pragma once

#include <string>
#include <webkit2/webkit2.h>

namespace qlr::shell {

// The A4 sheet turned sideways, without margins; the caller owns it. WebKitGTK 2.50 prints blank
// pages once the print dialog has run with A4 in landscape orientation, so the sheet is a paper
// of its own, 297 by 210 mm, in portrait orientation: on paper and in the PDF the same page.
GtkPageSetup* full_sheet_page_setup();

// The print dialog that window.print() opens starts with that page setup and with the file
// printer writing `pdf_name` (which must outlive the view): an absolute path, or a bare name that
// goes into the user's documents folder, or the home folder without one. Empty leaves GTK's own.
void print_full_sheets(WebKitWebView* view, const std::string& pdf_name);

// The file URI of the PDF that `pdf_name` names, as above; empty for an empty name.
std::string pdf_uri(const std::string& pdf_name);

} // namespace qlr::shell
