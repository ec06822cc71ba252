#pragma once

#include <string>
#include <string_view>

namespace qlr {

bool valid_utf8(std::string_view bytes);

// Each ill-formed part replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A letter or a digit in the Unicode sense: the Alphabetic property, or a number category (Nd, Nl
// or No).
bool alphanumeric(char32_t c);

// Only A to Z are lowered.
std::string ascii_lower(std::string_view text);

} // namespace qlr
