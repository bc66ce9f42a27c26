// The IP address forms of a URL's host, as the URL Standard reads them.
// Internal to the URL library.
#ifndef PUBLIC_SUFFIX_URL_IP_ADDRESS_HPP
#define PUBLIC_SUFFIX_URL_IP_ADDRESS_HPP

#include <string>
#include <string_view>

namespace public_suffix::url {

// The value of a hex digit, or -1.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Whether an ASCII domain without a trailing dot, whose last byte may end
// a number, has a number for its last label: what ends_in_number asks once
// that byte has not told.
bool last_label_is_number(std::string_view domain);

// Whether an ASCII domain's last label (a trailing dot aside) is a number,
// decimal or "0x" and hex: such a domain must be an IPv4 address.
//   "1.2.3.4" -> true, "a.0x" -> true, "a.1." -> true, "1.a" -> false
inline bool ends_in_number(std::string_view domain) {
    if (domain.ends_with('.')) {
        domain.remove_suffix(1);
    }
    // A number ends in a digit, a hex digit or the "x" of "0x": most names
    // are told apart by their last byte.
    if (domain.empty() || (hex_value(domain.back()) < 0 && (domain.back() | 0x20) != 'x')) {
        return false;
    }
    return last_label_is_number(domain);
}

// Whether `domain` is an IPv4 address written as parse_ipv4 writes it:
// four decimal numbers of at most 255, without leading zeros, and nothing
// else (most addresses that are met). It is then its own dotted decimal.
//   "1.2.3.4" -> true, "1.2.3.04" -> false, "1.2.3.4." -> false
bool is_dotted_decimal(std::string_view domain);

// The IPv4 address of `domain` in dotted decimal into `out`; false when it
// is none. Up to four numbers, each decimal, octal with a leading "0" or
// hex with "0x", the last filling the bytes the others leave.
//   "0x7f.1" -> "127.0.0.1", "3232235777" -> "192.168.1.1",
//   "1.2.3.256" -> false, "1.2.3.4.5" -> false
bool parse_ipv4(std::string_view domain, std::string& out);

// The IPv6 address written between a host's brackets, compressed (the first
// longest run of two or more zero pieces as "::"), in brackets, into `out`;
// false when it is none.
//   "0:0::1" -> "[::1]", "::ffff:1.2.3.4" -> "[::ffff:102:304]"
bool parse_ipv6(std::string_view text, std::string& out);

}  // namespace public_suffix::url

#endif
