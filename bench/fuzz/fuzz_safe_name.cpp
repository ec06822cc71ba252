// safe_name: an accepted name comes back unchanged and can only ever be a bare file name (1 to
// 120 bytes of UTF-8, no leading ".", no separator, colon or control character); a refused one
// gets "Invalid name". For ASCII names the rule is known exactly and checked as such.
#include "check.hpp"
#include "host/app_store.hpp"
#include "host/text.hpp"

#include <algorithm>
#include <string>

namespace {

bool ascii_name_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(" ._-&()").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using qlr_fuzz::require;
    const std::string name(qlr_fuzz::as_text(data, size));
    const auto got = qlr::safe_name(name);
    require(got ? *got == name : got.error() == "Invalid name",
            "the name unchanged, or the refusal");

    if (got) {
        require(!name.empty() && name.size() <= 120, "1 to 120 bytes");
        require(name.front() != '.', "no leading dot");
        require(qlr::valid_utf8(name), "UTF-8");
        require(std::none_of(name.begin(), name.end(),
                             [](char c) {
                                 const auto u = static_cast<unsigned char>(c);
                                 return u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':';
                             }),
                "no separator, colon or control character");
    }
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        const bool accept = !name.empty() && name.size() <= 120 && name.front() != '.' &&
                            std::all_of(name.begin(), name.end(), [](char c) {
                                return ascii_name_char(static_cast<unsigned char>(c));
                            });
        require(got.has_value() == accept, "an ASCII name accepted exactly by the rule");
    }
    return 0;
}
