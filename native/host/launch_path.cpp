#include "host/launch_path.hpp"

#include "host/os.hpp"
#include "host/text.hpp"

#include <algorithm>

namespace qlr {

reply launch_path(std::span<const std::string> command_line) {
    for (const auto& argument :
         command_line.subspan(std::min<std::size_t>(1, command_line.size()))) {
        if (argument.find('\0') != std::string::npos || !ascii_lower(argument).ends_with(".qlr"))
            continue;
        const auto path = os::absolute_path(argument);
        // A path that is not UTF-8 (the argument or the working folder) cannot reach the page as
        // text, so it is skipped.
        if (path && valid_utf8(*path) && os::is_regular_file(*path)) return *path;
    }
    return nullptr;
}

} // namespace qlr
