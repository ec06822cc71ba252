#include "shell/page_value.hpp"

#include "host/text.hpp"

#include <string>

namespace qlr::shell {

JSCValue* page_value(JSCContext* context, const nlohmann::ordered_json& answer) {
    if (answer.is_string()) {
        const auto& text = answer.get_ref<const std::string&>();
        // A budget's text goes as itself: escaped as JSON and parsed again by the engine, it took
        // twice as long to reach the page. The engine would make an ill-formed text empty (a
        // dialog's path need not be UTF-8), so such a one keeps the JSON path and its U+FFFD.
        if (valid_utf8(text)) {
            g_autoptr(GBytes) bytes = g_bytes_new_static(text.data(), text.size());
            return jsc_value_new_string_from_bytes(context, bytes);
        }
    }
    const std::string json =
        answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return jsc_value_new_from_json(context, json.c_str());
}

} // namespace qlr::shell
