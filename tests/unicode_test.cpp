// The list compiler's Unicode (unicode.hpp): tables of cases for each
// function, and sweeps over every code point for what must hold of all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "unicode.hpp"

namespace {

namespace unicode = public_suffix::unicode;
using namespace std::string_view_literals;

constexpr std::size_t kNone = std::string_view::npos;

// "U+0041 U+030A", for a failure message.
std::string code_points(std::u32string_view text) {
    std::string shown;
    for (char32_t c : text) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%sU+%04X", shown.empty() ? "" : " ", unsigned(c));
        shown += buffer;
    }
    return shown.empty() ? "(empty)" : shown;
}

std::string bytes_shown(std::string_view bytes) {
    std::string shown;
    for (unsigned char byte : bytes) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%s%02X", shown.empty() ? "" : " ", byte);
        shown += buffer;
    }
    return shown.empty() ? "(empty)" : shown;
}

bool is_scalar_value(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// ---- UTF-8

struct Utf8Case {
    std::string_view bytes;
    std::size_t first_invalid;
    const char* why;
};

constexpr Utf8Case kUtf8Cases[] = {
    {""sv, kNone, "empty"},
    {"abc"sv, kNone, "ASCII"},
    {"a\0b"sv, kNone, "NUL is a character"},
    {"b\xC3\xBC" "cher"sv, kNone, "two bytes"},
    {"\xE2\x82\xAC"sv, kNone, "three bytes"},
    {"\xF0\x9F\x98\x80"sv, kNone, "four bytes"},
    {"\xC2\x80"sv, kNone, "U+0080, the first of two bytes"},
    {"\xE0\xA0\x80"sv, kNone, "U+0800, the first of three bytes"},
    {"\xF0\x90\x80\x80"sv, kNone, "U+10000, the first of four bytes"},
    {"\xED\x9F\xBF"sv, kNone, "U+D7FF, below the surrogates"},
    {"\xEE\x80\x80"sv, kNone, "U+E000, above the surrogates"},
    {"\xF4\x8F\xBF\xBF"sv, kNone, "U+10FFFF, the last"},
    {"\xC0\x80"sv, 0, "overlong U+0000"},
    {"\xC1\xBF"sv, 0, "overlong U+007F"},
    {"\xE0\x80\x80"sv, 0, "overlong three bytes"},
    {"\xE0\x9F\xBF"sv, 0, "overlong U+07FF"},
    {"\xF0\x8F\xBF\xBF"sv, 0, "overlong U+FFFF"},
    {"ab\xED\xA0\x80"sv, 2, "surrogate U+D800"},
    {"\xED\xBF\xBF"sv, 0, "surrogate U+DFFF"},
    {"\xED\xA0\xBD\xED\xB8\x80"sv, 0, "a surrogate pair encoded as two"},
    {"\xF4\x90\x80\x80"sv, 0, "U+110000"},
    {"\xF5\x80\x80\x80"sv, 0, "F5 starts nothing"},
    {"\xF8\x88\x80\x80\x80"sv, 0, "five bytes"},
    {"x\xFF"sv, 1, "FF"},
    {"a\xE2\x82"sv, 1, "cut short at the end"},
    {"\xF0\x9F\x98"sv, 0, "four bytes cut short"},
    {"abc\xC3"sv, 3, "a lead byte alone at the end"},
    {"\xE2\x82" "a"sv, 0, "cut short before ASCII"},
    // The byte after the end would complete the sequence: it must not be read.
    {"a\xE2\x82\xAC"sv.substr(0, 3), 1, "cut short before a continuation byte"},
    {"\xF0\x9F\x98\x80"sv.substr(0, 3), 0, "four bytes cut short before a continuation byte"},
    {"\xC3\xBC"sv.substr(0, 1), 0, "a lead byte alone before a continuation byte"},
    {"\xE1\x80\xE1\x80\x80"sv, 0, "cut short before another lead"},
    {"\x80"sv, 0, "a continuation byte alone"},
    {"a\xBF" "b"sv, 1, "a stray continuation byte"},
    {"\xC3\xBC\xBC"sv, 2, "a continuation byte too many"},
    {"ok\xC3\xBC\xFE"sv, 4, "after a good sequence"},
};

TEST(Utf8, FirstInvalid) {
    for (const Utf8Case& test : kUtf8Cases) {
        EXPECT_EQ(unicode::first_invalid_utf8(test.bytes), test.first_invalid)
            << test.why << ": " << bytes_shown(test.bytes);
    }
}

struct CodingCase {
    std::string_view bytes;
    std::u32string_view text;
};

constexpr CodingCase kCodingCases[] = {
    {""sv, U""sv},
    {"\0"sv, U"\0"sv},
    {"b\xC3\xBC" "cher"sv, U"bücher"sv},
    {"\xE5\x85\xAC\xE5\x8F\xB8"sv, U"公司"sv},
    {"\x7F"sv, U"\u007F"sv},
    {"\xC2\x80"sv, U"\u0080"sv},
    {"\xDF\xBF"sv, U"\u07FF"sv},
    {"\xE0\xA0\x80"sv, U"\u0800"sv},
    {"\xEF\xBF\xBF"sv, U"\uFFFF"sv},
    {"\xF0\x90\x80\x80"sv, U"\U00010000"sv},
    {"\xF0\x9F\x98\x80"sv, U"\U0001F600"sv},
    {"\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"sv},
};

TEST(Utf8, DecodesAndEncodes) {
    for (const CodingCase& test : kCodingCases) {
        EXPECT_EQ(unicode::decode_utf8(test.bytes), test.text) << bytes_shown(test.bytes);
        EXPECT_EQ(unicode::encode_utf8(test.text), test.bytes) << code_points(test.text);
    }
}

// Every scalar value encodes to a sequence that decodes, to itself; every
// surrogate's three bytes are refused at their lead.
TEST(Utf8, EveryCodePointRoundTrips) {
    int failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF && failures < 10; ++c) {
        if (!is_scalar_value(c)) {
            const char surrogate[] = {'\xED', static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                                      static_cast<char>(0x80 | (c & 0x3F))};
            std::string_view bytes(surrogate, 3);
            if (unicode::first_invalid_utf8(bytes) != 0) {
                ADD_FAILURE() << bytes_shown(bytes);
                ++failures;
            }
            continue;
        }
        std::string bytes = unicode::encode_utf8(std::u32string(1, c));
        if (unicode::first_invalid_utf8(bytes) != kNone || unicode::decode_utf8(bytes) != std::u32string(1, c)) {
            ADD_FAILURE() << code_points(std::u32string(1, c)) << " -> " << bytes_shown(bytes);
            ++failures;
        }
    }
}

