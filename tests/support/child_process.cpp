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

// Feeds `input` to `in_fd` and reads `out_fd` and `err_fd` (either may be
// -1) to their ends, without letting any pipe fill up and stall the child.
void exchange(int in_fd, int out_fd, int err_fd, std::string_view input, ChildResult& run) {
    pollfd fds[] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    std::string* sinks[] = {&run.out, &run.err};
    if (input.empty()) {
        close(in_fd);
        fds[2].fd = -1;
    }
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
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
            const ssize_t n = write(fds[2].fd, input.data(), input.size());
            if (n > 0) {
                input.remove_prefix(static_cast<std::size_t>(n));
            }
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
        return {open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
    case Stream::kReaderGone:
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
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

ChildResult run_child(const Program& program, const std::vector<std::string>& argv,
                      const ChildOptions& options) {
    // A child that stops reading its input must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args = full_argv(program, argv);
    std::vector<char*> pointers;
    for (const std::string& arg : args) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    char* no_environment[] = {nullptr};
    const std::string& path = program.launcher.empty() ? program.path : program.launcher;

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return {};
    }
    const Plumbing out = plumb(options.out, options);
    const bool err_is_out = options.err == Stream::kSameAsOut;
    const Plumbing err = err_is_out || options.err == Stream::kFile ? Plumbing{} : plumb(options.err, options);
    const int in_file =
        options.in_file.empty() ? -1 : open(options.in_file.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in_file >= 0 ? in_file : in[0], STDIN_FILENO);
        place(out.child, STDOUT_FILENO);
        if (err_is_out) {
            dup2(STDOUT_FILENO, STDERR_FILENO);
        } else {
            place(err.child, STDERR_FILENO);
        }
        std::signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        for (const auto& [resource, limit] : options.limits) {
            const rlimit both = {limit, limit};
            if (setrlimit(resource, &both) != 0) {
                _exit(126);
            }
        }
        execve(path.c_str(), pointers.data(), no_environment);
        _exit(127);
    }
    close(in[0]);
    for (const int fd : {out.child, err.child, in_file}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    ChildResult run;
    exchange(in[1], out.parent, err.parent, options.input, run);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace support
