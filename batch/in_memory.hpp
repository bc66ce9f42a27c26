// Judging records held in memory, as the command judges a file: for a
// caller of the library that wants the command's output lines themselves
// (the Python module's rows).
#ifndef DOMAINCHECK_BATCH_IN_MEMORY_HPP
#define DOMAINCHECK_BATCH_IN_MEMORY_HPP

#include <string>
#include <string_view>

#include "options.hpp"

namespace batch {

// Appends to `out` what domaincheck-batch writes for `records` with
// `options` (its fields, one at least, as read_fields gives them; its
// delimiter, rule set, --fold-case and list):
// `records` is whole records, each ending with the delimiter, and may be
// read kReadSlack bytes past its end. Touches no global state and takes no
// lock, so calls may run on any threads at once. Throws std::bad_alloc
// when memory runs out, with `out` holding the lines written so far.
void judge_in_memory(const Options& options, std::string_view records, std::string& out);

}  // namespace batch

#endif
