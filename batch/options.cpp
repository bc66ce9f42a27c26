/*
 * Turns the command line into an Options value and answers two questions about the fields it asks
 * for. parse_options walks the arguments with getopt_long, handing the values of -o and -j to
 * small parsers that write their own message to standard error; the first wrong value ends the
 * walk with the action kMisuse, to which run() adds the hint about --help. read_fields does the
 * work for -o but only returns its message, so it can be called without anything being printed.
 * getopt keeps its position in global variables, so two threads must not parse at the same time.
 */
#include "options.hpp"

#include <getopt.h>

#include <algorithm>
#include <string>

#include "messages.hpp"

namespace batch {

// The field names and the range of -j stand here as plain text, so a change to kFieldNames, kLong
// or kMostJobs has to be made here by hand as well.
const std::string_view kHelp =
    "Usage: domaincheck-batch [OPTION]... [FILE]...\n"
    "Print the verdict on every host name in the FILEs, one name a line, judged\n"
    "as domaincheck judges one: valid, subdomain or invalid, one line per name\n"
    "in input order. With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -o, --output=FIELDS  print these fields of each name instead, in the order\n"
    "                       given, separated by commas: verdict, domain (the\n"
    "                       registrable domain), suffix (the public suffix),\n"
    "                       section (icann or private: the section of the rule\n"
    "                       that made the suffix; - for the default rule),\n"
    "                       name (the line as read, less a CR before its line\n"
    "                       feed), icann_domain and icann_suffix (the domain\n"
    "                       and suffix by the ICANN section alone), rule (the\n"
    "                       prevailing rule, such as co.uk, *.ck or !www.ck;\n"
    "                       empty for the default rule) and host (the name as\n"
    "                       judged: trimmed, and folded or converted); the\n"
    "                       output has them separated by tabs, a field without\n"
    "                       a value empty, and a tab, line feed, CR or\n"
    "                       backslash in a field written as \\t, \\n, \\r or\n"
    "                       \\\\ (printf '%b' gives a field back)\n"
    "  -n, --with-name      the same as -o verdict,name; of -n and -o, the last\n"
    "                       given counts\n"
    "      --icann-only     judge by the rules of the list's ICANN section alone\n"
    "                       (icann_domain and icann_suffix are the same either way)\n"
    "      --fold-case      read ASCII A-Z as a-z before judging (the name field\n"
    "                       stays as read)\n"
    "      --url            each line is a URL (http, https, ws, wss, ftp or file;\n"
    "                       a line without \"scheme://\" is read as http://LINE):\n"
    "                       its host is judged, as a browser's URL parser reads\n"
    "                       it (percent-decoded, in lower case, Unicode in its\n"
    "                       ASCII form); a line with no host is judged invalid\n"
    "      --idna           read each name as a URL's host is read (Unicode and\n"
    "                       upper case become the ASCII form, 0x7f.1 the IPv4\n"
    "                       address 127.0.0.1) before judging; a name that cannot\n"
    "                       be converted is judged invalid\n"
    "  -z, --null           names and output lines end with a NUL byte, not a newline\n"
    "  -j, --jobs=N         judge on N threads (default 1; 0: one per core this\n"
    "                       run may use); the output is the same, in input order\n"
    "  -l, --list=FILE      judge by the public suffix list in FILE, such as\n"
    "                       /usr/share/publicsuffix/public_suffix_list.dat, not\n"
    "                       by the list compiled in; one that cannot be read or\n"
    "                       is malformed stops the run before any name is judged\n"
    "  -h, --help           print this help and exit\n"
    "      --version        print the version and which list a run would judge by\n"
    "                       (its revision, file and number of rules) and exit\n"
    "      --               end the options: every later argument is a FILE\n"
    "\n"
    "Group names by registrable domain (an empty line: names without one):\n"
    "  domaincheck-batch --fold-case -o domain hosts.txt | sort | uniq -c\n"
    "\n"
    "Exit status is 0 when every name was read and its verdict written, and 2\n"
    "when an option was not recognised, an output field is unknown, empty or\n"
    "given twice, or the number of jobs is not one from 0 to 1024; when the\n"
    "list could not be used, a file could not be read or is the output file,\n"
    "memory ran out (the run then stops after the verdicts before the line it\n"
    "was reading), or the output could not be written.\n";

namespace {

struct FieldName {
    std::string_view word;
    Field field;
};
// Words are matched whole and in this exact case: "Domain" is unknown. The message for an unknown
// field in read_fields repeats these words and has to be kept in step.
constexpr FieldName kFieldNames[] = {
    {"verdict", Field::kVerdict},          {"domain", Field::kDomain},
    {"suffix", Field::kSuffix},            {"section", Field::kSection},
    {"name", Field::kName},                {"icann_domain", Field::kIcannDomain},
    {"icann_suffix", Field::kIcannSuffix}, {"rule", Field::kRule},
    {"host", Field::kHost},
};

}  // namespace

// Returns an empty string when the whole list was read, otherwise the message to show. The old
// contents of `fields` are dropped first, and after an error it holds the words before the wrong
// one: "domain,rule,x" leaves domain and rule there, so a caller must look at the result before
// using it.
std::string read_fields(std::string_view list, std::vector<Field>& fields) {
    // `list` is shortened word by word below; this keeps the full text for the message.
    const std::string_view whole = list;
    fields.clear();
    for (;;) {
        // Without a comma this is npos, and substr then takes all that is left as the last word.
        const std::size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        const FieldName* const known = std::find_if(std::begin(kFieldNames), std::end(kFieldNames),
                                                    [word](const FieldName& each) { return each.word == word; });
        // Tested before the table's answer, since an empty word is not in the table either and
        // would be reported as unknown. This catches "", "domain,,rule" and a trailing comma:
        // "domain," goes round once more with an empty list.
        if (word.empty()) {
            return "empty output field in '" + std::string(whole) + "'";
        }
        if (known == std::end(kFieldNames)) {
            return "unknown output field '" + std::string(word) +
                   "' (the fields are verdict, domain, suffix, section, name, icann_domain, icann_suffix, rule and host)";
        }
        // Refusing repeats also keeps `fields` no longer than kFieldNames, so this linear search
        // stays short.
        if (std::find(fields.begin(), fields.end(), known->field) != fields.end()) {
            return "output field '" + std::string(word) + "' given twice";
        }
        fields.push_back(known->field);
        if (comma == std::string_view::npos) {
            return {};
        }
        list.remove_prefix(comma + 1);
    }
}

namespace {

// Reads the list of -o; says what is wrong with it and returns false
// otherwise.
bool parse_fields(const char* program, std::string_view list, std::vector<Field>& fields) {
    const std::string wrong = read_fields(list, fields);
    if (!wrong.empty()) {
        say({program, ": ", wrong, "\n"});
        return false;
    }
    return true;
}

// Reads the number of -j: decimal digits, 0 to kMostJobs.
bool parse_jobs(const char* program, std::string_view text, unsigned long& jobs) {
    // The limit is checked after every digit, so the value cannot overflow however long the text
    // is: with a limit of 1024, "99999" stops at 9999. Leading zeros are accepted, and "007" gives
    // 7.
    unsigned long value = 0;
    // The loop never runs for an empty text, as in --jobs=, which would otherwise pass as 0.
    bool fits = !text.empty();
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            fits = false;
            break;
        }
        value = value * 10 + static_cast<unsigned long>(digit - '0');
        if (value > kMostJobs) {
            fits = false;
            break;
        }
    }
    if (!fits) {
        say({program, ": invalid number of jobs '", text, "' (0 to ", std::to_string(kMostJobs), ")\n"});
        return false;
    }
    // Written only on success; a refused text leaves the caller's number as it was.
    jobs = value;
    return true;
}

}  // namespace

