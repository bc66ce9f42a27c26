// Prints the registrable domain of the host of every URL on standard input,
// one a line, or "-" where there is none (no host, an IP address, a public
// suffix).
#include <iostream>
#include <string>

#include "public_suffix/public_suffix.hpp"
#include "public_suffix/url.hpp"

int main() {
    public_suffix::HostParser parser;
    std::string line;
    while (std::getline(std::cin, line)) {
        const public_suffix::Host host = parser.url_host(line);
        const auto domain = host.ok() && host.kind == public_suffix::HostKind::kDomain
                                ? public_suffix::registrable_domain(host.text)
                                : std::nullopt;
        std::cout << (domain ? *domain : "-") << '\n';
    }
}
