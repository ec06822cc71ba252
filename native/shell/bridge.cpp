#include "shell/bridge.hpp"

#include "host/dispatch.hpp"
#include "shell/announce.hpp"
#include "shell/dialogs.hpp"
#include "shell/scheme.hpp"

#include <cerrno>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <sys/random.h>
#include <utility>
#include <vector>

namespace qlr::shell {
namespace {

using json = nlohmann::json;

// window.webkit.messageHandlers.quillory in bridge.js.
constexpr const char* handler_name = "quillory";
constexpr const char* not_from_the_page =
    "Message refused: it did not come from the page's main frame.";
constexpr std::string_view key_placeholder = "BRIDGE_KEY_PLACEHOLDER";

// 128 random bits in hexadecimal, from the kernel's generator (GLib's as a last resort).
std::string random_key() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            break;
    }
    for (; got < sizeof bytes; ++got)
        bytes[got] = static_cast<unsigned char>(g_random_int());
    std::string key;
    for (const unsigned char byte : bytes) {
        key += "0123456789abcdef"[byte >> 4];
        key += "0123456789abcdef"[byte & 15];
    }
    return key;
}

bool carries_key(const json& message, const std::string& key) {
    if (!message.is_object()) return false;
    const auto found = message.find("key");
    return found != message.end() && found->is_string() &&
           found->get_ref<const std::string&>() == key;
}

// The message's member named `key`, or none.
const json* member(const json& message, const char* key) {
    const auto it = message.find(key);
    return it == message.end() ? nullptr : &*it;
}

void run_command(bridge& b, const json& message, std::span<const qlr::named_text> texts,
                 page_reply answer) {
    try {
        const auto outcome = qlr::run_request(message, b.command_line, texts);
        if (outcome)
            answer.ok(*outcome);
        else
            answer.fail(outcome.error());
    } catch (const std::exception& e) {
        answer.fail(e.what());
    }
}

gboolean destroy_window(gpointer data) {
    auto& b = *static_cast<bridge*>(data);
    if (b.window) gtk_widget_destroy(GTK_WIDGET(b.window));
    return G_SOURCE_REMOVE;
}

void run_facility(bridge& b, const std::string& name, const json& message, page_reply answer) {
    const std::string invalid_request = "malformed request for shell facility " + name;
    if (name == "pick_open" || name == "pick_save") {
        const bool save = name == "pick_save";
        const json* filters = member(message, "filters");
        const json* suggested = member(message, "name");
        const json* folder = member(message, "folder");
        auto read = read_filters(filters ? *filters : json::array());
        const auto text = [](const json* v) {
            return v && v->is_string() ? v->get<std::string>() : "";
        };
        if (!read || (save && suggested && !suggested->is_string()) ||
            (folder && !folder->is_string() && !folder->is_null()))
            return answer.fail(invalid_request);
        pick request{save, save ? text(suggested) : "", save ? text(folder) : "", std::move(*read)};
        return show_pick(b.window, std::move(request), std::move(answer));
    }
    if (name == "set_title") {
        const json* text = member(message, "text");
        if (!text || !text->is_string()) return answer.fail(invalid_request);
        if (b.window) gtk_window_set_title(b.window, text->get_ref<const std::string&>().c_str());
        return answer.ok(nullptr);
    }
    if (name == "announce") {
        const json* text = member(message, "text");
        if (!text || !text->is_string()) return answer.fail(invalid_request);
        if (b.window) announce(b.window, text->get_ref<const std::string&>());
        return answer.ok(nullptr);
    }
    if (name == "print_name") {
        const json* pdf = member(message, "name");
        if (!pdf || !pdf->is_string()) return answer.fail(invalid_request);
        b.print_name = pdf->get<std::string>();
        return answer.ok(nullptr);
    }
    if (name == "add_recent") {
        const json* path = member(message, "path");
        if (!path || !path->is_string()) return answer.fail(invalid_request);
        note_recent(path->get<std::string>());
        return answer.ok(nullptr);
    }
    if (name == "destroy") {
        answer.ok(nullptr);
        // Later, so that the answer leaves before the web view goes.
        g_idle_add(destroy_window, &b);
        return;
    }
    if (name == "close_wait") {
        b.page_handles_close = true;
        b.close_wait.reset(); // a superseded wait is answered with an error, ending its loop
        b.close_wait.emplace(std::move(answer));
        return;
    }
    answer.fail("Shell facility " + name + " not found");
}