// ---- Character classes

struct ClassCase {
    char32_t c;
    bool expected;
};

void expect_class(bool (*predicate)(char32_t), const ClassCase& test) {
    EXPECT_EQ(predicate(test.c), test.expected) << code_points(std::u32string(1, test.c));
}

constexpr ClassCase kFormatCases[] = {
    {0x00AD, true},   // soft hyphen
    {0x200B, true},   // zero width space
    {0x200C, true},   // zero width non-joiner
    {0x200D, true},   // zero width joiner
    {0x200E, true},   // left-to-right mark
    {0x202E, true},   // right-to-left override
    {0x2060, true},   // word joiner
    {0xFEFF, true},   // zero width no-break space, the byte order mark
    {0x0600, true},   // Arabic number sign
    {0x180E, true},   // Mongolian vowel separator, white space no longer
    {0x110BD, true},  // Kaithi number sign
    {0xE0001, true},  // language tag
    {0xE007F, true},  // cancel tag
    {0x0020, false},
    {0x0041, false},
    {0x00A0, false},  // no-break space: Zs
    {0x0301, false},  // combining acute: Mn
    {0x034F, false},  // combining grapheme joiner: Mn, though invisible
    {0x200A, false},  // hair space, just below U+200B
    {0x2010, false},  // hyphen, just above U+200F
    {0x2028, false},  // line separator: Zl
    {0x2065, false},  // unassigned, in the middle of U+2060-206F
    {0xFFFC, false},  // object replacement character: So
    {0xE000, false},  // private use
};

TEST(Classes, Format) {
    for (const ClassCase& test : kFormatCases) expect_class(unicode::is_format, test);
}

