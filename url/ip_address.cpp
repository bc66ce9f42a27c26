/*
 * Reads the IPv4 and IPv6 spellings a URL host may use and writes each address back in a single
 * form. Both parsers work in two stages: the text becomes numbers first, one 64-bit value for IPv4
 * or eight 16-bit pieces for IPv6, and text is made from those numbers alone. The caller's string
 * is written only after the whole input has passed, so a refused address leaves it as it was. The
 * two yes-or-no checks look at the text without converting it for the caller, and no state is kept
 * between calls.
 */
#include "ip_address.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace public_suffix::url {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_hex_prefix(std::string_view part) {
    return part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
}

// One number of an IPv4 address, capped just above what any part may be
// (a longer run of digits changes nothing but its size); nothing when the
// part is not a number in its radix.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    // An empty part is refused here, which is how "1..2" fails; a bare "0x" gets past this and
    // reads as 0, its digit loop having nothing to do.
    if (part.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (has_hex_prefix(part)) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) {
            return std::nullopt;
        }
        // The cap of 2^33 lies above the largest limit parse_ipv4 sets, 2^32, so a capped value is
        // still refused there. It also keeps the product far below 64 bits, while later digits are
        // still checked against the radix.
        value = value >= kCap ? kCap : value * radix + static_cast<unsigned>(digit);
    }
    return value;
}

void append_decimal(std::string& out, unsigned value) {
    // Three digits suffice because the caller masks the value to 0..255. They come out lowest
    // first and are then copied in reverse; the do-while makes 0 give "0".
    char digits[3];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        out += digits[--count];
    }
}

// The eight 16-bit pieces of an IPv6 address.
using Pieces = std::array<std::uint16_t, 8>;

// An IPv4 address written at the end of an IPv6 one, into pieces[at] and
// pieces[at + 1]: four decimal numbers of at most 255, no leading zeros.
bool parse_embedded_ipv4(std::string_view text, Pieces& pieces, std::size_t at) {
    if (at > 6) {
        return false;
    }
    std::size_t numbers = 0, i = 0;
    while (i < text.size()) {
        if (numbers > 0) {
            // After the fourth number nothing may follow, not even a dot.
            if (text[i] != '.' || numbers == 4) {
                return false;
            }
            ++i;
        }
        if (i == text.size() || !is_digit(text[i])) {
            return false;
        }
        unsigned value = 0;
        const std::size_t first = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            if (i > first && value == 0) {
                return false;  // a leading zero
            }
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            if (value > 255) {
                return false;
            }
        }
        // Two numbers share a piece, the first as its high byte: "1.2" gives 0x0102. This relies
        // on the piece being zero beforehand.
        pieces[at] = static_cast<std::uint16_t>(pieces[at] * 0x100 + value);
        ++numbers;
        if (numbers == 2 || numbers == 4) {
            ++at;
        }
    }
    return numbers == 4;
}

// The pieces of an IPv6 address, and where its "::" stood (8 for none),
// before the pieces after it are moved to the end.
bool parse_pieces(std::string_view text, Pieces& pieces, std::size_t& count, std::size_t& compress) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == ':') {
        if (text.size() < 2 || text[1] != ':') {
            return false;
        }
        i = 2;
        // The "::" takes one zero piece itself, so it never stands for nothing, and `compress` is
        // the index just after that piece. For "::1" it is 1, and the 1 goes into pieces[1].
        compress = ++count;
    }
    while (i < text.size()) {
        if (count == 8) {
            return false;
        }
        if (text[i] == ':') {
            if (compress != 8) {
                return false;
            }
            ++i;
            // With seven pieces before it, "::" sets `compress` to 8, the same as none. That does
            // no harm: `count` is 8 too, the last piece is already zero, and any further text is
            // refused above.
            compress = ++count;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        for (; length < 4 && i < text.size() && hex_value(text[i]) >= 0; ++length, ++i) {
            value = value * 16 + static_cast<unsigned>(hex_value(text[i]));
        }
        if (i < text.size() && text[i] == '.') {
            // The digits just read as hex are the first decimal number, so reading starts again
            // from them. The embedded address must use up the rest of the text, hence the return.
            return length != 0 && parse_embedded_ipv4(text.substr(i - length), pieces, count) &&
                   ((count += 2), true);
        }
        if (i < text.size()) {
            // Refuses a fifth hex digit, any other stray byte, and a single colon at the end, as
            // in "1:".
            if (text[i] != ':' || ++i == text.size()) {
                return false;
            }
        }
        pieces[count++] = static_cast<std::uint16_t>(value);
    }
    return true;
}

}  // namespace

