// Verdicts by the compiled-in list that hold for every revision since 2023.
#include <gtest/gtest.h>

#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"
#include "unicode.hpp"
#include "verdict_printer.hpp"

namespace {

using public_suffix::judge;
using public_suffix::Verdict;

struct Case {
    std::string_view name;
    Verdict verdict;
};

TEST(BuiltinList, GivesTheExpectedVerdicts) {
    using enum Verdict;
    const Case cases[] = {
        {"example.com", kValid},
        {"www.example.com", kSubdomain},
        {"com", kInvalid},
        {"example.co.uk", kValid},
        {"co.uk", kInvalid},
        {"a.b.example.co.uk", kSubdomain},
        // *.ck with !www.ck
        {"ck", kInvalid},
        {"foo.ck", kInvalid},
        {"bar.foo.ck", kValid},
        {"www.ck", kValid},
        {"a.www.ck", kSubdomain},
        // *.kawasaki.jp with !city.kawasaki.jp
        {"kawasaki.jp", kValid},
        {"foo.kawasaki.jp", kInvalid},
        {"bar.foo.kawasaki.jp", kValid},
        {"city.kawasaki.jp", kValid},
        {"www.city.kawasaki.jp", kSubdomain},
        // private section
        {"github.io", kInvalid},
        {"octocat.github.io", kValid},
        {"docs.octocat.github.io", kSubdomain},
        {"x.eu-west-1.compute.amazonaws.com", kValid},
        {"eu-west-1.compute.amazonaws.com", kInvalid},
        // an IDN rule: matched in its ASCII form only
        {"xn--55qx5d.cn", kInvalid},
        {"example.xn--55qx5d.cn", kValid},
        {"\xE5\x85\xAC\xE5\x8F\xB8.cn", kValid},            // 公司.cn, judged under cn
        {"example.\xE5\x85\xAC\xE5\x8F\xB8.cn", kSubdomain},
        // case and bytes are kept
        {"EXAMPLE.COM", kValid},
        {"www.EXAMPLE.COM", kSubdomain},
        {"www.example.Com", kSubdomain},
        {"x/y.com", kValid},
        {"-x", kInvalid},
        // not addresses: all-digit top labels fall to the default rule
        {"01.2.3.4", kSubdomain},
        {"1.2.3", kSubdomain},
        {"256.1.1.1", kSubdomain},
        {"1.2.3.4.5", kSubdomain},
        {"1.2.3.4%x", kSubdomain},
        // addresses and empty labels
        {"192.0.2.1", kInvalid},
        {"::1", kInvalid},
        {"::ffff:192.0.2.1", kInvalid},
        {"fe80::1%eth0", kInvalid},
        {"example.com.", kInvalid},
        {".example.com", kInvalid},
        {"example..com", kInvalid},
        {".", kInvalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judge(c.name), c.verdict) << support::escaped(c.name);
    }
}

TEST(BuiltinList, RecordsItsRevision) {
    EXPECT_EQ(public_suffix::list_revision(), BUILTIN_REVISION);
    EXPECT_GT(public_suffix::builtin_rules().rule_count, 5000u);
}

}  // namespace
