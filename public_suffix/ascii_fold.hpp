// ASCII case folding of host names: A-Z become a-z, every other byte (UTF-8
// included) stays as it is. Internal to the project: domaincheck-batch
// --fold-case and the Python module's fold_case fold with these, so that
// both fold exactly alike.
//
// Both look at eight bytes at a time, since most names in bulk input are
// lower case already and need only the test.
#ifndef PUBLIC_SUFFIX_ASCII_FOLD_HPP
#define PUBLIC_SUFFIX_ASCII_FOLD_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace public_suffix::ascii_fold {

namespace detail {

inline constexpr std::uint64_t kOnes = 0x0101010101010101;

// The eight bytes from `at`, which must all be there.
inline std::uint64_t word_at(const char* bytes, std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    return word;
}

// 0x80 in each byte of `word` that is 'A' to 'Z' (0x41-0x5A), 0 elsewhere.
// The sums are of bytes below 0x80 and so carry into no other byte; a byte
// with its top bit set (a part of UTF-8) is none.
inline std::uint64_t upper_case_bits(std::uint64_t word) {
    const std::uint64_t low = word & 0x7F * kOnes;
    const std::uint64_t at_least_a = low + 0x3F * kOnes;  // top bit set from 0x41
    const std::uint64_t past_z = low + 0x25 * kOnes;      // top bit set from 0x5B
    return at_least_a & ~past_z & ~word & 0x80 * kOnes;
}

// Calls `visit` with the start of each word of a text of `size` bytes (at
// least 8): whole words, the last one where it ends the text, overlapping
// the one before; stops early when `visit` returns true, and returns
// whether it did.
template <typename Visit>
bool any_word(std::size_t size, Visit visit) {
    assert(size >= 8);
    for (std::size_t at = 0;; at += 8) {
        at = at + 8 > size ? size - 8 : at;
        if (visit(at)) {
            return true;
        }
        if (at + 8 == size) {
            return false;
        }
    }
}

}  // namespace detail

// Whether `name` holds a letter A to Z; a name shorter than a word is one
// word read in part.
inline bool has_upper_case(std::string_view name) {
    const std::size_t size = name.size();
    if (size < 8) {
        std::uint64_t word = 0;
        if (size != 0) {
            std::memcpy(&word, name.data(), size);
        }
        return detail::upper_case_bits(word) != 0;
    }
    return detail::any_word(size, [&](std::size_t at) {
        return detail::upper_case_bits(detail::word_at(name.data(), at)) != 0;
    });
}

// Folds the `size` bytes at `bytes` in place (folding a byte twice, where
// the last word overlaps the one before, gives what folding it once does).
inline void lower_in_place(char* bytes, std::size_t size) {
    if (size < 8) {
        if (size == 0) {
            return;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, size);
        word |= detail::upper_case_bits(word) >> 2;  // 0x80 in an upper-case byte, shifted to 0x20: 'A' to 'a'
        std::memcpy(bytes, &word, size);
        return;
    }
    detail::any_word(size, [&](std::size_t at) {
        const std::uint64_t word = detail::word_at(bytes, at);
        const std::uint64_t lower = word | detail::upper_case_bits(word) >> 2;
        std::memcpy(bytes + at, &lower, 8);
        return false;
    });
}

// `name` folded into `out`, which must hold name.size() bytes and may not
// overlap it.
//   "WWW.Example.COM"  -> "www.example.com"
//   "\xC3\x89COLE.fr"  -> "\xC3\x89" "cole.fr" (only ASCII letters change)
inline std::string_view lower_copy(std::string_view name, char* out) {
    if (!name.empty()) {
        std::memcpy(out, name.data(), name.size());
        lower_in_place(out, name.size());
    }
    return {out, name.size()};
}

}  // namespace public_suffix::ascii_fold

#endif
