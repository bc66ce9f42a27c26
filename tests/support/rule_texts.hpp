// The rules of a list as text, written by build_table --rules-output,
// and the tables of the fixture lists tests/data/fixture.dat and sections.dat.
#ifndef DOMAINCHECK_TESTS_RULE_TEXTS_HPP
#define DOMAINCHECK_TESTS_RULE_TEXTS_HPP

#include <cstddef>
#include <span>
#include <string_view>

#include "rule_table.hpp"

namespace fixture {
extern const public_suffix::RuleTable kRules;
}
namespace sections {
extern const public_suffix::RuleTable kRules;
}

namespace support {

struct RuleText {
    std::string_view rule;     // as the table holds it: "!www.ck", "*.ck", "xn--55qx5d.cn"
    std::string_view written;  // as the list writes it: "公司.cn"
    bool is_private;           // in the private section, else the ICANN one
};

namespace builtin {
extern const RuleText kRuleTexts[];
extern const std::size_t kRuleTextCount;
}  // namespace builtin

namespace fixture {
extern const RuleText kRuleTexts[];
extern const std::size_t kRuleTextCount;
}  // namespace fixture

namespace sections {
extern const RuleText kRuleTexts[];
extern const std::size_t kRuleTextCount;
}  // namespace sections

inline std::span<const RuleText> builtin_rule_texts() {
    return {builtin::kRuleTexts, builtin::kRuleTextCount};
}

inline std::span<const RuleText> fixture_rule_texts() {
    return {fixture::kRuleTexts, fixture::kRuleTextCount};
}

inline std::span<const RuleText> sections_rule_texts() {
    return {sections::kRuleTexts, sections::kRuleTextCount};
}

}  // namespace support

#endif
