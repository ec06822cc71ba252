#include "host/launch_path.hpp"

#include "host/text.hpp"

#include <sys/stat.h>

namespace qlr {

reply launch_path(std::span<const std::string> command_line) {
    for (const auto& argument :
         command_line.subspan(std::min<std::size_t>(1, command_line.size()))) {
        // An argument that is not UTF-8 cannot reach the page as text, so it is skipped.
        if (!valid_utf8(argument) || argument.find('\0') != std::string::npos) continue;
        struct stat info;
        if (ascii_lower(argument).ends_with(".qlr") && ::stat(argument.c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            return argument;
    }
    return nullptr;
}

} // namespace qlr
