// The layout of the character tables that make_unicode_data.py writes into
// unicode_data.cpp; the script describes their content. Internal to
// unicode.cpp.
#ifndef PUBLIC_SUFFIX_UNICODE_DATA_HPP
#define PUBLIC_SUFFIX_UNICODE_DATA_HPP

#include <cstddef>
#include <cstdint>

namespace public_suffix::unicode::tables {

// A generated array and its length.
template <typename Entry>
struct Table {
    const Entry* entries;
    std::size_t size;

    const Entry* begin() const { return entries; }
    const Entry* end() const { return entries + size; }
};

struct CodeRange {
    char32_t first;
    char32_t last;
};

// first, first + step, ... up to last.
struct SteppedRange {
    char32_t first;
    char32_t last;
    std::uint8_t step;
};

struct ClassRange {
    char32_t first;
    char32_t last;
    std::uint8_t combining_class;
};

// code maps to first, or to first and second; second is 0 for one character.
struct Decomposition {
    char32_t code;
    char32_t first;
    char32_t second;
};

struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};

extern const char kVersion[];
extern const Table<CodeRange> kFormat;
extern const Table<CodeRange> kSpace;
extern const Table<SteppedRange> kLowerChanges;
extern const Table<ClassRange> kCombiningClass;
extern const Table<Decomposition> kDecomposition;
extern const Table<Composition> kComposition;

}  // namespace public_suffix::unicode::tables

#endif
