// domaincheck-batch's parts in this process: the command line it reads, the
// lines each option set writes, a judge that stops where its block's output
// is full and the writer that goes on from there, and the ordered writer's
// count of lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "batch_support.hpp"
#include "fixed_buffer.hpp"
#include "judge.hpp"
#include "name_corpus.hpp"
#include "options.hpp"
#include "output_buffer.hpp"
#include "pipeline.hpp"
#include "threads.hpp"
#include "rule_texts.hpp"

namespace {

using batch::Field;
using batch::Options;

// What `args` (after the program's name) read as. The operands point into
// the arguments, which are kept for the test's run.
Options parsed(std::vector<std::string> given) {
    static std::list<std::vector<std::string>> kept;
    std::vector<std::string>& args = kept.emplace_back(std::move(given));
    args.insert(args.begin(), "domaincheck-batch");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return batch::parse_options("domaincheck-batch", static_cast<int>(args.size()), argv.data());
}

TEST(BatchCommandLine, OptionsAndOperands) {
    using Action = Options::Action;
    const auto all = public_suffix::Rules::kAll, icann = public_suffix::Rules::kIcannOnly;
    struct Case {
        std::vector<std::string> args;
        std::vector<Field> fields;
        public_suffix::Rules rules;
        bool fold_case;
        char delimiter;
        unsigned long jobs;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{}, {Field::kVerdict}, all, false, '\n', 1, {"-"}},
        {{"-n", "a", "b"}, {Field::kVerdict, Field::kName}, all, false, '\n', 1, {"a", "b"}},
        {{"-o", "domain,verdict"}, {Field::kDomain, Field::kVerdict}, all, false, '\n', 1, {"-"}},
        {{"--output=name,section,suffix,domain,verdict"},
         {Field::kName, Field::kSection, Field::kSuffix, Field::kDomain, Field::kVerdict}, all, false, '\n', 1, {"-"}},
        // Of -n and -o, the last counts.
        {{"-n", "-o", "suffix"}, {Field::kSuffix}, all, false, '\n', 1, {"-"}},
        {{"-o", "suffix", "-n"}, {Field::kVerdict, Field::kName}, all, false, '\n', 1, {"-"}},
        {{"--icann-only", "--fold-case", "-z"}, {Field::kVerdict}, icann, true, '\0', 1, {"-"}},
        {{"-zj0", "f"}, {Field::kVerdict}, all, false, '\0', 0, {"f"}},
        {{"--jobs", "1024", "f", "--null"}, {Field::kVerdict}, all, false, '\0', 1024, {"f"}},
        {{"--", "-n", "-"}, {Field::kVerdict}, all, false, '\n', 1, {"-n", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Options options = parsed(c.args);
        EXPECT_EQ(options.action, Action::kJudge);
        EXPECT_EQ(options.fields, c.fields);
        EXPECT_EQ(options.rules, c.rules);
        EXPECT_EQ(options.fold_case, c.fold_case);
        EXPECT_EQ(options.delimiter, c.delimiter);
        EXPECT_EQ(options.jobs, c.jobs);
        EXPECT_EQ(std::vector<std::string>(options.files.begin(), options.files.end()), c.files);
    }
    const std::pair<std::vector<std::string>, Action> actions[] = {
        {{"-h"}, Action::kHelp}, {{"a", "--help"}, Action::kHelp}, {{"--version"}, Action::kVersion},
        {{"--version", "-x"}, Action::kMisuse},  // the options after --version count (--list does)
        {{"-x"}, Action::kMisuse}, {{"-o"}, Action::kMisuse}, {{"-o", "domain,"}, Action::kMisuse},
        {{"-o", "name,name"}, Action::kMisuse}, {{"-o", "hostname"}, Action::kMisuse}, {{"-j", "1025"}, Action::kMisuse},
        {{"-j", "-1"}, Action::kMisuse}, {{"-j", ""}, Action::kMisuse}, {{"-j", "2x"}, Action::kMisuse},
        {{"--list"}, Action::kMisuse},
    };
    // --list: the last given counts, wherever it is, --version's too.
    const std::pair<std::vector<std::string>, std::string> lists[] = {
        {{"--list", "a.dat", "f"}, "a.dat"}, {{"-l", "a.dat", "--list=b.dat"}, "b.dat"},
        {{"--version", "-lc.dat"}, "c.dat"}, {{"f", "--list", "-"}, "-"},
    };
    for (const auto& [args, list] : lists) {
        const Options options = parsed(args);
        ASSERT_NE(options.list_file, nullptr) << testing::PrintToString(args);
        EXPECT_EQ(options.list_file, list);
        EXPECT_TRUE(options.list.is_builtin());  // loaded by the run, not the parse
    }
    EXPECT_EQ(parsed({"f"}).list_file, nullptr);
    testing::internal::CaptureStderr();  // the misuse is said there
    for (const auto& [args, action] : actions) {
        EXPECT_EQ(parsed(args).action, action) << testing::PrintToString(args);
    }
    (void)testing::internal::GetCapturedStderr();
}

// Every field of each name, by the compiled-in list: the name as read (with
// a CR before its line feed and white space at its ends), and what the
// lookup gives for it as judged, by both sections and by ICANN's alone.
struct Named {
    std::string line;
    const char* verdict;
    const char* domain;
    const char* suffix;
    const char* section;
    const char* rule;
    const char* icann_domain;
    const char* icann_suffix;
};
const Named kNames[] = {
    {"example.com", "valid", "example.com", "com", "icann", "com", "example.com", "com"},
    {"www.example.co.uk", "subdomain", "example.co.uk", "co.uk", "icann", "co.uk", "example.co.uk", "co.uk"},
    {"co.uk", "invalid", "", "co.uk", "icann", "co.uk", "", "co.uk"},
    {"foo.github.io", "valid", "foo.github.io", "github.io", "private", "github.io", "github.io", "io"},
    {"a.b.ck", "valid", "a.b.ck", "b.ck", "icann", "*.ck", "a.b.ck", "b.ck"},
    {"x.www.ck", "subdomain", "www.ck", "ck", "icann", "!www.ck", "www.ck", "ck"},
    {"192.0.2.1", "invalid", "", "", "", "", "", ""},
    {" x.example.com\r", "subdomain", "example.com", "com", "icann", "com", "example.com", "com"},
    {"A.B\tC.com", "subdomain", "B\tC.com", "com", "icann", "com", "B\tC.com", "com"},
    {"WWW.Example.COM", "subdomain", "Example.COM", "COM", "-", "", "Example.COM", "COM"},
    {"a..com", "invalid", "", "", "", "", "", ""},
    {"", "invalid", "", "", "", "", "", ""},
};

// The fields that the options change: --fold-case and --icann-only.
Named as_judged(Named named, const Options& options) {
    if (options.fold_case && named.line == "A.B\tC.com") {
        named.domain = named.icann_domain = "b\tc.com";
    }
    if (options.fold_case && named.line == "WWW.Example.COM") {
        named = {named.line, "subdomain", "example.com", "com", "icann", "com", "example.com", "com"};
    }
    if (options.rules == public_suffix::Rules::kIcannOnly && named.line == "foo.github.io") {
        named = {named.line, "subdomain", "github.io", "io", "icann", "io", "github.io", "io"};
    }
    return named;
}

using batch_support::escaped;

// The name as judged: without white space at its ends (all of the names
// have ASCII white space alone), folded with --fold-case.
std::string host_as_judged(std::string line, const Options& options) {
    line.erase(0, line.find_first_not_of(" \t\r\n"));
    line.erase(line.find_last_not_of(" \t\r\n") + 1);
    if (options.fold_case) {
        std::transform(line.begin(), line.end(), line.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    }
    return line;
}

// The line the options ask for: the fields in their order, tab-separated.
std::string expected_line(const Named& named, const Options& options) {
    std::string name = named.line;
    if (options.delimiter == '\n' && name.ends_with('\r')) {
        name.pop_back();
    }
    std::string line;
    for (std::size_t i = 0; i < options.fields.size(); ++i) {
        switch (options.fields[i]) {
        case Field::kVerdict: line += named.verdict; break;
        case Field::kDomain: line += escaped(named.domain); break;
        case Field::kSuffix: line += escaped(named.suffix); break;
        case Field::kSection: line += named.section; break;
        case Field::kName: line += escaped(name); break;
        case Field::kRule: line += named.rule; break;
        case Field::kIcannDomain: line += escaped(named.icann_domain); break;
        case Field::kIcannSuffix: line += escaped(named.icann_suffix); break;
        case Field::kHost: line += escaped(host_as_judged(named.line, options)); break;
        }
        line += i + 1 < options.fields.size() ? '\t' : options.delimiter;
    }
    return line;
}

// What the judge writes for `block` into an output buffer, through a pipe.
std::string written(const Options& options, const std::string& block) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_NONBLOCK), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    batch::with_judge(options, [&]<typename Judge>() {
        batch::OutputBuffer out(ends[1], 64);
        // As a run's blocks have it, the slack a line's writer may read past the end.
        const std::string padded = block + std::string(batch::kReadSlack, '\0');
        std::string fold(padded.size(), '\0');
        Judge judge(options);
        const auto done = judge.judge(std::string_view(padded).substr(0, block.size()), 0, fold.data(), out);
        EXPECT_TRUE(done.written && out.flush());
        EXPECT_EQ(done.offset, block.size());
        return 0;
    });
    close(ends[1]);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        got.append(chunk, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    return got;
}

// Each option set writes each name's fields in the order asked, escaped
// where they come from the name, with either delimiter and either rule set,
// folded or not.
TEST(BatchLines, EveryOptionSetWritesItsFields) {
    const std::vector<std::vector<std::string>> field_lists = {
        {}, {"-n"}, {"-o", "verdict"}, {"-o", "domain"}, {"-o", "suffix"}, {"-o", "section"}, {"-o", "name"},
        {"-o", "verdict,domain"}, {"-o", "domain,verdict"}, {"-o", "name,verdict"}, {"-o", "verdict,name,domain"},
        {"-o", "name,section,suffix,domain,verdict"}, {"-o", "rule"}, {"-o", "icann_domain,icann_suffix"},
        {"-o", "domain,suffix,icann_domain,icann_suffix,rule,section,verdict,name"}, {"-o", "host,domain"},
        {"-o", "name,host,rule"},
    };
    const std::vector<std::vector<std::string>> flag_sets = {
        {}, {"--fold-case"}, {"--icann-only"}, {"-z"}, {"-z", "--fold-case", "--icann-only"},
    };
    for (const auto& fields : field_lists) {
        for (const auto& flags : flag_sets) {
            std::vector<std::string> args = fields;
            args.insert(args.end(), flags.begin(), flags.end());
            SCOPED_TRACE(testing::PrintToString(args));
            const Options options = parsed(args);
            std::string block, expected;
            for (const Named& named : kNames) {
                block += named.line + options.delimiter;
                expected += expected_line(as_judged(named, options), options);
            }
            EXPECT_EQ(written(options, block), expected);
        }
    }
}

// A judging thread's output is a fixed buffer; the judge stops before a
// line that might not fit, says where, and the writer judges the rest into
// the output: together they give what one judge gives, whatever the room.
TEST(BatchLines, AJudgeStopsWhereItsOutputIsFullAndTheRestIsJudgedAfter) {
    std::string block;
    for (const std::string& name : support::make_name_corpus(support::builtin_rule_texts(), 3000, 9)) {
        block += name + '\n';
    }
    block += std::string(5000, 'x') + ".example.com\n";  // a line longer than any room tried
    block += "WWW.EXAMPLE.CO.UK\n";
    // With --idna, hosts longer than their lines: "0" is 0.0.0.0.
    for (int i = 0; i < 2000; ++i) {
        block += "0\n";
    }
    std::vector<std::vector<std::string>> option_sets = {{}, {"-n", "--fold-case"}, {"-o", "domain,suffix,name"}};
    if (batch::kCanConvertHosts) {
        option_sets.push_back({"--idna", "-o", "host,name,domain"});
    }
    for (const std::vector<std::string>& args : option_sets) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Options options = parsed(args);
        const std::string whole = written(options, block);
        for (const std::size_t room : {0, 1, 100, 4096, 65536}) {
            batch::with_judge(options, [&]<typename Judge>() {
                batch::FixedBuffer fixed;
                EXPECT_TRUE(fixed.reserve(room) || room == 0);
                const std::string padded = block + std::string(batch::kReadSlack, '\0');
                std::string fold(padded.size(), '\0');
                Judge judge(options);
                const auto done = judge.judge(std::string_view(padded).substr(0, block.size()), 0, fold.data(), fixed);
                EXPECT_TRUE(done.written);
                if (room < whole.size()) {
                    EXPECT_LT(done.offset, block.size()) << "room " << room;
                }
                EXPECT_TRUE(done.offset == 0 || block[done.offset - 1] == '\n');
                EXPECT_EQ(std::string(fixed.view()), whole.substr(0, fixed.view().size()));
                // As many lines as records judged.
                EXPECT_EQ(static_cast<std::uintmax_t>(std::count(fixed.view().begin(), fixed.view().end(), '\n')),
                          done.records);
                Options rest = options;
                EXPECT_EQ(std::string(fixed.view()) + written(rest, block.substr(done.offset)), whole)
                    << "room " << room;
                return 0;
            });
        }
    }
}

// The ordered writer counts each operand's lines over every block, whether
// a judging thread wrote them or it did, and a line that memory ran out for
// is named by that count, after the lines before it are written.
TEST(BatchLines, TheOrderedWriterCountsLinesAcrossBlocks) {
    const Options options = parsed({});
    using Judge = batch::Judge<batch::VerdictFormat, false>;
    int out_ends[2];
    ASSERT_EQ(pipe(out_ends), 0);
    batch::OutputBuffer out(out_ends[1], 1 << 16);
    batch::OrderedWriter<Judge> writer("domaincheck-batch", options, out);
    const auto records = [](const std::string& text, std::size_t stream, std::uintmax_t judged_by_thread) {
        batch::Block block;
        EXPECT_TRUE(block.input.resize(text.size() + 1, 0));
        text.copy(block.input.data(), text.size());
        block.size = text.size();
        block.stream = stream;
        block.shown = stream == 0 ? "a" : "b";
        if (judged_by_thread != 0) {
            // As a judging thread leaves it: the lines of the first records.
            EXPECT_TRUE(block.output.reserve(1 << 10));
            Judge judge(parsed({}));
            batch::FixedBuffer& fixed = block.output;
            std::size_t offset = 0;
            for (std::uintmax_t i = 0; i < judged_by_thread; ++i) {
                offset = text.find('\n', offset) + 1;
            }
            const auto done = judge.judge(text.substr(0, offset), 0, nullptr, fixed);
            block.judged_to = done.offset;
            block.records = done.records;
        }
        return block;
    };
    batch::Block blocks[] = {
        records("example.com\nco.uk\n", 0, 0),
        records("www.example.com\nexample.com\nco.uk\n", 0, 2),
        records("x.ck\n", 1, 0),
        records("a.b.ck\nexample.com\n", 1, 1),
    };
    testing::internal::CaptureStderr();
    for (batch::Block& block : blocks) {
        EXPECT_TRUE(writer.write(block));
    }
    batch::Block short_of_memory;
    short_of_memory.kind = batch::Block::Kind::kOutOfMemory;
    short_of_memory.stream = 1;
    short_of_memory.shown = "b";
    EXPECT_FALSE(writer.write(short_of_memory));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "domaincheck-batch: b: line 4: out of memory\n");
    EXPECT_EQ(writer.status(), 2);
    close(out_ends[1]);
    std::string got(4096, '\0');
    got.resize(static_cast<std::size_t>(read(out_ends[0], got.data(), got.size())));
    close(out_ends[0]);
    EXPECT_EQ(got, "valid\ninvalid\nsubdomain\nvalid\ninvalid\ninvalid\nvalid\nvalid\n");
}

}  // namespace

