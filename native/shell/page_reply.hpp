// One answer to one request of the page, given exactly once.
#pragma once

#include "shell/gobject.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <webkit2/webkit2.h>

namespace qlr::shell {

class page_reply {
  public:
    page_reply(WebKitScriptMessageReply* webkit_reply, JSCContext* context);
    page_reply(page_reply&& other) noexcept;
    page_reply& operator=(page_reply&&) = delete;
    // A request dropped unanswered is answered with an error, so that the page never waits forever.
    ~page_reply();

    void ok(const nlohmann::ordered_json& value);
    void fail(const std::string& text);

  private:
    WebKitScriptMessageReply* webkit_reply_;
    gobject_ptr<JSCContext> context_;
};

} // namespace qlr::shell
