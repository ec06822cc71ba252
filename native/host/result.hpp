#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace qlr {

// Every failure crosses to the page as one plain text meant for the user.
template <class T>
using result = std::expected<T, std::string>;

// Ordered, so that records keep the key order they are written in.
using reply = std::expected<nlohmann::ordered_json, std::string>; // a value, or one message text

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

} // namespace qlr