constexpr ClassCase kSpaceCases[] = {
    {0x0009, true}, {0x000A, true}, {0x000B, true}, {0x000C, true}, {0x000D, true},
    {0x001C, true}, {0x001D, true}, {0x001E, true}, {0x001F, true},  // separators: bidi B and S
    {0x0020, true},
    {0x0085, true},  // next line
    {0x00A0, true},  // no-break space
    {0x1680, true},  // Ogham space mark
    {0x2000, true}, {0x200A, true},
    {0x2028, true}, {0x2029, true},
    {0x202F, true},  // narrow no-break space
    {0x205F, true},  // medium mathematical space
    {0x3000, true},  // ideographic space
    {0x0008, false}, {0x000E, false}, {0x001B, false}, {0x0021, false}, {0x007F, false},
    {0x0084, false}, {0x0086, false},
    {0x180E, false},  // Mongolian vowel separator
    {0x200B, false},  // zero width space
    {0x2060, false},
    {0xFEFF, false},
    {0x3001, false},
    {'a', false},
};

TEST(Classes, Space) {
    for (const ClassCase& test : kSpaceCases) expect_class(unicode::is_space, test);
}

constexpr ClassCase kControlCases[] = {
    {0x0000, true}, {0x0009, true}, {0x001F, true}, {0x007F, true},
    {0x0080, true}, {0x0085, true}, {0x009F, true},
    {0x0020, false}, {0x007E, false}, {0x00A0, false}, {0x00AD, false}, {0x200B, false},
};

TEST(Classes, Control) {
    for (const ClassCase& test : kControlCases) expect_class(unicode::is_control, test);
}

constexpr ClassCase kLoweredCases[] = {
    {'A', true}, {'Z', true},
    {0x00C0, true}, {0x00DE, true},
    {0x0100, true}, {0x0101, false}, {0x012E, true}, {0x012F, false},  // alternating runs
    {0x0130, true},   // capital I with dot above, which lowers to i U+0307
    {0x0131, false},  // dotless i
    {0x0132, true},
    {0x0178, true},   // Y with diaeresis, far from its small letter
    {0x01C4, true}, {0x01C5, true}, {0x01C6, false},  // DŽ, Dž, dž
    {0x0391, true},
    {0x03A3, true},   // capital sigma
    {0x03C3, false},  // small sigma
    {0x03C2, false},  // final sigma
    {0x03F9, true},   // capital lunate sigma
    {0x0410, true}, {0x0430, false},
    {0x1E9E, true},   // capital sharp s
    {0x1F88, true},   // alpha with psili and prosgegrammeni, title case
    {0x1F80, false},
    {0x2126, true},   // ohm sign, to omega
    {0x212A, true},   // Kelvin sign, to k
    {0x2160, true},   // Roman numeral one, a number with a lower case
    {0x2170, false},
    {0x24B6, true},   // circled A, a symbol with a lower case
    {0xFF21, true},   // fullwidth A
    {0x10400, true},  // Deseret
    {0x1E900, true},  // Adlam
    {'a', false}, {'0', false}, {'-', false},
    {0x00DF, false},  // sharp s
    {0x0149, false},  // apostrophe n: its upper case is two letters, its lower itself
    {0x0345, false},  // combining ypogegrammeni
    {0x02B0, false},  // modifier letter small h
    {0xFB00, false},  // ff ligature
    {0x4E00, false}, {0xAC00, false}, {0x0301, false},
};

TEST(Classes, ChangesWhenLowered) {
    for (const ClassCase& test : kLoweredCases) expect_class(unicode::changes_when_lowered, test);
}

// ---- Normal form C

struct NfcCase {
    std::u32string_view text;
    std::u32string_view nfc;
    const char* why;
};