// Options take effect from left to right, so a later one replaces an earlier one of its kind.
// Misuse and --help return at once with the options half filled, and then only `action` is to be
// relied on. list_file points into argv, which must outlive the result.
Options parse_options(const char* program, int argc, char* argv[]) {
    // Long options without a letter get values from 256 up, beyond any character, so they cannot
    // clash with the letters in the switch.
    enum : int { kVersion = 256, kIcannOnly, kFoldCase, kUrl, kIdna };
    static const option kLong[] = {
        {"output", required_argument, nullptr, 'o'},
        {"with-name", no_argument, nullptr, 'n'},
        {"icann-only", no_argument, nullptr, kIcannOnly},
        {"fold-case", no_argument, nullptr, kFoldCase},
        {"url", no_argument, nullptr, kUrl},
        {"idna", no_argument, nullptr, kIdna},
        {"null", no_argument, nullptr, 'z'},
        {"jobs", required_argument, nullptr, 'j'},
        {"list", required_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    optind = 0;  // getopt starts afresh, for every command line read
    for (int c; (c = getopt_long(argc, argv, "hj:l:no:z", kLong, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            // read_fields clears the list before filling it, so a second -o replaces the first, or
            // an earlier -n, instead of adding to it.
            if (!parse_fields(program, optarg, options.fields)) {
                options.action = Options::Action::kMisuse;
                return options;
            }
            break;
        case 'n': options.fields = {Field::kVerdict, Field::kName}; break;
        case kIcannOnly: options.rules = public_suffix::Rules::kIcannOnly; break;
        case kFoldCase: options.fold_case = true; break;
        // --url converts as --idna does, and more: given both, it counts.
        case kUrl: options.conversion = Conversion::kUrl; break;
        // std::max goes by the order of the enumerators: kUrl has to rank above kIdna, and kIdna
        // above kNone, for --url to hold whichever of the two comes first.
        case kIdna: options.conversion = std::max(options.conversion, Conversion::kIdna); break;
        case 'z': options.delimiter = '\0'; break;
        case 'j':
            if (!parse_jobs(program, optarg, options.jobs)) {
                options.action = Options::Action::kMisuse;
                return options;
            }
            break;
        case 'l': options.list_file = optarg; break;
        // Returns without looking at the rest, so a mistake after --help goes unreported, while
        // one before it has already ended the run as misuse.
        case 'h': options.action = Options::Action::kHelp; return options;
        // The options after it still count: --list says which list to describe.
        case kVersion: options.action = Options::Action::kVersion; break;
        default: options.action = Options::Action::kMisuse; return options;  // getopt said why
        }
    }
    // After --version the operands are left out, and files stays without them.
    if (options.action != Options::Action::kJudge) {
        return options;
    }
    // getopt_long leaves optind at the first argument that is not an option, and everything from
    // there on is an operand, including what follows "--".
    for (int i = optind; i < argc; ++i) {
        options.files.push_back(argv[i]);
    }
    if (options.files.empty()) {
        options.files.push_back("-");
    }
    return options;
}

// True as soon as one of these three fields is asked for, wherever it stands in the list; false
// for an empty list.
bool wants_full_match(const Options& options) {
    return std::any_of(options.fields.begin(), options.fields.end(), [](Field field) {
        return field == Field::kIcannDomain || field == Field::kIcannSuffix || field == Field::kRule;
    });
}

// Order counts: "verdict" and "verdict,name" give true, "name,verdict" and "verdict,host" give
// false.
bool wants_verdict_only(const Options& options) {
    const bool verdict_first = !options.fields.empty() && options.fields[0] == Field::kVerdict;
    // The size is tested before the second field is read, so a shorter list is never indexed past
    // its end.
    const bool then_name =
        options.fields.size() == 1 || (options.fields.size() == 2 && options.fields[1] == Field::kName);
    return verdict_first && then_name;
}

}  // namespace batch
