// domaincheck-batch's command line: its options and operands, and --help.
#ifndef DOMAINCHECK_BATCH_OPTIONS_HPP
#define DOMAINCHECK_BATCH_OPTIONS_HPP

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"

namespace batch {

// -j: at most this many judging threads.
inline constexpr unsigned long kMostJobs = 1024;

extern const std::string_view kHelp;

// What can be written of a name, by -o.
enum class Field : unsigned char {
    kVerdict, kDomain, kSuffix, kSection, kName, kIcannDomain, kIcannSuffix, kRule, kHost
};

// What a name goes through before it is judged: nothing, the host parser
// (--idna), or the URL parser, which takes its host (--url).
enum class Conversion : unsigned char { kNone, kIdna, kUrl };

struct Options {
    char delimiter = '\n';
    std::vector<Field> fields = {Field::kVerdict};
    public_suffix::Rules rules = public_suffix::Rules::kAll;
    bool fold_case = false;
    Conversion conversion = Conversion::kNone;
    unsigned long jobs = 1;  // 0: one per core
    const char* list_file = nullptr;  // --list: the list file to judge by, else the one compiled in
    // The list the run judges by: the one compiled in, or list_file's once
    // the run has loaded it.
    public_suffix::List list = public_suffix::List::builtin();
    enum class Action { kJudge, kHelp, kVersion, kMisuse } action = Action::kJudge;
    std::vector<const char*> files;  // "-" for standard input when none is given
};

// Reads the FIELDS of -o (names separated by commas, each known and given
// once) into `fields`. Returns what is wrong with them ("unknown output
// field 'x' (...)"), or nothing.
std::string read_fields(std::string_view list, std::vector<Field>& fields);

// Reads the command line. What is wrong with it is said on standard error
// (as "program: ...") and gives Action::kMisuse.
Options parse_options(const char* program, int argc, char* argv[]);

// Whether the fields are the verdict alone or the verdict and the name: the
// command's original output, which has a writer of its own.
bool wants_verdict_only(const Options& options);

// Whether a field's bytes come from the name, which may hold any byte.
constexpr bool is_from_name(Field field) {
    return field != Field::kVerdict && field != Field::kSection && field != Field::kRule;
}

// Whether the fields need both rule sets or the prevailing rule, which
// public_suffix::look_up_full gives.
bool wants_full_match(const Options& options);

}  // namespace batch

#endif
