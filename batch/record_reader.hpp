// Splits a stream that arrives in blocks of any size into records that end
// at a delimiter byte ('\n' for lines, '\0' for find -print0 output).
#ifndef DOMAINCHECK_BATCH_RECORD_READER_HPP
#define DOMAINCHECK_BATCH_RECORD_READER_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace batch {

// Use: feed(block), then next() until it returns nothing, then the next
// block; after the last block, finish() gives the record that had no
// delimiter. A record that spans blocks is kept whole in a carry buffer
// that grows by doubling, so memory stays within the caller's block plus
// twice the longest record, and time is linear in the stream: each byte is
// searched once, and a carried byte is copied a bounded number of times.
// The search takes 64 bytes at a time into a mask of their delimiters, so a
// short record costs a bit operation rather than a call of memchr.
//
// With delimiter '\n':
//   "a\nb" | "c\n\nd"  -> "a", "bc", "", then finish() -> "d"
//   "a\n"              -> "a", then finish() -> nothing
class RecordReader {
public:
    explicit RecordReader(char delimiter) : delimiter_(delimiter) {}

    // Hands over the next block. The block must stay valid until next()
    // has returned nothing.
    void feed(std::string_view block);

    // The next whole record without its delimiter, or nothing when the rest
    // of the block ends in an unfinished record (which is then carried over).
    // A returned record stays valid until the next call.
    std::optional<std::string_view> next() {
        // Most records end in a chunk already searched and need no carry.
        if (mask_ != 0 && carry_.empty()) {
            return take_delimited();
        }
        return next_in_new_chunk();
    }

    // Up to out.size() whole records into `out`, as next() gives them one
    // at a time; returns how many: 0 where next() would give nothing (or
    // for an empty `out`). They stay valid until the next call. A record
    // that spans blocks comes alone, first in its call: it alone may need
    // memory (so a failure to get it loses none of the records before it),
    // and it lives in the carry buffer, which the next record cut at a
    // block's end reuses.
    std::size_t next_records(std::span<std::string_view> out);

    // After the last block: the unfinished record, if the stream did not end
    // with a delimiter, and the reader is ready for another stream.
    std::optional<std::string_view> finish();

    // After next() has thrown std::bad_alloc (a record too long to carry):
    // drops the block and the carried record, gives the carry's memory
    // back, and leaves the reader ready for another stream.
    void abandon();

private:
    // The bytes from start_ to the first delimiter in mask_, which must hold
    // one; moves start_ past that delimiter and clears its bit.
    std::string_view take_delimited() {
        const std::size_t end = chunk_ + static_cast<std::size_t>(std::countr_zero(mask_));
        mask_ &= mask_ - 1;
        const std::string_view bytes(block_.data() + start_, end - start_);
        start_ = end + 1;
        return bytes;
    }
    // Forgets the carried record once next() or finish() has handed it out.
    void drop_handed_out();
    // next() when the record ends in a later chunk or joins a carried start.
    std::optional<std::string_view> next_in_new_chunk();
    // Moves mask_ to the next 64-byte chunk of the block; false at its end.
    bool load_next_chunk();
    // Carries the unfinished record at the end of the block over to the next.
    void carry_rest();

    char delimiter_;
    std::string_view block_;         // the current block
    std::size_t start_ = 0;          // where in block_ the next record starts
    std::size_t chunk_ = 0;          // where in block_ the chunk that mask_ covers starts
    std::uint64_t mask_ = 0;         // bit i: block_[chunk_ + i] is a delimiter not yet used
    std::string carry_;              // a record begun in an earlier block
    bool carry_handed_out_ = false;  // carry_ was returned and is dropped on the next call
};

}  // namespace batch

#endif
