#include "host/text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

struct utf8_case {
    std::string bytes;
    std::string lossy; // each maximal ill-formed part as one U+FFFD, as Unicode recommends
};

const std::string ascii8 = "12345678"; // past it the check leaves its eight-byte fast scan

const utf8_case utf8_cases[] = {
    {"", ""},
    {"plain {\"a\":1}", "plain {\"a\":1}"},
    {"a\0b"s, "a\0b"s},
    {"Zoë & 李 😀", "Zoë & 李 😀"},
    {"\xEF\xBF\xBE", "\xEF\xBF\xBE"},         // a noncharacter is still well-formed
    {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}, // the last code point
    {ascii8 + "ë" + ascii8 + "李", ascii8 + "ë" + ascii8 + "李"},
    {"\xff", "\uFFFD"},
    {ascii8 + "\xff", ascii8 + "\uFFFD"},
    {ascii8 + "\x80" + ascii8, ascii8 + "\uFFFD" + ascii8},
    {"ab\xC3", "ab\uFFFD"},
    {"ab\xE2\x82", "ab\uFFFD"},
    {"\xF0\x9F\x98", "\uFFFD"},
    {"\xE2\x82" + ascii8, "\uFFFD" + ascii8},
    {"\xC0\xAF", "\uFFFD\uFFFD"},                     // overlong
    {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},           // overlong
    {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},           // a surrogate
    {"\xED\x9F\xBF", "\xED\x9F\xBF"},                 // the code point before the surrogates
    {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"}, // past the last code point
    {"\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    // The example of the Unicode Standard's chapter 3 (U+FFFD substitution of maximal subparts).
    {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
};

TEST(utf8, is_valid_exactly_when_nothing_is_replaced_and_each_broken_part_is_one_replacement) {
    for (const auto& [bytes, lossy] : utf8_cases) {
        EXPECT_EQ(qlr::lossy_utf8(bytes), lossy) << testing::PrintToString(bytes);
        EXPECT_EQ(qlr::valid_utf8(bytes), lossy == bytes) << testing::PrintToString(bytes);
    }
}

// "a" 1 byte 1 unit, "ë" 2 bytes, "李" 3 bytes, "😀" 4 bytes 2 units; past the eight-byte scan too.
TEST(utf8, a_utf16_place_is_found_at_its_byte_and_never_within_a_character) {
    const std::string text = "aë李😀" + ascii8 + "😀";
    const struct {
        std::size_t unit;
        std::optional<std::size_t> byte;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 3},
        {3, 6},
        {4, std::nullopt},
        {5, 10},
        {13, 18},
        {14, std::nullopt},
        {15, 22},
        {16, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qlr::byte_of_unit(text, c.unit), c.byte) << c.unit;
}

} // namespace
