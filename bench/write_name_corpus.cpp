// Writes COUNT names of the benchmark corpus (tests/support/name_corpus.hpp),
// made from the compiled-in list's own rules, one a line, to standard output.
//
//     write_name_corpus COUNT [SEED]
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "name_corpus.hpp"
#include "rule_texts.hpp"

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        const std::string usage = "Usage: write_name_corpus COUNT [SEED]\n";
        (void)!write(STDERR_FILENO, usage.data(), usage.size());
        return 2;
    }
    const std::size_t count = std::strtoull(argv[1], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 1);
    std::string text;
    for (const std::string& name : support::make_name_corpus(support::builtin_rule_texts(), count, seed)) {
        text.append(name).push_back('\n');
    }
    for (std::string_view rest = text; !rest.empty();) {
        const ssize_t written = write(STDOUT_FILENO, rest.data(), rest.size());
        if (written <= 0) {
            return 1;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}
