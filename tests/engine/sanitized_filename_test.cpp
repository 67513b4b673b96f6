#include <gtest/gtest.h>

#include <string>

#include "engine/sanitized_filename.hpp"

namespace glyphmill::engine {
namespace {

struct NameCase {
    std::string typed;
    std::string expected;
};

// Printed into the test's name, so in plain ASCII on one line, and short.
std::string shown(const std::string& name)
{
    constexpr std::size_t kShownBytes = 24;
    std::string text = "\"";
    for (std::size_t i = 0; i < name.size() && i < kShownBytes; ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
        }
    }
    text += '"';
    if (name.size() > kShownBytes)
        text += "... (" + std::to_string(name.size()) + " bytes)";
    return text;
}

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << shown(c.typed) << " -> " << shown(c.expected);
}

class SanitizedFilename : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizedFilename, GivesTheBaseName)
{
    EXPECT_EQ(sanitizedFilename(GetParam().typed), GetParam().expected);
}

// Each forbidden character, NUL included, becomes exactly one hyphen wherever it stands.
INSTANTIATE_TEST_SUITE_P(ForbiddenCharacters, SanitizedFilename,
                         ::testing::Values(NameCase{"a/b", "a-b"}, NameCase{"a:b", "a-b"}, NameCase{"a\\b", "a-b"},
                                           NameCase{"a?b", "a-b"}, NameCase{"a%b", "a-b"}, NameCase{"a*b", "a-b"},
                                           NameCase{"a|b", "a-b"}, NameCase{"a\"b", "a-b"}, NameCase{"a<b", "a-b"},
                                           NameCase{"a>b", "a-b"}, NameCase{std::string("a\0b", 3), "a-b"},
                                           NameCase{"//", "--"}, NameCase{":name", "-name"},
                                           NameCase{"name/", "name-"}, NameCase{"<a|b>", "-a-b-"}));

// Trimming comes after the replacement, and what is left of nothing is the default name.
INSTANTIATE_TEST_SUITE_P(TrimmingAndFallback, SanitizedFilename,
                         ::testing::Values(NameCase{"", "AppIcon"}, NameCase{" \t\r\n ", "AppIcon"},
                                           NameCase{" ? ", "-"}, NameCase{"  My App  ", "My App"},
                                           NameCase{"\n?\n", "-"}, NameCase{" a b\tc ", "a b-c"}));

// Control characters left inside become hyphens, so a made file's name prints on one line, and
// a name of dots only, which would be no file or a hidden one, falls back.
INSTANTIATE_TEST_SUITE_P(ControlCharactersAndDots, SanitizedFilename,
                         ::testing::Values(NameCase{"a\nb", "a-b"}, NameCase{"a\r\nb", "a--b"},
                                           NameCase{"a\x1b[2Jb", "a-[2Jb"}, NameCase{"a\x7f", "a-"},
                                           NameCase{"a\u0085b", "a-b"}, NameCase{"a\u0090b", "a-b"},
                                           NameCase{".", "AppIcon"}, NameCase{"..", "AppIcon"},
                                           NameCase{" ... ", "AppIcon"}, NameCase{".a", ".a"},
                                           NameCase{"..a..", "..a.."}));

TEST(DefaultOutputName, IsTheFileNameWithoutItsLastExtension)
{
    EXPECT_EQ(defaultOutputName("/x/Logo.png"), "Logo");
    EXPECT_EQ(defaultOutputName("/x/mi.icono.png"), "mi.icono");
    EXPECT_EQ(defaultOutputName("/x/.png"), "");
    EXPECT_EQ(sanitizedFilename(defaultOutputName("/x/.png")), "AppIcon");
    EXPECT_EQ(defaultOutputName("/x/sin extension"), "sin extension");
}

// Every member of the white-space-and-newline set is trimmed at both ends.
INSTANTIATE_TEST_SUITE_P(WhiteSpaceSet, SanitizedFilename,
                         ::testing::Values(NameCase{"\tx\t", "x"}, NameCase{"\nx\n", "x"}, NameCase{"\vx\v", "x"},
                                           NameCase{"\fx\f", "x"}, NameCase{"\rx\r", "x"}, NameCase{" x ", "x"},
                                           NameCase{"\u0085x\u0085", "x"}, NameCase{"\u00A0x\u00A0", "x"},
                                           NameCase{"\u1680x\u1680", "x"}, NameCase{"\u2000x\u2000", "x"},
                                           NameCase{"\u200Ax\u200A", "x"}, NameCase{"\u2028x\u2028", "x"},
                                           NameCase{"\u2029x\u2029", "x"}, NameCase{"\u202Fx\u202F", "x"},
                                           NameCase{"\u205Fx\u205F", "x"}, NameCase{"\u3000x\u3000", "x"},
                                           NameCase{"\u3000\u0085 \t", "AppIcon"}));

// Only the ends are trimmed, and nothing else about the name changes.
INSTANTIATE_TEST_SUITE_P(PassThrough, SanitizedFilename,
                         ::testing::Values(NameCase{"a\u3000b", "a\u3000b"}, NameCase{"my.app-v2", "my.app-v2"},
                                           NameCase{".hidden", ".hidden"},
                                           NameCase{"\u00CDcono \u00F1and\u00FA", "\u00CDcono \u00F1and\u00FA"},
                                           NameCase{"APP icon", "APP icon"},
                                           NameCase{"\u200Bx\u200B", "\u200Bx\u200B"},
                                           NameCase{std::string(300, 'n'), std::string(300, 'n')},
                                           NameCase{"\xFF \xFE", "\xFF \xFE"}, NameCase{" \xFF ", "\xFF"}));

}  // namespace
}  // namespace glyphmill::engine
