#include "input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace batch {

int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

bool wait_until_readable(int fd, int also) {
    pollfd wanted[2] = {{fd, POLLIN, 0}, {also, POLLIN, 0}};
    for (;;) {
        if (poll(wanted, also >= 0 ? 2 : 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

namespace {

// A pipe is given a larger buffer than the kernel's 64 KiB, so that a
// writer that keeps ahead (cat, a decompressor) fills whole read blocks and
// the run makes few reads. An unprivileged user may not go past
// /proc/sys/fs/pipe-max-size (1 MiB by default): then the pipe keeps the
// size it has.
constexpr int kPipeSize = 1 << 20;

// Whether reading `fd` can wait for a writer: anything but a regular file
// or a block device.
bool input_may_wait(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return true;
    }
    if (S_ISFIFO(status.st_mode)) {
        const int size = fcntl(fd, F_GETPIPE_SZ);
        if (size >= 0 && size < kPipeSize) {
            (void)fcntl(fd, F_SETPIPE_SZ, kPipeSize);
        }
    }
    return !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

// Whether a read of `fd` would return at once (with bytes, the end of the
// input or an error) rather than wait. When poll fails, as if it would
// wait, so that what is held is written.
bool has_input_ready(int fd) {
    pollfd wanted = {fd, POLLIN, 0};
    return poll(&wanted, 1, 0) > 0;
}

// Whether `fd` is the regular file standard output writes to, whatever it holds.
bool is_the_output_file(int fd) {
    struct stat output, input;
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) && fstat(fd, &input) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

// True when reading `fd` would read back the lines written so far or those
// still to come: it is the very file standard output writes to, and that
// file is opened for appending or already holds something. `f >> f` and
// `< f >> f` would otherwise read their own output for ever, and `g f > f`
// would read g's verdicts as names. An output that is still empty and not
// appended to is harmless: reading it ends at once.
bool is_the_output(int fd) {
    struct stat output;
    if (!is_the_output_file(fd) || fstat(STDOUT_FILENO, &output) != 0) {
        return false;
    }
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return output.st_size > 0 || (flags != -1 && (flags & O_APPEND) != 0);
}

// One operand, open for reading: "-" is standard input, which is never
// closed here; any other is the file of that name, closed at the end.
// `shown` is how a message names the input; when the file could not be
// opened, `fd` is -1 and `error` the errno of open.
struct Operand {
    explicit Operand(const char* file)
        : is_stdin(std::strcmp(file, "-") == 0), shown(is_stdin ? "standard input" : file),
          fd(is_stdin ? STDIN_FILENO : above_standard(open(file, O_RDONLY | O_CLOEXEC))), error(fd < 0 ? errno : 0) {}
    ~Operand() {
        if (!is_stdin && fd >= 0) {
            close(fd);
        }
    }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    const bool is_stdin;
    const char* const shown;
    const int fd;
    const int error;
};

// Reads one operand into blocks. The members are what carries over from one
// block to the next.
class OperandReader {
public:
    OperandReader(const Options& options, Pipeline*& pipeline, std::size_t read_size, std::size_t stream,
                  const Operand& operand)
        : options_(options), pipeline_(pipeline), read_size_(read_size), stream_(stream), operand_(operand),
          may_wait_(input_may_wait(operand.fd)) {}

    // Reads the operand to its end; false when the run has stopped.
    bool read_all() {
        while (Block* const block = pipeline_->acquire()) {
            if (!fill(block)) {
                return !pipeline_->stopped();
            }
        }
        return false;
    }

private:
    // Fills `block` with whole records, starting with the record carried
    // over, and submits it; false when the operand has ended (or the run
    // has stopped).
    bool fill(Block* block) {
        block->kind = Block::Kind::kRecords;
        block->stream = stream_;
        block->shown = operand_.shown;
        block->output.clear();
        block->judged_to = 0;
        block->records = 0;
        start_with_carry(block);
        for (;;) {
            if (block->input.capacity() - used_ - 1 < std::max<std::size_t>(read_size_ / 4, 1) && !grow(block)) {
                return false;
            }
            // A live stream (tail -f, a co-process) is answered as it goes:
            // what is held goes out before a read that would wait. A pipe
            // kept full (a decompressor) is written in full blocks.
            if (may_wait_ && unflushed_ && !has_input_ready(operand_.fd)) {
                pipeline_->flush();
                unflushed_ = false;
            }
            // A wait that fails (poll itself did) leaves it to the read to
            // wait or to fail.
            if (may_wait_ && !pipeline_->wait_for_input(operand_.fd) && pipeline_->stopped()) {
                return false;
            }
            char* const start = block->input.data();
            const std::size_t room = std::min(read_size_, block->input.capacity() - used_ - 1);
            const ssize_t got = read(operand_.fd, start + used_, room);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // A non-blocking input (whoever opened it set O_NONBLOCK, which
            // the run must not clear: the open file is theirs too) is read
            // as a blocking one is, what is held written before the wait.
            if (got < 0 && errno == EAGAIN) {
                if (unflushed_) {
                    pipeline_->flush();
                    unflushed_ = false;
                }
                if (pipeline_->wait_for_input(operand_.fd)) {
                    continue;
                }
                if (pipeline_->stopped()) {
                    return false;
                }
                errno = EAGAIN;
            }
            if (got < 0) {
                block->kind = Block::Kind::kUnreadable;
                block->error = errno;
                pipeline_->submit();
                return false;
            }
            if (got == 0) {
                if (used_ != 0) {
                    start[used_++] = options_.delimiter;
                    submit(block, used_);
                }
                pipeline_->flush();  // before the next operand opens: it may be the output file
                return false;
            }
            const void* const last = memrchr(start + used_, options_.delimiter, static_cast<std::size_t>(got));
            used_ += static_cast<std::size_t>(got);
            if (last != nullptr) {
                submit(block, static_cast<const char*>(last) - start + 1);
                return true;
            }
        }
    }

    // Puts the unfinished record of the block before (at most one read) at
    // the start of `block`, and gives back what a long record made the
    // block grow to. Every block has kBlockInput bytes or more (as many in
    // `fold`, with --fold-case) from the start.
    void start_with_carry(Block* block) {
        if (carry_size_ != 0) {
            std::memmove(block->input.data(), carry_, carry_size_);
        }
        used_ = carry_size_;
        carry_size_ = 0;
        if (block->input.capacity() > kBlockInput && used_ < kBlockInput) {
            (void)block->input.resize(kBlockInput, used_);
        }
        if (options_.fold_case && block->fold.capacity() > block->input.capacity()) {
            (void)block->fold.resize(block->input.capacity(), 0);
        }
    }

    // Doubles the block for a long record; on one thread, once memory is
    // short, after the others have given theirs back.
    bool grow(Block*& block) {
        const std::size_t capacity = std::max(block->input.capacity(), kBlockInput) * 2;
        const auto take = [&](Block* b) {
            return b->input.resize(capacity, used_) && (!options_.fold_case || b->fold.reserve_discarding(capacity));
        };
        if (take(block)) {
            return true;
        }
        if (Pipeline* const single = pipeline_->fall_back()) {
            pipeline_ = single;
            block = pipeline_->acquire();
            if (block == nullptr) {
                return false;
            }
            if (take(block)) {
                return true;
            }
        }
        return out_of_memory(block);
    }

    bool out_of_memory(Block* block) {
        block->kind = Block::Kind::kOutOfMemory;
        pipeline_->submit();
        return false;
    }

    // Hands on the first `size` bytes of `block`; what follows is carried.
    void submit(Block* block, std::size_t size) {
        block->size = size;
        carry_ = block->input.data() + size;
        carry_size_ = used_ - size;
        pipeline_->submit();
        unflushed_ = true;
    }

    const Options& options_;
    Pipeline*& pipeline_;
    const std::size_t read_size_;
    const std::size_t stream_;
    const Operand& operand_;
    const bool may_wait_;
    std::size_t used_ = 0;             // the bytes in the block being filled
    const char* carry_ = nullptr;      // the unfinished record after the last block's end
    std::size_t carry_size_ = 0;
    bool unflushed_ = false;           // blocks submitted since the last flush
};

// Hands on a block that says what became of an operand.
void submit_outcome(Pipeline* pipeline, Block::Kind kind, std::size_t stream, const char* shown, int error) {
    if (Block* const block = pipeline->acquire()) {
        block->kind = kind;
        block->stream = stream;
        block->shown = shown;
        block->error = error;
        pipeline->submit();
    }
}

}  // namespace

void read_operands(const Options& options, Pipeline*& pipeline, std::size_t read_size) {
    for (std::size_t stream = 0; stream < options.files.size() && !pipeline->stopped(); ++stream) {
        const char* const file = options.files[stream];
        const Operand operand(file);
        if (operand.fd < 0) {
            submit_outcome(pipeline, Block::Kind::kUnopenable, stream, file, operand.error);
            continue;
        }
        // Whether the output file holds anything yet depends on what the
        // blocks before have written: that is written out first.
        if (is_the_output_file(operand.fd)) {
            pipeline->drain();
            if (is_the_output(operand.fd)) {
                submit_outcome(pipeline, Block::Kind::kRefused, stream, operand.shown, 0);
                continue;
            }
        }
        if (!OperandReader(options, pipeline, read_size, stream, operand).read_all()) {
            return;
        }
        // The next operand is opened once this one's lines are out, as on
        // one thread: a failed output stops the run before it (which may
        // be a FIFO whose open would wait, or standard input, to be left
        // unread for whoever reads it next).
        pipeline->drain();
    }
}

}  // namespace batch
