#include "shell/printing.hpp"

namespace qlr::shell {
namespace {

// Runs before the default handler, which opens the dialog with the operation's page setup.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer) {
    g_autoptr(GtkPageSetup) setup = full_sheet_a4_landscape();
    webkit_print_operation_set_page_setup(operation, setup);
    return FALSE;
}

} // namespace

GtkPageSetup* full_sheet_a4_landscape() {
    GtkPageSetup* setup = gtk_page_setup_new();
    g_autoptr(GtkPaperSize) a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup, a4);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
    return setup;
}

void print_full_sheets(WebKitWebView* view) {
    g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
}

} // namespace qlr::shell
