#include <array>
#include <bit>
#include <cstddef>
#include <string_view>

#include "ascii.hpp"
#include "public_suffix/public_suffix.hpp"

namespace public_suffix {
namespace {

constexpr int kIpv6Groups = 8;

// A table rather than comparisons: most names reach this test, and a load
// costs less than the branches.
constexpr auto kHexDigits = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("0123456789abcdefABCDEF")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool is_hex_digit(char c) {
    return kHexDigits[static_cast<unsigned char>(c)];
}

// Whether `text` is exactly four dot-separated decimal fields, each 0-255
// with no leading zero.
bool is_ipv4(std::string_view text) {
    std::size_t i = 0;
    for (int field = 1;; ++field) {
        const std::size_t begin = i;
        unsigned value = 0;
        while (i < text.size() && is_digit(text[i]) && i - begin < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - begin;
        if (digits == 0 || value > 255 || (digits > 1 && text[begin] == '0')) {
            return false;
        }
        if (field == 4) {
            return i == text.size();
        }
        if (i == text.size() || text[i] != '.') {
            return false;
        }
        ++i;
    }
}

// Whether `text` is an IPv6 address without zone: up to eight groups of one
// to four hex digits, at most one "::" standing for at least one zero group,
// and optionally a dotted IPv4 address in place of the last two groups.
bool is_ipv6(std::string_view text) {
    bool compressed = text.starts_with("::");
    std::size_t i = compressed ? 2 : 0;
    int groups = 0;
    while (i < text.size()) {
        const std::size_t begin = i;
        while (i < text.size() && is_hex_digit(text[i]) && i - begin < 4) {
            ++i;
        }
        if (i < text.size() && text[i] == '.') {
            text.remove_prefix(begin);
            if (!is_ipv4(text)) {
                return false;
            }
            groups += 2;
            break;
        }
        if (i == begin || ++groups > kIpv6Groups) {
            return false;
        }
        if (i == text.size()) {
            break;
        }
        if (text[i] != ':' || ++i == text.size()) {
            return false;  // a fifth digit, another byte, or a lone ':' at the end
        }
        if (text[i] == ':') {
            if (compressed) {
                return false;
            }
            compressed = true;
            ++i;
        }
    }
    return compressed ? groups < kIpv6Groups : groups == kIpv6Groups;
}

}  // namespace

bool is_ip_literal(std::string_view text) {
    // In an address the first '.' or ':' follows at most four hex digits, so
    // a name without one among its first five bytes, or with another byte
    // before it, is settled here: neither form could take it.
    std::size_t first = 0;
    if (text.size() >= 5) {  // without a loop, whose exit would be hard to predict
        unsigned hex = 0;
        for (unsigned k = 0; k < 5; ++k) {
            hex |= unsigned{is_hex_digit(text[k])} << k;
        }
        first = static_cast<std::size_t>(std::countr_one(hex));
    } else {
        while (first < text.size() && is_hex_digit(text[first])) {
            ++first;
        }
    }
    if (first == text.size() || (text[first] != '.' && text[first] != ':')) {
        return false;
    }
    if (text[first] == '.') {
        return is_ipv4(text);
    }
    const std::size_t percent = text.find('%');
    if (percent == text.size() - 1) {
        return false;  // "%" with an empty zone
    }
    return is_ipv6(text.substr(0, percent));
}

}  // namespace public_suffix
