// What a command answers: a JSON value, or one message text.
#pragma once

#include "host/result.hpp"

#include <nlohmann/json.hpp>

namespace qlr {

// Ordered, so that records keep the key order they are written in.
using reply = result<nlohmann::ordered_json>;

} // namespace qlr
