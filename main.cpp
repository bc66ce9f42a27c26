// domaincheck: prints whether a host name is a registrable domain ("valid"),
// lies below one ("subdomain"), or neither ("invalid"), by the public suffix
// list compiled into the program.
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace {

// Writes the pieces as one line with one system call. Whether the write
// succeeds is not the verdict's business: the exit status is the verdict's.
template <std::size_t count>
void write_line(int fd, const std::string_view (&pieces)[count]) {
    iovec parts[count];
    for (std::size_t i = 0; i < count; ++i) {
        parts[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
    }
    (void)!writev(fd, parts, count);
}

[[noreturn]] void usage(const char* program) {
    write_line(STDERR_FILENO, {"Usage: ", program, " <domain>\n"});
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A reader that has gone must not end the run with SIGPIPE, nor a file
    // size limit with SIGXFSZ: the write then fails like any other, and the
    // status still follows the verdict.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 2) {
        usage(argc > 0 && argv[0] != nullptr ? argv[0] : "domaincheck");
    }
    const public_suffix::Verdict verdict = public_suffix::judge(argv[1]);
    write_line(STDOUT_FILENO, {public_suffix::verdict_word(verdict), "\n"});
    if (verdict == public_suffix::Verdict::kInvalid) {
        std::exit(EXIT_FAILURE);
    }
    return EXIT_SUCCESS;
}
