// The lookup against tests/data/fixture.dat, which holds
//   k  b.k  *.w  !e.w  *.v  j  *.j  m  *.m  !www.m  *.c.m  !x.c.m  cn  公司.cn
//   host.b.k
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "rule_texts.hpp"

namespace default_rule_only {
extern const public_suffix::RuleTable kRules;  // tests/data/default_rule_only.dat
}

namespace {

struct Case {
    std::string_view name;
    std::optional<std::string_view> domain;  // nothing: the lookup fails
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << '"' << c.name << "\" -> " << (c.domain ? *c.domain : "(none)");
}

class FixtureLookup : public testing::TestWithParam<Case> {};

TEST_P(FixtureLookup, GivesRegistrableDomain) {
    EXPECT_EQ(public_suffix::registrable_domain(GetParam().name, fixture::kRules),
              GetParam().domain);
}

constexpr auto kFails = std::nullopt;

INSTANTIATE_TEST_SUITE_P(NormalRules, FixtureLookup, testing::Values(
    Case{"a.k", "a.k"},
    Case{"x.a.k", "a.k"},
    Case{"k", kFails},
    Case{"b.k", kFails},
    Case{"a.b.k", "a.b.k"},
    Case{"x.a.b.k", "a.b.k"},
    Case{"host.b.k", kFails},          // private-section rule
    Case{"my.host.b.k", "my.host.b.k"},
    Case{"x.my.host.b.k", "my.host.b.k"}));

INSTANTIATE_TEST_SUITE_P(WildcardAndException, FixtureLookup, testing::Values(
    Case{"w", kFails},                 // *.w does not make w a rule
    Case{"q.w", kFails},
    Case{"a.q.w", "a.q.w"},
    Case{"x.a.q.w", "a.q.w"},
    Case{"e.w", "e.w"},                // the exception cuts the suffix to w
    Case{"x.e.w", "e.w"},
    Case{"y.x.e.w", "e.w"},
    Case{"v", kFails},                 // wildcards with no rule below them
    Case{"q.v", kFails},
    Case{"a.q.v", "a.q.v"},
    Case{"x.a.q.v", "a.q.v"},
    Case{"j", kFails},
    Case{"q.j", kFails},
    Case{"a.q.j", "a.q.j"},
    Case{"x.a.q.j", "a.q.j"},
    Case{"m", kFails},
    Case{"q.m", kFails},
    Case{"a.q.m", "a.q.m"},
    Case{"www.m", "www.m"},
    Case{"a.www.m", "www.m"},
    Case{"c.m", kFails},               // matched by *.m
    Case{"q.c.m", kFails},             // *.c.m has more labels than *.m
    Case{"a.q.c.m", "a.q.c.m"},
    Case{"x.c.m", "x.c.m"},            // the deeper exception prevails
    Case{"a.x.c.m", "x.c.m"}));

INSTANTIATE_TEST_SUITE_P(DefaultRule, FixtureLookup, testing::Values(
    Case{"z", kFails},
    Case{"a.z", "a.z"},
    Case{"x.a.z", "a.z"},
    Case{"k.z", "k.z"},                // rules align on the right only
    Case{"a.k.z", "k.z"}));

INSTANTIATE_TEST_SUITE_P(CaseAndBytes, FixtureLookup, testing::Values(
    Case{"B.k", "B.k"},
    Case{"b.K", "b.K"},
    Case{"a.B.k", "B.k"},
    Case{"A.K", "A.K"},
    Case{"Q.W", "Q.W"},
    Case{"E.w", kFails},               // E is no exception, so *.w covers it
    Case{"a .k", "a .k"},
    Case{"x/y.k", "x/y.k"},
    Case{"a:b.k", "a:b.k"},
    Case{"\xFF.k", "\xFF.k"},
    Case{"x.\xC3\xA9", "x.\xC3\xA9"},
    Case{"a.xn--55qx5d.cn", "a.xn--55qx5d.cn"},
    Case{"xn--55qx5d.cn", kFails},
    Case{"a.公司.cn", "公司.cn"},       // UTF-8 labels are not converted
    Case{"公司.cn", "公司.cn"}));

INSTANTIATE_TEST_SUITE_P(EmptyLabels, FixtureLookup, testing::Values(
    Case{"", kFails},
    Case{".", kFails},
    Case{"..", kFails},
    Case{"a.k.", kFails},
    Case{".a.k", kFails},
    Case{"a..k", kFails},
    Case{"x.a..b.k", kFails},
    Case{"k.", kFails}));

INSTANTIATE_TEST_SUITE_P(IpLiterals, FixtureLookup, testing::Values(
    Case{"192.0.2.1", kFails},
    Case{"::ffff:192.0.2.1", kFails},
    Case{"fe80::1%eth0.k", kFails},
    Case{"01.2.3.4", "3.4"},
    Case{"1.2.3", "2.3"},
    Case{"256.1.1.1", "1.1"},
    Case{"1.2.3.4.5", "4.5"},
    Case{"1.2.3.4%x", "3.4%x"}));

// Names over 64 bytes are read label by label with a scan; under a wildcard
// with nothing below it the walk stops at a leaf and takes one more label.
TEST(Lookup, LongNamesUnderALeafWildcard) {
    struct LongCase {
        std::size_t prefix;      // bytes of 'x' before the tail
        std::string_view tail;
        std::string_view domain;  // the registrable domain less the prefix, or "" for the name
    };
    const LongCase cases[] = {
        {70, ".q.v", ""}, {64, ".q.v", ""}, {61, ".q.v", ""}, {200, ".q.v", ""},
        {70, ".a.q.v", "a.q.v"}, {70, ".q.j", ""}, {70, ".a.q.j", "a.q.j"},
        {70, ".a.q.w", "a.q.w"}, {70, ".q.c.m", ""}, {70, ".a.q.c.m", "a.q.c.m"},
    };
    for (const LongCase& c : cases) {
        const std::string name = std::string(c.prefix, 'x') + std::string(c.tail);
        const auto domain = public_suffix::registrable_domain(name, fixture::kRules);
        EXPECT_EQ(domain, c.domain.empty() ? std::string_view(name) : c.domain) << name;
    }
}

// A list of the rule "*" alone makes a trie of nothing but its root, so the
// hash must still point every key at a node inside the table (the sanitizer
// build reports a read past it).
TEST(Lookup, ListOfTheDefaultRuleAlone) {
    const std::string long_name = std::string(70, 'x') + ".b.a";
    const Case cases[] = {
        {"a", kFails}, {"b.a", "b.a"}, {"c.b.a", "b.a"}, {"com", kFails},
        {"example.com", "example.com"}, {"a..b", kFails}, {"192.0.2.1", kFails},
        {long_name, "b.a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(public_suffix::registrable_domain(c.name, default_rule_only::kRules), c.domain) << c;
    }
}

// Names over 64 bytes take the scanning path, which reads eight bytes at a
// time: two dots side by side must be found wherever they fall in a word.
TEST(Lookup, EmptyLabelAnywhereInALongName) {
    for (std::size_t size = 65; size <= 90; ++size) {
        for (std::size_t at = 1; at + 2 < size; ++at) {
            std::string name(size, 'x');
            name[at] = name[at + 1] = '.';
            EXPECT_EQ(public_suffix::registrable_domain(name, fixture::kRules), kFails) << name;
        }
        const std::string plain(size - 2, 'x');
        EXPECT_EQ(public_suffix::registrable_domain(plain + ".k.", fixture::kRules), kFails);
        EXPECT_EQ(public_suffix::registrable_domain("." + plain + "k", fixture::kRules), kFails);
    }
}

// An IPv6 zone may be of any length, so a name of any length can be an
// address; only short names are spared the recogniser.
TEST(Lookup, LongAddressesWithAZone) {
    const std::string zone(70, 'z');
    for (const std::string& address : {"fe80::1%" + zone + ".k", "::ffff:192.0.2.1%" + zone}) {
        EXPECT_EQ(public_suffix::registrable_domain(address, fixture::kRules), kFails) << address;
    }
    EXPECT_EQ(public_suffix::registrable_domain("x" + zone + ".1", fixture::kRules), "x" + zone + ".1");
}

TEST(Lookup, ResultIsTheTailOfTheName) {
    const std::string name = "www.example.k";
    const auto domain = public_suffix::registrable_domain(name, fixture::kRules);
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->data(), name.data() + 4);
}

TEST(Lookup, HugeNamesAreJudgedLikeShortOnes) {
    std::string labels;
    for (int i = 0; i < 65535; ++i) {
        labels += "a.";
    }
    labels += "k";
    EXPECT_EQ(public_suffix::registrable_domain(labels, fixture::kRules), "a.k");
    const std::string one_label(128 * 1024, 'a');
    EXPECT_EQ(public_suffix::registrable_domain(one_label + ".k", fixture::kRules),
              one_label + ".k");
    EXPECT_EQ(public_suffix::registrable_domain(std::string(128 * 1024, '.'), fixture::kRules),
              std::nullopt);
}

}  // namespace
