#pragma once

#include "host/reply.hpp"

#include <span>
#include <string>

namespace qlr {

// The first argument after argv[0] that ends in ".qlr" (any case) and names a regular file; null
// when none does. An absolute argument is answered as given, a relative one made absolute against
// the working folder (the page opens absolute paths only).
reply launch_path(std::span<const std::string> command_line);

} // namespace qlr
