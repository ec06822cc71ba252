/*
 * Turns an errno value into readable text that keeps its number.
 */
#include "host/os_error.hpp"

#include <cctype>
#include <system_error>

namespace qlr {

std::string err(int code) {
    std::string text = std::system_category().message(code);
    // Without the cast, negative char values would be undefined for isspace.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text + " (os error " + std::to_string(code) + ")";
}

} // namespace qlr
