// domaincheck: prints whether a host name is a registrable domain ("valid"),
// lies below one ("subdomain"), or neither ("invalid"), by the public suffix
// list compiled into the program.
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace {

void say(std::string_view line) {
    (void)!write(STDOUT_FILENO, line.data(), line.size());
}

[[noreturn]] void usage(const char* program) {
    constexpr std::string_view kBefore = "Usage: ";
    constexpr std::string_view kAfter = " <domain>\n";
    iovec parts[] = {
        {const_cast<char*>(kBefore.data()), kBefore.size()},
        {const_cast<char*>(program), std::strlen(program)},
        {const_cast<char*>(kAfter.data()), kAfter.size()},
    };
    (void)!writev(STDERR_FILENO, parts, 3);
    std::exit(EXIT_FAILURE);
}

[[noreturn]] void invalid() {
    say("invalid\n");
    std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        usage(argc > 0 && argv[0] != nullptr ? argv[0] : "domaincheck");
    }
    const std::string_view name = public_suffix::trim_white_space(argv[1]);
    if (name.empty()) {
        invalid();
    }
    const auto domain = public_suffix::registrable_domain(name);
    if (!domain) {
        invalid();
    }
    say(*domain == name ? "valid\n" : "subdomain\n");
    return EXIT_SUCCESS;
}
