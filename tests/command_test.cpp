// The built command, run as a child process with an argument vector of our
// choosing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"
#include "unicode.hpp"

namespace {

using Result = support::ChildResult;

// The command under test, and the emulator that runs it when it was built
// for another architecture.
const support::Program kCommand{DOMAINCHECK_PATH, DOMAINCHECK_LAUNCHER};

Result run_with_argv(const std::vector<std::string>& argv) {
    return support::run_child(kCommand, argv);
}

Result run(const std::string& name) {
    return run_with_argv({"domaincheck", name});
}


void expect_verdict(const std::string& name, const std::string& word) {
    const Result r = run(name);
    EXPECT_EQ(r.out, word + "\n") << '"' << name << '"';
    EXPECT_EQ(r.err, "") << '"' << name << '"';
    EXPECT_EQ(r.status, word == "invalid" ? 1 : 0) << '"' << name << '"';
}

TEST(Command, PrintsOneVerdictWithItsStatus) {
    const std::pair<std::string, std::string> cases[] = {
        {"example.com", "valid"},
        {"www.example.com", "subdomain"},
        {"com", "invalid"},
        {"www.ck", "valid"},
        {"foo.ck", "invalid"},
        {"EXAMPLE.COM", "valid"},
        {"a .com", "valid"},
        {"x/y.com", "valid"},
        {"example.com.", "invalid"},
        {"a..com", "invalid"},
        {".", "invalid"},
        {"192.0.2.1", "invalid"},
        {"::ffff:192.0.2.1", "invalid"},
        {"fe80::1%eth0", "invalid"},
        {"01.2.3.4", "subdomain"},
        {"1.2.3.4%x", "subdomain"},
        {"-x", "invalid"},
        {"-h", "invalid"},
        {"--help", "invalid"},
        {"-x.com", "valid"},
        {"", "invalid"},
        {" \t\n", "invalid"},
    };
    for (const auto& [name, word] : cases) {
        expect_verdict(name, word);
    }
}

TEST(Command, TrimsEveryWhiteSpaceCharacterAtEitherEndOnly) {
    for (const char32_t c : support::kWhiteSpace) {
        const std::string s = support::utf8(c);
        expect_verdict(s + "example.com", "valid");
        expect_verdict("example.com" + s, "valid");
        expect_verdict(s + s + "www.example.com" + s, "subdomain");
        expect_verdict("exa" + s + "mple.com", "valid");     // kept inside a label
        expect_verdict("www" + s + ".example.com", "subdomain");
        expect_verdict(s, "invalid");
    }
}

TEST(Command, DoesNotTrimLookAlikesOrInvalidUtf8) {
    // U+200B and U+FEFF are not white space: they stay in the first label.
    expect_verdict(support::utf8(0x200B) + "example.com", "valid");
    expect_verdict(support::utf8(0xFEFF) + "www.example.com", "subdomain");
    expect_verdict("example.com" + support::utf8(0x200B), "valid");    // last label "com\u200B"
    expect_verdict("www.example.com" + support::utf8(0xFEFF), "subdomain");  // "com\uFEFF"
    // A bad byte stops the trim, so the white space beside it stays.
    expect_verdict("\xFF example.com", "valid");
    expect_verdict(" \xC2 www.example.com", "subdomain");
    expect_verdict("example.com \x80", "valid");
    expect_verdict("example.com\xE2\x80", "valid");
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

// Arguments a script might hand over by accident or on purpose.

// The kernel's limit for one argument, MAX_ARG_STRLEN, counts the NUL.
constexpr std::size_t kLongestArgument = 128 * 1024 - 1;

TEST(HostileArguments, LongestPossibleArgument) {
    const std::string one_label = std::string(kLongestArgument - 4, 'a') + ".com";
    expect_verdict(one_label, "valid");
    std::string many_labels;
    while (many_labels.size() + 2 < kLongestArgument - 3) {
        many_labels += "a.";
    }
    many_labels += "com";
    expect_verdict(many_labels, "subdomain");
    expect_verdict(std::string(kLongestArgument, '.'), "invalid");
    expect_verdict(std::string(kLongestArgument, ' '), "invalid");
    expect_verdict(std::string(kLongestArgument - 12, ' ') + "example.com", "valid");
}

TEST(HostileArguments, EveryByteValueInsideAndAtEitherEnd) {
    for (int value = 0x01; value <= 0xFF; ++value) {
        const std::string b(1, static_cast<char>(value));
        const bool dot = value == '.';
        // White space at an end is trimmed; any other byte joins its label,
        // and after "com" it makes an unknown top-level label.
        expect_verdict("exa" + b + "mple.com", dot ? "subdomain" : "valid");
        expect_verdict(b + "example.com", dot ? "invalid" : "valid");
        expect_verdict("example.com" + b, dot ? "invalid" : "valid");
        expect_verdict("www.example.com" + b, dot ? "invalid" : "subdomain");
    }
}

TEST(HostileArguments, MalformedUtf8BesideWhiteSpace) {
    const std::string cases[] = {
        " À " "example.com",          // overlong U+0020
        "à  example.com",         // overlong U+0020, three bytes
        "í  example.com",         // an encoded surrogate
        "í¿¿ã" "example.com",
        "ã example.com",             // U+3000 cut short
        "ð example.com",         // a four-byte sequence cut short
        "ø example.com", // a five-byte form
    };
    for (const std::string& name : cases) {
        expect_verdict(name, "valid");  // the bad bytes stay, and so does the space after them
    }
    expect_verdict("example.com À ", "valid");    // "com À " is the top label
    expect_verdict("example.comãã", "valid");
}

TEST(HostileArguments, LongRunsOfWhiteSpace) {
    std::string ideographic, mixed;
    for (int i = 0; i < 10000; ++i) {
        ideographic += "ã";
        mixed += i % 2 ? "	" : "Â ";
    }
    expect_verdict(ideographic + "www.example.com" + mixed, "subdomain");
    expect_verdict(mixed + ideographic, "invalid");
    expect_verdict(mixed + "a" + mixed, "invalid");
}

}  // namespace
