/*
 * Checks trim_white_space from four sides: characters it must strip, look-alikes it must keep,
 * malformed UTF-8 at the edges, and random byte strings compared with a reference trim. The first
 * and last tests both draw on kWhiteSpace, so a change to that table alters what they cover.
 * Inputs are raw UTF-8 bytes, and failure messages print the code point in hex or the escaped
 * input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "unicode.hpp"

namespace {

using public_suffix::trim_white_space;
using support::kWhiteSpace;
using support::utf8;

// Characters that look like white space, or are format characters, but lack
// the property.
constexpr char32_t kNotWhiteSpace[] = {
    0x1C, 0x1F, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x180E, 0x00AD, 0x3164, 0x2800,
};


TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtEitherEnd) {
    for (const char32_t c : kWhiteSpace) {
        const std::string s = utf8(c);
        EXPECT_EQ(trim_white_space(s + "a.k"), "a.k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space("a.k" + s), "a.k") << std::hex << static_cast<unsigned>(c);
        // Doubled characters show that trimming repeats until something else is reached.
        EXPECT_EQ(trim_white_space(s + s + "a.k" + s + s), "a.k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space("a" + s + ".k"), "a" + s + ".k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space(s), "") << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TrimWhiteSpace, KeepsLookAlikes) {
    for (const char32_t c : kNotWhiteSpace) {
        const std::string s = utf8(c);
        // The outer spaces must go while the look-alike inside them halts the trim on both sides.
        EXPECT_EQ(trim_white_space(" " + s + "a.k" + s + " "), s + "a.k" + s) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TrimWhiteSpace, InvalidUtf8StopsTheTrimOnItsSide) {
    struct Case {
        std::string_view in, out;
    };
    // Each side is trimmed on its own. In "\xE2\xE2\x80\xA8 " the space goes, then E2 80 A8
    // (U+2028), leaving the lone E2. Literals are split before "a.k" because a is a hex digit and
    // would extend the escape.
    const Case cases[] = {
        {" \xFF a.k ", "\xFF a.k"},
        {" a.k \x80 ", "a.k \x80"},
        {"\xC2 a.k", "\xC2 a.k"},              // truncated two-byte sequence
        {"a.k \xE2\x80", "a.k \xE2\x80"},      // truncated U+2000
        {"\xE2\x80 a.k", "\xE2\x80 a.k"},
        {"a.k\xE2\x80\x80\x80", "a.k\xE2\x80\x80\x80"},  // U+2000 plus a stray byte
        {"\xC0\xA0" "a.k", "\xC0\xA0" "a.k"},    // overlong U+0020
        {"\xE0\x80\xA0" "a.k", "\xE0\x80\xA0" "a.k"},
        {"a.k\xED\xA0\x80", "a.k\xED\xA0\x80"},  // encoded surrogate
        {"\xF0\xE2\x80\x80", "\xF0"},            // a bad lead byte, then U+2000
        {"\xE2\xE2\x80\xA8 ", "\xE2"},
        {"\xC2\xC2\xA0", "\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.in), c.out) << support::escaped(c.in);
    }
}

TEST(TrimWhiteSpace, AgreesWithADecodingTrimOnRandomBytes) {
    // Fragments can join into valid characters: "\xE2\x80" followed by "\x80" spells U+2000.
    std::vector<std::string> pieces = {"a", ".", "\x80", "\xBF", "\xC2", "\xE2", "\xE2\x80",
                                       "\xF0\x9F", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF"};
    for (const char32_t c : kWhiteSpace) {
        pieces.push_back(utf8(c));
    }
    // The fixed seed makes every run test the same strings.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Zero to seven pieces, so empty text occurs too.
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        const std::string_view fast = trim_white_space(text);
        const std::string_view slow = support::reference_trim_white_space(text);
        ASSERT_EQ(fast.size(), slow.size()) << support::escaped(text);
        // Equal size and start prove the same slice of text was kept; empty results may point
        // anywhere.
        if (!fast.empty()) {
            ASSERT_EQ(fast.data(), slow.data()) << support::escaped(text);
        }
    }
}

}  // namespace
