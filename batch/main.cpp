// domaincheck-batch: the verdict of domaincheck ("valid", "subdomain" or
// "invalid") for every name in its input, one name a line, in input order;
// or chosen fields of each name: its registrable domain, public suffix, the
// section of the list the suffix's rule is from, the name as read.
#include <fcntl.h>
#include <getopt.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "case_fold.hpp"
#include "growing_buffer.hpp"
#include "output_buffer.hpp"
#include "public_suffix/public_suffix.hpp"
#include "record_reader.hpp"

namespace {

// Reads and writes go in blocks this large: few system calls, and memory
// that does not grow with the input.
constexpr std::size_t kBlockSize = 256 * 1024;
// Records are taken from the reader, and judged, this many at a time.
constexpr std::size_t kRecordsAtOnce = batch::CaseFolder::kMostNames;
constexpr int kTrouble = 2;
constexpr const char* kName = "domaincheck-batch";
// -j: at most this many judging threads; the stack each thread gets.
constexpr unsigned long kMostJobs = 1024;
constexpr std::size_t kThreadStack = 1 << 20;

constexpr std::string_view kHelp =
    "Usage: domaincheck-batch [OPTION]... [FILE]...\n"
    "Print the verdict on every host name in the FILEs, one name a line, judged\n"
    "as domaincheck judges one: valid, subdomain or invalid, one line per name\n"
    "in input order. With no FILE, or when FILE is -, read standard input.\n"
    "\n"
    "  -o, --output=FIELDS  print these fields of each name instead, in the order\n"
    "                       given, separated by commas: verdict, domain (the\n"
    "                       registrable domain), suffix (the public suffix),\n"
    "                       section (icann or private: the section of the rule\n"
    "                       that made the suffix; - for the default rule) and\n"
    "                       name (the line as read, less a CR before its line\n"
    "                       feed); the output has them separated by tabs, a\n"
    "                       field without a value empty, and a tab, line\n"
    "                       feed, CR or backslash in a field written as \\t,\n"
    "                       \\n, \\r or \\\\ (printf '%b' gives a field back)\n"
    "  -n, --with-name      the same as -o verdict,name; of -n and -o, the last\n"
    "                       given counts\n"
    "      --icann-only     judge by the rules of the list's ICANN section alone\n"
    "      --fold-case      read ASCII A-Z as a-z before judging (the name field\n"
    "                       stays as read)\n"
    "  -z, --null           names and output lines end with a NUL byte, not a newline\n"
    "  -j, --jobs=N         judge on N threads (default 1; 0: one per core this\n"
    "                       run may use); the output is the same, in input order\n"
    "  -h, --help           print this help and exit\n"
    "      --version        print the version and the list revision and exit\n"
    "      --               end the options: every later argument is a FILE\n"
    "\n"
    "Group names by registrable domain (an empty line: names without one):\n"
    "  domaincheck-batch --fold-case -o domain hosts.txt | sort | uniq -c\n"
    "\n"
    "Exit status is 0 when every name was read and its verdict written, and 2\n"
    "when an option was not recognised, an output field is unknown, empty or\n"
    "given twice, or the number of jobs is not one from 0 to 1024; when\n"
    "a file could not be read or is the output file, a line was too long to\n"
    "hold in memory, or the output could not be written.\n";

// What can be written of a name, by -o.
enum class Field : unsigned char { kVerdict, kDomain, kSuffix, kSection, kName };

struct FieldName {
    std::string_view word;
    Field field;
};
constexpr FieldName kFieldNames[] = {
    {"verdict", Field::kVerdict}, {"domain", Field::kDomain}, {"suffix", Field::kSuffix},
    {"section", Field::kSection}, {"name", Field::kName},
};

struct Options {
    char delimiter = '\n';
    std::vector<Field> fields = {Field::kVerdict};
    public_suffix::Rules rules = public_suffix::Rules::kAll;
    bool fold_case = false;
    unsigned long jobs = 1;  // 0: one per core
    enum class Action { kJudge, kHelp, kVersion, kMisuse } action = Action::kJudge;
    std::vector<const char*> files;
};

// Writes the pieces to standard error as one line, with one write(2). It
// allocates nothing, so that it can still say that memory ran out.
void say(std::initializer_list<std::string_view> pieces) {
    char line[4096];
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        if (piece.size() > sizeof line - size) {
            // A name too long for the line (a path can be): piece by piece.
            for (const std::string_view each : pieces) {
                (void)!write(STDERR_FILENO, each.data(), each.size());
            }
            return;
        }
        std::memcpy(line + size, piece.data(), piece.size());
        size += piece.size();
    }
    (void)!write(STDERR_FILENO, line, size);
}

// A message built in a line of fixed size and written to standard error
// when it ends, with one write(2) when it fits (as say() writes), in as
// many as it takes when it does not. It allocates nothing either.
class Message {
public:
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { send(); }

    Message& add(std::string_view piece) {
        while (!piece.empty()) {
            if (size_ == sizeof line_) {
                send();
            }
            const std::size_t taken = std::min(piece.size(), sizeof line_ - size_);
            std::memcpy(line_ + size_, piece.data(), taken);
            size_ += taken;
            piece.remove_prefix(taken);
        }
        return *this;
    }

