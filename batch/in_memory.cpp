#include "in_memory.hpp"

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>

#include "fixed_buffer.hpp"
#include "judge.hpp"

namespace batch {

namespace {

// The output a block's lines are formatted into before they go to `out`.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

template <typename J>
void judge_with(const Options& options, std::string_view records, const std::function<bool(std::string_view)>& out) {
    Bytes fold;
    if (options.fold_case && !fold.resize(records.size(), 0)) {
        throw std::bad_alloc();
    }
    // Large (a Judge holds a block's worth of results): on the heap.
    const auto judge = std::make_unique<J>(options);
    FixedBuffer output;
    std::size_t capacity = kOutputPiece;
    if (!output.reserve(capacity)) {
        throw std::bad_alloc();
    }
    std::size_t from = 0;
    while (from < records.size()) {
        const auto done = judge->judge(records, from, fold.data(), output);
        // A fixed buffer takes every line it has room for: the judge stops
        // before one that might not fit, and fails none.
        assert(done.written);
        if (!out(output.view())) {
            return;
        }
        output.clear();
        if (done.records == 0) {
            // A line that might not fit even an empty buffer: one that
            // surely does, for it.
            capacity *= 2;
            if (!output.reserve(capacity)) {
                throw std::bad_alloc();
            }
        }
        from = done.offset;
    }
}

}  // namespace

void judge_in_memory(const Options& options, std::string_view records,
                     const std::function<bool(std::string_view)>& out) {
    assert(!options.fields.empty());  // as read_fields gives them
    with_judge(options, [&]<typename J>() { judge_with<J>(options, records, out); });
}

}  // namespace batch
