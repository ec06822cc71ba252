// What a command answers: a JSON value, or one message text.
#pragma once

#include "host/result.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

namespace qlr {

// Ordered, so that records keep the key order they are written in.
using reply = result<nlohmann::ordered_json>;

// A step's outcome as the command's answer: its value (null for a step that gives none), or its
// failure.
template <class T>
reply as_reply(result<T> outcome) {
    if (!outcome) return fail(std::move(outcome).error());
    if constexpr (std::is_void_v<T>)
        return nullptr;
    else
        return std::move(*outcome);
}

} // namespace qlr
