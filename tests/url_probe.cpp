// Reads lines of "url HEX" or "name HEX" (the input's bytes in hex) and
// writes, a line each, "ok KIND HOST" or "error REASON": the URL
// conformance test's window on HostParser.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "public_suffix/url.hpp"

namespace {

std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

const char* kind_word(public_suffix::HostKind kind) {
    switch (kind) {
    case public_suffix::HostKind::kDomain:
        return "domain";
    case public_suffix::HostKind::kIpv4:
        return "ipv4";
    case public_suffix::HostKind::kIpv6:
        return "ipv6";
    case public_suffix::HostKind::kEmpty:
        return "empty";
    }
    return "?";
}

}  // namespace

int main() {
    public_suffix::HostParser parser;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const std::string mode = line.substr(0, space);
        const std::string input = from_hex(space == std::string::npos ? "" : line.substr(space + 1));
        const public_suffix::Host host = mode == "url" ? parser.url_host(input) : parser.name_host(input);
        if (host.ok()) {
            std::cout << "ok " << kind_word(host.kind) << ' ' << host.text << '\n';
        } else {
            std::cout << "error " << public_suffix::host_error_text(host.error) << '\n';
        }
    }
    return 0;
}
