/*
 * Runs a table of inputs through qlr::base64_decode and compares the decoded bytes or the exact
 * error text, so message wording and zero-based offsets are pinned too.
 */
#include "host/base64.hpp"

#include <gtest/gtest.h>

namespace {

struct decoded {
    std::string input;
    std::string bytes_or_error;
    bool ok;
};

// In "QUJ=" the J stands for 9, binary 001001. Its last two bits belong to no byte and must be
// zero, hence the error; "QUI=" ends in 001000 and passes.
const decoded cases[] = {
    {"", "", true},
    {"QUJD", "ABC", true},
    {"QUI=", "AB", true},
    {"QQ==", "A", true},
    {"QUJDRA==", "ABCD", true},
    {"+/+/", "\xfb\xff\xbf", true},
    {"QUJ", "Invalid padding", false},
    {"QQ", "Invalid padding", false},
    {"QQ=", "Invalid padding", false},
    {"QUJ==", "Invalid padding", false},
    {"QU JD", "Invalid symbol 32, offset 2.", false},
    {"QUJD\n", "Invalid symbol 10, offset 4.", false},
    {"QUJ-", "Invalid symbol 45, offset 3.", false},
    {"QU=D", "Invalid symbol 61, offset 2.", false},
    {"QUJD=", "Invalid symbol 61, offset 4.", false},
    {"Q===", "Invalid symbol 61, offset 1.", false},
    {"====", "Invalid symbol 61, offset 0.", false},
    {"QUJDR", "Invalid input length: 5", false},
    {"Q", "Invalid input length: 1", false},
    {"QUJ=", "Invalid last symbol 74, offset 2.", false},
    {"QR==", "Invalid last symbol 82, offset 1.", false},
};

TEST(base64_decode, decodes_canonical_text_and_names_the_first_broken_rule) {
    for (const auto& [input, expected, ok] : cases) {
        const auto got = qlr::base64_decode(input);
        // A mismatch must end the test here: the next line picks the value or the error by ok, and
        // the wrong one would not be there to read.
        ASSERT_EQ(got.has_value(), ok) << input;
        EXPECT_EQ(ok ? *got : got.error(), expected) << input;
    }
}

} // namespace
