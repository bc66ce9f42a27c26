#include <cstdint>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {
namespace {

// The UTF-8 encodings of the characters with the Unicode White_Space
// property. Matching these byte strings at either end is the same as decoding
// and testing the first or last character: UTF-8 is self-synchronising, so an
// encoding found at the start, or ending at the end, can only be read as that
// character, and a byte that is not valid UTF-8 matches none of them.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",      // U+0085 next line
    "\xC2\xA0",      // U+00A0 no-break space
    "\xE1\x9A\x80",  // U+1680 ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",  // U+2000-U+200A
    "\xE2\x80\xA8",  // U+2028 line separator
    "\xE2\x80\xA9",  // U+2029 paragraph separator
    "\xE2\x80\xAF",  // U+202F narrow no-break space
    "\xE2\x81\x9F",  // U+205F medium mathematical space
    "\xE3\x80\x80",  // U+3000 ideographic space
};

// A set of byte values, filled in at compile time.
class ByteSet {
public:
    constexpr void add(char byte) { bits_[index(byte) / 64] |= std::uint64_t{1} << (index(byte) % 64); }
    constexpr bool has(char byte) const { return (bits_[index(byte) / 64] >> (index(byte) % 64)) & 1; }

private:
    static constexpr unsigned index(char byte) { return static_cast<unsigned char>(byte); }
    std::uint64_t bits_[4] = {};
};

enum class End { kFront, kBack };

// The byte at one end of `text`, which must not be empty.
template <End end>
constexpr char edge_byte(std::string_view text) {
    return end == End::kFront ? text.front() : text.back();
}

// The bytes that white space can start with, or end with. Most names start
// and end with none of them, so one test settles each end instead of a
// comparison with every encoding.
template <End end>
constexpr ByteSet kEdgeBytes = [] {
    ByteSet set;
    for (const std::string_view space : kWhiteSpace) {
        set.add(edge_byte<end>(space));
    }
    return set;
}();

// Returns the length of the white-space character at that end of `text`, or 0.
template <End end>
std::size_t white_space_at(std::string_view text) {
    if (text.empty() || !kEdgeBytes<end>.has(edge_byte<end>(text))) {
        return 0;
    }
    for (const std::string_view space : kWhiteSpace) {
        if (end == End::kFront ? text.starts_with(space) : text.ends_with(space)) {
            return space.size();
        }
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (const std::size_t length = white_space_at<End::kFront>(text)) {
        text.remove_prefix(length);
    }
    while (const std::size_t length = white_space_at<End::kBack>(text)) {
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace public_suffix
