/*
 * Reads the text of a public suffix list into rules whose labels are ASCII. The constructor goes
 * through the lines once, skips blank lines and comments, and cuts each rule at its dots;
 * ace_label gives each label its Punycode form, with code_points decoding the UTF-8 first. The
 * converted rule and the line's own spelling both go into texts_, and each entry of rules_ is made
 * from such a pair and the section it was found in.
 */
#include "list_rules.hpp"

#include <cstdint>

namespace support {
namespace {

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits: for C3 A9 the length is 2, the mask 1F and
        // the start 3, and the second byte makes it E9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(c);
        i += length;
    }
    return points;
}

// RFC 3492's parameters and digits.
constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;

char digit(std::uint32_t value) { return static_cast<char>(value < 26 ? 'a' + value : '0' + (value - 26)); }

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) {
        delta /= kBase - kTMin;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

std::string ace_label(std::string_view label) {
    const std::vector<char32_t> input = code_points(label);
    std::string output;
    for (const char32_t c : input) {
        if (c < 0x80) {
            output += static_cast<char>(c);
        }
    }
    // A label all in ASCII, "*" and the empty one included, comes back unchanged and without the
    // prefix.
    if (output.size() == input.size()) {
        return output;
    }
    const std::size_t basic = output.size();
    if (basic > 0) {
        output += '-';
    }
    std::uint32_t n = 0x80, delta = 0, bias = 72;
    for (std::size_t handled = basic; handled < input.size(); ++n, ++delta) {
        char32_t next = 0x10FFFF + 1;
        for (const char32_t c : input) {
            if (c >= n && c < next) {
                next = c;
            }
        }
        // For "bücher", after "bcher-", this adds (FC - 80) * 6 = 744; the "b" before the "ü"
        // makes it 745, which is written as "kva".
        delta += (next - n) * static_cast<std::uint32_t>(handled + 1);
        n = next;
        for (const char32_t c : input) {
            if (c < n) {
                ++delta;
            } else if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = kBase;; k += kBase) {
                    const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                    if (q < t) {
                        break;
                    }
                    output += digit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                output += digit(q);
                bias = adapt(delta, static_cast<std::uint32_t>(handled + 1), handled == basic);
                delta = 0;
                ++handled;
            }
        }
    }
    return "xn--" + output;
}

// A rule is the line's text up to its first white space; comments start
// with "//"; the sections are marked by comment lines.
ListRules::ListRules(std::string_view text) {
    bool is_private = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Tested before the cut at white space, which would leave only the slashes of a marker
        // written after "// ".
        if (line.find("===BEGIN PRIVATE DOMAINS===") != std::string_view::npos) {
            is_private = true;
        }
        const std::size_t cut = line.find_first_of(" \t\r");
        line = line.substr(0, cut);
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        std::string rule;
        std::string_view rest = line;
        if (rest.starts_with('!')) {
            rule = "!";
            rest.remove_prefix(1);
        }
        // The test of first gives a bare "!" one pass, with an empty label.
        for (bool first = true; !rest.empty() || first; first = false) {
            const std::size_t dot = rest.find('.');
            if (!first) {
                rule += '.';
            }
            rule += ace_label(rest.substr(0, dot));
            rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
        }
        // held is used again after the second emplace_back, so texts_ must be a container that
        // keeps its elements in place as it grows.
        const std::string& held = texts_.emplace_back(std::move(rule));
        const std::string& written = texts_.emplace_back(line);
        rules_.push_back({held, written, is_private});
    }
}

}  // namespace support
