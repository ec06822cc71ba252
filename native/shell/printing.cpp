/*
 * Prepares each print before the dialog opens: on_print gives the operation a page setup without
 * margins and, when a PDF name is known, settings that aim the file printer at it. pdf_uri turns
 * that name into a file URI.
 */
#include "shell/printing.hpp"

namespace qlr::shell {
namespace {

// Runs before the default handler, which opens the dialog with the operation's page setup and
// print settings.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    g_autoptr(GtkPageSetup) setup = full_sheet_page_setup();
    webkit_print_operation_set_page_setup(operation, setup);
    // The string is read at the time of printing, so a name changed since the handler was
    // connected is the one used.
    const std::string uri = pdf_uri(*static_cast<const std::string*>(data));
    if (!uri.empty()) {
        g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
        webkit_print_operation_set_print_settings(operation, settings);
    }
    // FALSE lets the default handler go on to open the dialog.
    return FALSE;
}

} // namespace

GtkPageSetup* full_sheet_page_setup() {
    GtkPageSetup* setup = gtk_page_setup_new();
    g_autoptr(GtkPaperSize) sheet =
        gtk_paper_size_new_custom("quillory-a4-sideways", "A4, sideways", 297, 210, GTK_UNIT_MM);
    // The setup copies the paper size, so the local one can be freed on return.
    gtk_page_setup_set_paper_size(setup, sheet);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_MM);
    return setup;
}

std::string pdf_uri(const std::string& pdf_name) {
    if (pdf_name.empty()) return "";
    g_autofree char* path = nullptr;
    if (g_path_is_absolute(pdf_name.c_str())) {
        path = g_strdup(pdf_name.c_str());
    } else {
        // The documents folder may be unset or configured but absent from the disk; both cases
        // fall back to the home folder.
        const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
        const bool has_documents = documents && g_file_test(documents, G_FILE_TEST_IS_DIR);
        // Only the last component of a relative name is kept: "2025/Plan.pdf" gives "Plan.pdf"
        // directly in the chosen folder.
        g_autofree char* name = g_path_get_basename(pdf_name.c_str());
        path = g_build_filename(has_documents ? documents : g_get_home_dir(), name, nullptr);
    }
    g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
    return uri ? uri : "";
}

void print_full_sheets(WebKitWebView* view, const std::string& pdf_name) {
    g_signal_connect(view, "print", G_CALLBACK(on_print), const_cast<std::string*>(&pdf_name));
}

} // namespace qlr::shell
