// The steps every run takes, on one thread or many: the reader cuts each
// operand into blocks of whole records; a judge writes a block's lines;
// the ordered writer puts out each block's lines, and what became of each
// operand, in input order, and keeps the one count of lines.
#ifndef DOMAINCHECK_BATCH_PIPELINE_HPP
#define DOMAINCHECK_BATCH_PIPELINE_HPP

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fixed_buffer.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "output_buffer.hpp"

namespace batch {

// Reads and writes go in blocks this large: few system calls, and memory
// that does not grow with the input.
inline constexpr std::size_t kBlockSize = 256 * 1024;
// What a block's input holds before a long record makes it grow: an
// unfinished record carried over from the block before, and a read.
inline constexpr std::size_t kBlockInput = 2 * kBlockSize;

// A block of whole records of one operand, or what became of the operand.
struct Block {
    enum class Kind : unsigned char { kRecords, kUnopenable, kUnreadable, kRefused, kOutOfMemory };
    Kind kind = Kind::kRecords;
    std::size_t stream = 0;       // the operand's index
    const char* shown = nullptr;  // how a message names it
    int error = 0;                // kUnopenable, kUnreadable: the errno
    // kRecords: [0, size) of `input` are whole records, each with its
    // delimiter; `fold` is as large as `input` with --fold-case.
    Bytes input, fold;
    std::size_t size = 0;
    // A judging thread's lines for the records before `judged_to`, of which
    // there are `records`; the writer judges the rest.
    FixedBuffer output;
    std::size_t judged_to = 0;
    std::uintmax_t records = 0;
    bool judged = false;
    bool flush_after = false;  // the output so far goes out once this block's is written

    // Gives back all of its memory.
    void release() {
        input.release();
        fold.release();
        output.release();
    }
};

// Where the reader hands its blocks: to the ordered writer at once, on one
// thread, or through a ring of blocks to judging threads and a writing
// thread.
class Pipeline {
public:
    virtual ~Pipeline() = default;

    // A block to fill, the same until submit(); nullptr once the run has stopped.
    virtual Block* acquire() = 0;
    // Hands on the block acquire() gave.
    virtual void submit() = 0;
    // The output of what has been submitted is written out as soon as it
    // is made, not held for a fuller buffer: the reader is about to wait,
    // or an operand has ended.
    virtual void flush() = 0;
    // Waits until everything submitted and flushed has been written out.
    virtual void drain() = 0;
    // Whether the run has stopped: the output failed, or memory ran out.
    virtual bool stopped() = 0;
    // Waits until a read of `fd` would not wait (or fail with EAGAIN), or
    // the run has stopped; false if it has.
    virtual bool wait_for_input(int fd) = 0;
    // Goes on with one thread and one block, giving back what the others
    // held: the block acquire() gave keeps its bytes and becomes the one.
    // Returns the pipeline to use from then on, or nullptr when this is
    // already the single-threaded one.
    virtual Pipeline* fall_back() = 0;
};

// Writes each block, in the order given: the lines a judging thread made,
// and those of the records it left, judged here; or the message on what
// became of the operand. Keeps the exit status and the number of the
// current operand's next line.
template <typename JudgeType>
class OrderedWriter {
public:
    OrderedWriter(const char* program, const Options& options, OutputBuffer& out)
        : program_(program), judge_(options), out_(out) {}

    // False once the run must stop: the output failed or memory ran out.
    bool write(Block& block) {
        if (block.stream != stream_) {
            stream_ = block.stream;
            line_ = 1;
        }
        switch (block.kind) {
        case Block::Kind::kRecords: {
            // (A block judged here has no output of its own, not even memory.)
            if (const std::string_view judged = block.output.view(); !judged.empty() && !out_.append(judged)) {
                return false;
            }
            line_ += block.records;
            const auto done =
                judge_.judge(std::string_view(block.input.data(), block.size), block.judged_to, block.fold.data(), out_);
            line_ += done.records;
            return done.written;
        }
        case Block::Kind::kUnreadable:
            // After the lines read before the error, in a stream that merges both.
            if (!out_.flush()) {
                return false;
            }
            complain(program_, block.shown, block.error);
            break;
        case Block::Kind::kUnopenable:
            complain(program_, block.shown, block.error);
            break;
        case Block::Kind::kRefused:
            complain(program_, block.shown, "Is the output file");
            break;
        case Block::Kind::kOutOfMemory:
            status_ = kTrouble;
            if (out_.flush()) {
                Message().add(program_).add(": ").add_file_name(block.shown).add(": line ").add_number(line_).add(
                    ": out of memory\n");
            }
            return false;
        }
        status_ = kTrouble;
        return true;
    }

    bool flush() { return out_.flush(); }
    int status() const { return status_; }

private:
    const char* program_;
    JudgeType judge_;
    OutputBuffer& out_;
    std::size_t stream_ = SIZE_MAX;
    std::uintmax_t line_ = 1;
    int status_ = 0;
};

// The pipeline on one thread: each block is judged and written when submitted.
template <typename JudgeType>
class InlinePipeline final : public Pipeline {
public:
    InlinePipeline(const Options& options, OrderedWriter<JudgeType>& writer)
        : fold_case_(options.fold_case), writer_(writer) {}

    // Takes the memory of its block; false when it cannot be had.
    bool start() {
        return block_.input.resize(kBlockInput, 0) && (!fold_case_ || block_.fold.resize(kBlockInput, 0));
    }

    // Takes over the bytes of `held`, to go on from where it is.
    void adopt(Block& held) {
        block_.input.swap(held.input);
        block_.fold.swap(held.fold);
        block_.stream = held.stream;
        block_.shown = held.shown;
    }

    Block* acquire() override { return stopped_ ? nullptr : &block_; }
    void submit() override { stopped_ = stopped_ || !writer_.write(block_); }
    void flush() override { stopped_ = stopped_ || !writer_.flush(); }
    void drain() override {}
    bool stopped() override { return stopped_; }
    bool wait_for_input(int fd) override;
    Pipeline* fall_back() override { return nullptr; }

private:
    bool fold_case_;
    OrderedWriter<JudgeType>& writer_;
    Block block_;
    bool stopped_ = false;
};

// Waits until a read of `fd` would not wait, or poll fails; false when it
// fails (the read then says why).
bool wait_until_readable(int fd, int also = -1);

template <typename JudgeType>
bool InlinePipeline<JudgeType>::wait_for_input(int fd) {
    return !stopped_ && wait_until_readable(fd);
}

}  // namespace batch

#endif