// --url and --idna: each line's host, as a browser's parser reads it, is
// what is judged and what the host field shows; a line that gives no host
// is judged invalid with every field but the name empty, and an IP address
// is judged invalid as ever. The White_Space trim comes first.
TEST(BatchLines, ConvertedHostsAreJudged) {
    if (!batch::kCanConvertHosts) {
        GTEST_SKIP() << "built without ICU";
    }
    struct Line {
        const char* line;
        const char* url;   // verdict, host, domain, suffix, section with --url
        const char* idna;  // the same with --idna
    };
    const Line lines[] = {
        {"https://user@WWW.Example.COM:8080/x?y#z", "subdomain\twww.example.com\texample.com\tcom\ticann",
         "invalid\t\t\t\t"},
        {"www.example.co.uk/path", "subdomain\twww.example.co.uk\texample.co.uk\tco.uk\ticann", "invalid\t\t\t\t"},
        {"WWW.Example.COM", "subdomain\twww.example.com\texample.com\tcom\ticann",
         "subdomain\twww.example.com\texample.com\tcom\ticann"},
        {"B\xc3\x9c" "CHER.de", "valid\txn--bcher-kva.de\txn--bcher-kva.de\tde\ticann",
         "valid\txn--bcher-kva.de\txn--bcher-kva.de\tde\ticann"},
        {" \xc2\xa0http://foo.blogspot.com/\t\r", "valid\tfoo.blogspot.com\tfoo.blogspot.com\tblogspot.com\tprivate",
         "invalid\t\t\t\t"},
        {"http://0x7f.1/", "invalid\t127.0.0.1\t\t\t", "invalid\t\t\t\t"},
        {"0x7f.1", "invalid\t127.0.0.1\t\t\t", "invalid\t127.0.0.1\t\t\t"},
        {"[::1]", "invalid\t[::1]\t\t\t", "invalid\t[::1]\t\t\t"},
        {"http://exa%6Dple.com/", "valid\texample.com\texample.com\tcom\ticann", "invalid\t\t\t\t"},
        {"exa%6Dple.com", "valid\texample.com\texample.com\tcom\ticann", "valid\texample.com\texample.com\tcom\ticann"},
        {"git://example.com/", "invalid\t\t\t\t", "invalid\t\t\t\t"},
        {"http://a b.com/", "invalid\t\t\t\t", "invalid\t\t\t\t"},
        {"file:///etc/hosts", "invalid\t\t\t\t", "invalid\t\t\t\t"},
        {"a\tb.com", "valid\tab.com\tab.com\tcom\ticann", "invalid\t\t\t\t"},  // a URL loses its tabs
        {"", "invalid\t\t\t\t", "invalid\t\t\t\t"},
    };
    for (const char* conversion : {"--url", "--idna"}) {
        // --fold-case adds nothing to either; -z changes only the ends.
        for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--fold-case"}, {"-z"}}) {
            std::vector<std::string> args = {conversion, "-o", "verdict,host,domain,suffix,section,name"};
            args.insert(args.end(), more.begin(), more.end());
            SCOPED_TRACE(testing::PrintToString(args));
            const Options options = parsed(args);
            ASSERT_EQ(options.action, batch::Options::Action::kJudge);
            std::string block, expected;
            for (const Line& line : lines) {
                block += line.line + std::string(1, options.delimiter);
                std::string name = line.line;
                if (options.delimiter == '\n' && name.ends_with('\r')) {
                    name.pop_back();
                }
                expected += (conversion == std::string_view("--url") ? line.url : line.idna) + std::string("\t") +
                            escaped(name) + options.delimiter;
            }
            EXPECT_EQ(written(options, block), expected);
        }
    }
}

