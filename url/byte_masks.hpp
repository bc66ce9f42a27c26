// What the fast paths of the URL library need to know of each byte, a bit a
// byte for 16 bytes at a time. Internal to the URL library.
#ifndef PUBLIC_SUFFIX_URL_BYTE_MASKS_HPP
#define PUBLIC_SUFFIX_URL_BYTE_MASKS_HPP

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(PUBLIC_SUFFIX_PORTABLE)
#define PUBLIC_SUFFIX_URL_SSE2 1
#include <emmintrin.h>
#endif

namespace public_suffix::url {

// Bit i stands for the block's byte i.
struct ByteMasks {
    unsigned end = 0;    // "/", "\", "?" and "#": where a special URL's authority ends
    unsigned at = 0;     // "@"
    unsigned colon = 0;  // ":"
    // What a domain holds as it stands, or lowered: letters, digits, "-",
    // "." and "_". Any other byte in a host (or before it, in a URL) leaves
    // it to the full parser.
    unsigned plain = 0;
    unsigned upper = 0;  // A-Z
    unsigned bytes = 0;  // the block's bytes: 16 of them, or those left at a text's end
};

namespace masks_detail {

enum : unsigned char { kEnd = 1, kAt = 2, kColon = 4, kPlain = 8, kUpper = 16 };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool lower = byte >= 'a' && byte <= 'z', upper = byte >= 'A' && byte <= 'Z';
        const bool digit = byte >= '0' && byte <= '9';
        kinds[byte] = static_cast<unsigned char>((lower || upper || digit || byte == '-' || byte == '.' || byte == '_'
                                                      ? kPlain
                                                      : 0) |
                                                 (upper ? kUpper : 0));
    }
    for (const char c : std::string_view("/\\?#")) {
        kinds[static_cast<unsigned char>(c)] = kEnd;
    }
    kinds['@'] = kAt;
    kinds[':'] = kColon;
    return kinds;
}();

// The masks of `size` bytes (at most 16), a byte at a time, and the bytes
// lowered into `lowered`.
inline ByteMasks masks_portable(const char* bytes, std::size_t size, char* lowered) {
    ByteMasks masks;
    masks.bytes = (1u << size) - 1;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned kind = kByteKinds[static_cast<unsigned char>(bytes[i])];
        const unsigned bit = 1u << i;
        masks.end |= kind & kEnd ? bit : 0;
        masks.at |= kind & kAt ? bit : 0;
        masks.colon |= kind & kColon ? bit : 0;
        masks.plain |= kind & kPlain ? bit : 0;
        masks.upper |= kind & kUpper ? bit : 0;
        lowered[i] = static_cast<char>(bytes[i] | (kind & kUpper ? 0x20 : 0));
    }
    return masks;
}

#if PUBLIC_SUFFIX_URL_SSE2
// Bytes from `low` to `high`: shifted so that `low` is the least signed
// byte, one signed comparison.
inline __m128i in_range(__m128i bytes, char low, char high) {
    const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(high - low - 127)));
}

// With kAuthority false, end, at and colon are left clear: a name alone
// needs only the bytes it may hold.
template <bool kAuthority>
ByteMasks masks_16(const char* at, char* lowered) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto bits = [](__m128i found) { return static_cast<unsigned>(_mm_movemask_epi8(found)); };
    const __m128i upper = in_range(bytes, 'A', 'Z');
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowered),
                     _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    // "-", "." and the digits are 0x2D to 0x39, with "/" among them.
    const __m128i slash = is('/');
    const __m128i plain = _mm_or_si128(_mm_or_si128(upper, in_range(bytes, 'a', 'z')),
                                       _mm_or_si128(_mm_andnot_si128(slash, in_range(bytes, '-', '9')), is('_')));
    ByteMasks masks;
    if constexpr (kAuthority) {
        masks.end = bits(_mm_or_si128(_mm_or_si128(slash, is('\\')), _mm_or_si128(is('?'), is('#'))));
        masks.at = bits(is('@'));
        masks.colon = bits(is(':'));
    }
    masks.plain = bits(plain);
    masks.upper = bits(upper);
    masks.bytes = 0xFFFF;
    return masks;
}
#endif

}  // namespace masks_detail

// The masks of the 16 bytes of `text` from `from` (fewer at its end; the
// bits past it are clear), and those bytes lowered into `lowered`, which
// holds the text's bytes where the text does and 16 bytes more (lowered[i]
// is text[i] lowered; bytes of lowered around them may be written). Reads
// no byte outside `text`. With kAuthority false, as masks_16 (on SSE2).
template <bool kAuthority = true>
ByteMasks masks_at(std::string_view text, std::size_t from, char* lowered) {
    const std::size_t left = text.size() - from;
#if PUBLIC_SUFFIX_URL_SSE2
    if (left >= 16) {
        return masks_detail::masks_16<kAuthority>(text.data() + from, lowered + from);
    }
    // The last 16 bytes of the text, shifted down to start at `from`; or,
    // in a text shorter than that, its bytes copied out.
    ByteMasks masks;
    unsigned shift = 0;
    if (text.size() >= 16) {
        masks = masks_detail::masks_16<kAuthority>(text.data() + text.size() - 16, lowered + text.size() - 16);
        shift = static_cast<unsigned>(16 - left);
    } else {
        char bytes[16] = {};
        std::memcpy(bytes, text.data() + from, left);
        masks = masks_detail::masks_16<kAuthority>(bytes, lowered + from);
    }
    const unsigned keep = (1u << left) - 1;
    masks.end = (masks.end >> shift) & keep;
    masks.at = (masks.at >> shift) & keep;
    masks.colon = (masks.colon >> shift) & keep;
    masks.plain = (masks.plain >> shift) & keep;
    masks.upper = (masks.upper >> shift) & keep;
    masks.bytes = keep;
    return masks;
#else
    return masks_detail::masks_portable(text.data() + from, left < 16 ? left : 16, lowered + from);
#endif
}

// The same, a byte at a time on every build: what masks_at must equal.
inline ByteMasks masks_at_portable(std::string_view text, std::size_t from, char* lowered) {
    const std::size_t left = text.size() - from;
    return masks_detail::masks_portable(text.data() + from, left < 16 ? left : 16, lowered + from);
}

}  // namespace public_suffix::url

#endif