bool last_label_is_number(std::string_view domain) {
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) {
        return true;
    }
    if (!has_hex_prefix(last)) {
        return false;
    }
    // "0x" with no digits counts as a number.
    for (const char c : last.substr(2)) {
        if (hex_value(c) < 0) {
            return false;
        }
    }
    return true;
}

bool is_dotted_decimal(std::string_view domain) {
    std::size_t i = 0;
    for (int number = 0; number < 4; ++number) {
        if (number > 0) {
            if (i == domain.size() || domain[i] != '.') {
                return false;
            }
            ++i;
        }
        const std::size_t start = i;
        unsigned value = 0;
        // Reading up to four digits lets an overlong run show itself by its count, while `value`
        // stays small.
        while (i < domain.size() && i - start < 4 && is_digit(domain[i])) {
            value = value * 10 + static_cast<unsigned>(domain[i++] - '0');
        }
        const std::size_t digits = i - start;
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && domain[start] == '0')) {
            return false;
        }
    }
    return i == domain.size();
}

bool parse_ipv4(std::string_view domain, std::string& out) {
    // Its parts: a trailing empty one aside, at most four.
    if (domain.size() > 1 && domain.ends_with('.')) {
        domain.remove_suffix(1);
    }
    std::array<std::string_view, 4> parts{};
    std::size_t count = 0;
    for (std::string_view rest = domain;;) {
        if (count == parts.size()) {
            return false;
        }
        const std::size_t dot = rest.find('.');
        parts[count++] = rest.substr(0, dot);
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::uint64_t> number = ipv4_number(parts[i]);
        if (!number) {
            return false;
        }
        // The last number fills the bytes the others leave.
        const std::uint64_t limit = i + 1 < count ? 256 : std::uint64_t{1} << (8 * (5 - count));
        // With two parts the last may fill 24 bits: "0x7f.1" is 127 << 24 plus 1.
        if (*number >= limit) {
            return false;
        }
        address += i + 1 < count ? *number << (8 * (3 - i)) : *number;
    }
    out.clear();
    for (int shift = 24; shift >= 0; shift -= 8) {
        append_decimal(out, static_cast<unsigned>(address >> shift) & 0xFF);
        if (shift > 0) {
            out += '.';
        }
    }
    return true;
}

bool parse_ipv6(std::string_view text, std::string& out) {
    Pieces pieces{};
    std::size_t count = 0, compress = 8;
    if (!parse_pieces(text, pieces, count, compress)) {
        return false;
    }
    if (compress != 8) {
        // The pieces after "::" go to the end; zeros fill the gap.
        std::size_t moved = count - compress;
        // Going from the last piece down, each swap brings a zero back and overwrites nothing:
        // "1::2:3" starts as 1,0,2,3 and ends with 2 and 3 in pieces 6 and 7.
        for (std::size_t to = 7; to != 0 && moved > 0; --to, --moved) {
            std::swap(pieces[to], pieces[compress + moved - 1]);
        }
    } else if (count != 8) {
        return false;
    }
    // The first longest run of two or more zero pieces.
    std::size_t best = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && pieces[end] == 0) {
            ++end;
        }
        // Starting from a length of 1 leaves a lone zero piece written as "0", and the strict
        // comparison keeps the first of equal runs.
        if (end - i > best_length) {
            best = i;
            best_length = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out.assign(1, '[');
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
            // Past the start, the piece before has already written one colon.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (pieces[i] >> shift) & 0xF;
            if (digit != 0 || !leading || shift == 0) {
                out += kHex[digit];
                leading = false;
            }
        }
        if (i < 7) {
            out += ':';
        }
    }
    out += ']';
    return true;
}

}  // namespace public_suffix::url