bool plain_name(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (!g_ascii_isalnum(*c) && *c != '_') return false;
    return true;
}

// UTF-16 code units that the UTF-8 bytes stand for: one for each character, two for one past
// U+FFFF (four bytes, led by F0 to F4).
std::size_t utf16_length(std::string_view bytes) {
    std::size_t units = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80;
        units += byte >= 0xF0;
    }
    return units;
}

struct bytes_unref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// One string argument of a request as the engine's UTF-8, held where the engine put it.
struct taken_text {
    std::string name;
    std::unique_ptr<GBytes, bytes_unref> bytes;

    std::string_view text() const {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        return {data ? data : "", size};
    }
};

// The string arguments of a request, taken out of the message as they are: through JSON a save's
// text would be escaped by the engine and lexed again here a character at a time, and copied into
// the JSON value; the host writes these bytes themselves. The engine's UTF-8 of a string that is
// not well formed stops at its first lone surrogate, so a text whose bytes stand for fewer code
// units than it has stays for the JSON path, whose lexer refuses it as before.
std::vector<taken_text> take_texts(JSCValue* message) {
    std::vector<taken_text> taken;
    if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return taken;
    g_autoptr(JSCValue) args = jsc_value_object_get_property(message, "args");
    if (!jsc_value_is_object(args) || jsc_value_is_array(args)) return taken;
    g_auto(GStrv) names = jsc_value_object_enumerate_properties(args);
    if (!names) return taken;
    for (char** name = names; *name; ++name) {
        if (!plain_name(*name)) continue;
        g_autoptr(JSCValue) value = jsc_value_object_get_property(args, *name);
        if (!jsc_value_is_string(value)) continue;
        g_autoptr(JSCValue) length = jsc_value_object_get_property(value, "length");
        g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
        if (!bytes) continue;
        taken_text text{*name, std::unique_ptr<GBytes, bytes_unref>(g_steal_pointer(&bytes))};
        if (utf16_length(text.text()) != static_cast<std::size_t>(jsc_value_to_double(length)) ||
            !jsc_value_object_delete_property(args, *name))
            continue;
        taken.push_back(std::move(text));
    }
    return taken;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* raw_reply, gpointer data) {
    auto& b = *static_cast<bridge*>(data);
    page_reply answer(raw_reply, jsc_value_get_context(value));
    const auto taken = take_texts(value);
    g_autofree char* text = jsc_value_to_json(value, 0);
    // Nested too deep, it is refused like any other message that is not a request.
    auto parsed = text ? qlr::parse_request(text) : std::nullopt;
    if (!parsed) {
        answer.fail(qlr::malformed_request);
        return TRUE;
    }
    const json message = std::move(*parsed);
    if (!carries_key(message, b.key)) {
        answer.fail(not_from_the_page);
        return TRUE;
    }
    // A facility's strings stand beside its name, not under "args": none of them is taken.
    const json* shell = member(message, "shell");
    if (shell && shell->is_string()) {
        run_facility(b, shell->get<std::string>(), message, std::move(answer));
    } else if (!shell) {
        std::vector<qlr::named_text> texts;
        for (const auto& taken_one : taken)
            texts.push_back({taken_one.name, taken_one.text()});
        run_command(b, message, texts, std::move(answer));
    } else {
        answer.fail(qlr::malformed_request);
    }
    return TRUE;
}

} // namespace

void attach_bridge(WebKitUserContentManager* manager, bridge& b) {
    const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), &b);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name,
                                                                           nullptr);
    b.key = random_key();
    std::string source = bridge_script;
    source.replace(source.find(key_placeholder), key_placeholder.size(), b.key);
    // The key reaches only this script: the main frame, and only on the page's own origin.
    const std::string page_uris = page_uri("*");
    const char* const only_the_page[] = {page_uris.c_str(), nullptr};
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, only_the_page, nullptr);
    webkit_user_content_manager_add_script(manager, script);
}

bool hand_close_to_page(bridge& b) {
    if (!b.page_handles_close) return false;
    if (b.close_wait) {
        b.close_wait->ok(nullptr);
        b.close_wait.reset();
    }
    return true;
}

void forget_page(bridge& b) {
    b.page_handles_close = false;
    b.close_wait.reset();
}

} // namespace qlr::shell