    // A file name as it is, unless it holds a control character: a line
    // feed would split the message, others act on a terminal or hide. Such
    // a name is given in the shell's ANSI-C quoting, $'a\nb', which a shell
    // reads back as the very name.
    Message& add_file_name(std::string_view name) {
        const auto control = [](char byte) { return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F; };
        if (std::none_of(name.begin(), name.end(), control)) {
            return add(name);
        }
        add("$'");
        for (const char byte : name) {
            switch (byte) {
            case '\a': add("\\a"); break;
            case '\b': add("\\b"); break;
            case '\t': add("\\t"); break;
            case '\n': add("\\n"); break;
            case '\v': add("\\v"); break;
            case '\f': add("\\f"); break;
            case '\r': add("\\r"); break;
            case '\x1B': add("\\e"); break;
            case '\\': add("\\\\"); break;
            case '\'': add("\\'"); break;
            default:
                if (control(byte)) {
                    const auto code = static_cast<unsigned char>(byte);
                    const char octal[4] = {'\\', static_cast<char>('0' + (code >> 6)),
                                           static_cast<char>('0' + ((code >> 3) & 7)),
                                           static_cast<char>('0' + (code & 7))};
                    add({octal, 4});
                } else {
                    add({&byte, 1});
                }
            }
        }
        return add("'");
    }

private:
    void send() {
        if (size_ != 0) {
            (void)!write(STDERR_FILENO, line_, size_);
            size_ = 0;
        }
    }

    char line_[4096];
    std::size_t size_ = 0;
};

// A message on standard error in the usual form, "program: what: reason",
// where `what` is a file name (quoted as Message quotes one) or what failed.
void complain(const char* program, std::string_view what, std::string_view reason) {
    Message().add(program).add(": ").add_file_name(what).add(": ").add(reason).add("\n");
}

void complain(const char* program, std::string_view what, int error) {
    complain(program, what, std::strerror(error));
}

// What a failed write of standard output leaves to say. A reader that has
// gone (EPIPE, with SIGPIPE ignored by whoever started the run; by default
// the signal ends it first) is no news to the one who closed the pipe: the
// run ends with status 2 and no message, as the usual filters end quietly.
int output_failed(const char* program, int error) {
    if (error != EPIPE) {
        complain(program, "write error", error);
    }
    return kTrouble;
}

// Reads the list of -o: FIELDS separated by commas, each known and given
// once. Says what is wrong with it and returns false otherwise.
bool parse_fields(const char* program, std::string_view list, std::vector<Field>& fields) {
    const std::string_view whole = list;
    fields.clear();
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        const FieldName* const known =
            std::find_if(std::begin(kFieldNames), std::end(kFieldNames),
                         [word](const FieldName& each) { return each.word == word; });
        if (word.empty()) {
            say({program, ": empty output field in '", whole, "'\n"});
            return false;
        }
        if (known == std::end(kFieldNames)) {
            say({program, ": unknown output field '", word,
                 "' (the fields are verdict, domain, suffix, section and name)\n"});
            return false;
        }
        if (std::find(fields.begin(), fields.end(), known->field) != fields.end()) {
            say({program, ": output field '", word, "' given twice\n"});
            return false;
        }
        fields.push_back(known->field);
        if (comma == std::string_view::npos) {
            return true;
        }
        list.remove_prefix(comma + 1);
    }
}

// Reads the number of -j: decimal digits, 0 to kMostJobs.
bool parse_jobs(const char* program, std::string_view text, unsigned long& jobs) {
    unsigned long value = 0;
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
    jobs = value;
    return true;
}