constexpr NfcCase kNfcCases[] = {
    {U""sv, U""sv, "empty"},
    {U"abc"sv, U"abc"sv, "ASCII"},
    {U"\u00C5"sv, U"\u00C5"sv, "precomposed stays"},
    {U"A\u030A"sv, U"\u00C5"sv, "composes"},
    {U"\u212B"sv, U"\u00C5"sv, "angstrom sign: a singleton"},
    {U"\u2126"sv, U"\u03A9"sv, "ohm sign: a singleton"},
    {U"\u0958"sv, U"\u0915\u093C"sv, "qa: a composition exclusion"},
    {U"\u0915\u093C"sv, U"\u0915\u093C"sv, "an exclusion is not composed again"},
    {U"\u0344"sv, U"\u0308\u0301"sv, "a non-starter decomposition"},
    {U"\u0F73"sv, U"\u0F71\u0F72"sv, "a non-starter decomposition of two marks"},
    {U"E\u0304\u0300"sv, U"\u1E14"sv, "two levels of composition"},
    {U"\u0390"sv, U"\u0390"sv, "two levels of decomposition, composed again"},
    {U"e\u0323\u0302"sv, U"\u1EC7"sv, "marks of two classes both compose"},
    {U"e\u0302\u0323"sv, U"\u1EC7"sv, "reordered, then both compose"},
    {U"\u1E0B\u0323"sv, U"\u1E0D\u0307"sv, "dot above taken out, dot below in"},
    {U"a\u0301\u0328"sv, U"\u0105\u0301"sv, "ogonek (202) before acute (230)"},
    {U"a\u0328\u0301"sv, U"\u0105\u0301"sv, "already in order"},
    {U"a\u0301\u0301"sv, U"\u00E1\u0301"sv, "a second mark of one class is blocked"},
    {U"a\u0305\u0301"sv, U"a\u0305\u0301"sv, "a mark of the same class in between blocks"},
    {U"a\u0316\u0301"sv, U"\u00E1\u0316"sv, "a mark of a lower class in between does not"},
    {U"ae\u0301"sv, U"a\u00E9"sv, "a mark joins the last starter"},
    {U"\u0915\u0301\u093C"sv, U"\u0915\u093C\u0301"sv, "only reordered"},
    {U"\u0301a"sv, U"\u0301a"sv, "a mark first"},
    {U"\u0301\u0328"sv, U"\u0328\u0301"sv, "marks alone, reordered"},
    {U"\u0B47\u0B3E"sv, U"\u0B4B"sv, "two starters compose"},
    {U"\u0B47\u0301\u0B3E"sv, U"\u0B47\u0301\u0B3E"sv, "a starter is blocked by a mark"},
    {U"I\u0307"sv, U"\u0130"sv, "Turkish capital dotted I"},
    {U"i\u0307"sv, U"i\u0307"sv, "its lower case, which has no precomposed form"},
    {U"\u1100\u1161"sv, U"\uAC00"sv, "Hangul L V"},
    {U"\u1100\u1161\u11A8"sv, U"\uAC01"sv, "Hangul L V T"},
    {U"\uAC00\u11A8"sv, U"\uAC01"sv, "Hangul LV T"},
    {U"\u1112\u1175\u11C2"sv, U"\uD7A3"sv, "the last syllable"},
    {U"\uAC01\u11A8"sv, U"\uAC01\u11A8"sv, "Hangul LVT T does not compose"},
    {U"\uAC00\u11A7"sv, U"\uAC00\u11A7"sv, "U+11A7 is no trailing consonant"},
    {U"\u1100\u11A8"sv, U"\u1100\u11A8"sv, "Hangul L T does not compose"},
    {U"\u1100\u0300\u1161"sv, U"\u1100\u0300\u1161"sv, "a mark between L and V blocks"},
    {U"\uD4DB"sv, U"\uD4DB"sv, "a precomposed syllable stays"},
};

TEST(Nfc, Composes) {
    for (const NfcCase& test : kNfcCases) {
        EXPECT_EQ(code_points(unicode::to_nfc(test.text)), code_points(test.nfc))
            << test.why << ": " << code_points(test.text);
    }
}

TEST(Nfc, IsNfcWhenUnchanged) {
    for (const NfcCase& test : kNfcCases) {
        EXPECT_EQ(unicode::is_nfc(test.text), test.text == test.nfc)
            << test.why << ": " << code_points(test.text);
        EXPECT_TRUE(unicode::is_nfc(test.nfc)) << test.why << ": " << code_points(test.nfc);
    }
}

