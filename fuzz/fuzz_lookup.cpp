// The lookup on arbitrary bytes: it agrees with the reference matcher, on the
// compiled-in list and on the fixture list, by both rule sets and in the
// rule that prevailed, and a result is always a tail of the name that
// starts at a label boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"

namespace {

// look_up_full's two judgements and rules are the reference's.
void check_full(std::string_view name, const public_suffix::RuleTable& table,
                const support::ReferenceMatcher& reference) {
    const public_suffix::FullMatch full = public_suffix::look_up_full(name, table);
    for (const bool icann_only : {false, true}) {
        const public_suffix::Match& fast = icann_only ? full.icann : full.all;
        const support::ReferenceMatcher::Found slow = reference.match(name, icann_only);
        if (fast.suffix != slow.suffix || fast.domain != slow.domain || fast.section != slow.section ||
            (icann_only ? full.icann_rule : full.rule) != slow.rule) {
            std::abort();
        }
    }
}

void check(std::string_view name, const public_suffix::RuleTable& table,
           const support::ReferenceMatcher& reference) {
    const auto fast = public_suffix::registrable_domain(name, table);
    if (fast != reference.registrable_domain(name)) {
        std::abort();
    }
    check_full(name, table, reference);
    if (!fast) {
        return;
    }
    const std::size_t start = static_cast<std::size_t>(fast->data() - name.data());
    if (start + fast->size() != name.size() || fast->empty() || (start > 0 && name[start - 1] != '.')) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const support::ReferenceMatcher builtin(support::builtin_rule_texts());
    static const support::ReferenceMatcher fixture(support::fixture_rule_texts());
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    check(name, public_suffix::builtin_rules(), builtin);
    check(name, fixture::kRules, fixture);
    return 0;
}
