/*
 * Cuts blocks into records by using up, bit by bit, a mask of the delimiters in the current
 * 64-byte chunk. A record that begins and ends in one block is returned as a view into that block;
 * one cut by the block's end collects in carry_ and is returned from there. feed() and finish()
 * expect an empty block_, which carry_rest() leaves once the block is used up.
 */
#include "record_reader.hpp"

#include <cassert>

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
        // The 16 result bits land at their place in the chunk: a match at byte 5 of the group at i
        // = 16 sets bit 21.
        mask |= std::uint64_t{found} << i;
    }
#endif
    for (; i < bytes.size(); ++i) {
        mask |= std::uint64_t{bytes[i] == delimiter} << i;
    }
    return mask;
}

}  // namespace

void RecordReader::feed(std::string_view block) {
    assert(block_.empty() && "feed() before next() used up the previous block");
    block_ = block;
    start_ = 0;
    chunk_ = 0;
    mask_ = delimiter_mask(block.substr(0, kChunk), delimiter_);
}

void RecordReader::drop_handed_out() {
    if (carry_handed_out_) {
        carry_.clear();  // keeps its capacity: the next long record needs no new allocation
        carry_handed_out_ = false;
    }
}

bool RecordReader::load_next_chunk() {
    // Nothing changes on false. A block of 128 bytes has chunks at 0 and 64, and no empty one at
    // 128 is loaded.
    if (chunk_ + kChunk >= block_.size()) {
        return false;
    }
    chunk_ += kChunk;
    mask_ = delimiter_mask(block_.substr(chunk_, kChunk), delimiter_);
    return true;
}

void RecordReader::carry_rest() {
    // Appending comes first: if it throws, block_ and start_ are still as they were. After a final
    // delimiter start_ equals the block's size, so nothing is added.
    carry_.append(block_.substr(start_));
    block_ = {};
    start_ = chunk_ = 0;
    mask_ = 0;
}

std::optional<std::string_view> RecordReader::next_in_new_chunk() {
    drop_handed_out();
    while (mask_ == 0) {
        if (!load_next_chunk()) {
            carry_rest();
            return std::nullopt;
        }
    }
    const std::string_view record = take_delimited();
    if (carry_.empty()) {
        return record;
    }
    carry_.append(record);
    carry_handed_out_ = true;
    return carry_;
}

std::size_t RecordReader::next_records(std::span<std::string_view> out) {
    drop_handed_out();
    std::size_t count = 0;
    while (count < out.size()) {
        if (mask_ != 0 && carry_.empty()) {
            out[count++] = take_delimited();
        } else if (!carry_.empty() || !load_next_chunk()) {
            // A carried record, the end of the block, or a record begun in
            // an earlier block: by next(), in a call of its own.
            if (count == 0) {
                if (const auto record = next()) {
                    out[count++] = *record;
                }
            }
            // Views already in `out` point into the block, so the call ends here and the next one
            // deals with the carry.
            break;
        }
    }
    return count;
}

std::optional<std::string_view> RecordReader::finish() {
    assert(block_.empty() && "finish() before next() used up the last block");
    drop_handed_out();
    if (carry_.empty()) {
        return std::nullopt;
    }
    // Only marked, since the returned view points into carry_; the next call to next() or finish()
    // clears it.
    carry_handed_out_ = true;
    return carry_;
}

void RecordReader::abandon() {
    // clear() would keep the capacity; the swap hands it to a temporary that frees it.
    std::string().swap(carry_);
    carry_handed_out_ = false;
    block_ = {};
    start_ = chunk_ = 0;
    mask_ = 0;
}

}  // namespace batch
