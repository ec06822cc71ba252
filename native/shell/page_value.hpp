// A host answer as the value the page receives.
#pragma once

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

namespace qlr::shell {

// A new value in `context`, equal to what the engine's JSON parser makes of the answer's JSON text
// (a text that is not UTF-8 has U+FFFD in place of its ill-formed parts).
JSCValue* page_value(JSCContext* context, const nlohmann::ordered_json& answer);

} // namespace qlr::shell
