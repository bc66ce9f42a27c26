// The rules of a list file, read from its text the plain way, for the
// reference matcher: so that a list loaded at run time is checked against
// rules that never went through the list compiler.
#ifndef DOMAINCHECK_TESTS_LIST_RULES_HPP
#define DOMAINCHECK_TESTS_LIST_RULES_HPP

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "rule_texts.hpp"

namespace support {

// The rules of a well-formed list, in the form the table holds them
// ("xn--" for a label that is not ASCII), as the list writes them, and by
// section. The texts the RuleTexts point to are held here.
class ListRules {
public:
    explicit ListRules(std::string_view list_text);

    const std::vector<RuleText>& rules() const { return rules_; }

private:
    std::deque<std::string> texts_;
    std::vector<RuleText> rules_;
};

// The ACE form of one label: the label itself when it is ASCII, else "xn--"
// and the Punycode of its code points (the label is valid UTF-8).
std::string ace_label(std::string_view label);

}  // namespace support

#endif
