// Lists loaded at run time (public_suffix::List): what they judge, against
// the reference matcher on real lists read the plain way and against the
// list compiled in; what a list that cannot be used says; and loads and
// lookups on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "list_file.hpp"
#include "list_rules.hpp"
#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"

namespace {

using public_suffix::List;
using public_suffix::Rules;
using public_suffix::Verdict;

const std::string kVendoredList = PROJECT_SOURCE_DIR "/public_suffix/public_suffix_list.dat";
const std::string kOlderList = PROJECT_SOURCE_DIR "/tests/data/public_suffix_list-2023-02-09.dat";
const std::string kFixtureList = PROJECT_SOURCE_DIR "/tests/data/fixture.dat";

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Verdict verdict_of(std::string_view name, const std::optional<std::string_view>& domain) {
    return !domain ? Verdict::kInvalid : domain->size() == name.size() ? Verdict::kValid : Verdict::kSubdomain;
}

// Every lookup of the loaded list against the reference matcher, by both
// rule sets, over names made from the list's own rules as read the plain way.
void expect_agreement_with_reference(const std::string& path, std::size_t count) {
    SCOPED_TRACE(path);
    const List list = List::load_file(path);
    ASSERT_TRUE(list.loaded()) << list.error().message();
    const support::ListRules rules(read(path));
    EXPECT_EQ(list.rule_count(), rules.rules().size());
    const support::ReferenceMatcher reference(rules.rules());
    std::vector<std::string> names = support::make_name_corpus(rules.rules(), count, 7);
    int below = 0, private_rules = 0;
    for (const std::string& name : names) {
        for (const bool icann_only : {false, true}) {
            const auto fast = list.look_up(name, icann_only ? Rules::kIcannOnly : Rules::kAll);
            const auto slow = reference.match(name, icann_only);
            EXPECT_EQ(fast.suffix, slow.suffix) << '"' << name << '"' << icann_only;
            EXPECT_EQ(fast.domain, slow.domain) << '"' << name << '"' << icann_only;
            EXPECT_EQ(fast.section, slow.section) << '"' << name << '"' << icann_only;
            EXPECT_EQ(fast.verdict, verdict_of(name, slow.domain)) << '"' << name << '"';
        }
        const auto domain = reference.registrable_domain(name);
        EXPECT_EQ(list.registrable_domain(name), domain) << '"' << name << '"';
        // judge trims white space first, as the command does.
        const std::string_view trimmed = support::reference_trim_white_space(name);
        const auto trimmed_domain = trimmed.empty() ? std::nullopt : reference.registrable_domain(trimmed);
        EXPECT_EQ(list.judge(name), verdict_of(trimmed, trimmed_domain)) << '"' << name << '"';
        below += domain && domain->size() < name.size();
        private_rules += list.look_up(name).section == public_suffix::Section::kPrivate;
    }
    // The corpus reached rules of both sections and names below domains.
    EXPECT_GT(below, static_cast<int>(count / 10));
    EXPECT_GT(private_rules, static_cast<int>(count / 20));
}

TEST(LoadedList, AgreesWithTheReferenceOnTheVendoredList) { expect_agreement_with_reference(kVendoredList, 6000); }

TEST(LoadedList, AgreesWithTheReferenceOnAnOlderRevision) { expect_agreement_with_reference(kOlderList, 6000); }

// The vendored list loaded judges every name as the same list compiled in.
TEST(LoadedList, JudgesAsTheListCompiledIn) {
    const List list = List::load_file(kVendoredList);
    ASSERT_TRUE(list.loaded()) << list.error().message();
    EXPECT_EQ(list.rule_count(), public_suffix::builtin_rules().rule_count);
    std::vector<std::string> names = support::make_name_corpus(support::builtin_rule_texts(), 50000, 3);
    names.insert(names.end(), {"", " example.com\n", "\xC2\xA0www.example.co.uk", "::1", "a..com", "com"});
    for (const std::string& name : names) {
        for (const Rules rules : {Rules::kAll, Rules::kIcannOnly}) {
            const auto loaded = list.look_up(name, rules), compiled = public_suffix::look_up(name, rules);
            ASSERT_EQ(loaded.suffix, compiled.suffix) << '"' << name << '"';
            ASSERT_EQ(loaded.domain, compiled.domain) << '"' << name << '"';
            ASSERT_EQ(loaded.section, compiled.section) << '"' << name << '"';
            ASSERT_EQ(loaded.verdict, compiled.verdict) << '"' << name << '"';
        }
        ASSERT_EQ(list.registrable_domain(name), public_suffix::registrable_domain(name));
        ASSERT_EQ(list.judge(name), public_suffix::judge(name)) << '"' << name << '"';
    }
}

TEST(LoadedList, RevisionSourceAndRules) {
    const std::string fixture = read(kFixtureList);
    struct Case {
        std::string text, name, revision;
    };
    const std::string header = "// VERSION: 2031-01-02_03-04-05_UTC\n";
    const std::string& without = fixture;  // which states no revision
    ASSERT_EQ(fixture.find("VERSION"), std::string::npos);
    const Case cases[] = {
        {header + without, "public_suffix_list-2020-05-06.dat", "2031-01-02_03-04-05_UTC"},  // the list's own
        {without, "lists/public_suffix_list-2020-05-06.dat", "2020-05-06"},                  // its file name's
        {without, "<text>", "unknown"},
    };
    for (const Case& c : cases) {
        const List list = List::load_text(c.text, c.name);
        ASSERT_TRUE(list.loaded()) << list.error().message();
        EXPECT_EQ(list.revision(), c.revision) << c.name;
        EXPECT_EQ(list.source(), c.name);
        EXPECT_EQ(list.rule_count(), support::fixture_rule_texts().size());
        EXPECT_EQ(list.error().message(), ": ");
    }
    EXPECT_EQ(List::load_file(kFixtureList).source(), kFixtureList);
}

// A list that cannot be used says where and why, and judges nothing.
TEST(LoadedList, AListThatCannotBeUsedSaysWhyAndJudgesNothing) {
    const std::string fixture = read(kFixtureList);
    const std::size_t icann = fixture.find("===BEGIN ICANN DOMAINS===");
    const std::size_t line_of_icann = static_cast<std::size_t>(std::count(fixture.begin(), fixture.begin() + icann, '\n')) + 1;
    ASSERT_NE(icann, std::string::npos);
    const std::string with_bad_rule =
        fixture.substr(0, fixture.find('\n', icann) + 1) + "good\nba..d\n" + fixture.substr(fixture.find('\n', icann) + 1);
    struct Case {
        List list;
        std::string file;
        std::size_t line;
        std::string reason_part;
    };
    const Case cases[] = {
        {List::load_file("/nonexistent/list.dat"), "/nonexistent/list.dat", 0, "No such file or directory"},
        {List::load_file(PROJECT_SOURCE_DIR "/tests/data"), PROJECT_SOURCE_DIR "/tests/data", 0, "Is a directory"},
        {List::load_text(with_bad_rule, "bad.dat"), "bad.dat", line_of_icann + 2, "empty label"},
        {List::load_text("<!DOCTYPE html>\n<html></html>\n", "page.html"), "page.html", 0, "ICANN"},
        {List::load_text(""), "<text>", 0, "ICANN"},
        {List::load_text("// VERSION: a b\n" + fixture, "x.dat"), "x.dat", 1, "revision"},
        // A byte of no character is shown by its value, before the list is checked for UTF-8.
        {List::load_text("// VERSION: 2020-01-01\xFF\n" + fixture, "v.dat"), "v.dat", 1, "'2020-01-01\\xff'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(c.list.loaded());
        EXPECT_EQ(c.list.error().file, c.file);
        EXPECT_EQ(c.list.error().line, c.line) << c.list.error().reason;
        EXPECT_NE(c.list.error().reason.find(c.reason_part), std::string::npos) << c.list.error().reason;
        const std::string where = c.line == 0 ? c.file : c.file + ":" + std::to_string(c.line);
        EXPECT_EQ(c.list.error().message(), where + ": " + c.list.error().reason);
        EXPECT_EQ(c.list.source(), c.file);
        EXPECT_EQ(c.list.rule_count(), 0u);
        EXPECT_EQ(c.list.revision(), "");
        // Not even the default rule: no name is judged by a list that is not there.
        for (const char* name : {"example.com", "www.example.com", "unknown-tld"}) {
            EXPECT_EQ(c.list.look_up(name).suffix, std::nullopt);
            EXPECT_EQ(c.list.look_up(name, Rules::kIcannOnly).domain, std::nullopt);
            EXPECT_EQ(c.list.registrable_domain(name), std::nullopt);
            EXPECT_EQ(c.list.judge(name), Verdict::kInvalid);
        }
    }
    const List none;
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(none.error().reason, "");
    EXPECT_EQ(none.judge("example.com"), Verdict::kInvalid);
}

// A list file may come from anyone: whatever its size, its lines' or its
// labels', it is refused by that size, with a message of a few lines' length
// at most, before work that would grow faster than the file.
TEST(LoadedList, OversizedListsRulesAndLabelsAreRefusedByTheirSize) {
    const std::string fixture = read(kFixtureList);
    const std::string head = fixture.substr(0, fixture.find('\n', fixture.find("===BEGIN ICANN DOMAINS===")) + 1);
    const std::string tail = fixture.substr(head.size());
    const std::size_t rule_line = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) + 1;
    std::string many_rules;
    for (int i = 0; i <= 3 * 65536; ++i) {
        many_rules.append("r").append(std::to_string(i)).append("\n");
    }
    std::string wide_label;  // 100 characters of three bytes each
    for (int i = 0; i < 100; ++i) {
        wide_label += "\xE5\xA5\xBD";
    }
    std::string wide_rule;  // a megabyte of them, in labels of 20
    while (wide_rule.size() < (1 << 20)) {
        wide_rule += std::string(wide_label, 0, 60) + ".";
    }
    wide_rule += "cn";
    struct Case {
        std::string name, text;
        std::size_t line;
        std::string reason_part;
    };
    const Case cases[] = {
        {"16 MiB", head + std::string((16 << 20) - head.size() + 1, '\n') + tail, 0, "larger than 16 MiB"},
        {"too many rules", head + many_rules + tail, 0, "more than 196608 rules"},
        {"a label of 100 characters", head + wide_label + ".cn\n" + tail, rule_line, "in its xn-- form"},
        {"a rule of a megabyte", head + wide_rule + "\n" + tail, rule_line, "longer than 253 bytes"},
        {"an upper-case megabyte", head + std::string(1 << 20, 'A') + "\n" + tail, rule_line, "longer than 253"},
        {"an indented megabyte", head + " " + std::string(1 << 20, 'a') + "\n" + tail, rule_line, "..."},
        {"a megabyte with a control byte", head + std::string(1 << 20, 'a') + "\x01\n" + tail, rule_line, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const List list = List::load_text(c.text, "big.dat");
        ASSERT_FALSE(list.loaded());
        EXPECT_EQ(list.error().line, c.line) << list.error().reason.substr(0, 200);
        EXPECT_NE(list.error().reason.find(c.reason_part), std::string::npos) << list.error().reason.substr(0, 200);
        EXPECT_LT(list.error().reason.size(), 300u);
    }
    // A device without an end is read no further than the most a list holds,
    // and a byte more to see that it is more.
    const List endless = List::load_file("/dev/zero");
    EXPECT_FALSE(endless.loaded());
    EXPECT_NE(endless.error().reason.find("larger than 16 MiB"), std::string::npos) << endless.error().reason;
    std::string text, reason;
    ASSERT_TRUE(public_suffix::read_list_file("/dev/zero", text, reason)) << reason;
    EXPECT_EQ(text.size(), public_suffix::kMaxListBytes + 1);
}

// Copies share one table, which outlives the List it was loaded into.
TEST(LoadedList, CopiesShareTheTable) {
    List copy;
    {
        const List list = List::load_file(kFixtureList);
        copy = list;
        // A wildcard rule's text is the table's own.
        EXPECT_EQ(copy.look_up_full("a.q.w").rule, "*.w");
        EXPECT_EQ(copy.look_up_full("a.q.w").rule.data(), list.look_up_full("a.q.w").rule.data());
    }
    ASSERT_TRUE(copy.loaded());
    EXPECT_EQ(copy.look_up("a.b.ck").domain, public_suffix::look_up("a.b.ck", Rules::kAll, fixture::kRules).domain);
}

// Threads look up through one List and through the list compiled in while
// another loads lists and drops them: every answer is the one a single
// thread gets.
TEST(LoadedList, LoadsAndLookupsOnManyThreadsAtOnce) {
    const List shared = List::load_file(kVendoredList);
    ASSERT_TRUE(shared.loaded());
    const std::vector<std::string> names = support::make_name_corpus(support::builtin_rule_texts(), 4000, 5);
    std::vector<public_suffix::Match> expected;
    for (const std::string& name : names) {
        expected.push_back(public_suffix::look_up(name));
    }
    std::atomic<bool> loading{true};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const List own = shared;  // a copy, shared with the others
            do {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const auto match = (t % 2 == 0 ? shared : own).look_up(names[i]);
                    wrong += match.domain != expected[i].domain || match.suffix != expected[i].suffix ||
                             public_suffix::look_up(names[i]).domain != expected[i].domain;
                }
            } while (loading);
        });
    }
    const std::string text = read(kVendoredList);
    for (int round = 0; round < 6; ++round) {
        const List loaded = round % 2 == 0 ? List::load_text(text, "vendored") : List::load_file(kOlderList);
        EXPECT_TRUE(loaded.loaded());
        if (round % 2 == 0) {
            for (std::size_t i = 0; i < names.size(); i += 7) {
                wrong += loaded.look_up(names[i]).domain != expected[i].domain;
            }
        }
    }
    loading = false;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
