#pragma once

#include "host/result.hpp"

#include <string>
#include <string_view>

namespace qlr {

// Standard alphabet with canonical padding; white space and stray bits are refused.
result<std::string> base64_decode(std::string_view text);

} // namespace qlr
