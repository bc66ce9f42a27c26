// ASCII case folding for names about to be judged: A-Z become a-z, every
// other byte (UTF-8 included) stays as it is.
#ifndef DOMAINCHECK_BATCH_CASE_FOLD_HPP
#define DOMAINCHECK_BATCH_CASE_FOLD_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace batch {

// Folds names into one buffer that is kept from name to name, and only a
// name that holds an upper-case letter: most names in bulk input are lower
// case already and are handed back as they are, after one pass that looks
// at eight bytes at a time.
//   "www.example.com"     -> the same bytes, not copied
//   "WWW.Example.COM"     -> "www.example.com"
//   "\xC3\x89COLE.fr"     -> "\xC3\x89" "cole.fr" (only ASCII letters change)
class CaseFolder {
public:
    // `name` in lower case. The result is `name` itself or the folder's
    // buffer, valid until the next call. May throw std::bad_alloc when the
    // buffer must grow for a longer name than any before.
    std::string_view fold(std::string_view name) {
        const std::size_t size = name.size();
        if (size < 8) {  // one word, read and written in part
            std::uint64_t word = 0;
            std::memcpy(&word, name.data(), size);
            const std::uint64_t upper = upper_case_bits(word);
            if (upper == 0) {
                return name;
            }
            word |= upper >> 2;  // 0x80 in an upper-case byte, shifted to 0x20: 'A' to 'a'
            buffer_.resize(size);
            std::memcpy(buffer_.data(), &word, size);
            return {buffer_.data(), size};
        }
        // Whole words, the last one where it ends the name, overlapping the
        // one before: folding twice gives what folding once does.
        std::size_t at = 0;
        for (;; at += 8) {
            at = at + 8 > size ? size - 8 : at;
            if (upper_case_bits(word_at(name, at)) != 0) {
                break;
            }
            if (at + 8 == size) {
                return name;
            }
        }
        buffer_.assign(name);
        char* const folded = buffer_.data();
        for (;; at += 8) {
            at = at + 8 > size ? size - 8 : at;
            const std::uint64_t word = word_at(name, at);
            const std::uint64_t lower = word | upper_case_bits(word) >> 2;
            std::memcpy(folded + at, &lower, 8);
            if (at + 8 == size) {
                return {folded, size};
            }
        }
    }

private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101;

    // The eight bytes of `name` from `at`, which must all be in it.
    static std::uint64_t word_at(std::string_view name, std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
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

    std::string buffer_;
};

}  // namespace batch

#endif
