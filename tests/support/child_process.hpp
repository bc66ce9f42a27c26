// Runs a built program as a child process with an argument vector, standard
// input and standard streams of the test's choosing, and collects what it
// wrote.
#ifndef DOMAINCHECK_TESTS_CHILD_PROCESS_HPP
#define DOMAINCHECK_TESTS_CHILD_PROCESS_HPP

#include <string>
#include <vector>

namespace support {

// A program to run: its path, and optionally an emulator that runs it (a
// qemu-user binary, for a program built for another architecture).
struct Program {
    std::string path;
    std::string launcher;  // empty: run the program directly
};

// Where the child's standard output or standard error goes.
enum class Stream {
    kPipe,        // a pipe the test reads to its end
    kClosed,      // the descriptor is not open
    kFull,        // /dev/full: every write fails with ENOSPC
    kReaderGone,  // a pipe whose read end is closed: writes fail with EPIPE
};

struct ChildOptions {
    std::string input;  // written to standard input, which then ends
    Stream out = Stream::kPipe;
    Stream err = Stream::kPipe;
};

struct ChildResult {
    std::string out, err;  // what the pipes carried
    int status = -1;       // the exit status, or 128 + the signal that ended it
};

// Runs `program` with exactly `argv` as its argument vector (argv[0] included,
// or none at all) and an empty environment. SIGPIPE has its default action
// in the child, whatever the test process does with it. Under a launcher the
// launcher is told to hand the program argv[0]; an empty argv cannot be
// passed through one (can_pass_empty_argv).
ChildResult run_child(const Program& program, const std::vector<std::string>& argv,
                      const ChildOptions& options = {});

bool can_pass_empty_argv(const Program& program);

}  // namespace support

#endif
