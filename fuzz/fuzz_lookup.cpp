// The lookup on arbitrary bytes: it agrees with the reference matcher, on the
// compiled-in list and on the fixture list, and a result is always a tail of
// the name that starts at a label boundary; the lookup of many names (the
// input's lines) agrees with the lookup of each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_texts.hpp"
#include "same_match.hpp"

namespace {

void check(std::string_view name, const public_suffix::RuleTable& table,
           const support::ReferenceMatcher& reference) {
    const auto fast = public_suffix::registrable_domain(name, table);
    if (fast != reference.registrable_domain(name)) {
        std::abort();
    }
    if (!fast) {
        return;
    }
    const std::size_t start = static_cast<std::size_t>(fast->data() - name.data());
    if (start + fast->size() != name.size() || fast->empty() || (start > 0 && name[start - 1] != '.')) {
        std::abort();
    }
}

void check_many(std::string_view input, const public_suffix::RuleTable& table) {
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        names.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    for (const auto rules : {public_suffix::Rules::kAll, public_suffix::Rules::kIcannOnly}) {
        std::vector<public_suffix::Match> matches(names.size());
        if (public_suffix::look_up(names, matches, rules, table) != names.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!support::same_match(matches[i], public_suffix::look_up(names[i], rules, table))) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const support::ReferenceMatcher builtin(support::builtin_rule_texts());
    static const support::ReferenceMatcher fixture(support::fixture_rule_texts());
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    check(name, public_suffix::builtin_rules(), builtin);
    check(name, fixture::kRules, fixture);
    check_many(name, public_suffix::builtin_rules());
    check_many(name, fixture::kRules);
    return 0;
}
