// user_path: the path comes back unchanged exactly when it is absolute, whole (no NUL byte) and
// its extension, lowered in A to Z only, is the required one; else the one refusal text. The
// first byte picks the required extension.
#include "check.hpp"
#include "host/user_files.hpp"

#include <string>

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view required = data[0] & 1 ? "xlsx" : "qlr";
    const std::string path(qlr_fuzz::as_text(data + 1, size - 1));
    const auto got = qlr::user_path(path, required);

    const auto slash = path.rfind('/');
    const auto name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    const bool has_extension = name != ".." && dot != std::string_view::npos && dot > 0;
    const bool accept = path.starts_with('/') && path.find('\0') == std::string::npos &&
                        has_extension && lowered(name.substr(dot + 1)) == required;

    qlr_fuzz::require(got.has_value() == accept, "accepted exactly by the rule");
    qlr_fuzz::require(got ? *got == path : got.error() == "This kind of file is not supported.",
                      "the path unchanged, or the one refusal");
    return 0;
}