Options parse_options(const char* program, int argc, char* argv[]) {
    enum : int { kVersion = 256, kIcannOnly, kFoldCase };
    static const option kLong[] = {
        {"output", required_argument, nullptr, 'o'},
        {"with-name", no_argument, nullptr, 'n'},
        {"icann-only", no_argument, nullptr, kIcannOnly},
        {"fold-case", no_argument, nullptr, kFoldCase},
        {"null", no_argument, nullptr, 'z'},
        {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    for (int c; (c = getopt_long(argc, argv, "hj:no:z", kLong, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            if (!parse_fields(program, optarg, options.fields)) {
                options.action = Options::Action::kMisuse;
                return options;
            }
            break;
        case 'n': options.fields = {Field::kVerdict, Field::kName}; break;
        case kIcannOnly: options.rules = public_suffix::Rules::kIcannOnly; break;
        case kFoldCase: options.fold_case = true; break;
        case 'z': options.delimiter = '\0'; break;
        case 'j':
            if (!parse_jobs(program, optarg, options.jobs)) {
                options.action = Options::Action::kMisuse;
                return options;
            }
            break;
        case 'h': options.action = Options::Action::kHelp; return options;
        case kVersion: options.action = Options::Action::kVersion; return options;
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

// Whether the fields are the verdict alone or the verdict and the name: the
// command's original output, which VerdictWriter gives at the least cost
// per name.
bool wants_verdict_only(const Options& options) {
    const bool verdict_first = !options.fields.empty() && options.fields[0] == Field::kVerdict;
    const bool then_name = options.fields.size() == 1 ||
                           (options.fields.size() == 2 && options.fields[1] == Field::kName);
    return verdict_first && then_name;
}

// The names of a batch of lines as they are judged, and what the lookup
// found for each: a name is its line without white space at its ends (as
// judge trims it) and, with kFoldCase, folded to lower case.
template <bool kFoldCase>
class Lookups {
public:
    static constexpr std::size_t kMostLines = batch::CaseFolder::kMostNames;

    explicit Lookups(public_suffix::Rules rules) : rules_(rules) {}

    // Looks up the names of `lines` (at most kMostLines). Returns how many
    // were looked up: all, or with kFoldCase those before the first whose
    // folded copy memory could not be had for.
    std::size_t look_up(std::span<const std::string_view> lines) {
        assert(lines.size() <= kMostLines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            names_[i] = trim(lines[i]);
        }
        std::size_t count = lines.size();
        if constexpr (kFoldCase) {
            count = folder_.fold_all(std::span(names_).first(count));
        }
        for (std::size_t i = 0; i < count; ++i) {
            matches_[i] = public_suffix::look_up(names_[i], rules_);
        }
        return count;
    }

    const public_suffix::Match& operator[](std::size_t i) const { return matches_[i]; }

private:
    // Most lines start and end with a byte from '!' to DEL, which is no
    // white space and no part of one: they need no call to trim them.
    static std::string_view trim(std::string_view line) {
        const auto plain = [](char byte) { return static_cast<unsigned char>(byte) - 0x21u < 0x5Fu; };
        return !line.empty() && plain(line.front()) && plain(line.back()) ? line
                                                                          : public_suffix::trim_white_space(line);
    }

    public_suffix::Rules rules_;
    batch::CaseFolder folder_;
    std::string_view names_[kMostLines];
    public_suffix::Match matches_[kMostLines];
};

// What the writers below share: the lines of a batch (at most kMostLines)
// are looked up together, then written one by one. write() adds one to
// `written` for each line written in full, and returns false once the
// output has failed. It may throw std::bad_alloc (a fold's copy, a growing
// output's memory); the output then ends with the last line counted,
// nothing of the next.
template <typename Writer, bool kFoldCase, typename Out>
class BatchWriter {
public:
    BatchWriter(public_suffix::Rules rules, Out& out) : out_(out), lookups_(rules) {}

    bool write(std::span<const std::string_view> lines, std::uintmax_t& written) {
        const std::size_t looked_up = lookups_.look_up(lines);
        for (std::size_t i = 0; i < looked_up; ++i) {
            if (!write_whole(lines[i], lookups_[i])) {
                return false;
            }
            ++written;
        }
        if (looked_up < lines.size()) {
            throw std::bad_alloc();
        }
        return true;
    }

    bool flush() { return out_.flush(); }
    bool pending() const { return out_.pending(); }

protected:
    Out& out_;

private:
    // A line's output whole or, when a growing output runs out of memory
    // part of the way, none of it.
    bool write_whole(std::string_view line, const public_suffix::Match& match) {
        Writer& writer = static_cast<Writer&>(*this);
        if constexpr (requires { out_.truncate(out_.size()); }) {
            const std::size_t mark = out_.size();
            try {
                return writer.write_line(line, match);
            } catch (const std::bad_alloc&) {
                out_.truncate(mark);
                throw;
            }
        } else {
            return writer.write_line(line, match);
        }
    }

    Lookups<kFoldCase> lookups_;
};

// The name field of a line: the line as read, but that a line feed's
// record loses the CR before its delimiter, so that a file with CRLF line
// ends gives the same fields as its copy with LF ones. A NUL-ended record
// has no such line end to lose.
std::string_view name_field(std::string_view line, char delimiter) {
    if (delimiter == '\n' && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// The verdict line of each name, or the verdict and the name as read: the
// command's original output, at the least cost per name.
template <bool kFoldCase, typename Out = batch::OutputBuffer>
class VerdictWriter : public BatchWriter<VerdictWriter<kFoldCase, Out>, kFoldCase, Out> {
public:
    VerdictWriter(const Options& options, Out& out)
        : BatchWriter<VerdictWriter, kFoldCase, Out>(options.rules, out),
          with_name_(options.fields.size() == 2), delimiter_(options.delimiter) {
        using public_suffix::Verdict;
        for (const Verdict verdict : {Verdict::kValid, Verdict::kSubdomain, Verdict::kInvalid}) {
            const std::string_view word = public_suffix::verdict_word(verdict);
            Start& start = starts_[static_cast<int>(verdict)];
            assert(word.size() < batch::kShortPiece);
            word.copy(start.bytes, word.size());
            start.bytes[word.size()] = with_name_ ? '\t' : delimiter_;
            start.size = word.size() + 1;
        }
    }

    bool write_line(std::string_view line, const public_suffix::Match& match) {
        Out& out = this->out_;
        const Start& start = starts_[static_cast<int>(match.verdict)];
        if (!with_name_) {
            return out.append_short(start.bytes, start.size);
        }
        return out.append({start.bytes, start.size}) && batch::append_field(out, name_field(line, delimiter_)) &&
               out.append({&delimiter_, 1});
    }

private:
    // An output line's start: the verdict and what follows it (the
    // delimiter, or a tab before the name), zero-padded for append_short.
    struct Start {
        char bytes[batch::kShortPiece] = {};
        std::size_t size = 0;
    };

    bool with_name_;
    char delimiter_;
    Start starts_[3];  // by verdict
};

// The chosen fields of each name, tab-separated, ending with the delimiter.
// The verdict, domain, suffix and section are those of the name as judged
// (trimmed, and folded with --fold-case), the name field the line as read
// but for a CRLF line end's CR. The fields that come from the name are
// escaped (batch::append_field): any byte but the dot may be in a name.
template <bool kFoldCase, typename Out = batch::OutputBuffer>
class FieldWriter : public BatchWriter<FieldWriter<kFoldCase, Out>, kFoldCase, Out> {
public:
    FieldWriter(const Options& options, Out& out)
        : BatchWriter<FieldWriter, kFoldCase, Out>(options.rules, out), fields_(options.fields),
          delimiter_(1, options.delimiter),
          from_name_(std::any_of(fields_.begin(), fields_.end(), is_from_name)) {}

    bool write_line(std::string_view line, const public_suffix::Match& match) {
        Out& out = this->out_;
        const std::string_view name = name_field(line, delimiter_[0]);
        // The domain and suffix lie within the name, or within its folded
        // copy, which has the same bytes to escape: one test of the name
        // serves every field.
        const bool plain = !from_name_ || !batch::needs_escape(name);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const Field field = fields_[i];
            const std::string_view bytes = value(field, match, name);
            const bool escaped = !plain && is_from_name(field);
            if (!(escaped ? batch::append_escaped(out, bytes) : out.append(bytes)) ||
                !out.append(i + 1 < fields_.size() ? std::string_view("\t") : delimiter_)) {
                return false;
            }
        }
        return true;
    }

private:
    // Whether a field's bytes are the name's, which may be any bytes.
    static bool is_from_name(Field field) { return field != Field::kVerdict && field != Field::kSection; }

    static std::string_view value(Field field, const public_suffix::Match& match, std::string_view line) {
        switch (field) {
        case Field::kVerdict:
            return public_suffix::verdict_word(match.verdict);
        case Field::kDomain:
            return match.domain.value_or(kEmpty);
        case Field::kSuffix:
            return match.suffix.value_or(kEmpty);
        case Field::kSection:
            // Empty where no rule applies at all (an IP address, an empty label).
            return !match.suffix ? kEmpty : kSectionWords[static_cast<int>(match.section)];
        case Field::kName:
            break;
        }
        return line;
    }

    // An empty field: bytes that are there, as memcpy wants even for none.
    static constexpr std::string_view kEmpty = "";
    // By public_suffix::Section.
    static constexpr std::string_view kSectionWords[] = {"-", "icann", "private"};

    std::vector<Field> fields_;
    std::string delimiter_;
    bool from_name_;  // some field is
};

static_assert(static_cast<int>(public_suffix::Verdict::kValid) == 0 &&
              static_cast<int>(public_suffix::Verdict::kSubdomain) == 1 &&
              static_cast<int>(public_suffix::Verdict::kInvalid) == 2);
static_assert(static_cast<int>(public_suffix::Section::kNone) == 0 &&
              static_cast<int>(public_suffix::Section::kIcann) == 1 &&
              static_cast<int>(public_suffix::Section::kPrivate) == 2);

enum class FileOutcome { kJudged, kUnreadable, kTooLong, kOutputFailed };

// A pipe is given a larger buffer than the kernel's 64 KiB, so that a
// writer that keeps ahead (cat, a decompressor) fills whole read blocks and
// the run makes few reads. An unprivileged user may not go past
// /proc/sys/fs/pipe-max-size (1 MiB by default): then the pipe keeps the
// size it has.
constexpr int kPipeSize = 1 << 20;

// Whether reading `fd` can wait for a writer: anything but a regular file
// or a block device.
bool input_may_wait(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return true;
    }
    if (S_ISFIFO(status.st_mode)) {
        const int size = fcntl(fd, F_GETPIPE_SZ);
        if (size >= 0 && size < kPipeSize) {
            (void)fcntl(fd, F_SETPIPE_SZ, kPipeSize);
        }
    }
    return !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

// Whether a read of `fd` would return at once (with bytes, the end of the
// input or an error) rather than wait. When poll fails, as if it would
// wait, so that what is held is written.
bool has_input_ready(int fd) {
    pollfd wanted = {fd, POLLIN, 0};
    return poll(&wanted, 1, 0) > 0;
}

// Waits until a read of `fd` would not fail with EAGAIN. False when poll
// fails, as it then cannot tell.
bool wait_until_readable(int fd) {
    pollfd wanted = {fd, POLLIN, 0};
    for (;;) {
        if (poll(&wanted, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// How the names of one stream went. `error` is the errno of the read that
// failed (kUnreadable), taken where the read returned; `line` is the number,
// counted from 1, of the line too long to hold (kTooLong).
struct StreamResult {
    FileOutcome outcome = FileOutcome::kJudged;
    int error = 0;
    std::uintmax_t line = 0;
};

// Judges every name from `fd`. A read error leaves the name it interrupted
// unjudged: its verdict would be on bytes that are not the whole name.
// So does a line too long for the memory left (the reader's carry cannot
// grow), and the rest of the stream is not read, as a verdict missing from
// the middle would pair the later verdicts with the wrong names.
//
// Input that can keep the reader waiting (`may_wait`: a pipe, a terminal, a
// socket) is asked before each read whether the read would wait, and if so
// the verdicts held are written first: a live stream (tail -f, a co-process)
// is answered as it goes, while a pipe that is kept full (a decompressor
// feeding the run) has its output written in full blocks, as a file has.
// Each stream's output is written at its end.
template <typename Writer>
StreamResult judge_stream(int fd, bool may_wait, batch::RecordReader& reader, Writer& writer, char* block) {
    std::uintmax_t line = 1;  // the number of the next line: one more for each written
    std::string_view records[kRecordsAtOnce];
    for (;;) {
        if (may_wait && writer.pending() && !has_input_ready(fd) && !writer.flush()) {
            return {FileOutcome::kOutputFailed, 0, line};
        }
        const ssize_t got = read(fd, block, kBlockSize);
        if (got < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            // A non-blocking input (whoever opened it set O_NONBLOCK, which
            // the run must not clear: the open file is theirs too) is read
            // as a blocking one would be, the verdicts held written before
            // the wait as before any other.
            if (error == EAGAIN) {
                if (writer.pending() && !writer.flush()) {
                    return {FileOutcome::kOutputFailed, 0, line};
                }
                if (wait_until_readable(fd)) {
                    continue;
                }
            }
            (void)reader.finish();  // the cut name is not judged, nor joined to the next file's first
            return {FileOutcome::kUnreadable, error, line};
        }
        if (got == 0) {
            break;
        }
        reader.feed({block, static_cast<std::size_t>(got)});
        try {
            while (const std::size_t count = reader.next_records(records)) {
                if (!writer.write(std::span(records).first(count), line)) {
                    return {FileOutcome::kOutputFailed, 0, line};
                }
            }
        } catch (const std::bad_alloc&) {
            reader.abandon();
            return {FileOutcome::kTooLong, 0, line};
        }
    }
    // A last line without a line feed (whose judging may need memory too:
    // the case fold's copy); then each stream's verdicts go out at its end,
    // before the next operand is opened (which may be the very file they
    // go to).
    bool written = false;
    try {
        const auto last = reader.finish();
        written = (!last || writer.write({&*last, 1}, line)) && writer.flush();
    } catch (const std::bad_alloc&) {
        reader.abandon();
        return {FileOutcome::kTooLong, 0, line};
    }
    return {written ? FileOutcome::kJudged : FileOutcome::kOutputFailed, 0, line};
}

// True when reading `fd` would read back the verdicts written so far or
// those still to come: it is the very file standard output writes to (the
// same inode of a regular file), and that file is opened for appending or
// already holds something. `f >> f` and `< f >> f` would otherwise read
// their own output for ever, and `g f > f` would read g's verdicts as
// names. An output that is still empty and not appended to is harmless:
// reading it ends at once.
// Whether `fd` is the regular file standard output writes to, whatever it holds.
bool is_the_output_file(int fd) {
    struct stat output, input;
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) && fstat(fd, &input) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

bool is_the_output(int fd) {
    struct stat output;
    if (!is_the_output_file(fd) || fstat(STDOUT_FILENO, &output) != 0) {
        return false;
    }
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return output.st_size > 0 || (flags != -1 && (flags & O_APPEND) != 0);
}

// Moves `fd` to a descriptor of 3 or above, closing the one it had; -1,
// with errno set, when none is left. A descriptor the run opens for itself
// must not take the place of a standard one that was closed when it
// started: a closed standard input would read it, a closed standard output
// or error write into it, and a message or a verdict lost to a closed one
// would go there instead.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// One operand, open for reading: "-" is standard input, which is never
// closed here; any other is the file of that name, closed by close() or at
// the end. `shown` is how a message names the input; when the file could
// not be opened, `fd` is -1 and `error` the errno of open.
struct Operand {
    explicit Operand(const char* file)
        : is_stdin(std::strcmp(file, "-") == 0), shown(is_stdin ? "standard input" : file),
          fd(is_stdin ? STDIN_FILENO : above_standard(open(file, O_RDONLY | O_CLOEXEC))), error(fd < 0 ? errno : 0) {}
    ~Operand() { close(); }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    void close() {
        if (!is_stdin && fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }

    const bool is_stdin;
    const char* const shown;
    int fd;
    const int error;
};

// Says that line `line` of the input `shown` was too long for the memory
// left, once `flush` (which returns false when the output fails) has
// written the verdicts before it, so that they come first. False, and
// nothing said, when they could not be written.
template <typename Flush>
bool say_out_of_memory(Flush&& flush, const char* program, const char* shown, std::uintmax_t line) {
    if (!flush()) {
        return false;
    }
    const std::string number = std::to_string(line);  // short enough not to allocate
    Message().add(program).add(": ").add_file_name(shown).add(": line ").add(number).add(": out of memory\n");
    return true;
}

// Judges the names of one operand ("-" is standard input); says on standard
// error why a file could not be opened or read, or was refused.
template <typename Writer>
FileOutcome judge_file(const char* program, const char* file, batch::RecordReader& reader, Writer& writer,
                       char* block) {
    Operand operand(file);
    const char* const shown = operand.shown;
    if (operand.fd < 0) {
        complain(program, file, operand.error);
        return FileOutcome::kUnreadable;
    }
    if (is_the_output(operand.fd)) {
        complain(program, shown, "Is the output file");
        return FileOutcome::kUnreadable;
    }
    const StreamResult result = judge_stream(operand.fd, input_may_wait(operand.fd), reader, writer, block);
    // Closed before anything more is written: a writer still feeding a pipe
    // need not wait on a run that has stopped reading it.
    operand.close();
    if (result.outcome == FileOutcome::kUnreadable) {
        // After the verdicts of the lines read before the error, as the
        // message on a line too long comes, in a stream that merges both.
        if (!writer.flush()) {
            return FileOutcome::kOutputFailed;
        }
        complain(program, shown, result.error);
    }
    if (result.outcome == FileOutcome::kTooLong &&
        !say_out_of_memory([&writer] { return writer.flush(); }, program, shown, result.line)) {
        return FileOutcome::kOutputFailed;
    }
    return result.outcome;
}

std::string revision_line() {
    return "public suffix list revision " + std::string(public_suffix::list_revision()) + "\n";
}

// Writes `text` alone to standard output, as --help and --version do.
int print(const char* program, std::string_view text) {
    batch::OutputBuffer out(STDOUT_FILENO, text.size() + 1);
    if (out.append(text) && out.flush()) {
        return 0;
    }
    return output_failed(program, out.error());
}

// Judges the names of every operand in turn; the exit status so far.
template <typename Writer>
int judge_files(const char* program, const Options& options, Writer&& writer, batch::RecordReader& reader,
                char* block) {
    int status = 0;
    for (const char* file : options.files) {
        const FileOutcome outcome = judge_file(program, file, reader, writer, block);
        if (outcome == FileOutcome::kOutputFailed) {
            break;
        }
        if (outcome != FileOutcome::kJudged) {
            status = kTrouble;
        }
    }
    return status;
}

// ---- -j: blocks of names judged on several threads ----
//
// The main thread reads each operand into blocks that end at a delimiter
// (a record longer than a block makes its block grow, as the record reader's
// carry does), N judging threads format the output of a block each, and one
// writing thread writes the blocks' output in input order. The blocks go
// round a ring of a few per judging thread, so memory stays bounded whatever
// the input. What a single-threaded run says about an operand (it cannot be
// opened or read, it is the output file, a line too long) travels in the
// ring too, so that it comes out where that run would say it, and is said
// by the writing thread.

// A block of whole records of one operand, or what became of the operand.
struct Block {
    enum class Kind : unsigned char { kRecords, kUnopenable, kUnreadable, kRefused, kTooLong };
    Kind kind = Kind::kRecords;
    std::size_t stream = 0;       // the operand's index
    const char* shown = nullptr;  // how a message names it
    int error = 0;                // kUnopenable, kUnreadable: the errno
    // kRecords: the bytes, whole records (the operand's last may lack its
    // delimiter: the judge's reader.finish() gives it).
    std::unique_ptr<char[]> input;
    std::size_t capacity = 0, size = 0;
    // Filled by the judging thread: the block's output, how many records it
    // held, and whether one was too long for the memory left (the output
    // then ends before it).
    batch::GrowingBuffer output{kBlockSize / 2};
    std::uintmax_t records = 0;
    bool out_of_memory = false;
    bool judged = false;
};

// What a block's input holds before a long record makes it grow.
constexpr std::size_t kBlockInput = 2 * kBlockSize;

// Gives `block` an input of kBlockInput bytes. Every block has one from the
// start, so that the memory a run needs for its blocks is taken before the
// first name is read (or the run cannot start): a block that came to need
// it later, memory gone, would be reported as a line too long for a line
// that is not there.
void give_base_input(Block& block) {
    block.input.reset();
    block.input.reset(new char[kBlockInput]);
    block.capacity = kBlockInput;
}

// The ring of blocks and the counts that say which thread holds which: the
// reader fills blocks [written, written + size), the judges take
// [taken, filled) in turn, the writer waits for block `written` to be
// judged. Counts only grow; block i is blocks_[i % size].
class Ring {
public:
    // Two blocks a judge, and up to four more: while one judge is slow (its
    // core taken by the reader or the writer for a while), the others go on
    // with the blocks after its, where with two a judge they soon wait for
    // it (bench/batch_throughput.py's -j rows show the difference).
    explicit Ring(std::size_t judges) : blocks_(2 * judges + 2 + std::min<std::size_t>(4 * judges, 32)) {
        for (Block& block : blocks_) {
            give_base_input(block);
        }
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            wake_[0] = wake_[1] = -1;
        }
        wake_[0] = above_standard(wake_[0]);
        wake_[1] = above_standard(wake_[1]);
        if (wake_[0] < 0 || wake_[1] < 0) {  // without one end the other is no use
            for (int& fd : wake_) {
                if (fd >= 0) {
                    close(fd);
                }
                fd = -1;
            }
        }
    }
    ~Ring() {
        for (const int fd : wake_) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // The reader, before a read of `fd` that may wait for a writer: waits
    // until it has input or the run has stopped, so that a failed output
    // ends the run even while the input is idle. False once stopped.
    bool wait_for_input(int fd) {
        pollfd wanted[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (poll(wanted, wake_[0] >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
        }
        return !stopped();
    }

    // The reader: the next free block, or nullptr once the run has stopped
    // (the output failed).
    Block* acquire() {
        std::unique_lock lock(mutex_);
        to_reader_.wait(lock, [this] { return stopped_ || filled_ < written_ + blocks_.size(); });
        return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
    }
    // Hands the block acquire() gave on to the judges.
    void submit() {
        const std::lock_guard lock(mutex_);
        ++filled_;
        to_judges_.notify_one();
    }
    // Waits until everything submitted has been written out (or the run has stopped).
    void drain() {
        std::unique_lock lock(mutex_);
        to_reader_.wait(lock, [this] { return stopped_ || flushed_ == filled_; });
    }
    void end_of_input() {
        const std::lock_guard lock(mutex_);
        reading_done_ = true;
        to_judges_.notify_all();
        to_writer_.notify_one();
    }

    // A judge: the next block to judge, or nullptr when no more will come.
    Block* take() {
        std::unique_lock lock(mutex_);
        to_judges_.wait(lock, [this] { return stopped_ || taken_ < filled_ || reading_done_; });
        return stopped_ || taken_ == filled_ ? nullptr : &blocks_[taken_++ % blocks_.size()];
    }
    void judged(Block& block) {
        const std::lock_guard lock(mutex_);
        block.judged = true;
        if (&block == &blocks_[written_ % blocks_.size()]) {
            to_writer_.notify_one();
        }
    }

    // The writer: the next block in input order once it is judged, or
    // nullptr when the input has ended and all is written, or the run has
    // stopped.
    Block* next_judged() {
        std::unique_lock lock(mutex_);
        to_writer_.wait(lock, [this] {
            return stopped_ || (written_ < filled_ && blocks_[written_ % blocks_.size()].judged) ||
                   (reading_done_ && written_ == filled_);
        });
        return stopped_ || written_ == filled_ ? nullptr : &blocks_[written_ % blocks_.size()];
    }
    // The block next_judged() gave is written (into the output buffer) and
    // free again. Returns the count written when that is all the reader
    // has submitted, else 0: what is held should then go out, as the next
    // block may be long in coming (a live stream).
    std::size_t written() {
        const std::lock_guard lock(mutex_);
        blocks_[written_ % blocks_.size()].judged = false;
        ++written_;
        to_reader_.notify_one();
        return written_ == filled_ ? written_ : 0;
    }
    // The output of the first `count` blocks has been written out.
    void flushed(std::size_t count) {
        const std::lock_guard lock(mutex_);
        flushed_ = count;
        to_reader_.notify_one();
    }
    // The output failed: every thread stops where it is.
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        to_reader_.notify_all();
        to_judges_.notify_all();
        to_writer_.notify_all();
        if (wake_[1] >= 0) {  // a hang-up wakes a reader waiting in wait_for_input
            close(wake_[1]);
            wake_[1] = -1;
        }
    }
    bool stopped() {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }

    // The operand whose rest the writer drops (a line too long to judge),
    // so that the reader need not read it further.
    std::atomic<std::size_t> abandoned{SIZE_MAX};

private:
    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable to_reader_, to_judges_, to_writer_;
    std::size_t filled_ = 0, taken_ = 0, written_ = 0, flushed_ = 0;
    bool reading_done_ = false, stopped_ = false;
    int wake_[2];  // stop() closes [1]; the reader polls [0] beside its input
};

// Gives back a block's input once a long record has made it large (the
// base size is had again at once, from the memory just freed).
void shrink_input(Block& block) {
    if (block.capacity > 2 * kBlockInput) {
        block.capacity = 0;
        give_base_input(block);
    }
}

// Makes room in `block` for `more` bytes after its first `used`, keeping those.
void reserve_input(Block& block, std::size_t used, std::size_t more) {
    if (block.capacity - used >= more) {
        return;
    }
    std::size_t capacity = std::max(block.capacity, kBlockInput);
    while (capacity - used < more) {
        capacity *= 2;
    }
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (used != 0) {
        std::memcpy(larger.get(), block.input.get(), used);
    }
    block.input = std::move(larger);
    block.capacity = capacity;
}

// The reader: every operand, in blocks of whole records, into the ring.
void read_operands(const char* program, const Options& options, Ring& ring) {
    (void)program;
    std::string carry;  // the unfinished record at the end of the last block
    Block* block = nullptr;
    const auto send = [&](Block::Kind kind, std::size_t stream, const char* shown, int error) {
        block->kind = kind;
        block->stream = stream;
        block->shown = shown;
        block->error = error;
        ring.submit();
        block = nullptr;
    };
    for (std::size_t stream = 0; stream < options.files.size(); ++stream) {
        if ((block == nullptr && (block = ring.acquire()) == nullptr) || ring.stopped()) {
            return;
        }
        const char* const file = options.files[stream];
        const Operand operand(file);
        const char* const shown = operand.shown;
        const int fd = operand.fd;
        if (fd < 0) {
            send(Block::Kind::kUnopenable, stream, file, operand.error);
            continue;
        }
        // Whether the output file holds anything yet depends on what the
        // blocks before have written: they are written out first.
        if (is_the_output_file(fd)) {
            ring.drain();
            if (is_the_output(fd)) {
                send(Block::Kind::kRefused, stream, shown, 0);
                continue;
            }
        }
        const bool may_wait = input_may_wait(fd);  // and a pipe gets a larger buffer
        carry.clear();
        for (bool more = true; more;) {
            if (block == nullptr && (block = ring.acquire()) == nullptr) {
                break;
            }
            if (ring.abandoned.load(std::memory_order_relaxed) == stream) {
                break;
            }
            std::size_t used = 0;
            try {
                shrink_input(*block);
                reserve_input(*block, 0, carry.size() + kBlockSize);
                std::memcpy(block->input.get(), carry.data(), carry.size());
                used = carry.size();
                carry.clear();
                // Reads until the block holds a delimiter, or the input ends.
                for (;;) {
                    reserve_input(*block, used, kBlockSize / 4);
                    if (may_wait && !ring.wait_for_input(fd)) {
                        more = false;
                        break;
                    }
                    const ssize_t got =
                        read(fd, block->input.get() + used, std::min(kBlockSize, block->capacity - used));
                    if (got < 0 && errno == EINTR) {
                        continue;
                    }
                    // A non-blocking input is waited for, as on one thread.
                    if (got < 0 && errno == EAGAIN) {
                        if (!ring.wait_for_input(fd)) {
                            more = false;
                            break;
                        }
                        continue;
                    }
                    if (got < 0) {
                        // The cut record is not judged.
                        send(Block::Kind::kUnreadable, stream, shown, errno);
                        more = false;
                        break;
                    }
                    if (got == 0) {
                        if (used != 0) {
                            block->size = used;
                            send(Block::Kind::kRecords, stream, shown, 0);
                        }
                        more = false;
                        break;
                    }
                    const char* const start = block->input.get();
                    const void* const last = memrchr(start + used, options.delimiter, static_cast<std::size_t>(got));
                    used += static_cast<std::size_t>(got);
                    if (last != nullptr) {
                        const std::size_t end = static_cast<const char*>(last) - start + 1;
                        carry.assign(start + end, used - end);
                        block->size = end;
                        send(Block::Kind::kRecords, stream, shown, 0);
                        break;
                    }
                    if (ring.stopped() || ring.abandoned.load(std::memory_order_relaxed) == stream) {
                        more = false;
                        break;
                    }
                }
            } catch (const std::bad_alloc&) {
                // A record too long for the memory left: the blocks before
                // it are written, then the message; the rest is not read.
                block->input.reset();
                block->capacity = 0;
                std::string().swap(carry);
                try {
                    give_base_input(*block);
                } catch (const std::bad_alloc&) {
                    // Left without: reserve_input tries again when the block is next used.
                }
                send(Block::Kind::kTooLong, stream, shown, 0);
                more = false;
            }
        }
    }
}

// A judge: formats the output of blocks until no more come. Its writer
// writes into `out`, whose bytes are then swapped into the block.
template <typename Writer>
void judge_blocks(const Options& options, Ring& ring) {
    batch::GrowingBuffer out(kBlockSize / 2);
    Writer writer(options, out);
    batch::RecordReader reader(options.delimiter);
    std::string_view names[kRecordsAtOnce];
    while (Block* const block = ring.take()) {
        if (block->kind == Block::Kind::kRecords) {
            out.clear();
            std::uintmax_t records = 0;  // whose output is written
            block->out_of_memory = false;
            try {
                reader.feed({block->input.get(), block->size});
                while (const std::size_t count = reader.next_records(names)) {
                    writer.write(std::span(names).first(count), records);
                }
                if (const auto last = reader.finish()) {
                    writer.write({&*last, 1}, records);
                }
            } catch (const std::bad_alloc&) {
                reader.abandon();
                block->out_of_memory = true;
            }
            block->records = records;
            std::swap(out, block->output);
        }
        ring.judged(*block);
    }
}

// The writer: each block's output in input order, and the messages, as a
// single-threaded run writes and says them; the exit status so far.
// A failed write stops the run; out.error() says why.
int write_blocks(const char* program, Ring& ring, batch::OutputBuffer& out) {
    int status = 0;
    std::size_t stream = SIZE_MAX;
    std::uintmax_t line = 1;  // of the current operand, counted from 1
    bool dropping = false;    // the rest of the current operand
    while (Block* const block = ring.next_judged()) {
        if (block->stream != stream) {
            if (!out.flush()) {
                break;
            }
            stream = block->stream;
            line = 1;
            dropping = false;
        }
        bool too_long = false;
        if (!dropping) {
            switch (block->kind) {
            case Block::Kind::kRecords:
                if (!out.append(block->output.view())) {
                    ring.stop();
                    return status;
                }
                line += block->records;
                too_long = block->out_of_memory;
                break;
            case Block::Kind::kUnreadable:
                // After the verdicts before the error, as on one thread.
                if (!out.flush()) {
                    ring.stop();
                    return status;
                }
                [[fallthrough]];
            case Block::Kind::kUnopenable:
                complain(program, block->shown, block->error);
                status = kTrouble;
                break;
            case Block::Kind::kRefused:
                complain(program, block->shown, "Is the output file");
                status = kTrouble;
                break;
            case Block::Kind::kTooLong:
                too_long = true;
                break;
            }
        }
        block->output.clear_and_shrink(kBlockSize);
        if (too_long) {
            if (!say_out_of_memory([&out] { return out.flush(); }, program, block->shown, line)) {
                break;
            }
            status = kTrouble;
            dropping = true;
            ring.abandoned.store(stream, std::memory_order_relaxed);
        }
        if (const std::size_t count = ring.written(); count != 0) {
            if (!out.flush()) {
                break;
            }
            ring.flushed(count);
        }
    }
    if (out.error() != 0) {
        ring.stop();
    }
    return status;
}

// Starts `run` on a thread of its own with a stack of modest size (the
// default would take 8 MiB of address space per thread); false if the
// thread cannot be made.
bool start_thread(pthread_t& thread, std::function<void()>& run) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    (void)pthread_attr_setstacksize(&attributes, kThreadStack);
    const int error = pthread_create(
        &thread, &attributes,
        [](void* what) -> void* {
            (*static_cast<std::function<void()>*>(what))();
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    return error == 0;
}

// Judges every operand with `judges` judging threads; the exit status, or
// -1 when not even one judging thread and the writing thread could be
// started (nothing has been read then).
template <typename Writer>
int judge_files_in_parallel(const char* program, const Options& options, std::size_t judges) {
    // The threads allocate little and seldom; one arena for all keeps the
    // address space small (each thread's own would reserve 64 MiB).
    (void)mallopt(M_ARENA_MAX, 1);
    Ring ring(judges);
    batch::OutputBuffer out(STDOUT_FILENO, kBlockSize);
    int status = 0;
    std::function<void()> judge = [&] { judge_blocks<Writer>(options, ring); };
    std::function<void()> write = [&] { status = write_blocks(program, ring, out); };
    std::vector<pthread_t> threads;
    threads.reserve(judges + 1);
    for (std::size_t i = 0; i < judges; ++i) {
        pthread_t thread;
        if (!start_thread(thread, judge)) {
            break;
        }
        threads.push_back(thread);
    }
    pthread_t writer;
    const bool started = !threads.empty() && start_thread(writer, write);
    if (started) {
        read_operands(program, options, ring);
    } else {
        ring.stop();
    }
    ring.end_of_input();
    for (const pthread_t thread : threads) {
        pthread_join(thread, nullptr);
    }
    if (!started) {
        return -1;
    }
    pthread_join(writer, nullptr);
    if (!out.flush()) {
        return output_failed(program, out.error());
    }
    return status;
}

// The cores this run may use, as sched_getaffinity shows them; 1 when it cannot tell.
std::size_t available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

// Returns run.operator()<Writer>() for the writer that the options ask for,
// writing to an Out.
template <typename Out, typename Run>
int with_writer(const Options& options, Run run) {
    if (wants_verdict_only(options)) {
        return options.fold_case ? run.template operator()<VerdictWriter<true, Out>>()
                                 : run.template operator()<VerdictWriter<false, Out>>();
    }
    return options.fold_case ? run.template operator()<FieldWriter<true, Out>>()
                             : run.template operator()<FieldWriter<false, Out>>();
}

int run(const char* program, int argc, char* argv[]) {
    const Options options = parse_options(program, argc, argv);
    switch (options.action) {
    case Options::Action::kHelp:
        return print(program, std::string(kHelp) + "\nThis build holds the " + revision_line());
    case Options::Action::kVersion:
        return print(program, "domaincheck-batch " DOMAINCHECK_VERSION "\n" + revision_line());
    case Options::Action::kMisuse:
        say({"Try '", program, " --help' for more information.\n"});
        return kTrouble;
    case Options::Action::kJudge:
        break;
    }

    const std::size_t jobs = options.jobs != 0 ? options.jobs : available_cores();
    if (jobs > 1) {
        const int status = with_writer<batch::GrowingBuffer>(options, [&]<typename Writer>() {
            return judge_files_in_parallel<Writer>(program, options, jobs);
        });
        if (status >= 0) {
            return status;
        }
        // No thread could be started: judged on this one, as -j 1.
    }

    batch::OutputBuffer out(STDOUT_FILENO, kBlockSize);
    batch::RecordReader reader(options.delimiter);
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    const int status = with_writer<batch::OutputBuffer>(options, [&]<typename Writer>() {
        return judge_files(program, options, Writer(options, out), reader, block.get());
    });
    if (!out.flush()) {
        return output_failed(program, out.error());
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    // SIGPIPE keeps the action the run was started with: by default a
    // reader that has gone ends the run at once, silently, as it ends other
    // filters. A file size limit must not end it that way: the write fails
    // with EFBIG instead, and is reported as any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // An empty argv[0] (what Linux gives a program started with none) would
    // leave messages without a name; getopt_long takes its name from there.
    if (argc > 0 && argv[0] != nullptr && argv[0][0] == '\0') {
        argv[0] = const_cast<char*>(kName);
    }
    const char* const program = argc > 0 && argv[0] != nullptr ? argv[0] : kName;
    try {
        return run(program, argc, argv);
    } catch (const std::bad_alloc&) {
        // The buffers taken at start, the list of operands or the help
        // text: the reader reports a line it cannot hold itself, so this
        // comes before anything is judged.
        say({program, ": out of memory\n"});
        return kTrouble;
    }
}
