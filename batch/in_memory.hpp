// Judging records held in memory, as the command judges a file: for a
// caller of the library that wants the command's output lines themselves
// (the Python module's rows).
#ifndef DOMAINCHECK_BATCH_IN_MEMORY_HPP
#define DOMAINCHECK_BATCH_IN_MEMORY_HPP

#include <string_view>

#include "options.hpp"

namespace batch {

// Where the output goes, a piece at a time: a callable `out` (which must
// outlive the sink) called as out(piece), with a piece that lives until it
// returns; it returns false to stop the judging.
class PieceSink {
public:
    template <typename Out>
    explicit PieceSink(Out& out) : target_(&out), call_(&call<Out>) {}

    bool operator()(std::string_view piece) const { return call_(target_, piece); }

private:
    template <typename Out>
    static bool call(void* target, std::string_view piece) {
        return (*static_cast<Out*>(target))(piece);
    }

    void* target_;
    bool (*call_)(void*, std::string_view);
};

// Gives `out` what domaincheck-batch writes for `records` with `options`
// (its fields, one at least, as read_fields gives them; its delimiter, rule
// set, --fold-case and list), in pieces of whole lines, in order, until it
// returns false. `records` is whole records, each ending with the
// delimiter, and may be read kReadSlack bytes past its end. Touches no
// global state and takes no lock, so calls may run on any threads at once.
// Throws std::bad_alloc when memory runs out.
void judge_in_memory(const Options& options, std::string_view records, const PieceSink& out);

}  // namespace batch

#endif
