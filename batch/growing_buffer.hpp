// Output gathered in memory, for a block of names judged on one thread and
// written on another: the same append() and flush() as OutputBuffer, so that
// the code that formats a name's line can write to either.
#ifndef DOMAINCHECK_BATCH_GROWING_BUFFER_HPP
#define DOMAINCHECK_BATCH_GROWING_BUFFER_HPP

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "output_buffer.hpp"

namespace batch {

class GrowingBuffer {
public:
    // Holds `capacity` bytes before it first grows (at least one, so that the
    // buffer is never a null pointer, as memcpy wants even for no bytes).
    explicit GrowingBuffer(std::size_t capacity)
        : capacity_(capacity > 0 ? capacity : 1), buffer_(new char[capacity_]) {}

    // Adds `piece`, doubling the buffer when it does not fit. Always true;
    // may throw std::bad_alloc, leaving the bytes held before the call.
    bool append(std::string_view piece) {
        if (piece.size() > capacity_ - used_) {
            grow(piece.size());
        }
        std::memcpy(buffer_.get() + used_, piece.data(), piece.size());
        used_ += piece.size();
        return true;
    }

    // Adds the first `size` bytes (at most kShortPiece) of `padded`, as
    // OutputBuffer::append_short does: room is made for all kShortPiece,
    // which are copied in one copy of that fixed size.
    bool append_short(const char (&padded)[kShortPiece], std::size_t size) {
        if (kShortPiece > capacity_ - used_) {
            grow(kShortPiece);
        }
        std::memcpy(buffer_.get() + used_, padded, kShortPiece);
        used_ += size;
        return true;
    }

    // Nothing to do: the bytes stay until the owner takes them.
    bool flush() { return true; }
    bool pending() const { return used_ != 0; }

    std::string_view view() const { return {buffer_.get(), used_}; }
    std::size_t size() const { return used_; }
    std::size_t capacity() const { return capacity_; }
    // Keeps the first `size` bytes, which must be held.
    void truncate(std::size_t size) { used_ = size; }
    void clear() { used_ = 0; }
    // Empties the buffer, and if it has grown past four times `capacity`
    // bytes (a long name), gives its memory back and holds `capacity`
    // instead, when that much can be had.
    void clear_and_shrink(std::size_t capacity) noexcept {
        used_ = 0;
        if (capacity_ > 4 * capacity && capacity > 0) {
            if (std::unique_ptr<char[]> smaller(new (std::nothrow) char[capacity]); smaller) {
                buffer_ = std::move(smaller);
                capacity_ = capacity;
            }
        }
    }

private:
    void grow(std::size_t more) {
        std::size_t capacity = capacity_;
        while (more > capacity - used_) {
            capacity *= 2;
        }
        std::unique_ptr<char[]> larger(new char[capacity]);
        std::memcpy(larger.get(), buffer_.get(), used_);
        buffer_ = std::move(larger);
        capacity_ = capacity;
    }

    std::size_t used_ = 0;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace batch

#endif
