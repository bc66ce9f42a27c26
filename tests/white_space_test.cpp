#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"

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

// A slow trim that decodes: splits text into characters and invalid bytes
// the way a validating UTF-8 decoder does, then drops white-space characters
// from both ends.
struct Unit {
    std::size_t begin, size;
    bool white_space;
};

std::size_t sequence_length(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return overlong || surrogate || c > 0x10FFFF ? 0 : length;
}

std::string_view slow_trim(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = sequence_length(text, i, c);
        bool white = false;
        for (const char32_t w : kWhiteSpace) {
            white = white || (length > 0 && c == w);
        }
        units.push_back({i, length > 0 ? length : 1, white});
        i += length > 0 ? length : 1;
    }
    std::size_t first = 0, last = units.size();
    while (first < last && units[first].white_space) {
        ++first;
    }
    while (last > first && units[last - 1].white_space) {
        --last;
    }
    if (first == last) {
        return text.substr(0, 0);
    }
    const std::size_t begin = units[first].begin;
    return text.substr(begin, units[last - 1].begin + units[last - 1].size - begin);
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
        const std::string_view slow = slow_trim(text);
        ASSERT_EQ(fast.size(), slow.size()) << text;
        if (!fast.empty()) {
            ASSERT_EQ(fast.data(), slow.data()) << text;
        }
    }
}

}  // namespace
