// -j: the pipeline with the judging on several threads. The main thread
// reads, N judging threads write the lines of a block each, one writing
// thread puts the blocks out in input order. The blocks go round a ring of
// a few per judging thread, so memory stays bounded whatever the input,
// and all of it is taken when the run starts.
#ifndef DOMAINCHECK_BATCH_THREADS_HPP
#define DOMAINCHECK_BATCH_THREADS_HPP

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "options.hpp"
#include "pipeline.hpp"

namespace batch {

// The ring of blocks and the counts that say which thread holds which: the
// reader fills blocks [written, written + size), the judges take
// [taken, filled) in turn, the writer waits for block `written` to be
// judged. Counts only grow; block i is blocks_[i % size].
class Ring {
public:
    // Blocks enough for `judges` judging threads, each with its memory;
    // check ready() for whether all of it could be had.
    Ring(std::size_t judges, const Options& options);
    ~Ring();
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    bool ready() const { return ready_; }

    // The reader's side: as Pipeline says.
    Block* acquire();
    void submit();
    void request_flush();
    void drain();
    // What drain() waits for: every block submitted is written, and no
    // flush is asked for or being made.
    bool drained();
    void end_of_input();
    bool wait_for_input(int fd);

    // A judge: the next block to judge, or nullptr when no more will come.
    Block* take();
    void judged(Block& block);

    // The writer: the next block in input order once it is judged, or
    // nullptr with `flush` set when the output so far is to go out, or
    // nullptr when the input has ended and all is written, or the run has
    // stopped.
    Block* next_judged(bool& flush);
    // The block next_judged() gave is written and free again; true when
    // the output so far is to go out now.
    bool written();
    // The flush that next_judged() or written() asked for is made.
    void flushed();

    // Every thread stops where it is.
    void stop();
    bool stopped();

    // Gives back the memory of every block.
    void release_all();

private:
    // drained(), with the mutex held.
    bool is_drained() const { return written_ == filled_ && !flush_now_ && !flushing_; }

    std::vector<Block> blocks_;
    bool ready_ = false;
    std::mutex mutex_;
    std::condition_variable to_reader_, to_judges_, to_writer_;
    std::size_t filled_ = 0, taken_ = 0, written_ = 0;
    bool reading_done_ = false, stopped_ = false;
    // A flush asked for when every block was written; one the writer is making.
    bool flush_now_ = false, flushing_ = false;
    int wake_[2] = {-1, -1};  // stop() closes [1]; the reader polls [0] beside its input
};

// A thread on a stack of modest size that the run maps itself, with a
// guard page below it, and unmaps when the thread has been joined (the C
// library would keep the stacks of its own threads for reuse).
class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    // Starts run(argument); false when the thread or its stack cannot be had.
    bool start(void (*run)(void*), void* argument);
    void join();

private:
    pthread_t thread_{};
    void* stack_ = nullptr;
    bool started_ = false;
    void (*run_)(void*) = nullptr;
    void* argument_ = nullptr;
};

template <typename JudgeType>
class ThreadedPipeline final : public Pipeline {
public:
    // The pipeline with up to `judges` judging threads, or fewer where the
    // memory or the threads for that many cannot be had; nullptr when not
    // even one judge and the writer can be had.
    static std::unique_ptr<ThreadedPipeline> start(const Options& options, OrderedWriter<JudgeType>& writer,
                                                   InlinePipeline<JudgeType>& single, std::size_t judges) {
        for (; judges >= 1; judges /= 2) {
            std::unique_ptr<ThreadedPipeline> pipeline(new (std::nothrow) ThreadedPipeline(options, writer, single));
            if (pipeline != nullptr && pipeline->make_ring(judges) && pipeline->start_threads(judges)) {
                return pipeline;
            }
        }
        return nullptr;
    }

    ~ThreadedPipeline() override { finish(); }

    // Ends the run's threads once all that was submitted is written.
    void finish() {
        if (ring_ != nullptr) {
            ring_->end_of_input();
        }
        for (auto& judging : judges_) {
            judging->thread.join();
        }
        writer_thread_.join();
    }

    Block* acquire() override { return held_ = ring_->acquire(); }
    void submit() override { ring_->submit(); }
    void flush() override { ring_->request_flush(); }
    void drain() override {
        ring_->request_flush();
        ring_->drain();
    }
    bool stopped() override { return ring_->stopped(); }
    bool wait_for_input(int fd) override { return ring_->wait_for_input(fd) && !ring_->stopped(); }

    Pipeline* fall_back() override {
        ring_->drain();
        if (ring_->stopped()) {
            return nullptr;  // the output failed: nothing more is written
        }
        finish();
        single_.adopt(*held_);
        ring_->release_all();
        return &single_;
    }

private:
    ThreadedPipeline(const Options& options, OrderedWriter<JudgeType>& writer, InlinePipeline<JudgeType>& single)
        : options_(options), writer_(writer), single_(single) {}

    bool make_ring(std::size_t judges) {
        ring_.reset(new (std::nothrow) Ring(judges, options_));
        return ring_ != nullptr && ring_->ready();
    }

    // A judging thread and its judge, which is made here, on the main
    // thread: making one may allocate (the fields of -o), and nothing a
    // judging thread does may.
    struct Judging {
        Judging(ThreadedPipeline& pipeline, const Options& options) : pipeline(pipeline), judge(options) {}
        ThreadedPipeline& pipeline;
        JudgeType judge;
        Thread thread;
    };

    bool start_threads(std::size_t judges) {
        try {
            judges_.reserve(judges);
            for (std::size_t i = 0; i < judges; ++i) {
                judges_.push_back(std::make_unique<Judging>(*this, options_));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::size_t started = 0;
        for (auto& judging : judges_) {
            started += judging->thread.start(&ThreadedPipeline::judge, judging.get());
        }
        if (started == 0 || !writer_thread_.start(&ThreadedPipeline::write, this)) {
            ring_->stop();
            finish();
            return false;
        }
        return true;
    }

    // A judging thread: writes the lines of blocks until no more come.
    static void judge(void* self) {
        auto& judging = *static_cast<Judging*>(self);
        JudgeType& judge = judging.judge;
        Ring& ring = *judging.pipeline.ring_;
        while (Block* const block = ring.take()) {
            if (block->kind == Block::Kind::kRecords) {
                const auto done = judge.judge(std::string_view(block->input.data(), block->size), 0,
                                              block->fold.data(), block->output);
                block->judged_to = done.offset;
                block->records = done.records;
            }
            ring.judged(*block);
        }
    }

    // The writing thread: each block in input order.
    static void write(void* self) {
        auto& pipeline = *static_cast<ThreadedPipeline*>(self);
        Ring& ring = *pipeline.ring_;
        for (;;) {
            bool flush = false;
            Block* const block = ring.next_judged(flush);
            if (flush) {
                if (!pipeline.writer_.flush()) {
                    break;
                }
                ring.flushed();
                continue;
            }
            if (block == nullptr) {
                return;
            }
            const bool written = pipeline.writer_.write(*block);
            const bool flush_now = ring.written();
            if (!written || (flush_now && !pipeline.writer_.flush())) {
                break;
            }
            if (flush_now) {
                ring.flushed();
            }
        }
        ring.stop();
    }

    const Options& options_;
    OrderedWriter<JudgeType>& writer_;
    InlinePipeline<JudgeType>& single_;
    std::unique_ptr<Ring> ring_;
    std::vector<std::unique_ptr<Judging>> judges_;
    Thread writer_thread_;
    Block* held_ = nullptr;
};

}  // namespace batch

#endif
