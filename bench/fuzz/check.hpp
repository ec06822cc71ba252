// What every fuzz target shares: a failed property stops the run as a crash, with its reason.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qlr_fuzz {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace qlr_fuzz
