#pragma once

#include "host/result.hpp"

#include <string>

namespace qlr {

// Starts xdg-open on the folder and returns at once; its outcome is ignored.
result<void> start_file_manager(const std::string& folder);

} // namespace qlr
