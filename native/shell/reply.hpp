// One answer to one request of the page, given exactly once.
#pragma once

#include "gobject.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <webkit2/webkit2.h>

namespace qlr::shell {

class reply {
  public:
    reply(WebKitScriptMessageReply* reply, JSCContext* context);
    reply(reply&& other) noexcept;
    reply& operator=(reply&&) = delete;
    // A request dropped unanswered is answered with an error, so that the page never waits forever.
    ~reply();

    void ok(const nlohmann::ordered_json& value);
    void fail(const std::string& text);

  private:
    WebKitScriptMessageReply* reply_;
    gobject_ptr<JSCContext> context_;
};

} // namespace qlr::shell
