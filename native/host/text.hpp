#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qlr {

bool valid_utf8(std::string_view bytes);

// Each ill-formed part replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Where the UTF-16 code unit `unit` of a UTF-8 text begins in its bytes, as a page counts a
// string's length (the size for the length itself); none past the end, or between the two units
// of one character.
std::optional<std::size_t> byte_of_unit(std::string_view bytes, std::size_t unit);

// A letter or a digit in the Unicode sense: the Alphabetic property, or a number category (Nd, Nl
// or No).
bool alphanumeric(char32_t c);

// Only A to Z are lowered.
std::string ascii_lower(std::string_view text);

} // namespace qlr
