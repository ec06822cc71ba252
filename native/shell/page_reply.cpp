/*
 * Carries a script message's reply until it is answered, possibly long after the message handler
 * has returned. The pointer webkit_reply_ doubles as the state: it is null once answered or moved
 * from, and ok, fail and the destructor then do nothing.
 */
#include "shell/page_reply.hpp"

#include "shell/page_value.hpp"

#include <utility>

namespace qlr::shell {

// Takes its own references, since both objects must outlast the handler that received them.
page_reply::page_reply(WebKitScriptMessageReply* webkit_reply, JSCContext* context)
    : webkit_reply_(webkit_script_message_reply_ref(webkit_reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

// Emptying the source keeps its destructor from sending an error for a request that now belongs to
// this object.
page_reply::page_reply(page_reply&& other) noexcept
    : webkit_reply_(std::exchange(other.webkit_reply_, nullptr)),
      context_(std::move(other.context_)) {}

page_reply::~page_reply() {
    if (webkit_reply_) fail("The request was not answered.");
}

void page_reply::ok(const nlohmann::ordered_json& value) {
    if (!webkit_reply_) return;
    g_autoptr(JSCValue) answer = page_value(context_.get(), value);
    webkit_script_message_reply_return_value(webkit_reply_, answer);
    webkit_script_message_reply_unref(std::exchange(webkit_reply_, nullptr));
}

void page_reply::fail(const std::string& text) {
    if (!webkit_reply_) return;
    webkit_script_message_reply_return_error_message(webkit_reply_, text.c_str());
    webkit_script_message_reply_unref(std::exchange(webkit_reply_, nullptr));
}

} // namespace qlr::shell
