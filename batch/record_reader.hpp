// Splits a stream that arrives in blocks of any size into records that end
// at a delimiter byte ('\n' for lines, '\0' for find -print0 output).
#ifndef DOMAINCHECK_BATCH_RECORD_READER_HPP
#define DOMAINCHECK_BATCH_RECORD_READER_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace batch {

// Use: feed(block), then next() until it returns nothing, then the next
// block; after the last block, finish() gives the record that had no
// delimiter. A record that spans blocks is kept whole in a carry buffer,
// so memory stays within one block plus the longest record, and each byte
// is searched once and copied at most once, whatever the record's length.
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
    std::optional<std::string_view> next();

    // After the last block: the unfinished record, if the stream did not end
    // with a delimiter, and the reader is ready for another stream.
    std::optional<std::string_view> finish();

private:
    // Forgets the carried record once next() or finish() has handed it out.
    void drop_handed_out();

    char delimiter_;
    std::string_view block_;         // the part of the current block not yet split
    std::string carry_;              // a record begun in an earlier block
    bool carry_handed_out_ = false;  // carry_ was returned and is dropped on the next call
};

}  // namespace batch

#endif
