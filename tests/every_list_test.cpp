// Every list the format allows compiles, whatever its rules spell: lists
// whose labels run together, whose hashes met under an unkeyed hash, and
// lists drawn at random over alphabets of two letters, each judged as the
// reference matcher judges it, by both rule sets, through a List (a key
// drawn at random) and through a table keyed as build_table keys it. And
// what one walk for both rule sets gives: look_up's two answers and the
// rule that prevailed.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "builder.hpp"
#include "list_rules.hpp"
#include "loaded_table.hpp"
#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"

namespace {

using public_suffix::FullMatch;
using public_suffix::List;
using public_suffix::Match;
using public_suffix::Rules;
using public_suffix::Section;

struct Sections {
    std::vector<std::string> icann;
    std::vector<std::string> private_rules;
};

std::string list_text(const Sections& rules) {
    std::string text = "// ===BEGIN ICANN DOMAINS===\n";
    for (const std::string& rule : rules.icann) {
        text += rule + "\n";
    }
    text += "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n";
    for (const std::string& rule : rules.private_rules) {
        text += rule + "\n";
    }
    return text + "// ===END PRIVATE DOMAINS===\n";
}

// The names each rule suggests: the rule's own labels (a wildcard's filled
// in), and one and two labels more.
std::vector<std::string> names_of(const Sections& rules, std::size_t every = 1) {
    std::vector<std::string> names;
    std::size_t i = 0;
    for (const auto* section : {&rules.icann, &rules.private_rules}) {
        for (const std::string& rule : *section) {
            if (i++ % every != 0) {
                continue;
            }
            std::string name = rule.starts_with('!') ? rule.substr(1) : rule;
            if (name.starts_with('*')) {
                name.replace(0, 1, "ab");
            }
            names.insert(names.end(), {name, "b." + name, "a.b." + name});
            if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
                names.push_back(name.substr(dot + 1));
            }
        }
    }
    return names;
}

// look_up_full, look_up and registrable_domain of `table` against the
// reference on `names`.
template <typename Judge>
void expect_reference_judgements(const Judge& judge, const support::ReferenceMatcher& reference,
                                 const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const FullMatch full = judge.look_up_full(name);
        for (const bool icann_only : {false, true}) {
            const support::ReferenceMatcher::Found slow = reference.match(name, icann_only);
            const Match& fast = icann_only ? full.icann : full.all;
            ASSERT_EQ(fast.suffix, slow.suffix) << icann_only;
            ASSERT_EQ(fast.domain, slow.domain) << icann_only;
            ASSERT_EQ(fast.section, slow.section) << icann_only;
            ASSERT_EQ(icann_only ? full.icann_rule : full.rule, slow.rule) << icann_only;
            const Match single = judge.look_up(name, icann_only ? Rules::kIcannOnly : Rules::kAll);
            ASSERT_EQ(single.suffix, fast.suffix);
            ASSERT_EQ(single.domain, fast.domain);
            ASSERT_EQ(single.section, fast.section);
            ASSERT_EQ(single.verdict, fast.verdict);
        }
        ASSERT_EQ(judge.registrable_domain(name), full.all.domain);
    }
}

// A table made as build_table makes it, judging as a List does.
class BuildTableJudge {
public:
    explicit BuildTableJudge(const public_suffix::builder::Table& table) : table_(table, "test") {}
    FullMatch look_up_full(std::string_view name) const { return public_suffix::look_up_full(name, table_.rules()); }
    Match look_up(std::string_view name, Rules rules) const { return public_suffix::look_up(name, rules, table_.rules()); }
    std::optional<std::string_view> registrable_domain(std::string_view name) const {
        return public_suffix::registrable_domain(name, table_.rules());
    }

private:
    public_suffix::LoadedTable table_;
};

