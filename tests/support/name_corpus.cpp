/*
 * Fills a list with host names by drawing from one seeded generator. The loop in make_name_corpus
 * draws a rule and a kind for each name, and the helpers take their further draws from the same
 * Random object. Adding, removing or moving a draw therefore changes the names that come after it
 * for a given seed. Most kinds start from a rule and are then decorated with labels, case, dots or
 * odd bytes.
 */
#include "name_corpus.hpp"

#include <iterator>
#include <random>
#include <string_view>

namespace support {
namespace {

// std::mt19937 yields the same sequence everywhere; the distributions of
// <random> do not, so ranges are taken by hand.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    // n is the divisor and must not be zero; the result lies in 0 to n - 1.
    std::size_t below(std::size_t n) { return engine_() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }

    // Returns a reference into items, which must not be empty and must outlive it.
    template <typename Items>
    const auto& pick(const Items& items) { return items[below(std::size(items))]; }

    std::string label() {
        static constexpr std::string_view kCommon[] = {"www", "mail", "a", "example", "x1", "api"};
        if (chance(30)) {
            return std::string(pick(kCommon));
        }
        static constexpr std::string_view kBytes = "abcdefghijklmnopqrstuvwxyz0123456789-";
        std::string out;
        for (std::size_t n = 1 + below(12); n > 0; --n) {
            // The hyphen has to stay last in kBytes: the first draw is below 36 instead of 37, so
            // a drawn label cannot start with one, though it may end with one.
            out += kBytes[below(kBytes.size() - (out.empty() ? 1 : 0))];
        }
        return out;
    }

private:
    std::mt19937 engine_;
};

// Adds zero to most labels, both included. They go on the left, so the ending that a rule matches
// stays intact.
std::string with_labels_in_front(Random& random, std::string name, std::size_t most) {
    for (std::size_t n = random.below(most + 1); n > 0; --n) {
        name = random.label() + "." + name;
    }
    return name;
}

// A name under `rule`: the wildcard filled in, an exception's own name, or a
// neighbour of the exception under the same wildcard.
std::string from_rule(Random& random, std::string_view rule) {
    std::string name;
    if (rule.starts_with('!')) {
        rule.remove_prefix(1);
        name = std::string(rule);
        if (random.chance(30)) {
            name = random.label() + name.substr(name.find('.'));
        }
    } else if (rule.starts_with("*.")) {
        // Dropping only the star keeps the dot: "*.ck" leaves ".ck", and the label "api" makes
        // "api.ck".
        name = random.label() + std::string(rule.substr(1));
    } else {
        name = std::string(rule);
    }
    return with_labels_in_front(random, name, 3);
}

std::string upper_cased(Random& random, std::string name) {
    for (char& c : name) {
        if (c >= 'a' && c <= 'z' && random.chance(40)) {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

std::string ipv4(Random& random) {
    std::string out;
    // One time in five the count is 3, 4 or 5, so some addresses have a field too few or too many.
    const std::size_t fields = random.chance(80) ? 4 : 3 + random.below(3);
    for (std::size_t i = 0; i < fields; ++i) {
        if (i > 0) {
            out += '.';
        }
        // One field in ten is drawn below 300, which lets values from 256 to 299 through as
        // near-misses.
        out += std::to_string(random.below(random.chance(90) ? 256 : 300));
    }
    if (random.chance(5)) {
        out = std::string("0").append(out);
    }
    return out;
}

std::string ipv6(Random& random) {
    static constexpr std::string_view kForms[] = {
        "::1", "2001:db8::", "fe80::", "::ffff:", "2001:db8:0:0:1:0:0:", "1:2:3:4:5:6:7:", "::",
    };
    std::string out(random.pick(kForms));
    // The number has at most four digits and so fits one group, while an IPv4 tail after seven
    // groups makes the address too long.
    out += random.chance(30) ? ipv4(random) : std::to_string(random.below(10000));
    if (random.chance(20)) {
        out += random.chance(50) ? "%eth0" : "%";
    }
    return out;
}

std::string with_empty_label(Random& random, const std::string& name) {
    const std::size_t dot = name.find('.');
    switch (random.below(3)) {
    case 0:
        return name + ".";
    case 1:
        return std::string(".").append(name);
    default:
        // Doubles the first dot: "a.b" has it at index 1 and becomes "a" + "." + ".b", or "a..b".
        return dot == std::string::npos ? name + ".." : name.substr(0, dot) + "." + name.substr(dot);
    }
}

std::string with_odd_bytes(Random& random, std::string name) {
    static constexpr std::string_view kOdd[] = {" ", "%", ":", "/", "_", "\xFF", "\xC3\xA9", "*", "!"};
    // The + 1 lets the odd bytes land after the last character too.
    return name.insert(random.below(name.size() + 1), random.pick(kOdd));
}

}  // namespace

// The rules must not be empty unless count is 0, because a rule is drawn for each name, even for
// kinds that ignore it.
std::vector<std::string> make_name_corpus(std::span<const RuleText> rules, std::size_t count,
                                          std::uint32_t seed) {
    Random random(seed);
    std::vector<std::string> names;
    names.reserve(count);
    while (names.size() < count) {
        const RuleText& rule = random.pick(rules);
        // The limits below are cumulative percentages: 55 is followed by 62, so the second kind
        // gets 7 in 100.
        const std::size_t kind = random.below(100);
        if (kind < 55) {
            names.push_back(from_rule(random, rule.rule));
        } else if (kind < 62) {
            names.push_back(from_rule(random, rule.written));
        } else if (kind < 70) {
            names.push_back(upper_cased(random, from_rule(random, rule.rule)));
        } else if (kind < 78) {
            // The last label starts with "q" and has a random rest, as in "mail.qx1", to get
            // endings that the list is unlikely to hold.
            names.push_back(with_labels_in_front(random, random.label() + ".q" + random.label(), 2));
        } else if (kind < 84) {
            names.push_back(ipv4(random));
        } else if (kind < 90) {
            names.push_back(ipv6(random));
        } else if (kind < 95) {
            names.push_back(with_empty_label(random, from_rule(random, rule.rule)));
        } else {
            names.push_back(with_odd_bytes(random, from_rule(random, rule.rule)));
        }
    }
    return names;
}

}  // namespace support
