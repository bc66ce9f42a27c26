#include "output_buffer.hpp"

#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace batch {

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
