/*
 * Holds a script message's reply and its context until an answer is sent. A null reply_ marks an
 * object that has answered or been moved from, which turns later calls into no-ops.
 */
#include "reply.hpp"

#include <utility>

namespace qlr::shell {

reply::reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

// The source is left null, so its destructor sends nothing.
reply::reply(reply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::move(other.context_)) {}

reply::~reply() {
    if (reply_) fail("The request was not answered.");
}

void reply::ok(const nlohmann::ordered_json& value) {
    if (!reply_) return;
    // With the replace handler, ill-formed UTF-8 becomes U+FFFD; the default one would throw.
    const std::string text =
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    g_autoptr(JSCValue) answer = jsc_value_new_from_json(context_.get(), text.c_str());
    webkit_script_message_reply_return_value(reply_, answer);
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

void reply::fail(const std::string& text) {
    if (!reply_) return;
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

} // namespace qlr::shell
