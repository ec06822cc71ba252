#include "shell/announce.hpp"

#include <atk/atk.h>

// WebKitGTK sends no event when a live region of the page changes, so a screen reader never
// hears a toast. The window's accessible tells it instead, in the two ways screen readers take a
// message that is not where the focus is: a notification of its own that shows (what Orca 43
// speaks, as it does the desktop's notifications) and, since ATK 2.46, an announcement.

namespace {

struct QlrNotice {
    AtkObject parent;
};

struct QlrNoticeClass {
    AtkObjectClass parent_class;
};

G_DEFINE_TYPE(QlrNotice, qlr_notice, ATK_TYPE_OBJECT)

// A screen reader passes over an object that is not on show.
AtkStateSet* qlr_notice_ref_state_set(AtkObject*) {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_VISIBLE);
    atk_state_set_add_state(states, ATK_STATE_SHOWING);
    return states;
}

void qlr_notice_class_init(QlrNoticeClass* type) {
    ATK_OBJECT_CLASS(type)->ref_state_set = qlr_notice_ref_state_set;
}

void qlr_notice_init(QlrNotice*) {}

constexpr const char* notice_key = "qlr-notice";

// The window's notification, made once and kept with its accessible.
AtkObject* notice_of(AtkObject* window) {
    auto* notice = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(window), notice_key));
    if (notice) return notice;
    notice = ATK_OBJECT(g_object_new(qlr_notice_get_type(), nullptr));
    atk_object_set_role(notice, ATK_ROLE_NOTIFICATION);
    atk_object_set_parent(notice, window);
    g_object_set_data_full(G_OBJECT(window), notice_key, notice, g_object_unref);
    return notice;
}

} // namespace

namespace qlr::shell {

void announce(GtkWindow* window, const std::string& text) {
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window));
    if (!accessible || text.empty()) return;
    AtkObject* notice = notice_of(accessible);
    atk_object_set_name(notice, text.c_str());
    atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
    if (g_signal_lookup("announcement", G_OBJECT_TYPE(accessible)) != 0)
        g_signal_emit_by_name(accessible, "announcement", text.c_str());
}

} // namespace qlr::shell
