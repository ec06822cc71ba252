#pragma once

#include "host/result.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace qlr {

// Runs one host command. `args` that is not an object counts as an object without arguments.
// `command_line` is the process's whole argv (argv[0] first); only launch_path looks at it.
// Never throws.
reply dispatch(const std::string& command, const nlohmann::json& args,
               std::span<const std::string> command_line);

} // namespace qlr
