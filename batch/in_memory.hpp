// Judging records held in memory, as the command judges a file: for a
// caller of the library that wants the command's output lines themselves
// (the Python module's rows).
#ifndef DOMAINCHECK_BATCH_IN_MEMORY_HPP
#define DOMAINCHECK_BATCH_IN_MEMORY_HPP

#include <functional>
#include <string_view>

#include "options.hpp"

namespace batch {

// Gives `out` what domaincheck-batch writes for `records` with `options`
// (its fields, one at least, as read_fields gives them; its delimiter, rule
// set, --fold-case and list), in pieces of whole lines, in order, until it
// returns false; a piece lives until `out` returns. `records` is whole
// records, each ending with the delimiter, and may be read kReadSlack bytes
// past its end. Touches no global state and takes no lock, so calls may run
// on any threads at once. Throws std::bad_alloc when memory runs out.
void judge_in_memory(const Options& options, std::string_view records,
                     const std::function<bool(std::string_view)>& out);

}  // namespace batch

#endif
