// Runs a built program as a child process with an argument vector, standard
// input and standard streams of the test's choosing, and collects what it
// wrote.
#ifndef DOMAINCHECK_TESTS_CHILD_PROCESS_HPP
#define DOMAINCHECK_TESTS_CHILD_PROCESS_HPP

#include <sys/resource.h>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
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
    kFile,        // the file ChildOptions::out_file, opened with out_flags
    kSameAsOut,   // standard error only: where standard output goes, in the same pipe
};

struct ChildOptions {
    std::string input{};  // written to standard input, which then ends
    std::string in_file{};  // if not empty, standard input is this file instead
    bool in_closed = false;  // standard input is not open (input is then not written)
    Stream out = Stream::kPipe;
    Stream err = Stream::kPipe;
    std::string out_file{};          // for Stream::kFile (standard output only)
    int out_flags = 0;               // open(2) flags for out_file, O_WRONLY if 0
    bool sigpipe_ignored = false;    // start the child with SIGPIPE ignored
    // Resource limits (RLIMIT_FSIZE, RLIMIT_AS, ...) set in the child
    // before it starts the program: soft and hard limit alike.
    std::vector<std::pair<int, rlim_t>> limits{};
    // If not zero, a child still running this long after its start is
    // killed by SIGKILL (the status then says so), so that a run that
    // hangs fails its test instead of stopping the suite.
    std::chrono::milliseconds time_limit{0};
};

struct ChildResult {
    std::string out, err;  // what the pipes carried
    int status = -1;       // the exit status, or 128 + the signal that ended it
};

// Runs `program` with exactly `argv` as its argument vector (argv[0] included,
// or none at all) and an empty environment. SIGPIPE (unless sigpipe_ignored)
// and SIGXFSZ have their default actions in the child, whatever the test
// process does with them. Under a launcher the
// launcher is told to hand the program argv[0]; an empty argv cannot be
// passed through one (can_pass_empty_argv).
ChildResult run_child(const Program& program, const std::vector<std::string>& argv,
                      const ChildOptions& options = {});

bool can_pass_empty_argv(const Program& program);

// A child started as run_child starts it, with its standard input and output
// held by the test, to talk with it as a co-process does: write some input,
// wait for the answer, write more. Its standard error is the test's.
class Conversation {
public:
    // `out` is Stream::kPipe, for hear(), or Stream::kFull: every write of
    // the child's then fails, and hear() hears nothing. With
    // `nonblocking_input` the child's standard input has O_NONBLOCK set, as
    // a parent that shares its pipe that way leaves it.
    Conversation(const Program& program, const std::vector<std::string>& argv, Stream out = Stream::kPipe,
                 bool nonblocking_input = false);
    ~Conversation();
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Writes all of `text` to the child's standard input; false if it cannot.
    bool say(std::string_view text);
    // What the child writes until `size` bytes have come, its output ends
    // or `limit` has passed.
    std::string hear(std::size_t size, std::chrono::milliseconds limit);
    // Ends the child's standard input.
    void end_input();
    // The exit status, once the child has ended (as ChildResult::status).
    int status();
    // The exit status if the child ends within `limit`, else kStillRunning.
    int status_within(std::chrono::milliseconds limit);
    static constexpr int kStillRunning = -2;

private:
    pid_t child_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
};

}  // namespace support

#endif
