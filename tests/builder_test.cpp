// The list compiler in this process: which lists it refuses, at which line
// and why; and what it makes of the lists it takes (their rules, the table's
// shape, the revision), down to tables that the lookup reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "builder.hpp"
#include "list_file.hpp"
#include "loaded_table.hpp"
#include "rule_table.hpp"

namespace {

using public_suffix::builder::Compiled;
using public_suffix::builder::HashKeys;
using public_suffix::builder::Refusal;

const std::string kHead = "// ===BEGIN ICANN DOMAINS===\n";
const std::string kMiddle = "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n";
const std::string kTail = "// ===END PRIVATE DOMAINS===\n";

// Non-empty arguments must end with a line break, or the marker that follows would join the last
// rule's line.
std::string wrap(const std::string& icann, const std::string& private_rules = "") {
    return kHead + icann + kMiddle + private_rules + kTail;
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Three labels of 63 bytes and one of 61 or 62, with their dots: 253 and 254 bytes.
const std::string kRuleOf253 = repeated(std::string(63, 'a') + ".", 3) + std::string(61, 'b');
// Each label stays within 63 bytes, so only the check on the whole rule's length can refuse this
// one.
const std::string kRuleOf254 = repeated(std::string(63, 'a') + ".", 3) + std::string(62, 'b');

TEST(Builder, RefusesWhatWouldMakeAWrongTable) {
    struct Case {
        std::string list;
        std::size_t line;  // 0: the whole list
        std::string reason;
    };
    std::string too_many_nodes;
    for (int i = 0; i < 33000; ++i) {
        const std::string number = std::to_string(i);
        too_many_nodes.append("n").append(number).append(".t").append(number).append("\n");
    }
    const Case cases[] = {
        {wrap("com\na..com\n"), 3, "empty label in rule 'a..com'"},
        {wrap("com.\n"), 2, "empty label"},
        {wrap("a.*.com\n"), 2, "'*' is not the leftmost label"},
        {wrap("!*.com\n"), 2, "is a wildcard"},
        {wrap("!\n"), 2, "'!' with no rule after it"},
        {wrap("!com\n"), 2, "has no label under it"},
        {wrap("Com\n"), 2, "bytes other than a-z, 0-9 and '-'"},
        {wrap("a*.com\n"), 2, "bytes other than"},
        {wrap("\xC3\x84.com\n"), 2, "not lower case"},  // Ä
        {wrap("e\xCC\x81.com\n"), 2, "not in Unicode normal form C"},  // e and a combining acute
        {wrap("com\nnet\n", "com\n"), 6, "duplicate rule 'com' (first on line 2)"},
        {wrap("\xE5\x85\xAC\xE5\x8F\xB8.cn\nxn--55qx5d.cn\n"), 3, "duplicate rule 'xn--55qx5d.cn'"},
        {"<!DOCTYPE html>\n<html></html>\n", 0, "no '===BEGIN ICANN DOMAINS===' line"},
        {kHead + "com\n" + kMiddle + "github.io\n", 0, "no '===END PRIVATE DOMAINS===' line"},
        {kMiddle + kHead + kTail, 0, "out of order"},
        {wrap("com\n") + kTail, 0, "appears more than once"},
        {"com\n" + wrap("net\n"), 1, "outside the ICANN and private sections"},
        {wrap(std::string(64, 'a') + ".com\n"), 2, "longer than 63 bytes"},
        {wrap(repeated("\xC3\xBC", 60) + ".com\n"), 2, "longer than 63 bytes"},  // ü, once converted
        {wrap(kRuleOf253 + "\n" + kRuleOf254 + "\n"), 3, "longer than 253 bytes"},
        {wrap("!!a.com\n"), 2, "label '!a' holds bytes other than"},
        {wrap("c\xFFm\n"), 2, "invalid UTF-8"},
        {wrap(""), 0, "holds no rules"},
        {wrap("net\ncom\x1Fjunk\n"), 3, "holds the control or white-space character U+001F"},
        {wrap("com\xC2\xA0junk\n"), 2, "character U+00A0"},
        {wrap(std::string("com\0\n", 5)), 2, "character U+0000"},
        {wrap("com\n  co.uk\n"), 3, "'co.uk' after white space at the start of the line"},
        {"// ===BEGIN ICANN DOMAINS===\r// ===END ICANN DOMAINS===\r", 0, "line ends are CR only"},
        {wrap("// note\rnet\ncom\n"), 2, "a CR that ends no line"},
        {wrap("com\nex\xE2\x80\x8B" "ample.com\n"), 3, "holds the invisible format character U+200B"},
        {wrap("\xE5\x85\xAC\xE5\x8F\xB8\xE3\x80\x82" "cn\n"), 2, "holds U+3002 IDEOGRAPHIC FULL STOP"},
        {wrap(too_many_nodes), 0, "nodes do not fit the table's 16-bit node indices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.list.substr(0, 80)));
        Compiled compiled;
        Refusal refusal;
        ASSERT_FALSE(public_suffix::builder::compile_list(c.list, HashKeys::kFromList, compiled, refusal));
        EXPECT_EQ(refusal.line, c.line);
        EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
        std::string message = "l.dat";
        if (c.line != 0) {
            message += ':';
            message += std::to_string(c.line);
        }
        message += ": ";
        message += refusal.reason;
        EXPECT_EQ(public_suffix::list_error_message("l.dat", refusal.line, refusal.reason), message);
    }
}

// Blank lines, lines of white space and indented comments hold no rule; so
// does the text after a rule and white space.
const std::string kList = wrap(
    "com\n*.ck\n!www.ck\n\xE5\x85\xAC\xE5\x8F\xB8.cn  // comment\n\n  // indented comment\n \t \n"
    "// a comment with U+200B\xE2\x80\x8B\n",
    "github.io\n");

Compiled compiled(const std::string& list) {
    Compiled result;
    Refusal refusal;
    EXPECT_TRUE(public_suffix::builder::compile_list(list, HashKeys::kFromList, result, refusal)) << refusal.reason;
    return result;
}

TEST(Builder, TakesTheRulesInTheirAsciiForm) {
    const Compiled list = compiled(kList);
    std::vector<std::string> texts;
    for (const auto& rule : list.rules) {
        texts.push_back(rule.text());
    }
    // Rules keep the order of the list, ICANN before private, with their "*." and "!" marks.
    EXPECT_EQ(texts, (std::vector<std::string>{"com", "*.ck", "!www.ck", "xn--55qx5d.cn", "github.io"}));
    // The spelling in the list is kept beside the ASCII form that text() gives.
    EXPECT_EQ(list.rules[3].written, "\xE5\x85\xAC\xE5\x8F\xB8.cn");
    EXPECT_FALSE(list.rules[3].is_private);
    EXPECT_TRUE(list.rules[4].is_private);
    EXPECT_EQ(list.table.rule_count, 5u);
    // The longest rules the DNS allows, of each kind.
    for (const std::string& rule :
         {kRuleOf253, std::string("*.").append(kRuleOf253, 2), std::string("!").append(kRuleOf253)}) {
        // The wildcard replaces the first two bytes of the long rule with "*.", so it is 253 bytes
        // with its mark. The exception is 254 with its "!", which shows that the mark does not
        // count towards the limit. A size of 2 means the long rule was kept beside b.com.
        EXPECT_EQ(compiled(wrap("b.com\n" + rule + "\n")).rules.size(), 2u);
    }
}

TEST(Builder, CrlfAndAByteOrderMarkGiveTheSameTable) {
    std::string crlf;
    for (const char c : kList) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    // Compares whole tables through their generated source. The other arguments are fixed, so a
    // difference can only come from the table.
    const auto source = [](const std::string& list) {
        return public_suffix::builder::table_source(compiled(list).table, "r1", "same.dat", "a::b");
    };
    EXPECT_EQ(source(kList), source(crlf));
    EXPECT_EQ(source(kList), source("\xEF\xBB\xBF" + kList));
}

// The table of "*" alone has one node beside the root, which no label matches.
TEST(Builder, TheDefaultRuleAloneMakesATableOfTwoNodes) {
    const Compiled list = compiled(wrap("*\n"));
    // Must be fatal, as the next line reads the second node.
    ASSERT_EQ(list.table.nodes.size(), 2u);
    EXPECT_EQ(list.table.nodes[1].label, "");
}

TEST(Builder, TheRevisionComesFromTheHeaderThenTheFileName) {
    // The path used with these has no date in it, so the list without a header gives "unknown".
    // The second header shows that a blank line may come first, and that the spaces and CR around
    // the value are dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"// VERSION: 2025-01-02_03-04-05_UTC\n" + kList, "2025-01-02_03-04-05_UTC"},
        {"\n//  VERSION: r7 \r\n" + kList, "r7"},
        {kList, "unknown"},
    };
    for (const auto& [list, expected] : cases) {
        std::string revision;
        Refusal refusal;
        EXPECT_TRUE(public_suffix::builder::list_revision("dir/list.dat", list, revision, refusal));
        EXPECT_EQ(revision, expected);
    }
    // kList has no VERSION header, so the name decides. Eight digits, with or without a dash after
    // the year, become year-month-day; a year and month alone stay as they are; "12" is too short
    // to be a date.
    const std::pair<std::string, std::string> names[] = {
        {"public_suffix_list-2026-08.dat", "2026-08"}, {"x/psl_20230209.dat", "2023-02-09"},
        {"a-2024-0101.dat", "2024-01-01"}, {"list.dat", "unknown"}, {"12.dat", "unknown"},
    };
    for (const auto& [name, expected] : names) {
        std::string revision;
        Refusal refusal;
        EXPECT_TRUE(public_suffix::builder::list_revision(name, kList, revision, refusal));
        EXPECT_EQ(revision, expected) << name;
    }
    // A header with a bad value (a quote, nothing, an inner space) is refused; it does not fall
    // back to the file name.
    for (const std::string bad : {"// VERSION: 2024\"x\n", "// VERSION:\n", "// VERSION: a b\n"}) {
        std::string revision;
        Refusal refusal;
        EXPECT_FALSE(public_suffix::builder::list_revision("l.dat", bad + kList, revision, refusal));
        EXPECT_EQ(refusal.line, 1u);
        // rfind with position 0 can match only at the start, so this checks the prefix of the
        // reason.
        EXPECT_EQ(refusal.reason.rfind("revision '", 0), 0u) << refusal.reason;
    }
}

// The builder places every node where the lookup's hash looks for it, and
// every long label where its node points in the packed text, for tables of
// one node to thousands (the seed search and the bucket count change with
// the size): below each rule, a name finds the rule as its suffix, which
// takes every node on the rule's path.
TEST(Builder, TheLookupFindsEveryRuleWhereTheBuilderPlacedIt) {
    std::mt19937 draw(5);
    const auto below = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(draw); };
    const std::string letters = "abcdefghij0-";
    for (const std::size_t size : {1, 2, 3, 4, 7, 16, 100, 1000, 4000}) {
        SCOPED_TRACE(size);
        std::set<std::string> rules;
        while (rules.size() < size) {
            std::string rule;
            for (int labels = below(1, 3); labels > 0; --labels) {
                std::string label;
                for (int bytes = below(1, 12); bytes > 0; --bytes) {
                    label += letters[static_cast<std::size_t>(below(0, static_cast<int>(letters.size()) - 1))];
                }
                while (!label.empty() && label.front() == '-') label.erase(0, 1);
                while (!label.empty() && label.back() == '-') label.pop_back();
                rule.append(rule.empty() ? "" : ".").append(label.empty() ? "a" : label);
            }
            rules.insert(rule);
        }
        std::string list;
        for (const std::string& rule : rules) {
            list.append(rule).append("\n");
        }
        const Compiled built = compiled(wrap(list));
        ASSERT_EQ(built.table.rule_count, size);
        const public_suffix::LoadedTable table(built.table, "test");
        // "q" is no label of the lists, so no longer rule holds the name.
        for (const std::string& rule : rules) {
            const std::string name = "q." + rule;
            const public_suffix::Match match =
                public_suffix::look_up(name, public_suffix::Rules::kAll, table.rules());
            ASSERT_TRUE(match.suffix.has_value()) << name;
            ASSERT_EQ(*match.suffix, rule) << name;
            ASSERT_EQ(match.section, public_suffix::Section::kIcann) << name;
        }
    }
}

// Each long label the chain reaches but the first overlaps the one before
// it: by four bytes (an end shorter than a label's head), by six (an end
// that starts a head); two labels lie inside the first, one at its start. Of
// the two labels that start with "cccc" the chain takes the least; the
// other follows with no overlap.
TEST(Builder, LabelsArePackedIntoAsLittleTextAsTheMergeFinds) {
    const std::vector<std::string> labels = {"aaaabbbbcccc", "bbbbcc", "aaaabb", "ccccdddd", "cccczzzzz",
                                             "ddddeeeeeffff", "eeffffgggggg"};
    std::string list;
    for (const std::string& label : labels) {
        list.append(label).append("\n");
    }
    const Compiled built = compiled(wrap(list));
    EXPECT_EQ(built.table.labels, "aaaabbbbcccc" "dddd" "eeeeeffff" "gggggg" "cccczzzzz");
    std::map<std::string, std::uint32_t> offsets;
    for (const auto& node : built.table.nodes) {
        offsets[node.label] = node.label_field;
    }
    EXPECT_EQ(offsets["bbbbcc"], 4u);
    EXPECT_EQ(offsets["aaaabb"], 0u);
    for (const std::string& label : labels) {
        EXPECT_EQ(built.table.labels.substr(offsets[label], label.size()), label);
    }
}

}  // namespace
