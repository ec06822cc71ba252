// The one window: the web view on the embedded page, its bridge and its close sequence.
#pragma once

#include "shell/startup.hpp"

#include <string>
#include <vector>

namespace qlr::shell {

// Opens the window and runs the event loop until the window is destroyed.
void run_window(const shell_config& config, std::vector<std::string> command_line);

} // namespace qlr::shell
