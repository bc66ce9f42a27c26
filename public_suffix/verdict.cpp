/*
 * Classifies a name by comparing its trimmed text with its registrable domain under a rule table,
 * and turns the verdict into a word.
 */
#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"

namespace public_suffix {

Verdict judge(std::string_view argument, const RuleTable& rules) noexcept {
    const std::string_view name = trim_white_space(argument);
    if (name.empty()) {
        return Verdict::kInvalid;
    }
    const auto domain = registrable_domain(name, rules);
    if (!domain) {
        return Verdict::kInvalid;
    }
    // The domain is the name's own tail, so equal lengths mean equal bytes.
    return domain->size() == name.size() ? Verdict::kValid : Verdict::kSubdomain;
}

Verdict judge(std::string_view argument) {
    return judge(argument, builtin_rules());
}

std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
    case Verdict::kValid:
        return "valid";
    case Verdict::kSubdomain:
        return "subdomain";
    case Verdict::kInvalid:
        // Shares the return after the switch, so a value outside the enumerators also reads
        // "invalid".
        break;
    }
    return "invalid";
}

std::string_view list_revision() {
    return builtin_rules().revision;
}

}  // namespace public_suffix
