#pragma once

#include <expected>
#include <string>
#include <utility>

namespace qlr {

// Every failure crosses to the page as one plain text meant for the user.
template <class T>
using result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
    return std::unexpected(std::move(text));
}

} // namespace qlr
