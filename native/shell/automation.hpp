// Test-only facilities, compiled into the automation build alone (QUILLORY_AUTOMATION): being
// driven by WebKitWebDriver, and printing to a PDF without a dialog.
#pragma once

#include <webkit2/webkit2.h>

namespace qlr::shell {

// WebKitWebDriver starts the program with WEBKIT_INSPECTOR_SERVER set.
bool driven_by_webdriver();

// Lets the driver's session take `view`, which must have been made controlled by automation.
void accept_automation(WebKitWebContext* context, WebKitWebView* view);

// With QUILLORY_PRINT_TO_PDF naming a file (an absolute path), window.print() writes the pages
// there, on the sheet the print dialog starts with, instead of opening the dialog.
void print_to_pdf_for_tests(WebKitWebView* view);

} // namespace qlr::shell
