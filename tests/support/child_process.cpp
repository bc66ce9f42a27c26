/*
 * Runs a program as a child process with chosen standard streams, limits and an empty environment,
 * and reports its output and how it ended. run_child does this in one go: plumb opens the
 * descriptors, start_child forks and executes, exchange moves the data, and a wait collects the
 * status. Conversation starts its child the same way but leaves the talking to the caller, through
 * say, hear and end_input. A child is reaped once, after which child_ is -1. Throughout, a
 * descriptor of -1 stands for a closed or absent stream.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for poll (-1 for none, when
// `limited` is false), at least 0.
int poll_timeout(bool limited, Clock::time_point deadline) {
    if (!limited) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so 2.7 ms left becomes 2 and then 3, and poll wakes after the
    // deadline, not just short of it. Less than a whole millisecond gives 0, a poll that returns
    // at once.
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// Feeds `input` to `in_fd` and reads `out_fd` and `err_fd` (either may be
// -1) to their ends, without letting any pipe fill up and stall the child.
// With `limited`, kills `child` at `deadline` (its pipes then end).
void exchange(int in_fd, int out_fd, int err_fd, std::string_view input, ChildResult& run, pid_t child,
              bool limited, Clock::time_point deadline) {
    // The first two entries line up with sinks. poll skips a negative descriptor, so setting fd to
    // -1 retires an entry, and the loop ends when all three are retired.
    pollfd fds[] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    std::string* sinks[] = {&run.out, &run.err};
    if (input.empty()) {
        // With nothing to send, closing now gives the child end of file at once.
        close(in_fd);
        fds[2].fd = -1;
    }
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        const int ready = poll(fds, 3, poll_timeout(limited, deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            kill(child, SIGKILL);
            // The next polls wait without a limit for the killed child's pipes to end, so output
            // already written is still collected.
            limited = false;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a hang-up may arrive alone, and the read then
            // returns 0 and retires the entry.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            // run_child made this end non-blocking, so a large input goes in pieces as the child
            // makes room, and its output is drained in between.
            const ssize_t n = write(fds[2].fd, input.data(), input.size());
            if (n > 0) {
                input.remove_prefix(static_cast<std::size_t>(n));
            }
            // A child that stopped reading shows up as EPIPE. The rest of the input is dropped,
            // but its output is still read.
            if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
}

// The descriptor the child gets for a stream, and the test's end of it (or -1).
struct Plumbing {
    int child = -1;
    int parent = -1;
};

// Descriptors are opened close-on-exec so that the child keeps only the copies dup2 makes, which
// lack that flag. A failed open yields -1, the same as a closed stream.
Plumbing plumb(Stream stream, const ChildOptions& options) {
    int ends[2];
    switch (stream) {
    case Stream::kFile:
        return {open(options.out_file.c_str(),
                     (options.out_flags == 0 ? O_WRONLY : options.out_flags) | O_CLOEXEC, 0644),
                -1};
    case Stream::kPipe:
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        return {ends[1], ends[0]};
    case Stream::kClosed:
    case Stream::kSameAsOut:
        return {};
    case Stream::kFull:
        // Every write to /dev/full fails with ENOSPC.
        return {open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
    case Stream::kReaderGone:
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        // With the only read end closed before the fork, the child's first write meets a broken
        // pipe.
        close(ends[0]);
        return {ends[1], -1};
    }
    return {};
}

// In the child: puts `from` at descriptor `to`, or leaves `to` closed.
void place(int from, int to) {
    if (from < 0) {
        close(to);
    } else {
        dup2(from, to);
    }
}

// With a launcher L and argv {"a", "b"}, the result is L, -0, a, the program's path, b. An empty
// argv leaves out the -0 pair.
std::vector<std::string> full_argv(const Program& program, const std::vector<std::string>& argv) {
    if (program.launcher.empty()) {
        return argv;
    }
    std::vector<std::string> all = {program.launcher};
    if (!argv.empty()) {
        all.insert(all.end(), {"-0", argv[0]});
    }
    all.push_back(program.path);
    if (!argv.empty()) {
        all.insert(all.end(), argv.begin() + 1, argv.end());
    }
    return all;
}

}  // namespace

bool can_pass_empty_argv(const Program& program) {
    return program.launcher.empty();
}

namespace {

// Starts `program` with `argv` and an empty environment, its standard input
// from `in` and its standard output and error at `out` and `err` (-1: left
// closed; `err_is_out`: the same as standard output), set up as run_child
// says. Returns the child's process id, or -1.
pid_t start_child(const Program& program, const std::vector<std::string>& argv, const ChildOptions& options,
                  int in, int out, int err, bool err_is_out) {
    // A child that stops reading its input must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Built before the fork, so the child need not allocate memory. The pointers refer into args,
    // which must stay unchanged until execve.
    const std::vector<std::string> args = full_argv(program, argv);
    std::vector<char*> pointers;
    for (const std::string& arg : args) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    char* no_environment[] = {nullptr};
    const std::string& path = program.launcher.empty() ? program.path : program.launcher;
    const pid_t child = fork();
    if (child == 0) {
        place(in, STDIN_FILENO);
        place(out, STDOUT_FILENO);
        if (err_is_out) {
            // Must follow the placing of standard output, since it copies whatever is there by
            // then.
            dup2(STDOUT_FILENO, STDERR_FILENO);
        } else {
            place(err, STDERR_FILENO);
        }
        // Ignored signals stay ignored across execve, so the parent's SIG_IGN would otherwise
        // reach the program.
        std::signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        for (const auto& [resource, limit] : options.limits) {
            const rlimit both = {limit, limit};
            if (setrlimit(resource, &both) != 0) {
                // 126 marks a limit that could not be set, and 127 below a failed execve. _exit
                // avoids flushing stdio buffers copied from the parent.
                _exit(126);
            }
        }
        execve(path.c_str(), pointers.data(), no_environment);
        _exit(127);
    }
    return child;
}

// Waits for `child` to end: its exit status, or 128 + the signal that ended it.
int wait_for(pid_t child) {
    int status = 0;
    // A failed fork leaves -1, which waitpid would take to mean any child.
    if (child <= 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// wait_for, killing `child` first if it is still running at `deadline`.
int wait_until(pid_t child, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        // Needed even after exchange returns, because a child can close its streams and run on. A
        // result of 0 means it is still running.
        const pid_t ended = child > 0 ? waitpid(child, &status, WNOHANG) : -1;
        if (ended != 0) {
            return ended == child ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : -1;
        }
        if (Clock::now() >= deadline) {
            kill(child, SIGKILL);
            // A child ended by this kill reports 128 + 9 = 137.
            return wait_for(child);
        }
        usleep(10000);
    }
}

}  // namespace

ChildResult run_child(const Program& program, const std::vector<std::string>& argv,
                      const ChildOptions& options) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return {};
    }
    const Plumbing out = plumb(options.out, options);
    const bool err_is_out = options.err == Stream::kSameAsOut;
    const Plumbing err = err_is_out || options.err == Stream::kFile ? Plumbing{} : plumb(options.err, options);
    const int in_file =
        options.in_file.empty() ? -1 : open(options.in_file.c_str(), O_RDONLY | O_CLOEXEC);
    const Clock::time_point deadline = Clock::now() + options.time_limit;
    const int child_in = options.in_closed ? -1 : in_file >= 0 ? in_file : in[0];
    const pid_t child = start_child(program, argv, options, child_in, out.child, err.child, err_is_out);
    // The parent's copies must go: an output pipe ends only when every write end is closed, and a
    // write to the input fails only when no reader is left.
    close(in[0]);
    for (const int fd : {out.child, err.child, in_file}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    ChildResult run;
    const bool limited = options.time_limit.count() != 0;
    // When in_file is used the input pipe has no reader, so any options.input is given up at the
    // first write.
    exchange(in[1], out.parent, err.parent, options.in_closed ? "" : options.input, run, child, limited, deadline);
    run.status = limited ? wait_until(child, deadline) : wait_for(child);
    return run;
}

Conversation::Conversation(const Program& program, const std::vector<std::string>& argv, Stream out_to,
                           bool nonblocking_input) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (nonblocking_input) {
        // The flag belongs to the open pipe end, not the descriptor number, so it carries over to
        // the child's standard input.
        fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
    }
    const bool piped = out_to == Stream::kPipe;
    if (piped ? pipe2(out, O_CLOEXEC) != 0 : (out[1] = open("/dev/full", O_WRONLY | O_CLOEXEC)) < 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    // Passing STDERR_FILENO makes dup2 a no-op, so the child shares the test's standard error.
    child_ = start_child(program, argv, {}, in[0], out[1], STDERR_FILENO, false);
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = piped ? out[0] : -1;
}

// Both pipes are closed before the wait, so a child blocked on reading or writing is released;
// waiting first could hang.
Conversation::~Conversation() {
    end_input();
    if (from_child_ >= 0) {
        close(from_child_);
    }
    (void)status();
}

bool Conversation::say(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(to_child_, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Stops at `size` bytes, end of output or the limit, whichever comes first. It may return more
// than asked: for a size of 5 with 8 bytes waiting, one read takes all 8.
std::string Conversation::hear(std::size_t size, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string heard;
    while (heard.size() < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd = {from_child_, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = read(from_child_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        heard.append(buffer, static_cast<std::size_t>(n));
    }
    return heard;
}

void Conversation::end_input() {
    if (to_child_ >= 0) {
        close(to_child_);
        to_child_ = -1;
    }
}

int Conversation::status() {
    const int status = wait_for(child_);
    // Forgetting the id makes a later call, including the destructor's, return -1 and not wait
    // again.
    child_ = -1;
    return status;
}

int Conversation::status_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (child_ > 0 && waitpid(child_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The child is neither killed nor forgotten here, so the caller can ask again.
            return kStillRunning;
        }
        usleep(10000);
    }
    if (child_ <= 0) {
        return -1;
    }
    child_ = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace support
