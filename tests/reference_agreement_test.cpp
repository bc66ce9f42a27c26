// The fast lookup and the IP recogniser against their slow counterparts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_texts.hpp"

namespace {

using support::ReferenceMatcher;

struct Tally {
    int fails = 0, whole = 0, below = 0;
};

// Checks every name and counts the outcomes, so a test can tell that a
// corpus reached each of them.
Tally expect_agreement(const std::vector<std::string>& names, const public_suffix::RuleTable& table,
                       const ReferenceMatcher& reference) {
    Tally tally;
    for (const std::string& name : names) {
        const auto fast = public_suffix::registrable_domain(name, table);
        const auto slow = reference.registrable_domain(name);
        EXPECT_EQ(fast, slow) << '"' << name << '"';
        if (fast && slow && fast->data() != slow->data()) {
            ADD_FAILURE() << "not the same bytes of \"" << name << '"';
        }
        ++(!fast ? tally.fails : *fast == name ? tally.whole : tally.below);
    }
    return tally;
}

void expect_every_outcome(const Tally& tally, int count) {
    EXPECT_GT(tally.fails, count / 20);
    EXPECT_GT(tally.whole, count / 20);
    EXPECT_GT(tally.below, count / 20);
}

TEST(ReferenceAgreement, FixtureListOnCorpusAndEdgeCases) {
    const ReferenceMatcher reference(support::fixture_rule_texts());
    std::vector<std::string> names = support::make_name_corpus(support::fixture_rule_texts(), 5000);
    for (const char* name : {"w", "q.w", "e.w", "x.e.w", "E.w", "c.m", "q.c.m", "x.c.m",
                             "a.x.c.m", "www.m", "a.www.m", "z", "a.z", "k.z", "A.K"}) {
        names.emplace_back(name);
    }
    expect_every_outcome(expect_agreement(names, fixture::kRules, reference), 5000);
}

// build_table places each node where its hash of the node's suffix
// says; the lookup finds it where its own hash says. Every rule, and a name
// one and two labels below it, ties the two hashes at every node of the
// table: a node the lookup cannot find shortens the suffix and changes the
// domain.
TEST(ReferenceAgreement, BuiltinListAtEveryRule) {
    const auto rules = support::builtin_rule_texts();
    const ReferenceMatcher reference(rules);
    std::vector<std::string> names;
    for (const support::RuleText& text : rules) {
        std::string_view rule = text.rule;
        if (rule.starts_with('!')) {
            rule.remove_prefix(1);
        } else if (rule.starts_with("*.")) {
            rule.remove_prefix(2);
        }
        const std::string suffix(rule);
        names.insert(names.end(), {suffix, "y." + suffix, "x.y." + suffix});
    }
    ASSERT_GT(names.size(), 3u * 9000);
    expect_every_outcome(expect_agreement(names, public_suffix::builtin_rules(), reference),
                         static_cast<int>(names.size()));
}

TEST(ReferenceAgreement, BuiltinListOnTenThousandNames) {
    const ReferenceMatcher reference(support::builtin_rule_texts());
    const auto names = support::make_name_corpus(support::builtin_rule_texts(), 10000, 2);
    expect_every_outcome(expect_agreement(names, public_suffix::builtin_rules(), reference), 10000);
}

// The lookup reads names a word at a time, with a bit mask of the dots up to
// 64 bytes and scans beyond, so lengths around multiples of eight and 64 and
// labels of every size up to and past a word are where it could go wrong.
std::vector<std::string> names_around_word_boundaries(std::initializer_list<const char*> tails) {
    std::vector<std::string> names;
    for (const char* tail : tails) {
        for (std::size_t label = 1; label <= 17; ++label) {
            for (std::size_t length = 1; length <= 140; ++length) {
                std::string name;
                while (name.size() + label + 1 + std::char_traits<char>::length(tail) <= length) {
                    name += std::string(label, static_cast<char>('a' + name.size() % 26)) + ".";
                }
                names.push_back(name + tail);
                names.push_back(name + tail + ".");   // a trailing empty label
                names.push_back("." + name + tail);  // a leading one
            }
        }
    }
    return names;
}

TEST(ReferenceAgreement, EveryLengthAndLabelSizeAroundWordBoundaries) {
    const ReferenceMatcher reference(support::builtin_rule_texts());
    const auto names = names_around_word_boundaries(
        {"com", "b.ck", "www.ck", "kawasaki.jp", "x.city.kawasaki.jp", "xn--55qx5d.cn"});
    const Tally tally = expect_agreement(names, public_suffix::builtin_rules(), reference);
    EXPECT_GT(tally.below, 1000);
}

// The same by the fixture list, whose wildcards with nothing below them (*.v,
// *.j) end the walk at a leaf; names over 64 bytes take their labels by a
// scan rather than from the mask, so both ways are crossed there.
TEST(ReferenceAgreement, FixtureTailsAroundWordBoundaries) {
    const ReferenceMatcher reference(support::fixture_rule_texts());
    const auto names = names_around_word_boundaries(
        {"q.v", "a.q.v", "q.j", "j", "q.w", "e.w", "q.c.m", "x.c.m", "www.m", "b.k"});
    const Tally tally = expect_agreement(names, fixture::kRules, reference);
    EXPECT_GT(tally.below, 1000);
    EXPECT_GT(tally.whole, 1000);
}

TEST(ReferenceAgreement, IpRecogniserAgreesWithInetPton) {
    const auto names = support::make_name_corpus(support::builtin_rule_texts(), 20000, 3);
    int addresses = 0;
    for (const std::string& name : names) {
        const bool fast = public_suffix::is_ip_literal(name);
        EXPECT_EQ(fast, support::reference_is_ip_literal(name)) << '"' << name << '"';
        addresses += fast;
    }
    EXPECT_GT(addresses, 1000);
}

// Every rule, not a sample: the rule's own name and one label under it (the
// wildcard filled in, an exception's "!" dropped) for each rule of a list,
// so that a rule the table lost or marked wrongly shows at least once.
std::vector<std::string> names_of_every_rule(std::span<const support::RuleText> rules) {
    std::vector<std::string> names;
    for (const support::RuleText& rule : rules) {
        std::string name(rule.rule);
        if (name.starts_with('!')) {
            name.erase(0, 1);
        } else if (name.starts_with('*')) {
            name.replace(0, 1, "x");
        }
        names.push_back(name);
        names.push_back("a." + name);
    }
    return names;
}

TEST(ReferenceAgreement, EveryRuleOfTheFixtureListIsInItsTable) {
    const ReferenceMatcher reference(support::fixture_rule_texts());
    expect_agreement(names_of_every_rule(support::fixture_rule_texts()), fixture::kRules, reference);
}

TEST(ReferenceAgreement, EveryRuleOfTheBuiltinListIsInItsTable) {
    const ReferenceMatcher reference(support::builtin_rule_texts());
    expect_agreement(names_of_every_rule(support::builtin_rule_texts()), public_suffix::builtin_rules(),
                     reference);
}

}  // namespace
