// Memory for a batch run's blocks, taken with malloc and never by a throw:
// what cannot be had is a false return, which the run turns into a message.
#ifndef DOMAINCHECK_BATCH_FIXED_BUFFER_HPP
#define DOMAINCHECK_BATCH_FIXED_BUFFER_HPP

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "output_buffer.hpp"

namespace batch {

// Bytes on the heap whose size can change, and kReadSlack bytes more, so
// that a field cut from them may be copied a fixed size at a time
// (copy_field).
class Bytes {
public:
    Bytes() = default;
    Bytes(Bytes&& other) noexcept { swap(other); }
    Bytes& operator=(Bytes&& other) noexcept {
        Bytes(std::move(other)).swap(*this);
        return *this;
    }
    ~Bytes() { std::free(data_); }

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

    // Makes the capacity `capacity`, keeping the first `kept` bytes
    // (at most both capacities); false, and nothing changed, when the
    // memory cannot be had. Growing takes realloc, which can move a large
    // block's pages rather than need room for the old and new at once;
    // shrinking never fails.
    bool resize(std::size_t capacity, std::size_t kept) {
        assert(kept <= capacity && kept <= capacity_);
        (void)kept;
        if (capacity == capacity_) {
            return true;
        }
        void* const moved = std::realloc(data_, capacity + kReadSlack);
        if (moved == nullptr) {
            return capacity < capacity_;  // the old block serves
        }
        data_ = static_cast<char*>(moved);
        capacity_ = capacity;
        return true;
    }

    // Makes the capacity at least `capacity`, keeping nothing: the old
    // memory goes first, so that only the new size must be had.
    bool reserve_discarding(std::size_t capacity) {
        if (capacity <= capacity_) {
            return true;
        }
        release();
        data_ = static_cast<char*>(std::malloc(capacity + kReadSlack));
        capacity_ = data_ != nullptr ? capacity : 0;
        return data_ != nullptr;
    }

    void release() {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }

    void swap(Bytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// Output gathered in memory of a fixed size, for a block of names judged
// on one thread and written on another: the same append() as OutputBuffer,
// so that the code that formats a line writes to either. An append past
// the end writes nothing and fails; the judge then rolls the line back to
// where it began (size(), truncate()) and leaves it to the writer.
class FixedBuffer {
public:
    // The memory, which the buffer keeps until it is released.
    bool reserve(std::size_t capacity) { return bytes_.reserve_discarding(capacity); }
    void release() {
        bytes_.release();
        used_ = 0;
    }

    bool append(std::string_view piece) {
        if (piece.size() > room()) {
            return false;
        }
        if (piece.empty()) {  // a buffer of no room has no memory to copy to
            return true;
        }
        std::memcpy(bytes_.data() + used_, piece.data(), piece.size());
        used_ += piece.size();
        return true;
    }

    char* free_begin() { return bytes_.data() + used_; }
    char* free_end() { return bytes_.data() + bytes_.capacity(); }
    void commit(std::size_t size) {
        assert(size <= room());
        used_ += size;
    }

    bool append_short(const char (&padded)[kShortPiece], std::size_t size) {
        if (kShortPiece > room()) {
            return append({padded, size});
        }
        std::memcpy(bytes_.data() + used_, padded, kShortPiece);
        used_ += size;
        return true;
    }

    std::size_t room() const { return bytes_.capacity() - used_; }
    std::size_t size() const { return used_; }
    // Back to `size` bytes, as many as there were when size() said so.
    void truncate(std::size_t size) {
        assert(size <= used_);
        used_ = size;
    }
    std::string_view view() const { return {bytes_.data(), used_}; }
    void clear() { used_ = 0; }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

}  // namespace batch

#endif