// The list compiles with either kind of key, and both tables judge `names`
// as the reference matcher does.
void expect_compiles_and_judges(const Sections& rules, const std::vector<std::string>& names) {
    const std::string text = list_text(rules);
    const List list = List::load_text(text, "rules.dat");
    ASSERT_TRUE(list.loaded()) << list.error().message();
    ASSERT_EQ(list.rule_count(), rules.icann.size() + rules.private_rules.size());
    const support::ListRules texts(text);
    const support::ReferenceMatcher reference(texts.rules());
    expect_reference_judgements(list, reference, names);

    public_suffix::builder::Compiled compiled;
    public_suffix::builder::Refusal refusal;
    ASSERT_TRUE(public_suffix::builder::compile_list(text, public_suffix::builder::HashKeys::kFromList, compiled,
                                                     refusal))
        << refusal.line << ": " << refusal.reason;
    expect_reference_judgements(BuildTableJudge(compiled.table), reference, names);
}

// Lists that an unkeyed hash of labels as one stream of bytes refused:
// labels longer than a word hash as their words written as labels, and a
// hash without a key can be inverted into rules that collide outright.
TEST(EveryList, RulesThatSpellTheSameBytesOrMetUnderAnUnkeyedHashCompile) {
    const Sections cases[] = {
        {{"business", "businesssolution", "solution.business"}, {}},
        {{"business"}, {"businesssolution", "solution.business"}},
        {{"businesss", "s.business"}, {}},
        {{"abcdefghijklmnop", "ijklmnop.abcdefgh", "abcdefgh"}, {"*.ijklmnop.abcdefgh", "!x.ijklmnop.abcdefgh"}},
        {{"bmwskr", "zswape", "aaaaaada.bmwskr", "y5mksnyz.zswape"}, {}},
    };
    for (const Sections& rules : cases) {
        SCOPED_TRACE(list_text(rules));
        expect_compiles_and_judges(rules, names_of(rules));
    }
}

// A list drawn at random: `size` rules over the letters of `alphabet`, with
// labels of 1 to `longest` letters, a third of them new suffixes and the
// rest more rules where others end (so that nodes carry several kinds);
// normal, wildcard and exception rules in both sections.
Sections random_list(std::mt19937& draw, std::string_view alphabet, std::size_t size, int longest) {
    const auto below = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(draw); };
    const auto label = [&] {
        std::string text;
        for (int length = below(1, longest); length > 0; --length) {
            text += alphabet[static_cast<std::size_t>(below(0, static_cast<int>(alphabet.size()) - 1))];
        }
        return text;
    };
    std::vector<std::string> suffixes;
    std::set<std::string> seen;
    Sections rules;
    while (rules.icann.size() + rules.private_rules.size() < size) {
        std::string suffix;
        if (suffixes.empty() || below(0, 2) == 0) {
            const auto parent = [&] { return suffixes[static_cast<std::size_t>(below(0, static_cast<int>(suffixes.size()) - 1))]; };
            suffix = suffixes.empty() || below(0, 3) == 0 ? label() : label() + "." + parent();
            if (std::count(suffix.begin(), suffix.end(), '.') >= 5) {
                continue;
            }
            suffixes.push_back(suffix);
        } else {
            suffix = suffixes[static_cast<std::size_t>(below(0, static_cast<int>(suffixes.size()) - 1))];
        }
        const int kind = below(0, 5);
        const bool nested = suffix.find('.') != std::string::npos;
        const std::string rule = kind == 0 ? "*." + suffix : kind == 1 && nested ? "!" + suffix : suffix;
        if (seen.insert(rule).second) {
            (below(0, 1) == 0 ? rules.icann : rules.private_rules).push_back(rule);
        }
    }
    return rules;
}

