// domaincheck-batch: the verdict of domaincheck ("valid", "subdomain" or
// "invalid") for every name in its input, one name a line, in input order;
// or chosen fields of each name: its registrable domain, public suffix, the
// section of the list the suffix's rule is from, the name as read.
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "hosts.hpp"
#include "input.hpp"
#include "list_file.hpp"
#include "judge.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "output_buffer.hpp"
#include "pipeline.hpp"
#include "public_suffix/public_suffix.hpp"
#include "threads.hpp"

namespace {

constexpr const char* kName = "domaincheck-batch";

std::string revision_line() {
    return "public suffix list revision " + std::string(public_suffix::list_revision()) + "\n";
}

// Which list a run judges by, as --version says it: its revision, where it
// is from, and how many rules it holds.
std::string list_line(const public_suffix::List& list) {
    std::string line = "public suffix list revision ";
    line.append(list.revision());
    line.append(" (");
    if (list.is_builtin()) {
        line.append("compiled in");
    } else {
        batch::quote_file_name(list.source(), [&line](std::string_view piece) { line.append(piece); });
    }
    const std::size_t rules = list.rule_count();
    line.append(", ");
    line.append(std::to_string(rules));
    line.append(rules == 1 ? " rule)\n" : " rules)\n");
    return line;
}

// Loads the list file --list names; says why and returns false when it
// cannot be used.
bool load_list(const char* program, const char* path, public_suffix::List& list) {
    list = public_suffix::List::load_file(path);
    if (list.loaded()) {
        return true;
    }
    const public_suffix::ListError& error = list.error();
    // Out of memory, the error names no file; the run still knows it.
    std::string file;
    batch::quote_file_name(error.file.empty() ? std::string_view(path) : std::string_view(error.file),
                           [&file](std::string_view piece) { file.append(piece); });
    batch::say({program, ": ", public_suffix::list_error_message(file, error.line, error.reason), "\n"});
    return false;
}

// Writes `text` alone to standard output, as --help and --version do.
int print(const char* program, std::string_view text) {
    batch::OutputBuffer out(STDOUT_FILENO, text.size() + 1);
    if (out.append(text) && out.flush()) {
        return 0;
    }
    return batch::output_failed(program, out.error());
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

// Judges every operand on `jobs` judging threads, or on this one: where
// fewer threads than asked for (or none but this one) can be had, with
// those, and the output is the same.
template <typename Judge>
int judge_operands(const char* program, const batch::Options& options, std::size_t jobs) {
    batch::OutputBuffer out(STDOUT_FILENO, batch::kBlockSize);
    batch::OrderedWriter<Judge> writer(program, options, out);
    batch::InlinePipeline<Judge> single(options, writer);
    std::unique_ptr<batch::ThreadedPipeline<Judge>> threaded;
    if (jobs > 1) {
        threaded = batch::ThreadedPipeline<Judge>::start(options, writer, single, jobs);
    }
    if (threaded == nullptr && !single.start()) {
        throw std::bad_alloc();
    }
    batch::Pipeline* pipeline = threaded != nullptr ? static_cast<batch::Pipeline*>(threaded.get()) : &single;
    batch::read_operands(options, pipeline);
    if (threaded != nullptr) {
        threaded->finish();
    }
    if (!out.flush()) {
        return batch::output_failed(program, out.error());
    }
    return writer.status();
}

// A run of --url or --idna, in a build without ICU (the static command),
// goes on in its companion domaincheck-batch-icu, the same program linked
// with ICU: beside this program in a build tree, in DOMAINCHECK_BATCH_ICU_DIR
// from it when installed. The command line and the open files stay as they
// are, and so does the name that messages give.
int run_companion(const char* program, char* argv[]) {
    char self[4096];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof self);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof self) {
        batch::say({program, ": --url and --idna need domaincheck-batch-icu, which cannot be found: where this "
                             "program is cannot be read from /proc/self/exe\n"});
        return batch::kTrouble;
    }
    std::string folder(self, static_cast<std::size_t>(size));
    folder.erase(folder.rfind('/') + 1);
    std::string failed;  // a companion that is there but cannot be run, and why
    for (const std::string& companion :
         {folder + "domaincheck-batch-icu", folder + DOMAINCHECK_BATCH_ICU_DIR "/domaincheck-batch-icu"}) {
        execv(companion.c_str(), argv);
        if (errno != ENOENT && failed.empty()) {
            failed = companion + ": " + std::strerror(errno);
        }
    }
    if (!failed.empty()) {
        batch::say({program, ": ", failed, "\n"});
    } else {
        batch::say({program, ": --url and --idna need domaincheck-batch-icu, which is not installed with this program\n"});
    }
    return batch::kTrouble;
}

// judge_operands with the judge that the options ask for.
int judge_operands(const char* program, const batch::Options& options) {
    const std::size_t jobs = options.jobs != 0 ? options.jobs : available_cores();
    return batch::with_judge(options, [&]<typename Judge>() { return judge_operands<Judge>(program, options, jobs); });
}

int run(const char* program, int argc, char* argv[]) {
    batch::Options options = batch::parse_options(program, argc, argv);
    switch (options.action) {
    case batch::Options::Action::kHelp:
        return print(program, std::string(batch::kHelp) + "\nThis build holds the " + revision_line());
    case batch::Options::Action::kMisuse:
        batch::say({"Try '", program, " --help' for more information.\n"});
        return batch::kTrouble;
    case batch::Options::Action::kVersion:
    case batch::Options::Action::kJudge:
        break;
    }
    if (options.action == batch::Options::Action::kJudge && options.conversion != batch::Conversion::kNone &&
        !batch::kCanConvertHosts) {
        return run_companion(program, argv);
    }
    // A list that cannot be used stops the run before any operand is opened.
    if (options.list_file != nullptr && !load_list(program, options.list_file, options.list)) {
        return batch::kTrouble;
    }
    if (options.action == batch::Options::Action::kVersion) {
        return print(program, "domaincheck-batch " DOMAINCHECK_VERSION "\n" + list_line(options.list));
    }
    return judge_operands(program, options);
}

}  // namespace

int main(int argc, char* argv[]) {
    // SIGPIPE keeps the action the run was started with: by default a
    // reader that has gone ends the run at once, silently, as it ends other
    // filters. A file size limit must not end it that way: the write fails
    // with EFBIG instead, and is reported as any other failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    // The threads take their memory at the start and never allocate again:
    // one arena for all (each thread's own would reserve 64 MiB of address
    // space). Blocks are mapped and unmapped whole, so that memory a long
    // line took is given back, not kept in the heap.
    (void)mallopt(M_ARENA_MAX, 1);
    (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
        batch::say({program, ": out of memory\n"});
        return batch::kTrouble;
    }
}
