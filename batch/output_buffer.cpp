#include "output_buffer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>

#if defined(__SSE2__) && !defined(BATCH_PORTABLE)
#define BATCH_SSE2 1
#include <emmintrin.h>
#endif

namespace batch {
namespace {

bool is_escaped(char byte) { return byte == '\t' || byte == '\n' || byte == '\r' || byte == '\\'; }

#ifdef BATCH_SSE2
// The bytes of `sixteen` that are a tab, line feed, carriage return or backslash, as 0xFF.
__m128i escaped_bytes(__m128i sixteen) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\t')),
                                     _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'))),
                        _mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\r')),
                                     _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\\'))));
}
#endif

}  // namespace

// Every output line of -o and -n asks this of its name, and most names
// hold none of the four bytes: they are tested many at a time, with loads
// that may overlap but never reach past the field (it may end a page).
bool needs_escape(std::string_view field) {
    const char* const bytes = field.data();
    const std::size_t size = field.size();
#ifdef BATCH_SSE2
    if (size >= 16) {
        __m128i found = _mm_setzero_si128();
        for (std::size_t i = 0; i + 16 <= size; i += 16) {
            found = _mm_or_si128(found, escaped_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))));
        }
        found = _mm_or_si128(
            found, escaped_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + size - 16))));
        return _mm_movemask_epi8(found) != 0;
    }
    if (size >= 8) {
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
        const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + size - 8));
        return _mm_movemask_epi8(escaped_bytes(_mm_unpacklo_epi64(first, last))) != 0;
    }
#else
    // Eight bytes at a time, each word tested for a byte below 0x0E or a
    // backslash; only a field with one is then looked at byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    const auto suspect = [](std::uint64_t word) {
        const std::uint64_t backslashes = word ^ (kOnes * '\\');
        return (((word - kOnes * 0x0E) & ~word) | ((backslashes - kOnes) & ~backslashes)) & kHigh;
    };
    if (size >= 8) {
        std::uint64_t found = 0, word;
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            found |= suspect(word);
        }
        std::memcpy(&word, bytes + size - 8, 8);
        found |= suspect(word);
        if (found == 0) {
            return false;
        }
    }
#endif
    return std::any_of(bytes, bytes + size, is_escaped);
}

OutputBuffer::OutputBuffer(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), buffer_(new char[capacity]) {
    assert(capacity > 0);
}

bool OutputBuffer::append_past_end(std::string_view piece) {
    if (!flush()) {
        return false;
    }
    // A piece as large as the whole buffer (a long name) goes out directly
    // rather than through the buffer in slices.
    if (piece.size() >= capacity_) {
        return write_all(piece);
    }
    std::memcpy(buffer_.get(), piece.data(), piece.size());
    used_ = piece.size();
    return true;
}

bool OutputBuffer::flush() {
    const std::string_view held(buffer_.get(), used_);
    used_ = 0;
    return write_all(held);
}

bool OutputBuffer::write_all(std::string_view bytes) {
    // After a failure nothing more is written: output with a gap in it would
    // pair verdicts with the wrong names.
    if (error_ != 0) {
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            error_ = written < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace batch
