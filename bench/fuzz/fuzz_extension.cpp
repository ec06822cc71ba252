// The extension rule of a path, against a second reading of the rule written differently: the
// last component; ".." has none; the part after its last "."; none when that "." is the first
// character (then it is the only one, as in ".qlr"); the empty text when the component ends in ".".
#include "check.hpp"
#include "host/user_files.hpp"

#include <optional>

namespace {

std::optional<std::string_view> expected(std::string_view path) {
    std::size_t start = path.size();
    while (start > 0 && path[start - 1] != '/')
        --start;
    const auto name = path.substr(start);
    if (name == "..") return std::nullopt;
    for (std::size_t i = name.size(); i > 0; --i)
        if (name[i - 1] == '.') return i == 1 ? std::nullopt : std::optional(name.substr(i));
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const auto path = qlr_fuzz::as_text(data, size);
    const auto got = qlr::extension(path);
    const auto want = expected(path);
    qlr_fuzz::require(got.has_value() == want.has_value(), "an extension where the rule finds one");
    if (got) {
        qlr_fuzz::require(*got == *want, "the same extension as the rule");
        // A view into the path itself, at its end.
        qlr_fuzz::require(got->data() + got->size() == path.data() + path.size(),
                          "the extension ends the path");
    }
    return 0;
}
