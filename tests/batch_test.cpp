// The built domaincheck-batch, run as a child process: its verdicts against
// the single command's and the shared verdict function's, its operands and
// options, and how it reports what it could not read or write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch_support.hpp"
#include "child_process.hpp"
#include "hosts.hpp"
#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"

namespace {

using namespace std::string_literals;
using support::ChildOptions;
using support::ChildResult;
using support::Stream;

const support::Program kBatch{DOMAINCHECK_BATCH_PATH, ""};
const support::Program kSingle{DOMAINCHECK_PATH, DOMAINCHECK_LAUNCHER};

ChildResult run_batch(const std::vector<std::string>& args, const ChildOptions& options = {}) {
    std::vector<std::string> argv = {"domaincheck-batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run_child(kBatch, argv, options);
}

ChildResult run_batch(const std::vector<std::string>& args, const std::string& input) {
    return run_batch(args, ChildOptions{.input = input});
}

std::string word(const std::string& name) {
    return std::string(public_suffix::verdict_word(public_suffix::judge(name)));
}

// The awkward cases, one a line: white space at either end (including CR
// before LF, and names whose verdict flips if the trim is skipped), IP
// literals and near-misses, empty labels, case, UTF-8 and xn-- labels,
// empty and blank lines, and NUL bytes inside a name; then enough corpus
// names that the verdicts fill the output buffer more than once.
std::vector<std::string> awkward_names() {
    std::vector<std::string> names = {
        "example.com", " www.ck", "co.uk ", "co.uk\r", "www.example.com\r", "\texample.com\t",
        "\xC2\xA0" "example.com\xE3\x80\x80", "\xE2\x80\x8B" "co.uk", "co.uk\xE3\x80\x80", "\xE2\x80\x83" "www.ck", "192.0.2.1", "::1",
        "fe80::1%eth0", "::ffff:192.0.2.1", "01.2.3.4", "1.2.3", "1.2.3.4%x", "a..com", ".com",
        "example.com.", ".", "EXAMPLE.COM", "Www.Example.Co.Uk", "a.公司.cn", "a.xn--55qx5d.cn",
        "xn--55qx5d.cn", "", " ", "\t \r", "www.ck", "foo.ck", "a.b.ck", "-n", "--help", "a b.com",
        "a\0b.com"s, "example.com\0"s, "\0"s,
        // Bytes on either side of those that start and end no white space.
        "!example.com!", "\x7F" "co.uk\x7F", "~www.ck\x7F", "co.uk\xC2\x85", "\xC2\x85" "co.uk", "\x80", "!", "\x7F",
    };
    for (const std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 40000, 5)) {
        names.push_back(name);
    }
    return names;
}

std::string joined(const std::vector<std::string>& names, char delimiter) {
    std::string text;
    for (const std::string& name : names) {
        text.append(name).push_back(delimiter);
    }
    return text;
}

using batch_support::escaped;

// The name field of a line (not of a -z record): without one CR at its end.
std::string without_cr(const std::string& line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// Every kind of output, and every option that changes a verdict, alone and
// together.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"-n"}, {"-o", "verdict,domain,suffix,section,name"}, {"-o", "domain"}, {"-o", "suffix,verdict"},
    {"--fold-case"}, {"--fold-case", "-n"}, {"--icann-only"}, {"--icann-only", "-o", "domain,section"},
    {"--fold-case", "--icann-only", "-o", "name,domain"}, {"--fold-case", "-o", "domain,suffix"},
};

// Names of one verdict, far more than the output buffer holds.
const std::string kMany = joined(std::vector<std::string>(200000, "www.example.com"), '\n');

TEST(BatchVerdicts, AgreeWithTheVerdictFunctionOnEveryName) {
    const std::vector<std::string> names = awkward_names();
    std::string input = joined(names, '\n');
    input.pop_back();  // the last line has no line feed
    std::string words, with_names;
    for (const std::string& name : names) {
        words += word(name) + "\n";
        with_names += word(name) + "\t" + escaped(without_cr(name)) + "\n";
    }
    const ChildResult plain = run_batch({}, input);
    EXPECT_EQ(plain.out, words);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(run_batch({"-n"}, input).out, with_names);
    EXPECT_EQ(run_batch({"--with-name"}, input).out, with_names);
}

TEST(BatchVerdicts, AgreeWithTheSingleCommandOnASample) {
    const std::vector<std::string> names = awkward_names();
    const std::string output = run_batch({}, joined(names, '\n')).out;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t line_end = output.find('\n', line_start);
        ASSERT_NE(line_end, std::string::npos) << "no verdict for line " << i;
        const std::string batch_word = output.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        // An argument cannot hold a NUL byte; the test above covers those.
        if ((i < 50 || i % 200 == 0) && names[i].find('\0') == std::string::npos) {
            const ChildResult single = support::run_child(kSingle, {"domaincheck", names[i]});
            EXPECT_EQ(batch_word + "\n", single.out) << '"' << names[i] << '"';
        }
    }
}

TEST(BatchVerdicts, NullSeparatedNamesAndOutput) {
    const std::string input = "example.com\0www.example.com\0a\nb.com\0co.uk\n\0last.com"s;
    const std::string expected = "valid\0subdomain\0valid\0invalid\0valid\0"s;
    EXPECT_EQ(run_batch({"-z"}, input).out, expected);
    EXPECT_EQ(run_batch({"--null"}, input).out, expected);
    EXPECT_EQ(run_batch({"-zn"}, input).out,
              "valid\texample.com\0subdomain\twww.example.com\0valid\ta\\nb.com\0"
              "invalid\tco.uk\\n\0valid\tlast.com\0"s);
}

