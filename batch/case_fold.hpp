// ASCII case folding for names about to be judged: A-Z become a-z, every
// other byte (UTF-8 included) stays as it is.
#ifndef DOMAINCHECK_BATCH_CASE_FOLD_HPP
#define DOMAINCHECK_BATCH_CASE_FOLD_HPP

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace batch {

// Folds the names of a batch, and only those that hold an upper-case
// letter: most names in bulk input are lower case already and are handed
// back as they are, after one pass that looks at eight bytes at a time. A
// folded copy goes into an area as large as the block the names lie in, at
// the place the name has in its block, so no copy needs memory of its own.
//   "www.example.com"     -> the same bytes, not copied
//   "WWW.Example.COM"     -> "www.example.com"
//   "\xC3\x89COLE.fr"     -> "\xC3\x89" "cole.fr" (only ASCII letters change)
class CaseFolder {
public:
    // Each of `names`, which lie within the block that starts at `block`,
    // in lower case: a name that holds an upper-case letter is replaced by
    // its folded copy in `area`, which must hold as many bytes as the block.
    static void fold_all(std::span<std::string_view> names, const char* block, char* area) {
        for (std::string_view& name : names) {
            if (has_upper_case(name)) {
                char* const copy = area + (name.data() - block);
                std::memcpy(copy, name.data(), name.size());
                lower_in_place(copy, name.size());
                name = {copy, name.size()};
            }
        }
    }

private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101;

    // The eight bytes from `at`, which must all be there.
    static std::uint64_t word_at(const char* bytes, std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        return word;
    }

    // 0x80 in each byte of `word` that is 'A' to 'Z' (0x41-0x5A), 0
    // elsewhere. The sums are of bytes below 0x80 and so carry into no
    // other byte; a byte with its top bit set (a part of UTF-8) is none.
    static std::uint64_t upper_case_bits(std::uint64_t word) {
        const std::uint64_t low = word & 0x7F * kOnes;
        const std::uint64_t at_least_a = low + 0x3F * kOnes;  // top bit set from 0x41
        const std::uint64_t past_z = low + 0x25 * kOnes;      // top bit set from 0x5B
        return at_least_a & ~past_z & ~word & 0x80 * kOnes;
    }

    // Calls `visit` with the start of each word of a text of `size` bytes
    // (at least 8): whole words, the last one where it ends the text,
    // overlapping the one before; stops early when `visit` returns true,
    // and returns whether it did.
    template <typename Visit>
    static bool any_word(std::size_t size, Visit visit) {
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

    // Whether `name` holds an upper-case letter; a name shorter than a word
    // is one word read in part.
    static bool has_upper_case(std::string_view name) {
        const std::size_t size = name.size();
        if (size < 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data(), size);
            return upper_case_bits(word) != 0;
        }
        return any_word(size, [&](std::size_t at) { return upper_case_bits(word_at(name.data(), at)) != 0; });
    }

    // Folds the `size` bytes at `bytes` in place, a word at a time (folding
    // a byte twice, where the last word overlaps, gives what folding it
    // once does).
    static void lower_in_place(char* bytes, std::size_t size) {
        if (size < 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes, size);
            word |= upper_case_bits(word) >> 2;  // 0x80 in an upper-case byte, shifted to 0x20: 'A' to 'a'
            std::memcpy(bytes, &word, size);
            return;
        }
        any_word(size, [&](std::size_t at) {
            const std::uint64_t word = word_at(bytes, at);
            const std::uint64_t lower = word | upper_case_bits(word) >> 2;
            std::memcpy(bytes + at, &lower, 8);
            return false;
        });
    }
};

}  // namespace batch

#endif