// The ring's flushes, driven by hand as the reader, a judge and the writer
// would: a flush asked for while blocks wait goes after the last of them,
// one asked for when all are written goes at once, and drain() waits for
// the writer to have made it, not only for the blocks to be written.
TEST(BatchRing, AFlushGoesAfterTheLastBlockSubmittedAndDrainWaitsForIt) {
    const Options options = parsed({});
    batch::Ring ring(1, options);
    ASSERT_TRUE(ring.ready());
    const auto pass = [&ring](bool expect_flush_after) {
        batch::Block* const taken = ring.take();
        ASSERT_NE(taken, nullptr);
        ring.judged(*taken);
        bool flush = true;
        EXPECT_EQ(ring.next_judged(flush), taken);
        EXPECT_FALSE(flush);
        EXPECT_EQ(ring.written(), expect_flush_after);
    };
    // Two blocks in, the flush asked for: it follows the second.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(ring.acquire(), nullptr);
        ring.submit();
    }
    ring.request_flush();
    EXPECT_FALSE(ring.drained());
    pass(false);
    pass(true);
    EXPECT_FALSE(ring.drained());  // the writer is flushing
    ring.flushed();
    EXPECT_TRUE(ring.drained());
    // Every block written: the writer is told to flush now.
    ring.request_flush();
    EXPECT_FALSE(ring.drained());
    ring.end_of_input();  // so that next_judged cannot wait if it is not told
    bool flush = false;
    EXPECT_EQ(ring.next_judged(flush), nullptr);
    EXPECT_TRUE(flush);
    EXPECT_FALSE(ring.drained());
    ring.flushed();
    EXPECT_TRUE(ring.drained());
}
