/*
 * Reads a whole list into memory through POSIX calls, and words the errors of loading. A failed
 * open or read gives false and the system's reason, and the text is then not to be used.
 */
#include "list_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace public_suffix {
namespace {

// A descriptor that is closed when it goes out of scope, whatever the way.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool read_list_file(const std::string& path, std::string& text, std::string& reason) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // One byte past the limit, so a text longer than kMaxListBytes shows that the file is too
    // large.
    constexpr std::size_t kMost = kMaxListBytes + 1;
    struct stat status;
    std::size_t room = 64 * 1024;
    // The size is only a first guess: a pipe, or a file that grows meanwhile, is still read to its
    // end or to kMost.
    if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        room = std::min(static_cast<std::size_t>(status.st_size) + 1, kMost);  // + 1 to see the end
    }
    text.resize(room);
    std::size_t size = 0;
    while (size < kMost) {
        // A full buffer must grow first, since a read of zero bytes returns 0 and would pass for
        // the end.
        if (size == text.size()) {
            text.resize(std::min(2 * text.size(), kMost));
        }
        const ssize_t got = ::read(fd.get(), text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return true;
}

std::string list_error_message(std::string_view file, std::size_t line, std::string_view reason) {
    std::string text(file);
    if (line != 0) {
        text += ':';
        text += std::to_string(line);
    }
    text += ": ";
    text += reason;
    return text;
}

}  // namespace public_suffix
