// Splits a block of whole records (each one ends with the delimiter: '\n'
// for lines, '\0' for find -print0 output) into the records.
#ifndef DOMAINCHECK_BATCH_RECORDS_HPP
#define DOMAINCHECK_BATCH_RECORDS_HPP

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace batch {

// The search takes 64 bytes at a time into a mask of their delimiters, so a
// short record costs a bit operation rather than a call of memchr. It
// allocates nothing.
//
// With delimiter '\n':
//   "a\nbc\n\n"  -> "a", "bc", ""
//   ""           -> nothing
class RecordSplitter {
public:
    // `bytes` must be empty or end with `delimiter`, and stay valid while
    // the splitter is used.
    RecordSplitter(std::string_view bytes, char delimiter);

    // Up to out.size() records, in order, without their delimiters; returns
    // how many (0 once every record has been given).
    std::size_t next(std::span<std::string_view> out) {
        std::size_t count = 0;
        while (count < out.size() && (mask_ != 0 || load_next_chunk())) {
            const std::size_t end = chunk_ + static_cast<std::size_t>(std::countr_zero(mask_));
            mask_ &= mask_ - 1;
            out[count++] = bytes_.substr(start_, end - start_);
            start_ = end + 1;
        }
        return count;
    }

    // Where in the bytes the next record starts.
    std::size_t offset() const { return start_; }

private:
    // Moves mask_ to the next chunk that holds a delimiter; false at the end.
    bool load_next_chunk();

    std::string_view bytes_;
    char delimiter_;
    std::size_t start_ = 0;   // where the next record starts
    std::size_t chunk_ = 0;   // where the chunk that mask_ covers starts
    std::uint64_t mask_ = 0;  // bit i: bytes_[chunk_ + i] is a delimiter not yet used
};

}  // namespace batch

#endif
