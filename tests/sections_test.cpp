// look_up: the public suffix, the registrable domain and the prevailing
// rule's section, by both sections and by the ICANN section alone, on a list
// made to show each kind of rule in each section and trie nodes that hold
// rules of both (tests/data/sections.dat), and against the reference
// matcher on the corpus.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"
#include "verdict_printer.hpp"

namespace public_suffix {
std::ostream& operator<<(std::ostream& out, Section section) {
    switch (section) {
    case Section::kNone:
        return out << "kNone";
    case Section::kIcann:
        return out << "kIcann";
    case Section::kPrivate:
        return out << "kPrivate";
    }
    return out << "Section(" << static_cast<int>(section) << ')';
}
}  // namespace public_suffix

namespace {

using public_suffix::Match;
using public_suffix::Rules;
using public_suffix::Section;
using public_suffix::Verdict;

constexpr std::nullopt_t kNo = std::nullopt;

// What a lookup must find: the suffix, the domain, the section.
struct Expected {
    std::optional<std::string_view> suffix;
    std::optional<std::string_view> domain;
    Section section;
};

struct Case {
    std::string_view name;
    Expected all;
    Expected icann;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.name << '"'; }

Verdict verdict_for(std::string_view name, const Expected& expected) {
    return !expected.domain ? Verdict::kInvalid
           : expected.domain->size() == name.size() ? Verdict::kValid
                                                    : Verdict::kSubdomain;
}

void expect_match(std::string_view name, Rules rules, const Expected& expected) {
    const Match match = public_suffix::look_up(name, rules, sections::kRules);
    EXPECT_EQ(match.suffix, expected.suffix);
    EXPECT_EQ(match.domain, expected.domain);
    EXPECT_EQ(match.section, expected.section);
    EXPECT_EQ(match.verdict, verdict_for(name, expected));
    for (const auto& part : {match.suffix, match.domain}) {
        if (part) {  // trailing bytes of the name itself
            EXPECT_EQ(part->data() + part->size(), name.data() + name.size());
        }
    }
}

class SectionsLookup : public testing::TestWithParam<Case> {};

TEST_P(SectionsLookup, FindsSuffixDomainAndSection) {
    const Case& c = GetParam();
    {
        SCOPED_TRACE("all rules");
        expect_match(c.name, Rules::kAll, c.all);
        // The same answers as the lookups that came before it.
        EXPECT_EQ(public_suffix::registrable_domain(c.name, sections::kRules), c.all.domain);
        EXPECT_EQ(public_suffix::judge(c.name, sections::kRules), verdict_for(c.name, c.all));
    }
    {
        SCOPED_TRACE("ICANN only");
        expect_match(c.name, Rules::kIcannOnly, c.icann);
    }
}

constexpr Section kI = Section::kIcann;
constexpr Section kP = Section::kPrivate;
constexpr Section kD = Section::kNone;  // the default rule

INSTANTIATE_TEST_SUITE_P(
    BothSections, SectionsLookup,
    testing::Values(
        // A private rule under an ICANN one.
        Case{"a.b.blogspot.com", {"blogspot.com", "b.blogspot.com", kP}, {"com", "blogspot.com", kI}},
        Case{"blogspot.com", {"blogspot.com", kNo, kP}, {"com", "blogspot.com", kI}},
        Case{"example.com", {"com", "example.com", kI}, {"com", "example.com", kI}},
        Case{"com", {"com", kNo, kI}, {"com", kNo, kI}},
        // A private wildcard and a private exception under it.
        Case{"x.y.stage.com", {"y.stage.com", "x.y.stage.com", kP}, {"com", "stage.com", kI}},
        Case{"y.stage.com", {"y.stage.com", kNo, kP}, {"com", "stage.com", kI}},
        Case{"a.www.stage.com", {"stage.com", "www.stage.com", kP}, {"com", "stage.com", kI}},
        // A private rule shadowing a shorter ICANN one.
        Case{"a.shop.co.uk", {"shop.co.uk", "a.shop.co.uk", kP}, {"co.uk", "shop.co.uk", kI}},
        Case{"a.other.co.uk", {"co.uk", "other.co.uk", kI}, {"co.uk", "other.co.uk", kI}},
        // A private rule and a private exception under an ICANN wildcard.
        Case{"m.x.y.ck", {"x.y.ck", "m.x.y.ck", kP}, {"y.ck", "x.y.ck", kI}},
        Case{"a.priv.ck", {"ck", "priv.ck", kP}, {"priv.ck", "a.priv.ck", kI}},
        Case{"www.ck", {"ck", "www.ck", kI}, {"ck", "www.ck", kI}},
        Case{"b.ck", {"b.ck", kNo, kI}, {"b.ck", kNo, kI}},
        // One node, two rules of two sections: each rule's own section, not
        // the node's. An ICANN rule and a private wildcard.
        Case{"ra", {"ra", kNo, kI}, {"ra", kNo, kI}},
        Case{"b.ra", {"b.ra", kNo, kP}, {"ra", "b.ra", kI}},
        Case{"a.b.ra", {"b.ra", "a.b.ra", kP}, {"ra", "b.ra", kI}},
        // An ICANN wildcard and a private rule.
        Case{"wa", {"wa", kNo, kP}, {"wa", kNo, kD}},
        Case{"b.wa", {"b.wa", kNo, kI}, {"b.wa", kNo, kI}},
        Case{"a.b.wa", {"b.wa", "a.b.wa", kI}, {"b.wa", "a.b.wa", kI}},
        // An ICANN rule and a private exception.
        Case{"e.re", {"re", "e.re", kP}, {"e.re", kNo, kI}},
        Case{"a.e.re", {"re", "e.re", kP}, {"e.re", "a.e.re", kI}},
        // An ICANN wildcard and a private exception.
        Case{"e.we", {"we", "e.we", kP}, {"we", "e.we", kD}},
        Case{"a.b.e.we", {"we", "e.we", kP}, {"b.e.we", "a.b.e.we", kI}},
        // An ICANN exception and a private rule, or a private wildcard.
        Case{"a.e.er", {"er", "e.er", kI}, {"er", "e.er", kI}},
        Case{"e.ew", {"ew", "e.ew", kI}, {"ew", "e.ew", kI}},
        Case{"a.b.e.ew", {"ew", "e.ew", kI}, {"ew", "e.ew", kI}},
        // A private rule where the ICANN section has none.
        Case{"a.q.z", {"q.z", "a.q.z", kP}, {"z", "q.z", kD}},
        Case{"example.org", {"org", "example.org", kD}, {"org", "example.org", kD}},
        Case{"Blogspot.com", {"com", "Blogspot.com", kI}, {"com", "Blogspot.com", kI}},
        // No suffix at all.
        Case{"a..com", {kNo, kNo, kD}, {kNo, kNo, kD}},
        Case{"192.0.2.1", {kNo, kNo, kD}, {kNo, kNo, kD}},
        Case{"", {kNo, kNo, kD}, {kNo, kNo, kD}}));

// Compares every field with the reference matcher, by both rule sets;
// returns how many names had each section by all rules.
std::vector<int> expect_reference_agreement(const std::vector<std::string>& names,
                                            std::span<const support::RuleText> texts,
                                            const public_suffix::RuleTable& table) {
    const support::ReferenceMatcher reference(texts);
    const std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<int> sections(3);
    for (const Rules rules : {Rules::kAll, Rules::kIcannOnly}) {
        const bool icann = rules == Rules::kIcannOnly;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const std::string_view name = views[i];
            const Match fast = public_suffix::look_up(name, rules, table);
            const auto slow = reference.match(name, icann);
            EXPECT_EQ(fast.suffix, slow.suffix) << '"' << name << '"' << (icann ? " ICANN only" : "");
            EXPECT_EQ(fast.domain, slow.domain) << '"' << name << '"' << (icann ? " ICANN only" : "");
            EXPECT_EQ(fast.section, slow.section) << '"' << name << '"' << (icann ? " ICANN only" : "");
            if (!icann) {
                ++sections[static_cast<int>(fast.section)];
            }
        }
    }
    return sections;
}

TEST(SectionsReference, FixtureListOnCorpus) {
    const auto names = support::make_name_corpus(support::sections_rule_texts(), 5000);
    for (const int count : expect_reference_agreement(names, support::sections_rule_texts(), sections::kRules)) {
        EXPECT_GT(count, 100);
    }
}

TEST(SectionsReference, BuiltinListOnCorpus) {
    const auto names = support::make_name_corpus(support::builtin_rule_texts(), 10000, 3);
    for (const int count : expect_reference_agreement(names, support::builtin_rule_texts(),
                                                      public_suffix::builtin_rules())) {
        EXPECT_GT(count, 200);
    }
}

}  // namespace
