#pragma once

#include <string>

namespace qlr {

// The system's description of an errno value, then " (os error N)".
std::string err(int code);

} // namespace qlr
