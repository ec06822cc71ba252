#pragma once

#include "host/result.hpp"

#include <span>
#include <string>

namespace qlr {

// The first argument after argv[0] that ends in ".qlr" (any case) and names a regular file,
// exactly as given; null when none does.
reply launch_path(std::span<const std::string> command_line);

} // namespace qlr
