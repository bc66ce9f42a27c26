#include "record_reader.hpp"

#include <cassert>
#include <cstring>

namespace batch {

void RecordReader::feed(std::string_view block) {
    assert(block_.empty() && "feed() before next() used up the previous block");
    block_ = block;
}

void RecordReader::drop_handed_out() {
    if (carry_handed_out_) {
        carry_.clear();  // keeps its capacity: the next long record needs no new allocation
        carry_handed_out_ = false;
    }
}

std::optional<std::string_view> RecordReader::next() {
    drop_handed_out();
    if (block_.empty()) {
        return std::nullopt;
    }
    const void* found = std::memchr(block_.data(), delimiter_, block_.size());
    if (found == nullptr) {
        carry_.append(block_);
        block_ = {};
        return std::nullopt;
    }
    const std::size_t length = static_cast<const char*>(found) - block_.data();
    const std::string_view record = block_.substr(0, length);
    block_.remove_prefix(length + 1);
    if (carry_.empty()) {
        return record;
    }
    carry_.append(record);
    carry_handed_out_ = true;
    return carry_;
}

std::optional<std::string_view> RecordReader::finish() {
    assert(block_.empty() && "finish() before next() used up the last block");
    drop_handed_out();
    if (carry_.empty()) {
        return std::nullopt;
    }
    carry_handed_out_ = true;
    return carry_;
}

}  // namespace batch
