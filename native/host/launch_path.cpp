#include "host/launch_path.hpp"

#include "host/text.hpp"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace qlr {

namespace {

// The folder is resolved by the system, so "a/../Plan.qlr" names what it named in the shell even
// where "a" is a link; the file's own name is kept, so a linked budget keeps its name.
std::optional<std::string> absolute(const std::string& argument) {
    if (argument.starts_with('/')) return argument;
    const auto slash = argument.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : argument.substr(0, slash + 1);
    std::error_code error;
    const auto resolved = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    return (resolved / argument.substr(slash + 1)).string();
}

} // namespace

reply launch_path(std::span<const std::string> command_line) {
    for (const auto& argument :
         command_line.subspan(std::min<std::size_t>(1, command_line.size()))) {
        if (argument.find('\0') != std::string::npos || !ascii_lower(argument).ends_with(".qlr"))
            continue;
        const auto path = absolute(argument);
        // A path that is not UTF-8 (the argument or the working folder) cannot reach the page as
        // text, so it is skipped.
        struct stat info;
        if (path && valid_utf8(*path) && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return *path;
    }
    return nullptr;
}

} // namespace qlr
