// Times a loop of public_suffix::registrable_domain over COUNT names of the
// benchmark corpus (the names write_name_corpus COUNT SEED writes), ROUNDS
// times, and prints the median nanoseconds a name: the C++ figure that
// bench/python_lookup.py sets the module's bulk forms beside.
//
//     time_registrable_domain COUNT [SEED [ROUNDS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_texts.hpp"

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 4) {
        std::fputs("Usage: time_registrable_domain COUNT [SEED [ROUNDS]]\n", stderr);
        return 2;
    }
    const std::size_t count = std::strtoull(argv[1], nullptr, 10);
    const auto seed = static_cast<std::uint32_t>(argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 1);
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 5;
    const std::vector<std::string> names = support::make_name_corpus(support::builtin_rule_texts(), count, seed);
    std::vector<double> times;
    std::size_t found = 0;  // kept, so that the loop is not optimised away
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            found += public_suffix::registrable_domain(name).has_value();
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count() / static_cast<double>(names.size()));
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f ns a name (%zu names with a domain)\n", times[times.size() / 2], found / times.size());
    return 0;
}
