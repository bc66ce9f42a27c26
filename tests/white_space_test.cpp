#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"

namespace {

using public_suffix::trim_white_space;

constexpr char32_t kWhiteSpace[] = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// Characters that look like white space, or are format characters, but lack
// the property.
constexpr char32_t kNotWhiteSpace[] = {
    0x1C, 0x1F, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x180E, 0x00AD, 0x3164, 0x2800,
};

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtEitherEnd) {
    for (const char32_t c : kWhiteSpace) {
        const std::string s = utf8(c);
        EXPECT_EQ(trim_white_space(s + "a.k"), "a.k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space("a.k" + s), "a.k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space(s + s + "a.k" + s + s), "a.k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space("a" + s + ".k"), "a" + s + ".k") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim_white_space(s), "") << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TrimWhiteSpace, KeepsLookAlikes) {
    for (const char32_t c : kNotWhiteSpace) {
        const std::string s = utf8(c);
        EXPECT_EQ(trim_white_space(" " + s + "a.k" + s + " "), s + "a.k" + s) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TrimWhiteSpace, InvalidUtf8StopsTheTrimOnItsSide) {
    struct Case {
        std::string_view in, out;
    };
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
        EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
    }
}

TEST(TrimWhiteSpace, AgreesWithADecodingTrimOnRandomBytes) {
    std::vector<std::string> pieces = {"a", ".", "\x80", "\xBF", "\xC2", "\xE2", "\xE2\x80",
                                       "\xF0\x9F", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF"};
    for (const char32_t c : kWhiteSpace) {
        pieces.push_back(utf8(c));
    }
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        const std::string_view fast = trim_white_space(text);
        const std::string_view slow = support::reference_trim_white_space(text);
        ASSERT_EQ(fast.size(), slow.size()) << text;
        if (!fast.empty()) {
            ASSERT_EQ(fast.data(), slow.data()) << text;
        }
    }
}

}  // namespace