// Normal form C is a fixed point: whatever one code point composes to is
// itself in normal form C.
TEST(Nfc, EveryCodePointComposesToNfc) {
    int failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF && failures < 10; ++c) {
        std::u32string nfc = unicode::to_nfc(std::u32string(1, c));
        if (!unicode::is_nfc(nfc)) {
            ADD_FAILURE() << code_points(std::u32string(1, c)) << " -> " << code_points(nfc);
            ++failures;
        }
    }
}

// ---- Punycode

struct PunycodeCase {
    std::u32string_view label;
    std::string_view punycode;
};

// Section 7.1 of RFC 3492, written in lower case (the encoder annotates no
// case, so only the basic letters copied differ from the RFC's), then plain
// labels and the edges of the format.
constexpr PunycodeCase kPunycodeCases[] = {
    {U"ليهمابتكلموشعربي؟"sv, "egbpdaj6bu4bxfgehfvwxn"sv},
    {U"他们为什么不说中文"sv, "ihqwcrb4cv8a8dqg056pqjye"sv},
    {U"他們爲什麽不說中文"sv, "ihqwctvzc91f659drss3x8bo0yb"sv},
    {U"pročprostěnemluvíčesky"sv, "proprostnemluvesky-uyb24dma41a"sv},
    {U"למההםפשוטלאמדבריםעברית"sv, "4dbcagdahymbxekheh6e0a7fei0b"sv},
    {U"यहलोगहिन्दीक्योंनहींबोलसकतेहैं"sv, "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"sv},
    {U"なぜみんな日本語を話してくれないのか"sv, "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"sv},
    {U"почемужеонинеговорятпорусски"sv, "b1abfaaepdrnnbgefbadotcwatmq2g4l"sv},
    {U"porquénopuedensimplementehablarenespañol"sv, "porqunopuedensimplementehablarenespaol-fmd56a"sv},
    {U"tạisaohọkhôngthểchỉnóitiếngviệt"sv, "tisaohkhngthchnitingvit-kjcr8268qyxafd2f1b9g"sv},
    {U"3年b組金八先生"sv, "3b-ww4c5e180e575a65lsy2b"sv},
    {U"majiでkoiする5秒前"sv, "majikoi5-783gue6qz075azm5e"sv},
    {U"パフィーdeルンバ"sv, "de-jg4avhby1noc0d"sv},
    {U"そのスピードで"sv, "d9juau41awczczp"sv},
    {U"-> $1.00 <-"sv, "-> $1.00 <--"sv},
    {U"bücher"sv, "bcher-kva"sv},
    {U"Bücher"sv, "Bcher-kva"sv},
    {U"公司"sv, "55qx5d"sv},
    {U"日本"sv, "wgv71a"sv},
    {U"ελληνικά"sv, "hxargifdar"sv},
    {U"ü"sv, "tda"sv},
    {U"üü"sv, "tdaa"sv},
    {U"üüüüüüüüüüüüüüüüüüüüüüüüüüüüüü"sv, "tdaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"sv},
    {U"ß"sv, "zca"sv},
    {U"\U0010FFFF"sv, "dn32g"sv},
    {U"a\U0010FFFFb"sv, "ab-ke24y"sv},
    {U"чюämaιτ"sv, "ma-uia610aub31cqb"sv},  // a bias adapted from a delta of 455, the loop's bound
    {U""sv, ""sv},
    {U"abc"sv, "abc-"sv},
    {U"a-b"sv, "a-b-"sv},
    {U"-"sv, "--"sv},
    {U"xn--"sv, "xn---"sv},
    {U"\0"sv, "\0-"sv},
};

TEST(Punycode, Encodes) {
    for (const PunycodeCase& test : kPunycodeCases) {
        EXPECT_EQ(unicode::punycode(test.label), test.punycode) << code_points(test.label);
    }
}

// "15.0.0": three numbers, read from the database's files by the script.
TEST(Version, NamesTheDatabase) {
    std::string_view version = unicode::database_version();
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
    EXPECT_EQ(version.find_first_not_of("0123456789."), kNone) << version;
    EXPECT_TRUE(version.front() != '.' && version.back() != '.' && version.find("..") == kNone) << version;
}

}  // namespace