TEST(BatchVerdicts, LinesLongerThanTheReadBlock) {
    const std::string long_name = std::string(16 << 20, 'a') + ".example.com";
    const ChildResult r = run_batch({"-n"}, "x.com\n" + long_name + "\r\ncom\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 12 + 10 + long_name.size() + 1 + 12);
    EXPECT_TRUE(r.out == "valid\tx.com\nsubdomain\t" + long_name + "\ninvalid\tcom\n");
}

TEST(BatchVerdicts, EmptyInputGivesNoOutput) {
    const ChildResult r = run_batch({}, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

std::string difference(const std::string& got, const std::string& expected);

// The fields of -o, one case a row: what is written of each name and in
// which order, with the options that change how names are judged.
struct FieldCase {
    std::vector<std::string> args;
    std::string input, output;
};

void expect_fields(const FieldCase (&cases)[], std::size_t count);

TEST(BatchFields, EachFieldOfEachKindOfName) {
    const std::string all = "verdict,domain,suffix,section,name";
    const FieldCase cases[] = {
        // A rule of each section, an exception, a wildcard, the default
        // rule; names without a domain, without a suffix, and empty.
        {{"-o", all}, "www.example.co.uk\n", "subdomain\texample.co.uk\tco.uk\ticann\twww.example.co.uk\n"},
        {{"-o", all}, "a.b.blogspot.com\n", "subdomain\tb.blogspot.com\tblogspot.com\tprivate\ta.b.blogspot.com\n"},
        {{"-o", all}, "blogspot.com\n", "invalid\t\tblogspot.com\tprivate\tblogspot.com\n"},
        {{"-o", all}, "x.www.ck\n", "subdomain\twww.ck\tck\ticann\tx.www.ck\n"},
        {{"-o", all}, "b.ck\n", "invalid\t\tb.ck\ticann\tb.ck\n"},
        {{"-o", all}, "a.b.ck\n", "valid\ta.b.ck\tb.ck\ticann\ta.b.ck\n"},
        {{"-o", all}, "www.example.zzzz\n", "subdomain\texample.zzzz\tzzzz\t-\twww.example.zzzz\n"},
        {{"-o", all}, "zzzz\n", "invalid\t\tzzzz\t-\tzzzz\n"},
        {{"-o", all}, "co.uk\n", "invalid\t\tco.uk\ticann\tco.uk\n"},
        {{"-o", all}, "192.0.2.1\n::1\na..com\nexample.com.\n.com\n", "invalid\t\t\t\t192.0.2.1\n"
         "invalid\t\t\t\t::1\ninvalid\t\t\t\ta..com\ninvalid\t\t\t\texample.com.\ninvalid\t\t\t\t.com\n"},
        {{"-o", all}, "\n \t\r\n", "invalid\t\t\t\t\ninvalid\t\t\t\t \\t\n"},
        // Trimmed for the verdict, domain and suffix; the name as read,
        // less the CR of a CRLF line end.
        {{"-o", all}, " www.example.com\r\n", "subdomain\texample.com\tcom\ticann\t www.example.com\n"},
        {{"-o", all}, "\xC2\xA0" "co.uk\xE3\x80\x80\n", "invalid\t\tco.uk\ticann\t\xC2\xA0" "co.uk\xE3\x80\x80\n"},
        // Bytes as they are without --fold-case: COM is no rule.
        {{"-o", all}, "WWW.Example.COM\n", "subdomain\tExample.COM\tCOM\t-\tWWW.Example.COM\n"},
        {{"-o", all}, "a\0b.com\n"s, "valid\ta\0b.com\tcom\ticann\ta\0b.com\n"s},
        // One field at a time, in any order, the last without a tab after it.
        {{"-o", "verdict"}, "www.example.com\nco.uk\n", "subdomain\ninvalid\n"},
        {{"-o", "domain"}, "www.example.com\nco.uk\n192.0.2.1\n", "example.com\n\n\n"},
        {{"-o", "suffix"}, "www.example.com\nco.uk\n192.0.2.1\n", "com\nco.uk\n\n"},
        {{"-o", "section"}, "a.blogspot.com\nco.uk\nx.zzzz\n::1\n", "private\nicann\n-\n\n"},
        {{"-o", "name"}, " www.example.com\n\n", " www.example.com\n\n"},
        {{"--output=name,section,suffix,domain,verdict"}, "a.b.blogspot.com\n",
         "a.b.blogspot.com\tprivate\tblogspot.com\tb.blogspot.com\tsubdomain\n"},
        {{"-o", "suffix,domain"}, "www.example.co.uk\n", "co.uk\texample.co.uk\n"},
        {{"-osuffix,verdict"}, "www.example.co.uk\n", "co.uk\tsubdomain\n"},
        {{"--output", "domain,name"}, "www.example.co.uk\n", "example.co.uk\twww.example.co.uk\n"},
        // A last line without a line feed, and -z: NUL ends each record,
        // tabs still part the fields; a line feed is a byte of the name,
        // written escaped.
        {{"-o", "domain,suffix"}, "x.example.com\nlast.co.uk", "example.com\tcom\nlast.co.uk\tco.uk\n"},
        {{"-z", "-o", "domain,suffix,name"}, "www.example.com\0a\nb.com\0co.uk\0last.ck"s,
         "example.com\tcom\twww.example.com\0a\\nb.com\tcom\ta\\nb.com\0\tco.uk\tco.uk\0\tlast.ck\tlast.ck\0"s},
        {{"-o", "domain", "-z"}, "www.example.com\0co.uk\0"s, "example.com\0\0"s},
        // -n is -o verdict,name; the last of the two counts.
        {{"-n"}, " www.example.com\n", "subdomain\t www.example.com\n"},
        {{"-n", "-o", "domain"}, "www.example.com\n", "example.com\n"},
        {{"-o", "domain", "-n"}, "www.example.com\n", "subdomain\twww.example.com\n"},
        {{"-o", "domain", "-o", "suffix"}, "www.example.com\n", "com\n"},
    };
    expect_fields(cases, std::size(cases));
}

TEST(BatchFields, IcannOnlyAndFoldCase) {
    const std::string all = "verdict,domain,suffix,section,name";
    const FieldCase cases[] = {
        // By the ICANN section alone, blogspot.com is no suffix: com is.
        {{"--icann-only", "-o", all}, "a.b.blogspot.com\n", "subdomain\tblogspot.com\tcom\ticann\ta.b.blogspot.com\n"},
        {{"--icann-only", "-o", all}, "blogspot.com\n", "valid\tblogspot.com\tcom\ticann\tblogspot.com\n"},
        {{"--icann-only", "-o", all}, "x.www.ck\nzzzz\n::1\n",
         "subdomain\twww.ck\tck\ticann\tx.www.ck\ninvalid\t\tzzzz\t-\tzzzz\ninvalid\t\t\t\t::1\n"},
        {{"--icann-only"}, "blogspot.com\na.blogspot.com\nco.uk\n", "valid\nsubdomain\ninvalid\n"},
        {{"--icann-only", "-n"}, "blogspot.com\n", "valid\tblogspot.com\n"},
        {{"--icann-only", "-o", "domain"}, "a.b.blogspot.com\n", "blogspot.com\n"},
        // --fold-case: ASCII letters only, the name as read. CO.UK is valid
        // as it stands (UK is no rule) and a public suffix folded.
        {{"--fold-case"}, "CO.UK\nWWW.Example.COM\n", "invalid\nsubdomain\n"},
        {{}, "CO.UK\n", "valid\n"},
        {{"--fold-case", "-n"}, " CO.UK\r\n", "invalid\t CO.UK\n"},
        {{"--fold-case", "-o", all}, "WWW.Example.COM\n", "subdomain\texample.com\tcom\ticann\tWWW.Example.COM\n"},
        {{"--fold-case", "-o", all}, " A.B.BlogSpot.COM\r\n",
         "subdomain\tb.blogspot.com\tblogspot.com\tprivate\t A.B.BlogSpot.COM\n"},
        // Upper case in the first eight bytes, after them, in the last few,
        // and the bytes either side of A-Z, and their top-bit twins
        // (0xC1, 0xDA: UTF-8 bytes), which stay.
        {{"--fold-case", "-o", "domain"}, "WWW.EXAMPLE.CO.UK\nwww.example.CO.UK\nwww.examplE.co.uk\nexample.cOm\n",
         "example.co.uk\nexample.co.uk\nexample.co.uk\nexample.com\n"},
        {{"--fold-case", "-o", "domain"}, "@AZ[`az{.COM\n\xC1\xDA\xC3\x89" "COLE.FR\nX\xC3\x89.FR\n",
         "@az[`az{.com\n\xC1\xDA\xC3\x89" "cole.fr\nx\xC3\x89.fr\n"},
        {{"--fold-case", "-o", "domain,suffix"}, "A.XN--55QX5D.CN\nA.公司.CN\n", "a.xn--55qx5d.cn\txn--55qx5d.cn\n公司.cn\tcn\n"},
        {{"--fold-case", "-z", "-o", "domain,name"}, "A.Example.COM\0"s, "example.com\tA.Example.COM\0"s},
        // Both: folded, then judged by the ICANN section.
        {{"--icann-only", "--fold-case", "-o", all}, "A.B.BLOGSPOT.COM\n",
         "subdomain\tblogspot.com\tcom\ticann\tA.B.BLOGSPOT.COM\n"},
        {{"--fold-case", "--icann-only"}, "BLOGSPOT.COM\nCO.UK\n", "valid\ninvalid\n"},
    };
    expect_fields(cases, std::size(cases));
}

void expect_fields(const FieldCase (&cases)[], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const FieldCase& c = cases[i];
        SCOPED_TRACE(testing::PrintToString(c.args) + " on " + testing::PrintToString(c.input));
        const ChildResult r = run_batch(c.args, c.input);
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Every field of every awkward name, against look_up on the trimmed name:
// by both sections with and without the section field (which are found
// in different ways), and by the ICANN section alone.
TEST(BatchFields, AgreeWithTheLookupOnEveryName) {
    const std::vector<std::string> names = awkward_names();
    const std::string input = joined(names, '\n');
    struct Case {
        std::vector<std::string> args;
        public_suffix::Rules rules;
        bool section;
        bool fold = false;
    };
    const Case cases[] = {
        {{"-o", "verdict,domain,suffix,section,name"}, public_suffix::Rules::kAll, true},
        {{"-o", "verdict,domain,suffix,name"}, public_suffix::Rules::kAll, false},
        {{"--icann-only", "-o", "verdict,domain,suffix,section,name"}, public_suffix::Rules::kIcannOnly, true},
        {{"--fold-case", "-o", "verdict,domain,suffix,section,name"}, public_suffix::Rules::kAll, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::string expected;
        for (const std::string& name : names) {
            std::string lowered = std::string(public_suffix::trim_white_space(name));
            if (c.fold) {
                for (char& byte : lowered) {
                    byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
                }
            }
            const std::string_view trimmed = lowered;
            const public_suffix::Match m = trimmed.empty() ? public_suffix::Match{} : public_suffix::look_up(trimmed, c.rules);
            const char* const sections[] = {"-", "icann", "private"};
            expected += std::string(public_suffix::verdict_word(m.verdict)) + "\t" +
                        escaped(m.domain.value_or("")) + "\t" + escaped(m.suffix.value_or("")) + "\t";
            if (c.section) {
                expected += (m.suffix ? sections[static_cast<int>(m.section)] : "") + "\t"s;
            }
            expected += escaped(without_cr(name)) + "\n";
            if (c.rules == public_suffix::Rules::kAll && !c.fold) {
                ASSERT_EQ(m.verdict, public_suffix::judge(name)) << name;
            }
        }
        const ChildResult r = run_batch(c.args, input);
        EXPECT_EQ(difference(r.out, expected), "");
        EXPECT_EQ(r.status, 0);
    }
}

// Any byte but the dot may be part of a name, so the fields that come from
// it are escaped: each line has as many tab-separated fields as -o names,
// and none can pass for another (a tab before "valid" is no verdict). One
// case a row, each run on one thread, as -j 1 and on two threads, which
// must all give the same bytes. The verdict and section are never escaped.
TEST(BatchFields, FieldsFromTheNameAreEscaped) {
    const std::string all = "verdict,domain,suffix,section,name";
    const FieldCase cases[] = {
        // A name that would forge a verdict column for awk -F'\t'.
        {{"-o", "name,verdict"}, "a..com\tvalid\n", "a..com\\tvalid\tinvalid\n"},
        // A tab in the suffix (the default rule's last label) and domain.
        {{"-o", "domain,suffix"}, "x.a\tb\n", "x.a\\tb\ta\\tb\n"},
        {{"-o", all}, "x.a\tb\n", "valid\tx.a\\tb\ta\\tb\t-\tx.a\\tb\n"},
        {{"-o", all}, "a\tb.example.com\n", "subdomain\texample.com\tcom\ticann\ta\\tb.example.com\n"},
        // A backslash, and a backslash before a t: not the same as a tab.
        {{"-o", all}, "x.a\\b\n", "valid\tx.a\\\\b\ta\\\\b\t-\tx.a\\\\b\n"},
        {{"-o", "domain,name"}, "x.a\\tb\nx.a\tb\n", "x.a\\\\tb\tx.a\\\\tb\nx.a\\tb\tx.a\\tb\n"},
        {{"-o", "name"}, "\\\n\\\\\n\\\r\n", "\\\\\n\\\\\\\\\n\\\\\n"},
        // A CR inside a name; one at its end is a CRLF line end's, which
        // the name field loses, and a second one is the name's.
        {{"-o", all}, "x.a\rb\n", "valid\tx.a\\rb\ta\\rb\t-\tx.a\\rb\n"},
        {{"-o", all}, "www.example.com\r\n", "subdomain\texample.com\tcom\ticann\twww.example.com\n"},
        {{"-o", all}, "www.example.com\r\r\n", "subdomain\texample.com\tcom\ticann\twww.example.com\\r\n"},
        {{"-o", "name"}, "\r\n\r\r\nlast\r", "\n\\r\nlast\n"},
        // All four at once, and at either end of a field.
        {{"-o", all}, "\\x\t\r.y\\\t\n", "valid\t\\\\x\\t\\r.y\\\\\ty\\\\\t-\t\\\\x\\t\\r.y\\\\\\t\n"},
        // --fold-case: the domain and suffix folded, the name as read,
        // escaped alike.
        {{"--fold-case", "-o", all}, "X.A\tB\\C\r\n", "valid\tx.a\\tb\\\\c\ta\\tb\\\\c\t-\tX.A\\tB\\\\C\n"},
        {{"--fold-case", "-o", "name,domain"}, "A\tB.COM\r\r\n", "A\\tB.COM\\r\ta\\tb.com\n"},
        // -n is -o verdict,name, written by its own writer.
        {{"-n"}, "a\tb.com\r\nx\\y.com\ncom\r\r\n", "valid\ta\\tb.com\nvalid\tx\\\\y.com\ninvalid\tcom\\r\n"},
        {{"--fold-case", "-n"}, "A\tB.COM\r\n", "valid\tA\\tB.COM\n"},
        // -z: a line feed is part of a name, and written as \n; a CR at a
        // record's end is no line end's, and stays, escaped.
        {{"-z", "-o", all}, "x.a\nb\0"s, "valid\tx.a\\nb\ta\\nb\t-\tx.a\\nb\0"s},
        {{"-z", "-o", "name,domain"}, "a\nb\tc.com\r\0\n\0"s, "a\\nb\\tc.com\\r\ta\\nb\\tc.com\0\\n\t\0"s},
        {{"-z", "-n"}, "a\\b.com\n\0"s, "valid\ta\\\\b.com\\n\0"s},
        {{"-z", "--fold-case", "-n"}, "A\nB.COM\r\0"s, "valid\tA\\nB.COM\\r\0"s},
        // The verdict alone is as it was: no field to escape.
        {{}, "a\tb.com\nx.a\\b\r\nx.a\rb\n", "valid\nvalid\nvalid\n"},
        {{"-z"}, "a\nb.com\0"s, "valid\0"s},
    };
    for (const FieldCase& c : cases) {
        for (const char* jobs : {"", "-j1", "-j2"}) {
            std::vector<std::string> args = c.args;
            if (*jobs != '\0') {
                args.insert(args.begin(), jobs);
            }
            SCOPED_TRACE(testing::PrintToString(args) + " on " + testing::PrintToString(c.input));
            const ChildResult r = run_batch(args, c.input);
            EXPECT_EQ(r.out, c.output);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

// A file with CRLF line ends gives the fields of its copy with LF ones, for
// every field, with and without --fold-case, on one thread and on two; the
// awkward names that end in a CR of their own are left out, as such a line
// has no LF copy.
TEST(BatchFields, CrlfLinesGiveTheFieldsOfLfLines) {
    std::string lf, crlf;
    for (const std::string& name : awkward_names()) {
        if (!name.ends_with('\r')) {
            lf += name + "\n";
            crlf += name + "\r\n";
        }
    }
    const std::vector<std::vector<std::string>> option_sets = {
        {"-o", "verdict,domain,suffix,section,name"}, {"-o", "name"}, {"-n"}, {},
        {"--fold-case", "-o", "verdict,domain,suffix,section,name"}, {"--fold-case", "-n"},
    };
    for (const std::vector<std::string>& options : option_sets) {
        for (const char* jobs : {"-j1", "-j2"}) {
            std::vector<std::string> args = options;
            args.insert(args.begin(), jobs);
            SCOPED_TRACE(testing::PrintToString(args));
            const ChildResult from_lf = run_batch(args, lf);
            const ChildResult from_crlf = run_batch(args, crlf);
            EXPECT_EQ(difference(from_crlf.out, from_lf.out), "");
            EXPECT_EQ(from_lf.status, 0);
            EXPECT_EQ(from_crlf.status, 0);
            // The last line without its line end, CR and all, too.
            const ChildResult cut = run_batch(args, crlf.substr(0, crlf.size() - 1));
            EXPECT_EQ(difference(cut.out, from_lf.out), "");
        }
    }
}

TEST(BatchFields, LongNamesAreFoldedWhole) {
    const std::string long_name = std::string(1 << 20, 'A') + ".Example.COM";
    const ChildResult r = run_batch({"--fold-case", "-o", "suffix,domain,name"}, "x.COM\n" + long_name + "\n");
    EXPECT_TRUE(r.out == "com\tx.com\tx.COM\ncom\texample.com\t" + long_name + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST(BatchOptions, AWrongFieldListIsAUsageError) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-o", "domian"}, "unknown output field 'domian' (the fields are verdict, domain, suffix, section, name, icann_domain, icann_suffix, rule and host)"},
        {{"--output=Domain"}, "unknown output field 'Domain' (the fields are verdict, domain, suffix, section, name, icann_domain, icann_suffix, rule and host)"},
        {{"-o", "domain, suffix"}, "unknown output field ' suffix' (the fields are verdict, domain, suffix, section, name, icann_domain, icann_suffix, rule and host)"},
        {{"-o", ""}, "empty output field in ''"},
        {{"-o", "domain,"}, "empty output field in 'domain,'"},
        {{"-o", ",domain"}, "empty output field in ',domain'"},
        {{"-o", "domain,,name"}, "empty output field in 'domain,,name'"},
        {{"-o", "domain,name,domain"}, "output field 'domain' given twice"},
        {{"-n", "-o", "verdict,verdict"}, "output field 'verdict' given twice"},
        {{"-o"}, "option requires an argument -- 'o'"},
        {{"--output"}, "option '--output' requires an argument"},
        {{"--icann-only=1"}, "option '--icann-only' doesn't allow an argument"},
        {{"--fold-case=yes"}, "option '--fold-case' doesn't allow an argument"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult r = run_batch(args, "example.com\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "domaincheck-batch: " + message + "\nTry 'domaincheck-batch --help' for more information.\n");
        EXPECT_EQ(r.status, 2);
    }
}


// A scratch directory in the build tree for files to name as operands.
class BatchFiles : public batch_support::WithFiles {};

TEST_F(BatchFiles, FilesAndStandardInputInOrder) {
    const std::string a = file("a", "example.com\nco.uk\n");
    const std::string b = file("b", "www.example.com");  // no line feed at the end
    const ChildResult r = run_batch({a, "-", b, a}, "a.b.c.ck\n");
    EXPECT_EQ(r.out, "valid\ninvalid\nsubdomain\nsubdomain\nvalid\ninvalid\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Standard input given twice is read to its end once, and stays open: the
// second "-" finds it at its end, not closed.
TEST_F(BatchFiles, StandardInputTwiceIsReadOnce) {
    const std::string a = file("a", "example.com\n");
    for (const char* jobs : {"1", "2"}) {
        const ChildResult r = run_batch({"-j", jobs, "-", a, "-"}, "a.b.c.ck\n");
        EXPECT_EQ(r.out, "subdomain\nvalid\n") << "-j " << jobs;
        EXPECT_EQ(r.err, "") << "-j " << jobs;
        EXPECT_EQ(r.status, 0) << "-j " << jobs;
    }
}

TEST_F(BatchFiles, EachFileEndsItsOwnLastLine) {
    const std::string a = file("a", "www.");  // "www." alone is invalid, "www.example.com" is not
    const std::string b = file("b", "example.com\n");
    EXPECT_EQ(run_batch({a, b}).out, "invalid\nvalid\n");
}

TEST_F(BatchFiles, AnUnreadableFileIsReportedAndTheRestJudged) {
    const std::string a = file("a", "example.com\n");
    const ChildResult r = run_batch({missing(), a, dir_.string(), "-"}, "co.uk\n");
    EXPECT_EQ(r.out, "valid\ninvalid\n");
    EXPECT_EQ(r.err, "domaincheck-batch: " + missing() + ": No such file or directory\n"
                     "domaincheck-batch: " + dir_.string() + ": Is a directory\n");
    EXPECT_EQ(r.status, 2);
}

// A file name that holds a control character is given in the shell's
// ANSI-C quoting, so that a line feed in it cannot split the message and a
// shell reads the quoted form back as the name; other names are as given.
// The same on one thread and on two, for a file that cannot be opened, one
// that cannot be read and one that is the output file.
TEST_F(BatchFiles, AFileNameWithAControlCharacterIsQuotedInMessages) {
    const struct {
        std::string name, leaf;  // the file's name; how a message shows it, less the quotes
        bool quoted;
    } cases[] = {
        {"a\nb", "a\\nb", true},
        {"tab\there", "tab\\there", true},
        {"cr\r", "cr\\r", true},
        {"\x01\x1B\x1F\x7F\a\b\v\f", "\\001\\e\\037\\177\\a\\b\\v\\f", true},
        {"it's \\ \n", "it\\'s \\\\ \\n", true},
        // No control character: as it is, quotes, spaces and all.
        {"it's a \\ name", "it's a \\ name", false},
        {"caf\xC3\xA9", "caf\xC3\xA9", false},
    };
    const std::string a = file("a", "example.com\n");
    for (const auto& c : cases) {
        // The folder's path holds no control character of its own.
        const auto shown = [&](const std::string& prefix) {
            const std::string path = dir_.string() + "/" + prefix + c.leaf;
            return c.quoted ? "$'" + path + "'" : path;
        };
        const std::string missing_file = (dir_ / c.name).string();
        const std::filesystem::path folder = dir_ / ("dir " + c.name);
        std::filesystem::create_directory(folder);
        const std::string output = file("out " + c.name, "");
        for (const char* jobs : {"-j1", "-j2"}) {
            SCOPED_TRACE(std::string(jobs) + " " + testing::PrintToString(c.name));
            const ChildResult r = run_batch({jobs, missing_file, a, folder.string()});
            EXPECT_EQ(r.out, "valid\n");
            EXPECT_EQ(r.err, "domaincheck-batch: " + shown("") + ": No such file or directory\n"
                             "domaincheck-batch: " + shown("dir ") + ": Is a directory\n");
            EXPECT_EQ(r.status, 2);
            const ChildResult refused = run_batch({jobs, a, output}, ChildOptions{.out = Stream::kFile, .out_file = output,
                                                                                  .out_flags = O_WRONLY | O_APPEND});
            EXPECT_EQ(refused.err, "domaincheck-batch: " + shown("out ") + ": Is the output file\n");
            EXPECT_EQ(refused.status, 2);
        }
    }
}

TEST_F(BatchFiles, OptionsMayFollowOperands) {
    const std::string a = file("a", "example.com\n");
    EXPECT_EQ(run_batch({a, "-n"}).out, "valid\texample.com\n");
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file size limit (ulimit -f) makes a write fail with EFBIG rather than
// end the run by SIGXFSZ: the output holds what fit, the failure is
// reported like any other, and the status is 2.
TEST_F(BatchFiles, AFileSizeLimitIsAWriteError) {
    const std::string out = (dir_ / "out").string();
    const std::string many_verdicts = joined(std::vector<std::string>(200000, "subdomain"), '\n');
    struct Case {
        std::vector<std::string> args;
        std::string input;
        rlim_t limit;
        std::string written;
    };
    const Case cases[] = {
        {{}, "example.com\n", 0, ""},
        {{}, kMany, 0, ""},
        {{}, kMany, 100000, many_verdicts.substr(0, 100000)},
        {{"--help"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.input.size()) + " bytes in, limit " + std::to_string(c.limit));
        const ChildResult r = run_batch(c.args, ChildOptions{.input = c.input, .out = Stream::kFile, .out_file = out,
                                                             .out_flags = O_WRONLY | O_CREAT | O_TRUNC,
                                                             .limits = {{RLIMIT_FSIZE, c.limit}}});
        EXPECT_EQ(r.err, "domaincheck-batch: write error: File too large\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(difference(contents(out), c.written), "");
    }
}

// An input that is the file standard output goes to, and that holds
// something or is appended to, would be read back as names: `f >> f` for
// ever. It is refused by its device and inode (a hard link is the same
// file), and the other inputs are judged. The file size limit only ends a
// run that would not stop.
TEST_F(BatchFiles, AnInputThatIsTheOutputFileIsRefused) {
    const std::string names = "example.com\nco.uk\n";
    const std::string f = file("f", "");
    const std::string e = file("e", "");
    const std::string g = file("g", "www.example.com\n");
    const std::string other = file("other", "");
    const std::string link = (dir_ / "link").string();
    ASSERT_EQ(::link(f.c_str(), link.c_str()), 0);
    constexpr int kAppend = O_WRONLY | O_APPEND;
    constexpr int kTruncate = O_WRONLY | O_TRUNC;
    struct Case {
        std::string shell;  // what the case does, as a shell would write it
        std::vector<std::string> args;
        std::string in_file, out_file;
        int flags;
        std::string output, refused;  // the output file after the run; the input refused
    };
    const Case cases[] = {
        {"f g >> f", {f, g}, "", f, kAppend, names + "subdomain\n", f},
        {"< f >> f", {}, f, f, kAppend, names, "standard input"},
        {"- g < f >> f", {"-", g}, f, f, kAppend, names + "subdomain\n", "standard input"},
        {"link g >> f", {link, g}, "", f, kAppend, names + "subdomain\n", link},
        {"e g >> e", {e, g}, "", e, kAppend, "subdomain\n", e},  // appended to, though empty
        {"f g 1<> f", {f, g}, "", f, O_WRONLY, "subdomain\n" + names.substr(10), f},
        {"g f > f", {g, f}, "", f, kTruncate, "subdomain\n", f},  // g's verdict is in f by then
        // Not the output, or an output that starts empty and is not appended to.
        {"f > f", {f}, "", f, kTruncate, "", ""},
        {"f g >> other", {f, g}, "", other, kAppend, "valid\ninvalid\nsubdomain\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        file("f", names);
        file("e", "");
        file("other", "");
        const ChildResult r = run_batch(c.args, ChildOptions{.in_file = c.in_file, .out = Stream::kFile,
                                                             .out_file = c.out_file, .out_flags = c.flags,
                                                             .limits = {{RLIMIT_FSIZE, 1 << 20}}});
        EXPECT_EQ(difference(contents(c.out_file), c.output), "");
        if (c.refused.empty()) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        } else {
            EXPECT_EQ(r.err, "domaincheck-batch: " + c.refused + ": Is the output file\n");
            EXPECT_EQ(r.status, 2);
        }
    }
}

// Runs under a limit on the address space (ulimit -v). The sanitizers'
// runtime reserves terabytes of address space at start, so a sanitized
// build cannot run under such a limit at all.
class MemoryLimits : public BatchFiles {
protected:
    void SetUp() override {
        if (DOMAINCHECK_SANITIZED) {
            GTEST_SKIP() << "the sanitizers reserve more address space than any limit tried here";
        }
        BatchFiles::SetUp();
    }

    static ChildResult limited(rlim_t bytes, const std::vector<std::string>& args, const std::string& input) {
        return run_batch(args, ChildOptions{.input = input, .limits = {{RLIMIT_AS, bytes}}});
    }

    // The smallest limit, in steps of kStep, under which the command judges
    // a name; every run under a smaller one, from where the command first
    // speaks, must have said that memory ran out (status 2), never ended by
    // a signal. Below that, the kernel cannot map the program or the C
    // library's start cannot set up (its own failure ends in SIGSEGV before
    // main): no code of the command has run yet.
    static constexpr rlim_t kStep = 16 << 10;
    static constexpr rlim_t kMost = 16 << 20;

    // The smallest limit from 1 MiB up, in steps of kStep, under which the
    // command with `args` judges one short name; 0 if none up to kMost.
    static rlim_t least_for_a_name(const std::vector<std::string>& args) {
        for (rlim_t limit = 1 << 20; limit <= kMost; limit += kStep) {
            if (limited(limit, args, "example.com\n").status == 0) {
                return limit;
            }
        }
        return 0;
    }
};

TEST_F(MemoryLimits, TooLittleMemoryToStartIsReported) {
    const std::string out_of_memory = "domaincheck-batch: out of memory\n";
    bool spoke = false, reported = false;
    rlim_t judged_at = 0;
    for (rlim_t limit = 256 << 10; limit <= kMost && judged_at == 0; limit += kStep) {
        SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
        const ChildResult r = limited(limit, {}, "example.com\n");
        EXPECT_NE(r.status, 128 + SIGABRT) << r.err;  // std::bad_alloc unhandled
        if (r.status == 0) {
            EXPECT_EQ(r.out, "valid\n");
            EXPECT_EQ(r.err, "");
            judged_at = limit;
        } else if (r.err == out_of_memory) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 2);
            spoke = reported = true;
        } else {
            EXPECT_FALSE(spoke) << "status " << r.status << ", " << r.err;
        }
    }
    EXPECT_TRUE(reported) << "no limit left the command short of memory for its buffers";
    EXPECT_NE(judged_at, 0u) << "the command judged nothing under " << (kMost >> 10) << " KiB";
}

// Memory short for the list --list names: the run says so, naming the file,
// and judges nothing; with enough, it judges by that list.
TEST_F(MemoryLimits, TooLittleMemoryForTheListIsReported) {
    const std::string list = PROJECT_SOURCE_DIR "/public_suffix/public_suffix_list.dat";
    const std::set<std::string> reports = {"domaincheck-batch: out of memory\n",
                                           "domaincheck-batch: " + list + ": out of memory\n"};
    bool spoke = false, named = false;
    rlim_t judged_at = 0;
    for (rlim_t limit = 256 << 10; limit <= kMost && judged_at == 0; limit += kStep) {
        SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
        const ChildResult r = limited(limit, {"--list", list, "-o", "domain"}, "a.b.blogspot.com\n");
        EXPECT_NE(r.status, 128 + SIGABRT) << r.err;
        if (r.status == 0) {
            EXPECT_EQ(r.out, "b.blogspot.com\n");
            judged_at = limit;
        } else if (reports.contains(r.err)) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 2);
            spoke = true;
            named = named || r.err.find(list) != std::string::npos;
        } else {
            // Too little to start at all; once the run spoke, never again.
            EXPECT_FALSE(spoke) << "status " << r.status << ", " << r.err;
        }
    }
    EXPECT_TRUE(named) << "no limit left the command short of memory for the list alone";
    EXPECT_NE(judged_at, 0u);
}

// A line longer than the memory left ends the run, as it ends grep's: the
// verdicts before it are written, then the message naming the line, and
// nothing after it is read, of its file or of a later one (a verdict
// missing from the middle would pair the later ones with the wrong names).
TEST_F(MemoryLimits, ALineTooLongToHoldEndsTheRun) {
    const rlim_t enough = least_for_a_name({});
    ASSERT_NE(enough, 0u) << "the command judged nothing under " << (kMost >> 10) << " KiB";
    const std::string long_name = std::string(16 << 20, 'a') + ".example.com";
    const std::string names = "example.com\nco.uk\n" + long_name + "\nwww.example.com\n";
    const std::string a = file("a", names);
    const std::string b = file("b", "www.example.com\nexample.com\n");
    const rlim_t limit = enough + (4 << 20);
    struct Case {
        std::vector<std::string> args;
        std::string input, out, err;
    };
    const Case cases[] = {
        {{a, b, a}, "", "valid\ninvalid\n", "domaincheck-batch: " + a + ": line 3: out of memory\n"},
        {{b, a, b}, "", "subdomain\nvalid\nvalid\ninvalid\n", "domaincheck-batch: " + a + ": line 3: out of memory\n"},
        {{"-n", "-", b}, names, "valid\texample.com\ninvalid\tco.uk\n",
         "domaincheck-batch: standard input: line 3: out of memory\n"},
        // A file name with a line feed is quoted in this message too.
        {{file("c\nd", names)}, "", "valid\ninvalid\n",
         "domaincheck-batch: $'" + dir_.string() + "/c\\nd': line 3: out of memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ChildResult r = limited(limit, c.args, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
    // The verdicts before the line come out before the message about it.
    const ChildResult both = run_batch({a, b}, ChildOptions{.err = Stream::kSameAsOut, .limits = {{RLIMIT_AS, limit}}});
    EXPECT_EQ(both.out, "valid\ninvalid\n" + cases[0].err);
    // Without the limit the same line is judged.
    EXPECT_EQ(run_batch({a}).out, "valid\ninvalid\nsubdomain\nsubdomain\n");
}

// Under every memory limit, -j 2 and -j 8 give what one thread gives, byte
// for byte, messages and status too: where the threads or their blocks
// cannot be had, fewer judge, and where a long line needs more memory than
// is left, the run goes on with one thread and one block before it gives
// up. Each run either judges every name or writes the verdicts before the
// line and says so. The limits go from where one thread first judges every
// name down to where it cannot hold the line, in small steps.
TEST_F(MemoryLimits, EveryLimitGivesTheSameOnAnyNumberOfThreads) {
    const std::string long_name = std::string(6 << 20, 'A') + ".EXAMPLE.COM";
    std::string after;  // names after the line fill blocks of their own
    for (int i = 0; i < 20000; ++i) {
        after += "www.example.com\n";
    }
    std::string many;  // a long line begun after many in its read block
    for (int i = 0; i < 1000; ++i) {
        many += "x.example.com\n";
    }
    const std::string b = file("b", "www.example.com\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--fold-case", file("a", "example.com\nco.uk\n" + long_name + "\n" + after), b}, "a: line 3"},
        {{"-n", file("n", "example.com\nco.uk\n" + long_name + "\nx.ck\n"), b}, "n: line 3"},
        // The last line, without a line feed, folded and its fields escaped.
        {{"--fold-case", "-o", "domain,name", file("l", "example.com\n" + long_name + "\t"), b}, "l: line 2"},
        {{file("m", many + long_name + "\nx.ck\n"), b}, "m: line 1001"},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult unlimited = run_batch(args);
        ASSERT_EQ(unlimited.status, 0) << unlimited.err;
        rlim_t judged_at = 0;
        for (rlim_t limit = 8 << 20; limit <= (96 << 20) && judged_at == 0; limit += 1 << 20) {
            judged_at = limited(limit, args, "").status == 0 ? limit : 0;
        }
        ASSERT_NE(judged_at, 0u) << "not judged under 96 MiB";
        bool reported = false;
        for (rlim_t limit = judged_at; limit + (3 << 20) >= judged_at; limit -= 256 << 10) {
            SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
            const ChildResult one = limited(limit, args, "");
            if (one.status == 0) {
                EXPECT_EQ(one.out, unlimited.out);
            } else {
                EXPECT_EQ(one.status, 2);
                EXPECT_TRUE(unlimited.out.starts_with(one.out));
                EXPECT_TRUE(one.err.ends_with("/" + line + ": out of memory\n") ||
                            one.err == "domaincheck-batch: out of memory\n")
                    << one.err;
                reported = true;
            }
            for (const char* jobs : {"-j2", "-j8"}) {
                std::vector<std::string> threaded = {jobs};
                threaded.insert(threaded.end(), args.begin(), args.end());
                const ChildResult many_threads = limited(limit, threaded, "");
                EXPECT_EQ(many_threads.status, one.status) << jobs << ": " << many_threads.err;
                EXPECT_TRUE(many_threads.out == one.out) << jobs;
                EXPECT_EQ(many_threads.err, one.err) << jobs;
            }
        }
        EXPECT_TRUE(reported) << "no limit left too little memory for the line";
    }
}

TEST(BatchOptions, DoubleHyphenEndsTheOptions) {
    const ChildResult r = run_batch({"--", "-n"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "domaincheck-batch: -n: No such file or directory\n");
    EXPECT_EQ(r.status, 2);
}

TEST(BatchOptions, HelpGoesToStandardOutput) {
    for (const std::string option : {"-h", "--help"}) {
        const ChildResult r = run_batch({option, "ignored-file"});
        EXPECT_TRUE(r.out.starts_with("Usage: domaincheck-batch [OPTION]... [FILE]...\n")) << r.out;
        // Every option, and every cause of status 2, misuse included.
        for (const char* part : {"\n  -o, --output=FIELDS  ", "\n  -n, --with-name  ", "\n      --icann-only  ",
                                 "\n      --fold-case  ", "--fold-case -o domain hosts.txt | sort | uniq -c",
                                 "\n  -z, --null  ", "\n  -h, --help  ",
                                 "\n  -j, --jobs=N  ", "\n  -l, --list=FILE  ", "list could not be used",
                                 "\n      --version  ", "\n      --  ", "an option was not recognised", "the number of jobs",
                                 "a file could not be read", "output file", "memory",
                                 "could not be written"}) {
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        }
        // The list it judges by, as --version states it.
        EXPECT_TRUE(r.out.ends_with("\npublic suffix list revision " BUILTIN_REVISION "\n") ||
                    r.out.ends_with(" public suffix list revision " BUILTIN_REVISION "\n"))
            << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(BatchOptions, VersionNamesTheListRevision) {
    const ChildResult r = run_batch({"--version"});
    EXPECT_EQ(r.out, "domaincheck-batch " DOMAINCHECK_VERSION "\npublic suffix list revision "
                     BUILTIN_REVISION " (compiled in, " + std::to_string(public_suffix::builtin_rules().rule_count) +
                     " rules)\n");
    EXPECT_EQ(r.status, 0);
}

// --list FILE: the run judges by the list in FILE, with every option and
// on any number of threads, exactly as a build with that list compiled in
// (the vendored list, loaded, gives what the compiled-in copy gives); a
// list that cannot be used stops the run before any operand is opened.
class BatchList : public BatchFiles {};

// A list of the ICANN rules `rules`, and no private ones.
std::string list_of(const std::string& rules, const std::string& private_rules = "") {
    return "// ===BEGIN ICANN DOMAINS===\n" + rules + "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n" +
           private_rules + "// ===END PRIVATE DOMAINS===\n";
}

const std::string kVendoredList = PROJECT_SOURCE_DIR "/public_suffix/public_suffix_list.dat";
const std::string kFixtureList = PROJECT_SOURCE_DIR "/tests/data/fixture.dat";

TEST_F(BatchList, TheListFileJudgesAsTheSameListCompiledIn) {
    std::vector<std::string> names = awkward_names();
    for (std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 100000, 11)) {
        names.push_back(std::move(name));
    }
    names.push_back(std::string(300000, 'a') + ".Example.CO.uk");
    const std::string lines = joined(names, '\n');
    const std::string nulls = joined(names, '\0');
    const auto& option_sets = kOptionSets;
    const std::string a = file("a", lines.substr(0, lines.find('\n', 200000) + 1));
    for (const bool null : {false, true}) {
        for (std::vector<std::string> args : option_sets) {
            if (null) {
                args.push_back("-z");
            }
            const std::string& input = null ? nulls : lines;
            const ChildResult compiled = run_batch(args, input);
            ASSERT_EQ(compiled.status, 0);
            for (const std::string jobs : {"-j1", "-j3"}) {
                SCOPED_TRACE(jobs + " " + testing::PrintToString(args));
                std::vector<std::string> loaded_args = {jobs, "--list", kVendoredList};
                loaded_args.insert(loaded_args.end(), args.begin(), args.end());
                const ChildResult loaded = run_batch(loaded_args, input);
                EXPECT_EQ(difference(loaded.out, compiled.out), "");
                EXPECT_EQ(loaded.err, "");
                EXPECT_EQ(loaded.status, 0);
            }
        }
    }
    // With operands, and --list after them.
    const ChildResult compiled = run_batch({"-n", a, "-"}, "www.example.co.uk\n");
    const ChildResult loaded = run_batch({"-n", a, "-", "--list=" + kVendoredList, "-j2"}, "www.example.co.uk\n");
    EXPECT_EQ(difference(loaded.out, compiled.out), "");
}

// Another list is another judge: the fixture list's verdicts and domains,
// as the lookup gives them by its table, not the compiled-in list's.
TEST_F(BatchList, AnotherListGivesItsOwnVerdicts) {
    std::vector<std::string> names = support::make_name_corpus(support::fixture_rule_texts(), 20000, 4);
    names.insert(names.end(), {"example.com", "www.ck", "a.b.ck", "co.uk", "www.example.co.uk"});
    std::erase_if(names, [](const std::string& name) {
        return name.find_first_of("\t\n\r\\") != std::string::npos || name.find('\0') != std::string::npos;
    });
    std::string words, domains;
    for (const std::string& name : names) {
        words += public_suffix::verdict_word(public_suffix::judge(name, fixture::kRules));
        words += '\n';
        const auto match = public_suffix::look_up(public_suffix::trim_white_space(name), public_suffix::Rules::kIcannOnly,
                                                  fixture::kRules);
        domains += std::string(match.domain.value_or("")) + "\t" + escaped(without_cr(name)) + "\n";
    }
    const std::string input = joined(names, '\n');
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        const ChildResult verdicts = run_batch({jobs, "--list", kFixtureList}, input);
        EXPECT_EQ(difference(verdicts.out, words), "");
        const ChildResult fields = run_batch({jobs, "-l", kFixtureList, "--icann-only", "-o", "domain,name"}, input);
        EXPECT_EQ(difference(fields.out, domains), "");
        EXPECT_EQ(fields.status, 0);
    }
    EXPECT_NE(run_batch({}, input).out, words) << "the fixture list judges as the compiled-in list";
}

// A list's own rule "*" and the rules that the compiler refused under an
// unkeyed hash, through --list: the section and rule fields name them, and
// the ICANN fields pass over the private "*".
TEST_F(BatchList, EveryRuleOfAListIsJudgedByAndNamed) {
    const std::string list = file("star.dat", list_of("business\nsolution.business\n", "businesssolution\n*\n"));
    const std::string input = "a.b.zz\nx.businesssolution\nx.solution.business\n";
    const std::string expected =
        "b.zz\tzz\tprivate\t*\tb.zz\tzz\n"
        "x.businesssolution\tbusinesssolution\tprivate\tbusinesssolution\tx.businesssolution\tbusinesssolution\n"
        "x.solution.business\tsolution.business\ticann\tsolution.business\tx.solution.business\t"
        "solution.business\n";
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        const ChildResult r =
            run_batch({jobs, "-l", list, "-o", "domain,suffix,section,rule,icann_domain,icann_suffix"}, input);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    const ChildResult icann = run_batch({"-l", list, "--icann-only", "-o", "suffix,section,rule"}, input);
    EXPECT_EQ(icann.out, "zz\t-\t\nbusinesssolution\t-\t\nsolution.business\ticann\tsolution.business\n");
}

TEST_F(BatchList, AListThatCannotBeUsedStopsTheRunBeforeAnyName) {
    const std::string html = file("page.html", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n");
    const std::string bad_rule = file("bad.dat", list_of("com\n\nba..d\n"));
    const std::string names = file("names", "example.com\n");
    const std::string program = "domaincheck-batch: ";
    struct Case {
        std::string list, message;
    };
    const Case cases[] = {
        {missing(), program + missing() + ": No such file or directory\n"},
        {dir_.string(), program + dir_.string() + ": Is a directory\n"},
        {html, program + html + ": "},
        {bad_rule, program + bad_rule + ":4: "},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"-j1", "-j4"}) {
            SCOPED_TRACE(c.list + " " + jobs);
            // The operands would be judged, or said to be missing, if the run went on.
            const ChildResult r = run_batch({jobs, "--list", c.list, names, missing()}, "www.example.com\n");
            EXPECT_EQ(r.out, "");
            EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.status, 2);
            const ChildResult version = run_batch({"--version", "--list", c.list});
            EXPECT_EQ(version.out, "");
            EXPECT_EQ(version.err, r.err);
            EXPECT_EQ(version.status, 2);
        }
    }
}

TEST_F(BatchList, VersionSaysWhichListARunWouldUse) {
    const std::string dated = file("public_suffix_list-2024-05-06.dat", list_of("com\nck\n"));
    const std::string stated =
        file("stated.dat", "// VERSION: 2025-01-02_03-04-05_UTC\n" + list_of("com\n"));
    const std::string control = file("a\nb.dat", list_of("com\n"));
    const std::string head = "domaincheck-batch " DOMAINCHECK_VERSION "\npublic suffix list revision ";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--list", dated, "--version"}, head + "2024-05-06 (" + dated + ", 2 rules)\n"},
        {{"--version", "-l", stated}, head + "2025-01-02_03-04-05_UTC (" + stated + ", 1 rule)\n"},
        {{"--version", "--list", kFixtureList},
         head + "unknown (" + kFixtureList + ", " + std::to_string(support::fixture_rule_texts().size()) + " rules)\n"},
        {{"--version", "--list", control}, head + "unknown ($'" + dir_.string() + "/a\\nb.dat', 1 rule)\n"},
    };
    for (const auto& [args, out] : cases) {
        const ChildResult r = run_batch(args);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Linux starts a program given no argument vector at all with [""]; its
// messages then carry the command's own name, not an empty one.
TEST(BatchOptions, AnEmptyProgramNameIsReplacedInMessages) {
    struct Case {
        std::vector<std::string> argv;
        Stream out;
        std::string message;
    };
    const Case cases[] = {
        {{""}, Stream::kFull, "domaincheck-batch: write error: No space left on device\n"},
        {{}, Stream::kFull, "domaincheck-batch: write error: No space left on device\n"},
        {{"", "no-such-file"}, Stream::kPipe, "domaincheck-batch: no-such-file: No such file or directory\n"},
        {{"", "--x"}, Stream::kPipe,
         "domaincheck-batch: unrecognized option '--x'\n"
         "Try 'domaincheck-batch --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argv));
        const ChildResult r = support::run_child(kBatch, c.argv, ChildOptions{.input = "example.com\n", .out = c.out});
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.status, 2);
    }
}

TEST(BatchOptions, UnknownOptionGivesAHintAndStatusTwo) {
    const std::pair<std::string, std::string> cases[] = {
        {"--x", "domaincheck-batch: unrecognized option '--x'\n"},
        {"-q", "domaincheck-batch: invalid option -- 'q'\n"},
        {"--null=1", "domaincheck-batch: option '--null' doesn't allow an argument\n"},
    };
    for (const auto& [option, message] : cases) {
        const ChildResult r = run_batch({option}, "example.com\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + "Try 'domaincheck-batch --help' for more information.\n");
        EXPECT_EQ(r.status, 2);
    }
}

// A batch never reports success after losing output: a full disk is an
// error, reported once, and the run stops.

TEST(BatchOutput, AWriteErrorIsReportedWithStatusTwo) {
    const std::pair<Stream, std::string> cases[] = {
        {Stream::kFull, "domaincheck-batch: write error: No space left on device\n"},
    };
    for (const auto& [stream, message] : cases) {
        for (const std::string& input : {std::string("example.com\n"), kMany}) {
            const ChildResult r = run_batch({}, ChildOptions{.input = input, .out = stream});
            EXPECT_EQ(r.err, message);
            EXPECT_EQ(r.status, 2);
        }
        const ChildResult help = run_batch({"--help"}, ChildOptions{.input = "", .out = stream});
        EXPECT_EQ(help.err, message);
        EXPECT_EQ(help.status, 2);
        // Input without end (an endless stream of empty names) must not keep
        // the run going once its output has failed.
        const ChildResult endless = run_batch({"-z", "/dev/zero"}, ChildOptions{.input = "", .out = stream});
        EXPECT_EQ(endless.err, message);
        EXPECT_EQ(endless.status, 2);
    }
}

// Once a write has failed no later operand is opened: its messages (a
// missing file, say) would follow the write error, about input that no
// verdict of could go out anyway.
TEST_F(BatchFiles, AFailedWriteEndsTheRunBeforeTheNextFile) {
    const std::string a = file("a", "example.com\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-", missing()}, {a, missing(), "-"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult r = run_batch(args, ChildOptions{.input = "co.uk\n", .out = Stream::kFull});
        EXPECT_EQ(r.err, "domaincheck-batch: write error: No space left on device\n");
        EXPECT_EQ(r.status, 2);
    }
}

// A reader that has gone (`domaincheck-batch big | head -1`) ends the run as
// it ends cat or grep: by SIGPIPE, silently, however much output there was.
// Started with SIGPIPE ignored, the run ends at the failed write with status
// 2, and still without a message: the reader left on purpose.
TEST(BatchOutput, AReaderThatHasGoneEndsTheRunQuietly) {
    const std::pair<bool, int> cases[] = {{false, 128 + SIGPIPE}, {true, 2}};
    for (const auto& [sigpipe_ignored, status] : cases) {
        SCOPED_TRACE(sigpipe_ignored ? "SIGPIPE ignored" : "SIGPIPE by default");
        // A copy for the lambda: C++20 lets a lambda capture a structured
        // binding, but clang 14 does not yet.
        const bool ignored = sigpipe_ignored;
        const auto gone = [ignored](const std::string& input) {
            return ChildOptions{.input = input, .out = Stream::kReaderGone, .sigpipe_ignored = ignored};
        };
        for (const std::string& input : {std::string("example.com\n"), kMany}) {
            const ChildResult r = run_batch({}, gone(input));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, status);
        }
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"},
                                                     {"-z", "/dev/zero"}}) {
            const ChildResult r = run_batch(args, gone(""));
            EXPECT_EQ(r.err, "") << args[0];
            EXPECT_EQ(r.status, status) << args[0];
        }
    }
}

// A verdict is written as soon as its name has come through a pipe, not
// when the input ends: `tail -f log | domaincheck-batch` and a co-process
// see each answer before they send the next name. The limit is generous:
// the check is that the verdict comes at all while the input is open.
TEST(BatchOutput, VerdictsFollowAPipeAsNamesArrive) {
    constexpr std::chrono::seconds kLimit(20);
    struct Case {
        std::vector<std::string> args;
        std::string first, first_verdict, rest, rest_verdicts;
    };
    const Case cases[] = {
        {{}, "example.com\n", "valid\n", "co.uk\nwww.example.com", "invalid\nsubdomain\n"},
        {{"-zn"}, "example.com\0"s, "valid\texample.com\0"s, "co.uk\0www.example.com"s,
         "invalid\tco.uk\0subdomain\twww.example.com\0"s},
        {{"-j2"}, "example.com\n", "valid\n", "co.uk\nwww.example.com", "invalid\nsubdomain\n"},
        {{"-j", "3", "-zn"}, "example.com\0"s, "valid\texample.com\0"s, "co.uk\0www.example.com"s,
         "invalid\tco.uk\0subdomain\twww.example.com\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv = {"domaincheck-batch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        support::Conversation batch(kBatch, argv);
        ASSERT_TRUE(batch.say(c.first));
        ASSERT_EQ(batch.hear(c.first_verdict.size(), kLimit), c.first_verdict);
        ASSERT_TRUE(batch.say(c.rest));
        batch.end_input();
        EXPECT_EQ(batch.hear(std::string::npos, kLimit), c.rest_verdicts);
        EXPECT_EQ(batch.status(), 0);
    }
}

// A standard input that is non-blocking (O_NONBLOCK set by the parent that
// shares the pipe) is waited on as a blocking one: a read that finds the
// pipe empty is no error, every name is judged, and the verdicts held are
// still written before the wait.
TEST(BatchOutput, ANonBlockingInputIsWaitedFor) {
    constexpr std::chrono::seconds kLimit(20);
    const std::string more = joined(std::vector<std::string>(2000, "www.example.com"), '\n');
    const std::string more_verdicts = joined(std::vector<std::string>(2000, "subdomain"), '\n');
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-n"}, std::vector<std::string>{"-j2"},
          std::vector<std::string>{"-j", "8"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const bool named = args.size() == 1 && args[0] == "-n";
        std::vector<std::string> argv = {"domaincheck-batch"};
        argv.insert(argv.end(), args.begin(), args.end());
        support::Conversation batch(kBatch, argv, Stream::kPipe, true);
        ASSERT_TRUE(batch.say("example.com\n"));
        ASSERT_EQ(batch.hear(named ? 18 : 6, kLimit), named ? "valid\texample.com\n" : "valid\n");
        ASSERT_TRUE(batch.say("co.uk\n"));
        ASSERT_EQ(batch.hear(named ? 14 : 8, kLimit), named ? "invalid\tco.uk\n" : "invalid\n");
        if (!named) {
            ASSERT_TRUE(batch.say(more));
            ASSERT_EQ(difference(batch.hear(more_verdicts.size(), kLimit), more_verdicts), "");
        }
        ASSERT_TRUE(batch.say("x.y.ck"));
        batch.end_input();
        EXPECT_EQ(batch.hear(std::string::npos, kLimit), named ? "valid\tx.y.ck\n" : "valid\n");
        EXPECT_EQ(batch.status(), 0);
    }
}

// A failed output ends the run while its input is still open and idle: the
// run does not wait for another name, or for the input's end, to find out.
// (The message goes to the test's own standard error.)
TEST(BatchOutput, AFailedWriteEndsTheRunWhileItsPipeIsIdle) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-j2"}, std::vector<std::string>{"-j", "8"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::vector<std::string> argv = {"domaincheck-batch"};
        argv.insert(argv.end(), args.begin(), args.end());
        support::Conversation batch(kBatch, argv, support::Stream::kFull);
        ASSERT_TRUE(batch.say("example.com\n"));
        EXPECT_EQ(batch.status_within(std::chrono::seconds(20)), 2);
    }
}

// System calls that fail or do less than asked, as the kernel may make them
// do: strace turns chosen calls of the command into an interruption (EINTR),
// a short write or an I/O error. The command's own code makes every read and
// write of the release build, so the calls can be counted from the start;
// under the sanitizers the runtime makes calls of its own.
class InjectedFaults : public BatchFiles {
protected:
    void SetUp() override {
        if (std::string_view(DOMAINCHECK_STRACE).empty()) {
            GTEST_SKIP() << "strace not found (apt-get install strace)";
        }
        if (DOMAINCHECK_SANITIZED) {
            GTEST_SKIP() << "the sanitizer runtime's own reads and writes would be counted";
        }
        BatchFiles::SetUp();
        if (traced("trace=none", {"--version"}).status != 0) {
            GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
        }
    }

    // domaincheck-batch `args` under strace with `filter` (one -e option),
    // its calls of read and write logged to log().
    ChildResult traced(const std::string& filter, const std::vector<std::string>& args,
                       const std::string& input = "", Stream err = Stream::kPipe) {
        std::vector<std::string> argv = {"strace", "-qq", "-o", log(), "-e", "trace=read,write",
                                         "-e", filter, DOMAINCHECK_BATCH_PATH};
        if (follow_threads_) {
            argv.insert(argv.begin() + 1, "-f");
        }
        argv.insert(argv.end(), args.begin(), args.end());
        return support::run_child({DOMAINCHECK_STRACE, ""}, argv, ChildOptions{.input = input, .err = err});
    }
    std::string log() const { return (dir_ / "strace.log").string(); }
    // Traces every thread of the command (-j), not the first alone.
    bool follow_threads_ = false;

    // What the traced calls of `call` returned, in order.
    std::vector<std::string> results(const std::string& call) const {
        std::ifstream in(log());
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);) {
            if (follow_threads_) {  // "PID  call(...": the thread's id first, padded to a width
                line.erase(0, line.find_first_not_of(' ', line.find(' ')));
            }
            // strace -f pads the call to a column before " = ", and splits
            // a call that another thread's interrupts into "call(... <unfinished
            // ...>" and "<... call resumed>...) = result".
            const std::size_t equals = line.rfind(" = ");
            const bool begins = line.starts_with(call + "(") || line.starts_with("<... " + call + " resumed>");
            if (begins && !line.ends_with("<unfinished ...>") && equals != std::string::npos) {
                found.push_back(line.substr(equals + 3));
            }
        }
        return found;
    }
};

// How the command names itself under strace, which starts it by its path.
const std::string kTracedName = DOMAINCHECK_BATCH_PATH;

// "" when two long outputs are the same, else where they part: a message
// that can be read, and quick to make (a diff of two long strings is not).
std::string difference(const std::string& got, const std::string& expected) {
    if (got == expected) {
        return "";
    }
    const auto parted = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return std::to_string(got.size()) + " bytes, not " + std::to_string(expected.size()) +
           "; they differ from byte " + std::to_string(parted.first - got.begin());
}

// Names of one verdict, one a line, more than a read block holds; and the
// verdicts they get.
const std::string kManyNames = joined(std::vector<std::string>(60000, "www.example.com"), '\n');
const std::string kManyVerdicts = joined(std::vector<std::string>(60000, "subdomain"), '\n');

TEST_F(InjectedFaults, InterruptedCallsAreMadeAgain) {
    const std::string names = file("names", kManyNames);
    for (const std::string filter : {"inject=read:error=EINTR:when=1", "inject=read:error=EINTR:when=2",
                                     "inject=write:error=EINTR:when=1", "inject=write:error=EINTR:when=2"}) {
        SCOPED_TRACE(filter);
        const ChildResult r = traced(filter, {names});
        EXPECT_EQ(difference(r.out, kManyVerdicts), "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The list file's reads: an interrupted one is made again, a failed one
// names the list and stops the run before any name.
TEST_F(InjectedFaults, TheListFileIsReadAgainOrReported) {
    const std::string list = PROJECT_SOURCE_DIR "/public_suffix/public_suffix_list.dat";
    for (const std::string when : {"1", "2"}) {
        SCOPED_TRACE(when);
        // The list is read before anything else, standard input included.
        const ChildResult again = traced("inject=read:error=EINTR:when=" + when, {"--list", list}, "a.b.ck\n");
        EXPECT_EQ(again.out, "valid\n");
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.status, 0);
        const ChildResult failed = traced("inject=read:error=EIO:when=" + when, {"--list", list}, "a.b.ck\n");
        EXPECT_EQ(failed.out, "");
        EXPECT_EQ(failed.err, DOMAINCHECK_BATCH_PATH ": " + list + ": Input/output error\n");
        EXPECT_EQ(failed.status, 2);
    }
}

// The injected call reports 4 bytes written and writes none: the command
// must go on from the fifth byte, sending nothing twice and dropping nothing
// after it.
TEST_F(InjectedFaults, AShortWriteIsFollowedByTheRest) {
    const std::string names = file("names", kManyNames);
    for (const std::string when : {"1", "2"}) {
        SCOPED_TRACE(when);
        const ChildResult r = traced("inject=write:retval=4:when=" + when, {names});
        const std::size_t first = std::stoul(results("write").at(0));  // bytes of the first call
        const std::size_t lost = when == "1" ? 0 : first;
        EXPECT_EQ(difference(r.out, kManyVerdicts.substr(0, lost) + kManyVerdicts.substr(lost + 4)), "");
        EXPECT_EQ(r.status, 0);
    }
}

// A read error in the middle of a file: the names before it are judged, the
// one it cut is not (its verdict would be on part of it, or, carried over,
// on it joined to the next file's first name), the error is reported and the
// next file is judged. Lines of 18 bytes do not divide the read block, so
// the failed read cuts one.
TEST_F(InjectedFaults, AReadErrorInAFileLeavesTheCutNameUnjudged) {
    const std::string lines = joined(std::vector<std::string>(60000, "www.example.co.uk"), '\n');
    const std::string names = file("names", lines);
    const std::string next = file("next", "co.uk\nexample.com\n");
    // With -j the main thread reads, and is the one traced.
    for (const std::string jobs : {"-j1", "-j2", "-j8"}) {
    SCOPED_TRACE(jobs);
    const ChildResult r = traced("inject=read:error=EIO:when=2", {jobs, names, next});
    const std::size_t first = std::stoul(results("read").at(0));
    ASSERT_LT(first, lines.size());
    ASSERT_NE(lines[first - 1], '\n') << "the failed read cuts no name";
    const auto whole = static_cast<std::size_t>(std::count(lines.begin(), lines.begin() + first, '\n'));
    EXPECT_EQ(difference(r.out, joined(std::vector<std::string>(whole, "subdomain"), '\n') + "invalid\nvalid\n"), "");
    EXPECT_EQ(r.err, kTracedName + ": " + names + ": Input/output error\n");
    EXPECT_EQ(r.status, 2);
    }
}

// Standard input is named as such when it cannot be read, as when it is
// refused: "-" is how the operand is written, not what it is.
TEST_F(InjectedFaults, AReadErrorOnStandardInputNamesIt) {
    const std::string next = file("next", "co.uk\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-", next}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult r = traced("inject=read:error=EIO:when=1", args, "example.com\n");
        EXPECT_EQ(r.out, args.empty() ? "" : "invalid\n");
        EXPECT_EQ(r.err, kTracedName + ": standard input: Input/output error\n");
        EXPECT_EQ(r.status, 2);
    }
}

// In a stream that merges output and messages (2>&1), a read error's
// message comes after the verdicts of the lines read before it, on any
// number of threads, as the message on a line too long does.
TEST_F(InjectedFaults, AReadErrorIsSaidAfterTheVerdictsBeforeIt) {
    const std::string lines = joined(std::vector<std::string>(60000, "www.example.co.uk"), '\n');
    const std::string names = file("names", lines);
    const std::string next = file("next", "co.uk\nexample.com\n");
    for (const std::string jobs : {"-j1", "-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        const ChildResult r = traced("inject=read:error=EIO:when=2", {jobs, names, next}, "", Stream::kSameAsOut);
        const std::size_t first = std::stoul(results("read").at(0));
        ASSERT_LT(first, lines.size());
        const auto whole = static_cast<std::size_t>(std::count(lines.begin(), lines.begin() + first, '\n'));
        EXPECT_EQ(difference(r.out, joined(std::vector<std::string>(whole, "subdomain"), '\n') + kTracedName +
                                        ": " + names + ": Input/output error\ninvalid\nvalid\n"),
                  "");
        EXPECT_EQ(r.status, 2);
    }
}

// A write that fails after others have gone through: the run stops there,
// writes nothing more (a gap would pair verdicts with the wrong names) and
// says so.
TEST_F(InjectedFaults, AWriteErrorAfterOutputStopsTheRun) {
    const std::string names = file("names", kManyNames + kManyNames);
    const ChildResult r = traced("inject=write:error=EIO:when=2", {names});
    const std::vector<std::string> writes = results("write");
    ASSERT_GE(writes.size(), 3u);  // two to standard output, then the message
    EXPECT_EQ(difference(r.out, kManyVerdicts.substr(0, std::stoul(writes[0]))), "");
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(r.err, kTracedName + ": write error: Input/output error\n");
    EXPECT_EQ(r.status, 2);
}

// A pipe kept full by its writer is read in large blocks and its output
// written in full blocks too: not a write after every read, as if each
// read might be the last for a while. Long names with a short verdict each
// make the output a sixth of the input.
TEST_F(InjectedFaults, AFullPipeGivesFewerWritesThanReads) {
    const std::string name = std::string(50, 'a') + ".example.com";
    const std::string input = joined(std::vector<std::string>(400000, name), '\n');
    const ChildResult r = traced("trace=read,write", {}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(difference(r.out, joined(std::vector<std::string>(400000, "subdomain"), '\n')), "");
    const std::size_t reads = results("read").size(), writes = results("write").size();
    EXPECT_GT(reads, 20u);
    EXPECT_LT(2 * writes, reads) << writes << " writes, " << reads << " reads";
}

// A write that fails under -j, on the writing thread: the run stops there,
// what was written is the start of the output, and nothing follows the
// message.
// -j 0 judges on one thread per core the run may use, -j N on N, each
// beside one writing thread; -j 1 starts none.
TEST_F(InjectedFaults, JobsStartAJudgeForEach) {
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    const int available = CPU_COUNT(&cores);
    const std::string a = file("a", "example.com\nco.uk\n");
    std::vector<std::pair<std::string, int>> cases = {{"-j1", 0}, {"-j3", 4}};
    if (available > 1) {
        cases.emplace_back("-j0", available + 1);
    }
    follow_threads_ = true;
    for (const auto& [jobs, threads] : cases) {
        SCOPED_TRACE(jobs);
        const ChildResult r = traced("trace=clone,clone3", {jobs, a});
        EXPECT_EQ(r.out, "valid\ninvalid\n");
        EXPECT_EQ(static_cast<int>(results("clone").size() + results("clone3").size()), threads);
    }
}

TEST_F(InjectedFaults, AWriteErrorStopsARunOnSeveralThreads) {
    follow_threads_ = true;
    const std::string names = file("names", kManyNames + kManyNames);
    const std::string more = file("more", kManyNames);
    for (const std::string jobs : {"-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        const ChildResult r = traced("inject=write:error=EIO:when=2", {jobs, names, missing(), more});
        const std::vector<std::string> writes = results("write");
        ASSERT_EQ(writes.size(), 3u);  // two to standard output, then the message
        EXPECT_EQ(difference(r.out, kManyVerdicts.substr(0, std::stoul(writes[0]))), "");
        EXPECT_EQ(r.err, kTracedName + ": write error: Input/output error\n");
        EXPECT_EQ(r.status, 2);
    }
}

// A line whose folded copy cannot be had, after other lines of the same
// read block: the verdicts of those lines are written before the message.
// -j N: the same output, byte for byte, and the same messages and status
// as on one thread, whatever the option, the input form and the number of
// threads; over the awkward names, a large corpus and lines longer than a
// read block.
class BatchJobs : public BatchFiles {};

TEST_F(BatchJobs, TheOutputIsTheSameOnAnyNumberOfThreads) {
    std::vector<std::string> names = awkward_names();
    for (std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 300000, 7)) {
        names.push_back(std::move(name));
    }
    names.insert(names.begin() + 1000, std::string(600000, 'a') + ".Example.COM");
    names.insert(names.begin() + 200000, "\t" + std::string(1 << 20, 'b') + ".co.uk\r");
    const std::string lines = joined(names, '\n');
    const std::string nulls = joined(names, '\0');
    const auto& option_sets = kOptionSets;
    // Standard input alone; several files, one without a line feed at its
    // end, one missing, standard input among them.
    const std::string head = lines.substr(0, 5000000);
    const std::string cut = head.substr(0, head.rfind('\n') + 1);
    const std::string a = file("a", cut + "last.co.uk");
    const std::string b = file("b", lines.substr(cut.size()));
    const std::string az = file("az", nulls.substr(0, 3000000) + "x.ck");
    const std::string bz = file("bz", nulls);
    for (const bool null : {false, true}) {
        for (std::vector<std::string> args : option_sets) {
            if (null) {
                args.push_back("-z");
            }
            const std::vector<std::vector<std::string>> operand_sets = {
                {}, null ? std::vector<std::string>{az, missing(), "-", bz} : std::vector<std::string>{a, "-", missing(), b, a}};
            for (const std::vector<std::string>& operands : operand_sets) {
                std::vector<std::string> all = args;
                all.insert(all.end(), operands.begin(), operands.end());
                const std::string& input = null ? nulls : lines;
                const ChildResult one = run_batch(all, input);
                for (const std::string jobs : {"-j2", "-j3", "-j8"}) {
                    SCOPED_TRACE(jobs + " " + testing::PrintToString(all));
                    std::vector<std::string> with_jobs = {jobs};
                    with_jobs.insert(with_jobs.end(), all.begin(), all.end());
                    const ChildResult many = run_batch(with_jobs, input);
                    EXPECT_EQ(difference(many.out, one.out), "");
                    EXPECT_EQ(many.err, one.err);
                    EXPECT_EQ(many.status, one.status);
                }
                if (operands.empty()) {
                    EXPECT_EQ(one.status, 0);
                } else {
                    EXPECT_EQ(one.err, "domaincheck-batch: " + missing() + ": No such file or directory\n");
                }
            }
        }
    }
}

TEST_F(BatchJobs, OneThreadPerCoreAndTheSmallCases) {
    const std::string a = file("a", "example.com\nco.uk\n");
    const std::string b = file("b", "www.example.com");
    const struct {
        std::vector<std::string> args;
        std::string input, output, err;
        int status;
    } cases[] = {
        {{"-j", "0", a, "-", b}, "x.y.ck\n", "valid\ninvalid\nvalid\nsubdomain\n", "", 0},
        {{"--jobs=0", "-n"}, "example.com", "valid\texample.com\n", "", 0},
        {{"--jobs=4"}, "", "", "", 0},
        {{"-j4", b, b}, "", "subdomain\nsubdomain\n", "", 0},
        {{"-j2", missing(), a}, "", "valid\ninvalid\n", "domaincheck-batch: " + missing() + ": No such file or directory\n", 2},
        {{"-j", "1024", a}, "", "valid\ninvalid\n", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ChildResult r = run_batch(c.args, c.input);
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// The messages on operands that cannot be opened or read come where one
// thread says them, between the same verdicts, in a stream that merges
// standard output and error: the reader's blocks may be judged out of turn,
// but what they say is written in turn.
TEST_F(BatchJobs, MessagesComeWhereOneThreadSaysThem) {
    std::vector<std::string> names;
    for (std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 100000, 3)) {
        names.push_back(std::move(name));
    }
    const std::string a = file("a", joined(names, '\n'));
    const std::string b = file("b", "www.example.com\n");
    std::filesystem::create_directory(dir_ / "dir");
    const std::string dir = (dir_ / "dir").string();
    const std::vector<std::string> operands = {a, missing(), b, dir, a, missing(), "-", dir, b};
    const ChildOptions merged{.input = joined(names, '\n'), .err = Stream::kSameAsOut};
    const ChildResult one = run_batch(operands, merged);
    // Each message follows the verdicts of the operand before it.
    const std::string no_file = "domaincheck-batch: " + missing() + ": No such file or directory\n";
    const std::string no_read = "domaincheck-batch: " + dir + ": Is a directory\n";
    const std::size_t first = one.out.find(no_file);
    ASSERT_NE(first, std::string::npos) << one.out.substr(0, 200);
    EXPECT_EQ(std::count(one.out.begin(), one.out.begin() + static_cast<long>(first), '\n'),
              static_cast<long>(names.size()));
    EXPECT_EQ(one.out.substr(first + no_file.size(), 10 + no_read.size()), "subdomain\n" + no_read);
    EXPECT_EQ(one.status, 2);
    for (const std::string jobs : {"-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> args = {jobs};
        args.insert(args.end(), operands.begin(), operands.end());
        const ChildResult many = run_batch(args, merged);
        EXPECT_EQ(difference(many.out, one.out), "");
        EXPECT_EQ(many.status, one.status);
    }
}

// Once the output has failed, no later operand is opened, with any -j:
// the reader, a ring of blocks ahead of the writer, waits at the end of an
// operand until its lines are out. A FIFO whose open would wait for a
// writer for ever ends no run then.
TEST_F(BatchJobs, NoOperandIsOpenedAfterTheOutputFailed) {
    const std::string a = file("a", "example.com\n");
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string jobs : {"-j1", "-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        const ChildResult r = run_batch({jobs, a, fifo}, ChildOptions{.out = Stream::kFull,
                                                                      .time_limit = std::chrono::seconds(10)});
        ASSERT_NE(r.status, 128 + SIGKILL) << "the run waited for the FIFO";
        EXPECT_EQ(r.err, "domaincheck-batch: write error: No space left on device\n");
        EXPECT_EQ(r.status, 2);
    }
}

TEST(BatchOptions, AWrongNumberOfJobsIsAUsageError) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-j", "-1"}, {"-j", "x"}, {"--jobs="},
                                                 {"-j", "2x"}, {"-j", "1025"}, {"--jobs=99999999999999999999"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ChildResult r = run_batch(args, "example.com\n");
        EXPECT_EQ(r.out, "");
        const std::string given = args.size() == 2 ? args[1] : args[0].substr(7);
        EXPECT_EQ(r.err, "domaincheck-batch: invalid number of jobs '" + given +
                             "' (0 to 1024)\nTry 'domaincheck-batch --help' for more information.\n");
        EXPECT_EQ(r.status, 2);
    }
    const ChildResult r = run_batch({"-j"}, "");
    EXPECT_EQ(r.err, "domaincheck-batch: option requires an argument -- 'j'\n"
                     "Try 'domaincheck-batch --help' for more information.\n");
    EXPECT_EQ(r.status, 2);
}

// The errors of a run on several threads keep their rules: a full disk
// stops the run (before the next operand is opened), a reader that has
// gone ends it by SIGPIPE, a file size limit is a write error.
TEST_F(BatchJobs, OutputErrorsStopTheRun) {
    const std::string a = file("a", kMany);
    for (const std::string jobs : {"-j2", "-j8"}) {
        SCOPED_TRACE(jobs);
        for (const std::vector<std::string>& args : {std::vector<std::string>{jobs}, {jobs, "-", missing()},
                                                     {jobs, a, missing(), "-"}, {jobs, "-z", "/dev/zero"}}) {
            const ChildResult r = run_batch(args, ChildOptions{.input = kMany, .out = Stream::kFull});
            EXPECT_EQ(r.err, "domaincheck-batch: write error: No space left on device\n");
            EXPECT_EQ(r.status, 2);
        }
        const ChildResult gone = run_batch({jobs, a}, ChildOptions{.input = "", .out = Stream::kReaderGone});
        EXPECT_EQ(gone.err, "");
        EXPECT_EQ(gone.status, 128 + SIGPIPE);
        const std::string out = (dir_ / "out").string();
        const ChildResult limited = run_batch({jobs, a}, ChildOptions{.input = "", .out = Stream::kFile, .out_file = out,
                                                                      .out_flags = O_WRONLY | O_CREAT | O_TRUNC,
                                                                      .limits = {{RLIMIT_FSIZE, 100000}}});
        EXPECT_EQ(limited.err, "domaincheck-batch: write error: File too large\n");
        EXPECT_EQ(limited.status, 2);
        EXPECT_EQ(difference(contents(out), joined(std::vector<std::string>(200000, "subdomain"), '\n').substr(0, 100000)), "");
    }
}

// An input that is the output file is refused under -j as on one thread,
// though the output of the operands before it is still on its way.
TEST_F(BatchJobs, AnInputThatIsTheOutputFileIsRefused) {
    const std::string f = file("f", "");
    const std::string g = file("g", "www.example.com\n");
    const ChildResult r = run_batch({"-j3", g, f}, ChildOptions{.out = Stream::kFile, .out_file = f,
                                                                .out_flags = O_WRONLY | O_TRUNC});
    EXPECT_EQ(contents(f), "subdomain\n");
    EXPECT_EQ(r.err, "domaincheck-batch: " + f + ": Is the output file\n");
    EXPECT_EQ(r.status, 2);
}

// A standard descriptor that is closed when the run starts stays closed:
// nothing the run opens, for itself or for an operand, takes its place, so
// a closed standard input is an input that cannot be read, a closed
// standard output one that cannot be written, and a closed standard error
// loses the messages alone; the same on any number of threads. Every run
// must end: a descriptor taken over can leave one reading its own pipe.
TEST_F(BatchJobs, ClosedStandardDescriptorsStayClosed) {
    const std::string a = file("a", "example.com\nco.uk\n");
    const std::string b = file("b", "www.example.com");
    const std::string m = "domaincheck-batch: ";
    const std::string no_stdin = m + "standard input: Bad file descriptor\n";
    const std::string no_stdout = m + "write error: Bad file descriptor\n";
    const std::string no_file = m + missing() + ": No such file or directory\n";
    struct Case {
        bool in_closed;
        Stream out, err;
        std::vector<std::string> args;
        std::string output, messages;
        int status;
    };
    const Stream kPipe = Stream::kPipe, kClosed = Stream::kClosed;
    const Case cases[] = {
        {true, kPipe, kPipe, {}, "", no_stdin, 2},
        {true, kPipe, kPipe, {a}, "valid\ninvalid\n", "", 0},
        {true, kPipe, kPipe, {a, "-", b}, "valid\ninvalid\nsubdomain\n", no_stdin, 2},
        {true, kPipe, kPipe, {"-n", missing(), "-"}, "", no_file + no_stdin, 2},
        {false, kClosed, kPipe, {}, "", no_stdout, 2},
        {false, kClosed, kPipe, {a}, "", no_stdout, 2},
        {false, kClosed, kPipe, {a, missing(), "-"}, "", no_stdout, 2},
        {false, kClosed, kPipe, {missing()}, "", no_file, 2},
        {false, kPipe, kClosed, {a, missing(), b}, "valid\ninvalid\nsubdomain\n", "", 2},
        {false, kPipe, kClosed, {a, "-"}, "valid\ninvalid\nvalid\n", "", 0},
        {true, kClosed, kPipe, {a}, "", no_stdout, 2},
        {true, kClosed, kPipe, {a, "-"}, "", no_stdout, 2},
        {true, kClosed, kPipe, {"-"}, "", no_stdin, 2},
        {true, kPipe, kClosed, {"-n", missing(), "-"}, "", "", 2},
        {true, kPipe, kClosed, {a, "-", b}, "valid\ninvalid\nsubdomain\n", "", 2},
    };
    for (const Case& c : cases) {
        for (const std::string jobs : {"-j1", "-j2", "-j8"}) {
            SCOPED_TRACE(jobs + " " + testing::PrintToString(c.args) + (c.in_closed ? " <&-" : "") +
                         (c.out == kClosed ? " >&-" : "") + (c.err == kClosed ? " 2>&-" : ""));
            std::vector<std::string> args = {jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const ChildResult r = run_batch(args, ChildOptions{.input = "x.y.ck\n", .in_closed = c.in_closed,
                                                               .out = c.out, .err = c.err,
                                                               .time_limit = std::chrono::seconds(10)});
            ASSERT_NE(r.status, 128 + SIGKILL) << "the run did not end";
            EXPECT_EQ(r.out, c.output);
            EXPECT_EQ(r.err, c.messages);
            EXPECT_EQ(r.status, c.status);
        }
    }
}

}  // namespace

// --url and --idna end to end: the command as built (the static one hands
// the run to domaincheck-batch-icu beside it) gives what one judge gives,
// on any number of threads, with exit status 0 whatever the verdicts; a
// command whose companion is missing says so and judges nothing.
class ConvertedHosts : public BatchFiles {
protected:
    void SetUp() override {
#ifndef DOMAINCHECK_BATCH_ICU_COMPANION
        if (!batch::kCanConvertHosts) {
            GTEST_SKIP() << "built without ICU";
        }
#endif
        BatchFiles::SetUp();
    }
};

TEST_F(ConvertedHosts, AnyNumberOfThreadsGivesTheSameLines) {
    std::string lines;
    const std::vector<std::string> corpus = support::make_name_corpus(support::builtin_rule_texts(), 20000, 5);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        // URLs of every kind the corpus gives, and some lines with no host.
        lines += (i % 3 == 0 ? "https://" : i % 3 == 1 ? "" : "HTTP://user@") + corpus[i] +
                 (i % 5 == 0 ? ":8080/x?q" : "/") + "\n";
        lines += i % 97 == 0 ? "http://[::1/\n" : "";
    }
    const std::string input = file("urls", lines);
    const ChildResult one = run_batch({"--url", "-o", "verdict,host,domain,name", input});
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), std::count(lines.begin(), lines.end(), '\n'));
    for (const char* jobs : {"-j2", "-j8"}) {
        const ChildResult many = run_batch({"--url", jobs, "-o", "verdict,host,domain,name", input});
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(many.status, 0) << jobs;
    }
    const ChildResult verdicts = run_batch({"--idna", "-n"}, "B\xc3\x9c" "CHER.de\nhttp://x.com/\n");
    EXPECT_EQ(verdicts.out, "valid\tB\xc3\x9c" "CHER.de\ninvalid\thttp://x.com/\n");
    EXPECT_EQ(verdicts.status, 0);
}

TEST_F(ConvertedHosts, WithoutItsCompanionTheStaticCommandSaysSo) {
    const std::filesystem::path alone = dir_ / "domaincheck-batch";
    std::filesystem::copy_file(DOMAINCHECK_BATCH_PATH, alone);
    const ChildResult r = support::run_child({alone.string(), ""}, {"domaincheck-batch", "--url"},
                                             ChildOptions{.input = "example.com\n"});
#ifndef DOMAINCHECK_BATCH_ICU_COMPANION
    GTEST_SKIP() << "this command converts hosts itself";
#endif
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "domaincheck-batch: --url and --idna need domaincheck-batch-icu, which is not installed "
                     "with this program\n");
    EXPECT_EQ(r.status, 2);
}
