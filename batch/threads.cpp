#include "threads.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "input.hpp"

namespace batch {
namespace {

// The stack of a judging or writing thread: what they keep on it is a few
// kilobytes of names and matches.
constexpr std::size_t kThreadStack = 512 * 1024;

// A judge's block holds what it writes for an input block of kBlockSize:
// room enough for the lines of typical names in one piece, and for a
// field from the name to be twice as long as the name (escaped) as well.
std::size_t output_capacity(const Options& options) {
    const auto from_name = static_cast<std::size_t>(std::count_if(
        options.fields.begin(), options.fields.end(), is_from_name));
    return kBlockSize * (1 + from_name);
}

}  // namespace

// Two blocks a judge, and up to four more: while one judge is slow (its
// core taken by the reader or the writer for a while), the others go on
// with the blocks after its, where with two a judge they soon wait for it.
Ring::Ring(std::size_t judges, const Options& options) {
    try {
        blocks_.resize(2 * judges + 2 + std::min<std::size_t>(4 * judges, 32));
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::size_t output = output_capacity(options);
    for (Block& block : blocks_) {
        if (!block.input.resize(kBlockInput, 0) || (options.fold_case && !block.fold.resize(kBlockInput, 0)) ||
            !block.output.reserve(output)) {
            return;
        }
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    wake_[0] = above_standard(wake_[0]);
    wake_[1] = above_standard(wake_[1]);
    ready_ = wake_[0] >= 0 && wake_[1] >= 0;
}

Ring::~Ring() {
    for (const int fd : wake_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

Block* Ring::acquire() {
    std::unique_lock lock(mutex_);
    to_reader_.wait(lock, [this] { return stopped_ || filled_ < written_ + blocks_.size(); });
    return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
}

void Ring::submit() {
    const std::lock_guard lock(mutex_);
    ++filled_;
    to_judges_.notify_one();
}

// A flush goes where it was asked for, after the last block submitted,
// as on one thread: a message in a later block must come after it. When
// that block is written already, the writer flushes as soon as it can.
void Ring::request_flush() {
    const std::lock_guard lock(mutex_);
    if (written_ < filled_) {
        blocks_[(filled_ - 1) % blocks_.size()].flush_after = true;
    } else {
        flush_now_ = true;
        to_writer_.notify_one();
    }
}

void Ring::drain() {
    std::unique_lock lock(mutex_);
    to_reader_.wait(lock, [this] { return stopped_ || is_drained(); });
}

bool Ring::drained() {
    const std::lock_guard lock(mutex_);
    return is_drained();
}

void Ring::end_of_input() {
    const std::lock_guard lock(mutex_);
    reading_done_ = true;
    to_judges_.notify_all();
    to_writer_.notify_one();
}

// A failed output ends the run even while the input is idle: stop() hangs
// up the wake-up pipe, which ends the poll.
bool Ring::wait_for_input(int fd) { return wait_until_readable(fd, wake_[0]); }

Block* Ring::take() {
    std::unique_lock lock(mutex_);
    to_judges_.wait(lock, [this] { return stopped_ || taken_ < filled_ || reading_done_; });
    return stopped_ || taken_ == filled_ ? nullptr : &blocks_[taken_++ % blocks_.size()];
}

void Ring::judged(Block& block) {
    const std::lock_guard lock(mutex_);
    block.judged = true;
    if (&block == &blocks_[written_ % blocks_.size()]) {
        to_writer_.notify_one();
    }
}

Block* Ring::next_judged(bool& flush) {
    std::unique_lock lock(mutex_);
    const auto next_ready = [this] { return written_ < filled_ && blocks_[written_ % blocks_.size()].judged; };
    to_writer_.wait(lock, [&] {
        return stopped_ || flush_now_ || next_ready() || (reading_done_ && written_ == filled_);
    });
    flush = !stopped_ && flush_now_;
    flushing_ = flush;
    flush_now_ = false;
    return stopped_ || flush || !next_ready() ? nullptr : &blocks_[written_ % blocks_.size()];
}

bool Ring::written() {
    const std::lock_guard lock(mutex_);
    Block& block = blocks_[written_ % blocks_.size()];
    const bool flush = block.flush_after;
    flushing_ = flush;
    block.judged = block.flush_after = false;
    ++written_;
    to_reader_.notify_one();
    return flush;
}

void Ring::flushed() {
    const std::lock_guard lock(mutex_);
    flushing_ = false;
    to_reader_.notify_one();
}

void Ring::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    to_reader_.notify_all();
    to_judges_.notify_all();
    to_writer_.notify_all();
    if (wake_[1] >= 0) {
        close(wake_[1]);
        wake_[1] = -1;
    }
}

bool Ring::stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void Ring::release_all() {
    for (Block& block : blocks_) {
        block.release();
    }
}

bool Thread::start(void (*run)(void*), void* argument) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* const stack = mmap(nullptr, kThreadStack + page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) {
        return false;
    }
    (void)mprotect(stack, page, PROT_NONE);  // the stack grows down onto it
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        munmap(stack, kThreadStack + page);
        return false;
    }
    (void)pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, kThreadStack);
    run_ = run;
    argument_ = argument;
    const auto trampoline = [](void* self) -> void* {
        auto& thread = *static_cast<Thread*>(self);
        thread.run_(thread.argument_);
        return nullptr;
    };
    started_ = pthread_create(&thread_, &attributes, trampoline, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!started_) {
        munmap(stack, kThreadStack + page);
        return false;
    }
    stack_ = stack;
    return true;
}

void Thread::join() {
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
    if (stack_ != nullptr) {
        munmap(stack_, kThreadStack + static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
        stack_ = nullptr;
    }
}

}  // namespace batch
