/*
 * Finds delimiters 64 bytes at a time for RecordSplitter. The constructor searches the first
 * chunk, next() uses up the mask's bits, and load_next_chunk() refills it when none are left.
 * Since the bytes end with a delimiter, no unfinished record has to be kept.
 */
#include "records.hpp"

#if defined(__SSE2__) && !defined(BATCH_PORTABLE)
#define BATCH_SSE2 1
#include <emmintrin.h>
#endif

namespace batch {
namespace {

constexpr std::size_t kChunk = 64;

// Bit i set when bytes[i] is `delimiter`; `bytes` holds at most 64 bytes.
std::uint64_t delimiter_mask(std::string_view bytes, char delimiter) {
    assert(bytes.size() <= kChunk);
    std::uint64_t mask = 0;
    std::size_t i = 0;
#ifdef BATCH_SSE2
    const __m128i wanted = _mm_set1_epi8(delimiter);
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, wanted)));
        mask |= std::uint64_t{found} << i;
    }
#endif
    for (; i < bytes.size(); ++i) {
        mask |= std::uint64_t{bytes[i] == delimiter} << i;
    }
    return mask;
}

}  // namespace

RecordSplitter::RecordSplitter(std::string_view bytes, char delimiter)
    : bytes_(bytes), delimiter_(delimiter), mask_(delimiter_mask(bytes.substr(0, kChunk), delimiter)) {
    assert((bytes.empty() || bytes.back() == delimiter) && "a block ends with a whole record");
}

bool RecordSplitter::load_next_chunk() {
    // Chunks without a delimiter are passed over while start_ stays put, so a long record comes
    // out whole: with 150 bytes from offset 0, its delimiter is bit 22 of the chunk at 128.
    while (chunk_ + kChunk < bytes_.size()) {
        chunk_ += kChunk;
        mask_ = delimiter_mask(bytes_.substr(chunk_, kChunk), delimiter_);
        if (mask_ != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace batch
