// A slow registrable-domain lookup that follows the published matching
// algorithm step by step: every rule is tried against the name, an exception
// prevails, else the longest match, else the default rule "*". It shares no
// code with the fast lookup and serves only as its oracle.
#ifndef DOMAINCHECK_TESTS_REFERENCE_MATCHER_HPP
#define DOMAINCHECK_TESTS_REFERENCE_MATCHER_HPP

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"
#include "rule_texts.hpp"

namespace support {

class ReferenceMatcher {
public:
    explicit ReferenceMatcher(std::span<const RuleText> rules);

    // The registrable domain, or nothing where the fast lookup must fail.
    std::optional<std::string_view> registrable_domain(std::string_view name) const;

    // The public suffix, the registrable domain, the prevailing rule's
    // section and the rule itself ("!www.ck", "*.ck", "co.uk"; empty for the
    // default rule), by every rule or by those of the ICANN section alone.
    struct Found {
        std::optional<std::string_view> suffix;
        std::optional<std::string_view> domain;
        public_suffix::Section section = public_suffix::Section::kNone;
        std::string rule;
    };
    Found match(std::string_view name, bool icann_only) const;

private:
    struct Rule {
        bool exception;
        bool is_private;
        std::vector<std::string> labels;  // left to right; "*" matches any one
    };

    static bool matches(const Rule& rule, const std::vector<std::string_view>& labels);

    std::vector<Rule> rules_;
};

// Whether `text` is an IP address, decided by glibc's inet_pton for the part
// before any zone: the independent check for the fast recogniser.
bool reference_is_ip_literal(std::string_view text);

// Trims the way a decoder would: splits `text` into UTF-8 characters and
// invalid bytes, then drops characters with the White_Space property from
// both ends. The independent check for trim_white_space.
std::string_view reference_trim_white_space(std::string_view text);

// Splits at every dot, keeping empty labels.
std::vector<std::string_view> split_labels(std::string_view name);

}  // namespace support

#endif
