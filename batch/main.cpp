// domaincheck-batch: the verdict of domaincheck ("valid", "subdomain" or
// "invalid") for every name in its input, one name a line, in input order.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output_buffer.hpp"
#include "public_suffix/public_suffix.hpp"
#include "record_reader.hpp"

namespace {

// Reads and writes go in blocks this large: few system calls, and memory
// that does not grow with the input.
constexpr std::size_t kBlockSize = 256 * 1024;
constexpr int kTrouble = 2;

constexpr std::string_view kHelp =
    "Usage: domaincheck-batch [OPTION]... [FILE]...\n"
    "Print the verdict on every host name in the FILEs, one name a line, judged\n"
    "as domaincheck judges one: valid, subdomain or invalid, one line per name\n"
    "in input order. With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -n, --with-name  print the verdict, a tab and the name as read\n"
    "  -z, --null       names and output lines end with a NUL byte, not a newline\n"
    "  -h, --help       print this help and exit\n"
    "      --version    print the version and the list revision and exit\n"
    "      --           end the options: every later argument is a FILE\n"
    "\n"
    "Exit status is 0 when every name was read and its verdict written, and 2\n"
    "when an option was not recognised, a file could not be read or the output\n"
    "could not be written.\n";

struct Options {
    char delimiter = '\n';
    bool with_name = false;
    enum class Action { kJudge, kHelp, kVersion, kMisuse } action = Action::kJudge;
    std::vector<const char*> files;
};

void say(std::string_view line) {
    (void)!write(STDERR_FILENO, line.data(), line.size());
}

// A message on standard error in the usual form, "program: what: reason".
void complain(const char* program, std::string_view what, int error) {
    say(std::string(program) + ": " + std::string(what) + ": " + std::strerror(error) + "\n");
}

Options parse_options(int argc, char* argv[]) {
    static const option kLong[] = {
        {"with-name", no_argument, nullptr, 'n'}, {"null", no_argument, nullptr, 'z'},
        {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    for (int c; (c = getopt_long(argc, argv, "hnz", kLong, nullptr)) != -1;) {
        switch (c) {
        case 'n': options.with_name = true; break;
        case 'z': options.delimiter = '\0'; break;
        case 'h': options.action = Options::Action::kHelp; return options;
        case 'V': options.action = Options::Action::kVersion; return options;
        default: options.action = Options::Action::kMisuse; return options;  // getopt said why
        }
    }
    for (int i = optind; i < argc; ++i) {
        options.files.push_back(argv[i]);
    }
    if (options.files.empty()) {
        options.files.push_back("-");
    }
    return options;
}

// Writes one verdict line for `name`; false once the output has failed.
class VerdictWriter {
public:
    VerdictWriter(const Options& options, batch::OutputBuffer& out)
        : with_name_(options.with_name), delimiter_(1, options.delimiter), out_(out) {
        using public_suffix::Verdict;
        for (const Verdict verdict : {Verdict::kValid, Verdict::kSubdomain, Verdict::kInvalid}) {
            const std::string line =
                std::string(public_suffix::verdict_word(verdict)) + (with_name_ ? "\t" : delimiter_);
            batch::ShortPiece& piece = lines_[static_cast<int>(verdict)];
            piece.size = line.copy(piece.bytes, sizeof piece.bytes);
        }
    }

    bool write(std::string_view name) {
        const batch::ShortPiece& line = lines_[static_cast<int>(public_suffix::judge(name))];
        if (!with_name_) {
            return out_.append(line);
        }
        return out_.append(line) && out_.append(name) && out_.append(delimiter_);
    }

    bool flush() { return out_.flush(); }

private:
    bool with_name_;
    std::string delimiter_;
    batch::ShortPiece lines_[3];  // by verdict: the word and what follows it
    batch::OutputBuffer& out_;
};

enum class FileOutcome { kJudged, kUnreadable, kOutputFailed };

// Judges every name from `fd`. A read error leaves the name it interrupted
// unjudged: its verdict would be on bytes that are not the whole name.
//
// A read that returns less than a full block has taken all the input there
// was for now (a pipe or a terminal waiting for its writer), so the verdicts
// held are written before the next read can block: a live stream (tail -f,
// a co-process) is answered as it goes. A file gives full blocks until its
// end, and its output still goes out in full blocks.
FileOutcome judge_stream(int fd, batch::RecordReader& reader, VerdictWriter& writer, char* block) {
    for (;;) {
        const ssize_t got = read(fd, block, kBlockSize);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            (void)reader.finish();
            return FileOutcome::kUnreadable;
        }
        if (got == 0) {
            break;
        }
        reader.feed({block, static_cast<std::size_t>(got)});
        while (const auto name = reader.next()) {
            if (!writer.write(*name)) {
                return FileOutcome::kOutputFailed;
            }
        }
        if (static_cast<std::size_t>(got) < kBlockSize && !writer.flush()) {
            return FileOutcome::kOutputFailed;
        }
    }
    const auto last = reader.finish();  // a last line without a line feed
    return !last || writer.write(*last) ? FileOutcome::kJudged : FileOutcome::kOutputFailed;
}

// Judges the names of one operand ("-" is standard input); says on standard
// error why a file could not be opened or read.
FileOutcome judge_file(const char* program, const char* file, batch::RecordReader& reader,
                       VerdictWriter& writer, char* block) {
    const bool is_stdin = std::strcmp(file, "-") == 0;
    const int fd = is_stdin ? STDIN_FILENO : open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        complain(program, file, errno);
        return FileOutcome::kUnreadable;
    }
    const FileOutcome outcome = judge_stream(fd, reader, writer, block);
    const int read_error = errno;
    if (!is_stdin) {
        close(fd);
    }
    if (outcome == FileOutcome::kUnreadable) {
        complain(program, is_stdin ? "standard input" : file, read_error);
    }
    return outcome;
}

std::string version_text() {
    return "domaincheck-batch " DOMAINCHECK_VERSION "\npublic suffix list revision " +
           std::string(public_suffix::list_revision()) + "\n";
}

// Writes `text` alone to standard output, as --help and --version do.
int print(const char* program, std::string_view text) {
    batch::OutputBuffer out(STDOUT_FILENO, text.size() + 1);
    if (out.append(text) && out.flush()) {
        return 0;
    }
    complain(program, "write error", out.error());
    return kTrouble;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A reader that has gone must not kill the run silently: the write fails
    // with EPIPE instead, which is reported like any other write error.
    std::signal(SIGPIPE, SIG_IGN);
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "domaincheck-batch";
    const Options options = parse_options(argc, argv);
    switch (options.action) {
    case Options::Action::kHelp:
        return print(program, kHelp);
    case Options::Action::kVersion:
        return print(program, version_text());
    case Options::Action::kMisuse:
        say(std::string("Try '") + program + " --help' for more information.\n");
        return kTrouble;
    case Options::Action::kJudge:
        break;
    }

    batch::OutputBuffer out(STDOUT_FILENO, kBlockSize);
    VerdictWriter writer(options, out);
    batch::RecordReader reader(options.delimiter);
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    int status = 0;
    for (const char* file : options.files) {
        const FileOutcome outcome = judge_file(program, file, reader, writer, block.get());
        if (outcome == FileOutcome::kOutputFailed) {
            break;
        }
        if (outcome == FileOutcome::kUnreadable) {
            status = kTrouble;
        }
    }
    if (!out.flush()) {
        complain(program, "write error", out.error());
        return kTrouble;
    }
    return status;
}
