// The operands of a batch run, read into blocks of whole records.
#ifndef DOMAINCHECK_BATCH_INPUT_HPP
#define DOMAINCHECK_BATCH_INPUT_HPP

#include <cstddef>

#include "options.hpp"
#include "pipeline.hpp"

namespace batch {

// Moves `fd` to a descriptor of 3 or above, closing the one it had; -1,
// with errno set, when none is left. A descriptor the run opens for itself
// must not take the place of a standard one that was closed when it
// started: a closed standard input would read it, a closed standard output
// or error write into it, and a message or a verdict lost to a closed one
// would go there instead.
int above_standard(int fd);

// Reads every operand in turn into blocks of whole records, and hands
// them to `pipeline`, which may be replaced by the one it falls back to
// when memory runs short. Each block holds what reads gave up to the last
// delimiter in them; the unfinished record after it begins the next block.
// A record longer than a block makes its block grow; an operand's last
// record, when the input does not end with a delimiter, is given one.
//
// What becomes of an operand that cannot be opened or read, or is the
// output file, goes through the pipeline as a block of its own, so that
// the message comes where the lines before it end. A read error leaves
// the record it cut unjudged. A record that memory cannot be had for ends
// the run: every line before it is written, then the message.
//
// `read_size` is the most one read takes (kBlockSize but in tests).
void read_operands(const Options& options, Pipeline*& pipeline, std::size_t read_size = kBlockSize);

}  // namespace batch

#endif
