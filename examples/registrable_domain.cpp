// Prints the registrable domain of every name on standard input, one a line,
// or "-" where there is none.
#include <iostream>
#include <string>

#include "public_suffix/public_suffix.hpp"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto domain = public_suffix::registrable_domain(public_suffix::trim_white_space(line));
        std::cout << (domain ? *domain : "-") << '\n';
    }
}
