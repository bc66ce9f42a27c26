// The built command, run as a child process with an argument vector and
// standard streams of our choosing. What the lookup answers for a name is
// checked in builtin_list_test.cpp; these tests are about the command: the
// one line it prints, its exit status, the trim of its argument, and what it
// does with odd arguments and streams.
//
// The white-space probes lean on two rules of the real list, *.ck with
// !www.ck, and co.uk: "www.ck" is valid but "<x>www.ck" is not (only the
// exception makes it valid), and "co.uk" is invalid but "co.uk<x>" is valid
// (an unknown top label). So each probe's verdict flips if the character
// beside the name is not trimmed, or is trimmed when it should stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "unicode.hpp"

namespace {

using Result = support::ChildResult;
using support::escaped;
using support::Stream;
using support::utf8;

// The command under test, and the emulator that runs it when it was built
// for another architecture.
const support::Program kCommand{DOMAINCHECK_PATH, DOMAINCHECK_LAUNCHER};

Result run_with_argv(const std::vector<std::string>& argv,
                     const support::ChildOptions& options = {}) {
    return support::run_child(kCommand, argv, options);
}

void expect_verdict(const std::string& name, std::string_view word) {
    const Result r = run_with_argv({"domaincheck", name});
    EXPECT_EQ(r.out, std::string(word) + "\n") << '"' << escaped(name) << '"';
    EXPECT_EQ(r.err, "") << '"' << escaped(name) << '"';
    EXPECT_EQ(r.status, word == "invalid" ? 1 : 0) << '"' << escaped(name) << '"';
}

struct Case {
    std::string name;
    std::string_view word;
};

void expect_verdicts(std::span<const Case> cases) {
    for (const Case& c : cases) {
        expect_verdict(c.name, c.word);
    }
}

TEST(Command, PrintsOneVerdictWithItsStatus) {
    const Case cases[] = {
        {"example.com", "valid"},
        {"www.example.com", "subdomain"},
        {"com", "invalid"},
    };
    expect_verdicts(cases);
}

TEST(Command, JudgesItsArgumentWholeWhateverItLooksLike) {
    const Case cases[] = {
        // No options: these are names like any other.
        {"-h", "invalid"},
        {"--help", "invalid"},
        {"--version", "invalid"},
        {"--", "invalid"},
        {"-", "invalid"},
        {"-x.com", "valid"},
        {"--help.com", "valid"},
        // Not split at white space.
        {"com example.org", "valid"},
        // Nothing left to judge.
        {"", "invalid"},
        {" \t\n", "invalid"},
    };
    expect_verdicts(cases);
}

TEST(Command, WrongArgumentCountGivesUsage) {
    const std::vector<std::vector<std::string>> argvs = {
        {"domaincheck"},
        {"domaincheck", "example.com", "example.org"},
        {"domaincheck", "", ""},
        {"./odd name\t%s", "a", "b"},
    };
    for (const auto& argv : argvs) {
        const Result r = run_with_argv(argv);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Usage: " + argv[0] + " <domain>\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Command, EmptyArgumentVectorGivesUsage) {
    // Linux hands a program started with no argv[0] an empty one instead;
    // either way the usage line follows, with some program name.
    if (!support::can_pass_empty_argv(kCommand)) {
        GTEST_SKIP() << "an emulator cannot start a program with no arguments at all";
    }
    const Result r = run_with_argv({});
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err == "Usage:  <domain>\n" || r.err == "Usage: domaincheck <domain>\n")
        << r.err;
    EXPECT_EQ(r.status, 1);
}

// Standard output or error that cannot be written: a pipe whose reader has
// gone (EPIPE, and SIGPIPE unless the command ignores it), a closed
// descriptor (EBADF), a full device (ENOSPC). The status is the verdict's.
constexpr Stream kUnwritable[] = {Stream::kReaderGone, Stream::kClosed, Stream::kFull};

const char* stream_name(Stream stream) {
    switch (stream) {
    case Stream::kReaderGone:
        return "a pipe with no reader";
    case Stream::kClosed:
        return "a closed descriptor";
    case Stream::kFull:
        return "/dev/full";
    case Stream::kPipe:
    case Stream::kFile:
    case Stream::kSameAsOut:
        break;
    }
    return "a pipe";
}

TEST(Command, StatusFollowsTheVerdictWhenTheOutputCannotBeWritten) {
    const std::pair<std::string, int> cases[] = {
        {"example.com", 0},
        {"www.example.com", 0},
        {"com", 1},
    };
    for (const Stream out : kUnwritable) {
        for (const auto& [name, status] : cases) {
            const Result r = run_with_argv({"domaincheck", name}, {.input = "", .out = out});
            EXPECT_EQ(r.status, status) << name << " to " << stream_name(out);
            EXPECT_EQ(r.err, "") << name << " to " << stream_name(out);
        }
    }
}

// A file size limit (ulimit -f 0) makes the write to a file fail with
// EFBIG, and must not end the run by SIGXFSZ: the status is the verdict's.
TEST(Command, StatusFollowsTheVerdictUnderAFileSizeLimit) {
    const std::filesystem::path out =
        std::filesystem::current_path() / ("command_test_out." + std::to_string(getpid()));
    const std::pair<std::string, int> cases[] = {
        {"example.com", 0},
        {"www.example.com", 0},
        {"com", 1},
    };
    for (const auto& [name, status] : cases) {
        const Result r = run_with_argv({"domaincheck", name},
                                       {.out = Stream::kFile, .out_file = out.string(),
                                        .out_flags = O_WRONLY | O_CREAT | O_TRUNC,
                                        .limits = {{RLIMIT_FSIZE, 0}}});
        EXPECT_EQ(r.status, status) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(std::filesystem::file_size(out), 0u) << name;
    }
    std::filesystem::remove(out);
}

TEST(Command, UsageGivesOneWhenStandardErrorCannotBeWritten) {
    for (const Stream err : kUnwritable) {
        const Result r = run_with_argv({"domaincheck"}, {.input = "", .err = err});
        EXPECT_EQ(r.status, 1) << "usage to " << stream_name(err);
        EXPECT_EQ(r.out, "") << "usage to " << stream_name(err);
    }
}

TEST(CommandWhiteSpace, EveryCharacterIsTrimmedAtEitherEnd) {
    for (const char32_t c : support::kWhiteSpace) {
        const std::string s = utf8(c);
        const Case cases[] = {
            {s + "www.ck", "valid"},               // kept, it would sit in "www"
            {"co.uk" + s, "invalid"},              // kept, it would make a top label
            {s + s + "co.uk" + s + s, "invalid"},  // runs, at both ends
        };
        expect_verdicts(cases);
    }
}

TEST(CommandWhiteSpace, InsideANameItStaysInItsLabel) {
    for (const char32_t c : support::kWhiteSpace) {
        const std::string s = utf8(c);
        const Case cases[] = {
            {"www" + s + ".ck", "invalid"},  // not the exception www.ck
            {"co" + s + ".uk", "valid"},     // not the suffix co.uk, nor just "co"
        };
        expect_verdicts(cases);
    }
}

// Characters that are not white space, and bytes that are not UTF-8, stay
// where they are, and so does any white space on the far side of them. Each
// row's comment names the mistaken trim it would catch.
TEST(CommandWhiteSpace, KeepsLookAlikesAndInvalidUtf8) {
    const Case cases[] = {
        // Format characters and former white space.
        {"\xE2\x80\x8B" "www.ck", "invalid"},  // U+200B zero width space
        {"\xE1\xA0\x8E" "www.ck", "invalid"},  // U+180E Mongolian vowel separator
        {"\xE2\x81\xA0" "www.ck", "invalid"},  // U+2060 word joiner
        {"co.uk" "\xEF\xBB\xBF", "valid"},     // U+FEFF byte order mark
        // Overlong encodings of white space, which a loose decoder accepts.
        {"\xC0\xA0" "www.ck", "invalid"},              // U+0020 in two bytes
        {"\xE0\x80\xA0" "www.ck", "invalid"},          // U+0020 in three bytes
        {"\xF0\x83\x80\x80" "www.ck", "invalid"},      // U+3000 in four bytes
        {"co.uk" "\xC0\xA0", "valid"},
        {"co.uk" "\xE0\x82\xA0", "valid"},             // U+00A0 in three bytes
        // A lead byte followed by an ASCII space: not U+00A0, whose last
        // six bits a decoder that skips the continuation check would take.
        {" \xC2 www.ck", "invalid"},
        // A bad byte stops the trim, even with white space behind it.
        {"\xFF www.ck", "invalid"},
        {"\xF8\x88\x80\x80\x80 www.ck", "invalid"},    // a five-byte form
        {"\xED\xA0\x80 www.ck", "invalid"},            // an encoded surrogate
        {"\xED\xBF\xBF\xE3\x80\x80" "www.ck", "invalid"},
        {"co.uk \x80", "valid"},                       // a stray continuation byte
        // The start of a white-space character is not one.
        {"\xE3\x80 www.ck", "invalid"},                // U+3000 cut short
        {"\xF0\x9F www.ck", "invalid"},                // a four-byte character cut short
        {"co.uk" "\xE2\x80", "valid"},                 // U+2000 cut short
        {"co.uk" "\xE3\x80\x80\xE3\x80", "valid"},     // U+3000, then U+3000 cut short
        // A bad byte inside the name does not stop the trim at the ends.
        {"\xFF.co.uk" "\xE3\x80\x80", "valid"},
    };
    expect_verdicts(cases);
}

// Arguments a script might hand over by accident or on purpose. They hold for
// every build of the command, with or without the C library.

// The kernel's limit for one argument, MAX_ARG_STRLEN, counts the NUL.
constexpr std::size_t kLongestArgument = 128 * 1024 - 1;

TEST(HostileArguments, LongestPossibleArgument) {
    std::string many_labels;
    while (many_labels.size() + 2 < kLongestArgument - 3) {
        many_labels += "a.";
    }
    many_labels += "com";
    const Case cases[] = {
        {std::string(kLongestArgument - 4, 'a') + ".com", "valid"},
        {many_labels, "subdomain"},
        {std::string(kLongestArgument, '.'), "invalid"},
        {std::string(kLongestArgument, ' '), "invalid"},
        {std::string(kLongestArgument - 6, ' ') + "www.ck", "valid"},
        {"co.uk" + std::string(kLongestArgument - 5, '\t'), "invalid"},
    };
    expect_verdicts(cases);
}

TEST(HostileArguments, EveryByteValueInsideAndAtEitherEnd) {
    for (int value = 0x01; value <= 0xFF; ++value) {
        const std::string b(1, static_cast<char>(value));
        const bool dot = value == '.';
        // Only the six ASCII white-space bytes are white space on their own:
        // not the other control bytes, nor 0x85 and 0xA0 (white space in
        // Latin-1), nor any other byte of a UTF-8 sequence.
        const bool white = value == ' ' || (value >= '\t' && value <= '\r');
        const Case cases[] = {
            {"exa" + b + "mple.com", dot ? "subdomain" : "valid"},
            {b + "www.ck", white ? "valid" : "invalid"},
            {"co.uk" + b, white || dot ? "invalid" : "valid"},
        };
        expect_verdicts(cases);
    }
}

TEST(HostileArguments, LongRunsOfWhiteSpace) {
    std::string ideographic, mixed;
    for (int i = 0; i < 10000; ++i) {
        ideographic += "\xE3\x80\x80";              // U+3000
        mixed += i % 2 ? "\t" : "\xC2\xA0";         // U+00A0
    }
    const Case cases[] = {
        {ideographic + "www.ck" + mixed, "valid"},
        {mixed + "co.uk" + ideographic, "invalid"},
        {mixed + ideographic, "invalid"},
    };
    expect_verdicts(cases);
}

}  // namespace