TEST(EveryList, ListsDrawnAtRandomOverTwoLettersCompileAndJudgeAsTheReference) {
    struct Case {
        std::string_view alphabet;
        std::size_t size;
        int longest;
        std::size_t every;  // names from every so many rules: the reference is slow
    };
    const Case cases[] = {
        {"ab", 10, 3, 1}, {"ab", 300, 12, 1}, {"ab", 3000, 20, 3}, {"ab", 20000, 10, 40},
        {"ab", 60000, 17, 150}, {"a-", 5000, 18, 10},
    };
    std::mt19937 draw(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alphabet) + " " + std::to_string(c.size));
        const Sections rules = random_list(draw, c.alphabet, c.size, c.longest);
        std::vector<std::string> names = names_of(rules, c.every);
        const auto letters = [&](int low, int high) {
            std::string text;
            for (int length = std::uniform_int_distribution<int>(low, high)(draw); length > 0; --length) {
                text += c.alphabet[std::uniform_int_distribution<std::size_t>(0, c.alphabet.size() - 1)(draw)];
            }
            return text;
        };
        for (int i = 0; i < 200; ++i) {  // names no rule suggested
            std::string name = letters(1, c.longest);
            for (int labels = std::uniform_int_distribution<int>(0, 3)(draw); labels > 0; --labels) {
                name = letters(1, c.longest) + "." + name;
            }
            names.push_back(name);
        }
        expect_compiles_and_judges(rules, names);
    }
}

// The same list gives the same table where build_table compiles it: its
// key comes from the list.
TEST(EveryList, TheKeyOfABuildIsTheListsOwn) {
    std::mt19937 draw(3);
    const std::string text = list_text(random_list(draw, "ab", 2000, 12));
    public_suffix::builder::Compiled first, second, other;
    public_suffix::builder::Refusal refusal;
    const auto compile = [&](const std::string& list, public_suffix::builder::Compiled& into) {
        ASSERT_TRUE(public_suffix::builder::compile_list(list, public_suffix::builder::HashKeys::kFromList, into,
                                                         refusal));
    };
    compile(text, first);
    compile(text, second);
    compile(list_text(random_list(draw, "ab", 2000, 12)), other);
    EXPECT_EQ(first.table.hash_root, second.table.hash_root);
    EXPECT_EQ(first.table.hash_multiplier, second.table.hash_multiplier);
    EXPECT_EQ(first.table.seed, second.table.seed);
    EXPECT_EQ(first.table.buckets, second.table.buckets);
    EXPECT_NE(first.table.hash_root, other.table.hash_root);
}

