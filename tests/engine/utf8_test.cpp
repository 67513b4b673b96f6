/*
 * Checks a UTF-8 validator against byte sequences chosen at the edges of the encoding rules. One
 * parameterised test compares the verdict with the expected one, and two tables feed it, one of
 * well-formed and one of ill-formed input.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/utf8.hpp"

namespace glyphmill::engine {
namespace {

struct Utf8Case {
    const char* what;
    std::string bytes;
    bool valid;
};

// googletest finds this by argument-dependent lookup and prints the label instead of raw bytes,
// which may not be printable.
void PrintTo(const Utf8Case& c, std::ostream* out)
{
    *out << c.what << (c.valid ? ", valid" : ", not valid");
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, IsJudgedStrictly)
{
    EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().what;
}

// The edges are the last code point, F4 8F BF BF for U+10FFFF, and the neighbours of the surrogate
// range, U+D7FF and U+E000. NUL is built by count because a literal would end at the zero byte and
// repeat the empty case.
INSTANTIATE_TEST_SUITE_P(WellFormed, Utf8Validity,
                         ::testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ASCII", "plain text\n", true},
                                           Utf8Case{"two bytes", "\xC3\xB1", true},
                                           Utf8Case{"three bytes", "\xE2\x82\xAC", true},
                                           Utf8Case{"four bytes", "\xF0\x9D\x84\x9E", true},
                                           Utf8Case{"last code point", "\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"just below the surrogates", "\xED\x9F\xBF", true},
                                           Utf8Case{"just above the surrogates", "\xEE\x80\x80", true},
                                           Utf8Case{"NUL", std::string(1, '\0'), true}));

// Overlong forms spell a value that fits in fewer bytes: E0 9F BF would decode to U+07FF, which
// needs only two. ED A0 80 would be the surrogate U+D800. In the Latin-1 text, F1 announces a
// four-byte sequence, but the letter o follows it.
INSTANTIATE_TEST_SUITE_P(IllFormed, Utf8Validity,
                         ::testing::Values(Utf8Case{"overlong two bytes", "\xC0\x80", false},
                                           Utf8Case{"overlong two bytes, high", "\xC1\xBF", false},
                                           Utf8Case{"overlong three bytes", "\xE0\x80\x80", false},
                                           Utf8Case{"overlong three bytes, high", "\xE0\x9F\xBF", false},
                                           Utf8Case{"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
                                           Utf8Case{"first surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"last surrogate", "\xED\xBF\xBF", false},
                                           Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"lead beyond F4", "\xF5\x80\x80\x80", false},
                                           Utf8Case{"byte FF", "ok\xFF", false},
                                           Utf8Case{"lone continuation", "\x80", false},
                                           Utf8Case{"cut short at the end", "abc\xE2\x82", false},
                                           Utf8Case{"bad continuation", "\xE2\x28\xA1", false},
                                           Utf8Case{"Latin-1 text", "ni\xF1o", false}));

}  // namespace
}  // namespace glyphmill::engine
