// The White_Space characters, UTF-8 encoding for the tests that build
// arguments from code points, and a readable form of such arguments for
// failure messages.
#ifndef DOMAINCHECK_TESTS_UNICODE_HPP
#define DOMAINCHECK_TESTS_UNICODE_HPP

#include <string>
#include <string_view>

namespace support {

// Every character with the Unicode White_Space property.
inline constexpr char32_t kWhiteSpace[] = {
    0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// The UTF-8 encoding of a code point below U+10000.
inline std::string utf8(char32_t c) {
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

// `bytes` with every byte outside printable ASCII (and the backslash) written
// as \xHH, so that a failure message shows which bytes were sent.
inline std::string escaped(std::string_view bytes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        }
    }
    return out;
}

}  // namespace support

#endif