// A rule "*" of the list is a rule of its section, not the default rule:
// the section and the rule say so, and judging by the ICANN section alone
// passes over a private one.
TEST(EveryList, AStarRuleIsInItsSection) {
    struct Case {
        Sections rules;
        Section all_section;
        std::string_view all_rule;
        Section icann_section;
        std::string_view icann_rule;
    };
    const Case cases[] = {
        {{{"com"}, {"*"}}, Section::kPrivate, "*", Section::kNone, ""},
        {{{"*", "com"}, {}}, Section::kIcann, "*", Section::kIcann, "*"},
        {{{"com"}, {}}, Section::kNone, "", Section::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(list_text(c.rules));
        const List list = List::load_text(list_text(c.rules));
        ASSERT_TRUE(list.loaded()) << list.error().message();
        const FullMatch full = list.look_up_full("a.b.zz");
        EXPECT_EQ(full.all.suffix, "zz");
        EXPECT_EQ(full.all.section, c.all_section);
        EXPECT_EQ(full.rule, c.all_rule);
        EXPECT_EQ(full.icann.section, c.icann_section);
        EXPECT_EQ(full.icann_rule, c.icann_rule);
        EXPECT_EQ(list.look_up("a.b.zz").section, c.all_section);
        EXPECT_EQ(list.look_up("a.b.zz", Rules::kIcannOnly).section, c.icann_section);
        // A longer rule still prevails over it.
        EXPECT_EQ(list.look_up("a.b.com").section, Section::kIcann);
        expect_compiles_and_judges(c.rules, {"a.b.zz", "zz", "a.com", "com", "x.y.z.com"});
    }
}

// look_up_full on the list compiled in: the rule's text where it is a
// suffix of the name and where the table holds it, and both rule sets.
TEST(EveryList, LookUpFullGivesBothJudgementsAndTheirRules) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> suffix, domain;
        std::string_view rule;
        std::optional<std::string_view> icann_suffix, icann_domain;
        std::string_view icann_rule;
    };
    const Case cases[] = {
        {"www.example.co.uk", "co.uk", "example.co.uk", "co.uk", "co.uk", "example.co.uk", "co.uk"},
        {"a.b.blogspot.com", "blogspot.com", "b.blogspot.com", "blogspot.com", "com", "blogspot.com", "com"},
        {"foo.github.io", "github.io", "foo.github.io", "github.io", "io", "github.io", "io"},
        {"a.b.ck", "b.ck", "a.b.ck", "*.ck", "b.ck", "a.b.ck", "*.ck"},
        {"x.www.ck", "ck", "www.ck", "!www.ck", "ck", "www.ck", "!www.ck"},
        {"example.unknowntld", "unknowntld", "example.unknowntld", "", "unknowntld", "example.unknowntld", ""},
        {"Example.COM", "COM", "Example.COM", "", "COM", "Example.COM", ""},
        {"co.uk", "co.uk", std::nullopt, "co.uk", "co.uk", std::nullopt, "co.uk"},
        {"192.0.2.1", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, ""},
        {"a..com", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FullMatch full = public_suffix::look_up_full(c.name);
        EXPECT_EQ(full.all.suffix, c.suffix);
        EXPECT_EQ(full.all.domain, c.domain);
        EXPECT_EQ(full.rule, c.rule);
        EXPECT_EQ(full.icann.suffix, c.icann_suffix);
        EXPECT_EQ(full.icann.domain, c.icann_domain);
        EXPECT_EQ(full.icann_rule, c.icann_rule);
        // Empty or not, a rule has bytes to copy: memcpy takes no null.
        EXPECT_NE(full.rule.data(), nullptr);
        EXPECT_NE(full.icann_rule.data(), nullptr);
        EXPECT_EQ(List::builtin().look_up_full(c.name).rule, c.rule);
    }
    const support::ReferenceMatcher reference(support::builtin_rule_texts());
    struct Builtin {
        FullMatch look_up_full(std::string_view name) const { return public_suffix::look_up_full(name); }
        Match look_up(std::string_view name, Rules rules) const { return public_suffix::look_up(name, rules); }
        std::optional<std::string_view> registrable_domain(std::string_view name) const {
            return public_suffix::registrable_domain(name);
        }
    };
    expect_reference_judgements(Builtin{}, reference, support::make_name_corpus(support::builtin_rule_texts(), 20000, 5));
}

// The list compiled in, as a List: the free functions' answers, its
// revision and rules, no source, and copies that are it too.
TEST(EveryList, TheBuiltinListIsAList) {
    const List list = List::builtin();
    EXPECT_TRUE(list.loaded());
    EXPECT_TRUE(list.is_builtin());
    EXPECT_EQ(list.source(), "");
    EXPECT_EQ(list.revision(), public_suffix::list_revision());
    EXPECT_EQ(list.rule_count(), public_suffix::builtin_rules().rule_count);
    EXPECT_TRUE(List(list).is_builtin());
    EXPECT_FALSE(List().is_builtin());
    EXPECT_FALSE(List::load_text(list_text({{"com"}, {}})).is_builtin());
    for (const std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 2000, 9)) {
        EXPECT_EQ(list.registrable_domain(name), public_suffix::registrable_domain(name));
        EXPECT_EQ(list.look_up(name, Rules::kIcannOnly).suffix, public_suffix::look_up(name, Rules::kIcannOnly).suffix);
        EXPECT_EQ(list.judge(name), public_suffix::judge(name));
    }
}

}  // namespace
