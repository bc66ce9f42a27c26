// build_table: compiles a public suffix list file into the C++ rule table
// the lookup reads, in the build, and checks the list on the way.
//
//   build_table LIST [--output FILE] [--rules-output FILE] [--namespace NS]
//               [--rules-namespace NS] [--revision R] [--print-revision]
//               [--print-rules] [--print-summary]
//
// --output writes the table, --rules-output the rules as text (for tests
// that match names the slow way), each only when it changes, with no clock
// and no absolute path in them. A list that would make a wrong table is
// refused with one line, "LIST:LINE: reason" ("LIST: reason" for what
// concerns the whole list), and exit status 1. The revision recorded is
// the list's "// VERSION:" line, its file name's date, or --revision.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "builder.hpp"
#include "list_file.hpp"

namespace {

using public_suffix::builder::Refusal;

struct Arguments {
    std::string list, output, rules_output, name_space = "public_suffix::builtin", rules_namespace, revision;
    bool has_revision = false, print_revision = false, print_rules = false, print_summary = false;
};

bool parse(int argc, char* argv[], Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                return false;
            }
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--output") {
            ok = value(args.output);
        } else if (arg == "--rules-output") {
            ok = value(args.rules_output);
        } else if (arg == "--namespace") {
            ok = value(args.name_space);
        } else if (arg == "--rules-namespace") {
            ok = value(args.rules_namespace);
        } else if (arg == "--revision") {
            ok = args.has_revision = value(args.revision);
        } else if (arg == "--print-revision") {
            args.print_revision = true;
        } else if (arg == "--print-rules") {
            args.print_rules = true;
        } else if (arg == "--print-summary") {
            args.print_summary = true;
        } else if (arg.starts_with("--") || !args.list.empty()) {
            ok = false;
        } else {
            args.list = arg;
        }
        if (!ok) {
            std::cerr << "usage: build_table LIST [--output FILE] [--rules-output FILE] [--namespace NS] "
                         "[--rules-namespace NS] [--revision R] [--print-revision] [--print-rules] "
                         "[--print-summary]\n";
            return false;
        }
    }
    if (args.list.empty()) {
        std::cerr << "build_table: no list given\n";
        return false;
    }
    return true;
}

// Writes `text` to `path` unless the file holds it already, so that what
// depends on it is not built again for nothing.
bool write_if_changed(const std::string& path, const std::string& text) {
    {
        std::ifstream existing(path, std::ios::binary);
        if (existing && std::string(std::istreambuf_iterator<char>(existing), {}) == text) {
            return true;
        }
    }
    // Written beside it and renamed over it, so that a build stopped midway
    // leaves the old file or the new one, never half of one.
    const std::string temporary = path + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int run(const Arguments& args) {
    std::string data, reason;
    if (!public_suffix::read_list_file(args.list, data, reason)) {
        std::cerr << public_suffix::list_error_message(args.list, 0, reason) << "\n";
        return 1;
    }
    const std::string list_name = args.list.substr(args.list.find_last_of("/\\") == std::string::npos
                                                       ? 0
                                                       : args.list.find_last_of("/\\") + 1);
    std::string revision;
    Refusal refusal;
    if (args.has_revision) {
        if (const std::string problem = public_suffix::builder::revision_problem(args.revision); !problem.empty()) {
            std::cerr << args.list << ": --revision: revision '" << public_suffix::builder::shown(args.revision)
                      << "' " << problem << "\n";
            return 1;
        }
        revision = args.revision;
    } else if (!public_suffix::builder::list_revision(args.list, data, revision, refusal)) {
        std::cerr << public_suffix::list_error_message(args.list, refusal.line, refusal.reason) << "\n";
        return 1;
    }
    if (args.print_revision) {
        std::cout << revision << "\n";
        return 0;
    }
    public_suffix::builder::Compiled compiled;
    if (!public_suffix::builder::compile_list(data, public_suffix::builder::HashKeys::kFromList, compiled, refusal)) {
        std::cerr << public_suffix::list_error_message(args.list, refusal.line, refusal.reason) << "\n";
        return 1;
    }
    if (args.print_rules) {
        for (const auto& rule : compiled.rules) {
            std::cout << rule.text() << "\n";
        }
        return 0;
    }
    if (!args.output.empty() &&
        !write_if_changed(args.output,
                          public_suffix::builder::table_source(compiled.table, revision, list_name, args.name_space))) {
        return 1;
    }
    if (!args.rules_output.empty() &&
        !write_if_changed(args.rules_output,
                          public_suffix::builder::rules_source(
                              compiled.rules, list_name, args.rules_namespace.empty() ? args.name_space : args.rules_namespace))) {
        return 1;
    }
    if (args.print_summary) {
        std::cout << public_suffix::builder::summary(compiled.table, revision) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    Arguments args;
    if (!parse(argc, argv, args)) {
        return 2;
    }
    return run(args);
}
