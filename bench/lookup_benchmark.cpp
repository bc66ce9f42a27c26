// Nanoseconds per name for the compiled-in lookup, the same list loaded at
// run time (public_suffix::List) and, when built with it, libpsl on its
// built-in data, over the same deterministic corpus; and how long loading
// a list takes: the vendored one, and lists of 60,000 rules of four shapes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef HAVE_LIBPSL
#include <libpsl.h>
#endif

#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"
#include "rule_texts.hpp"

namespace {

constexpr std::size_t kCorpusSize = 10000;

const std::vector<std::string>& corpus() {
    static const auto names = support::make_name_corpus(support::builtin_rule_texts(), kCorpusSize, 7);
    return names;
}

// Calls `lookup` on one name of the corpus an iteration, in corpus order.
template <typename Lookup>
void run_corpus(benchmark::State& state, Lookup lookup) {
    const auto& names = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(names[i]));
        if (++i == names.size()) {
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Domaincheck(benchmark::State& state) {
    run_corpus(state, [](const std::string& name) { return public_suffix::registrable_domain(name); });
}
BENCHMARK(BM_Domaincheck)->Unit(benchmark::kNanosecond);

// look_up: suffix, domain, section and verdict, by both sections or the
// ICANN section alone.
void BM_DomaincheckLookUp(benchmark::State& state) {
    const auto rules = static_cast<public_suffix::Rules>(state.range(0));
    run_corpus(state, [rules](const std::string& name) { return public_suffix::look_up(name, rules); });
}
BENCHMARK(BM_DomaincheckLookUp)
    ->ArgName("icann_only")
    ->Arg(static_cast<int>(public_suffix::Rules::kAll))
    ->Arg(static_cast<int>(public_suffix::Rules::kIcannOnly))
    ->Unit(benchmark::kNanosecond);

// The corpus of the batch benchmark's size, as views, for a loop of look_up
// over all of it, as domaincheck-batch runs one.
constexpr std::size_t kBulkSize = 200000;

const std::vector<std::string_view>& bulk_corpus() {
    static const auto names = support::make_name_corpus(support::builtin_rule_texts(), kBulkSize, 7);
    static const std::vector<std::string_view> views(names.begin(), names.end());
    return views;
}

// An iteration is one pass over the bulk corpus; the rate is in names.
template <typename Pass>
void run_bulk(benchmark::State& state, Pass pass) {
    const auto& names = bulk_corpus();
    std::vector<public_suffix::Match> matches(names.size());
    for (auto _ : state) {
        pass(names, matches);
        benchmark::DoNotOptimize(matches.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

// look_up of one name after another, into a Match each.
void BM_LookUpLoop(benchmark::State& state) {
    const auto rules = static_cast<public_suffix::Rules>(state.range(0));
    run_bulk(state, [rules](const auto& names, auto& matches) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            matches[i] = public_suffix::look_up(names[i], rules);
        }
    });
}
BENCHMARK(BM_LookUpLoop)
    ->ArgName("icann_only")
    ->Arg(static_cast<int>(public_suffix::Rules::kAll))
    ->Arg(static_cast<int>(public_suffix::Rules::kIcannOnly))
    ->Unit(benchmark::kMillisecond);

// look_up_full: both rule sets and their rules in one walk, where two
// look_ups would take two.
void BM_LookUpFullLoop(benchmark::State& state) {
    const auto& names = bulk_corpus();
    std::vector<public_suffix::FullMatch> matches(names.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            matches[i] = public_suffix::look_up_full(names[i]);
        }
        benchmark::DoNotOptimize(matches.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_LookUpFullLoop)->Unit(benchmark::kMillisecond);

// The same, through the vendored list loaded at run time.
const std::string& vendored_text() {
    static const std::string text = [] {
        std::ifstream in(PROJECT_SOURCE_DIR "/public_suffix/public_suffix_list.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return text;
}

const public_suffix::List& loaded_list() {
    static const public_suffix::List list = public_suffix::List::load_text(vendored_text(), "public_suffix_list.dat");
    if (!list.loaded()) {
        std::fprintf(stderr, "%s\n", list.error().message().c_str());
        std::exit(1);
    }
    return list;
}

void BM_LoadedDomaincheck(benchmark::State& state) {
    const public_suffix::List& list = loaded_list();
    run_corpus(state, [&list](const std::string& name) { return list.registrable_domain(name); });
}
BENCHMARK(BM_LoadedDomaincheck)->Unit(benchmark::kNanosecond);

void BM_LoadedLookUpLoop(benchmark::State& state) {
    const auto rules = static_cast<public_suffix::Rules>(state.range(0));
    const public_suffix::List& list = loaded_list();
    run_bulk(state, [rules, &list](const auto& names, auto& matches) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            matches[i] = list.look_up(names[i], rules);
        }
    });
}
BENCHMARK(BM_LoadedLookUpLoop)
    ->ArgName("icann_only")
    ->Arg(static_cast<int>(public_suffix::Rules::kAll))
    ->Arg(static_cast<int>(public_suffix::Rules::kIcannOnly))
    ->Unit(benchmark::kMillisecond);

// Loading the vendored list from its text: checked, compiled, its table
// made, as domaincheck-batch --list does once a run.
void BM_LoadVendoredList(benchmark::State& state) {
    const std::string& text = vendored_text();
    for (auto _ : state) {
        const auto list = public_suffix::List::load_text(text, "public_suffix_list.dat");
        if (!list.loaded()) {
            state.SkipWithError(list.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(list.rule_count());
    }
}
BENCHMARK(BM_LoadVendoredList)->Unit(benchmark::kMillisecond);

// Lists of 60,000 rules, from a fixed seed, in the shapes that stress the
// compiler: one-label rules (short labels, packed in their nodes); two long
// labels each (2.7 MB of label text); rules under a few hundred parents with
// wildcards among them, as a private section grows; and two labels of their
// own each, more nodes than a table indexes, which is refused.
enum class Shape { kShort, kLong, kNested, kRefused };

std::string large_list(Shape shape) {
    std::mt19937 draw(2027);
    const auto label = [&draw](int shortest, int longest) {
        std::string text(std::uniform_int_distribution<int>(shortest, longest)(draw), 'a');
        for (char& c : text) {
            c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(draw));
        }
        return text;
    };
    constexpr int kCount = 60000;
    std::set<std::string> rules;
    std::vector<std::string> parents;
    switch (shape) {
    case Shape::kShort:
        for (int i = 0; i < kCount; ++i) {
            rules.insert(label(3, 12) + std::to_string(i));
        }
        break;
    case Shape::kLong:
        for (int i = 0; i < 600; ++i) {
            parents.push_back(label(30, 63));
        }
        while (rules.size() < kCount) {
            rules.insert(label(30, 63) + "." + parents[draw() % parents.size()]);
        }
        break;
    case Shape::kNested:
        for (int i = 0; i < 400; ++i) {
            static constexpr const char* kTops[] = {"com", "net", "io", "org", "de"};
            parents.push_back(label(2, 10) + "." + kTops[draw() % 5]);
        }
        while (rules.size() < kCount) {
            const std::string rule = label(2, 14) + "." + parents[draw() % parents.size()];
            rules.insert(rule);
            if (draw() % 10 == 0) {
                rules.insert("*." + rule);
            }
        }
        break;
    case Shape::kRefused:
        for (int i = 0; i < kCount; ++i) {
            rules.insert(label(3, 12) + "." + label(3, 12) + std::to_string(i));
        }
        break;
    }
    std::string text = "// ===BEGIN ICANN DOMAINS===\n";
    for (const std::string& rule : rules) {
        text += rule + "\n";
    }
    return text + "// ===END ICANN DOMAINS===\n// ===BEGIN PRIVATE DOMAINS===\n// ===END PRIVATE DOMAINS===\n";
}

void BM_LoadLargeList(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string text = large_list(shape);
    std::size_t rules = 0;
    for (auto _ : state) {
        const auto list = public_suffix::List::load_text(text, "large.dat");
        if (list.loaded() == (shape == Shape::kRefused)) {
            state.SkipWithError(list.loaded() ? "the list was not refused" : list.error().message().c_str());
            break;
        }
        rules = list.rule_count();
    }
    static constexpr const char* kNames[] = {"short", "long", "nested", "refused"};
    state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(rules) + " rules");
}
BENCHMARK(BM_LoadLargeList)->ArgName("shape")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

#ifdef HAVE_LIBPSL
void BM_Libpsl(benchmark::State& state) {
    const psl_ctx_t* psl = psl_builtin();
    run_corpus(state, [psl](const std::string& name) {
        return psl_registrable_domain(psl, name.c_str());
    });
}
BENCHMARK(BM_Libpsl)->Unit(benchmark::kNanosecond);
#endif

// A name as long as one command-line argument may be: 64k one-byte labels.
void BM_Domaincheck128KiBName(benchmark::State& state) {
    std::string name;
    while (name.size() < 128 * 1024 - 4) {
        name += "a.";
    }
    name += "com";
    for (auto _ : state) {
        benchmark::DoNotOptimize(public_suffix::registrable_domain(name));
    }
    state.SetLabel(std::to_string(name.size()) + " bytes");
}
BENCHMARK(BM_Domaincheck128KiBName)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration (the median, with repetitions),
// to print the ratio at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string& args = run.run_name.args;
                nanoseconds[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const public_suffix::RuleTable& rules = public_suffix::builtin_rules();
    const std::size_t node_bytes = rules.node_count * sizeof(public_suffix::Node);
    const std::size_t bucket_bytes = rules.bucket_count * sizeof(std::uint16_t);
    benchmark::AddCustomContext("list revision", rules.revision);
    benchmark::AddCustomContext("table bytes",
        std::to_string(node_bytes + bucket_bytes + rules.labels_size) + " (" +
        std::to_string(node_bytes) + " of nodes, " + std::to_string(bucket_bytes) + " of hash buckets, " +
        std::to_string(rules.labels_size) + " of labels)");
    benchmark::AddCustomContext("corpus names", std::to_string(corpus().size()));
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& ns = reporter.nanoseconds;
    if (ns.contains("BM_Domaincheck") && ns.contains("BM_Libpsl")) {
        std::printf("libpsl / domaincheck per name: %.1f / %.1f ns = %.1fx\n",
                    ns.at("BM_Libpsl"), ns.at("BM_Domaincheck"),
                    ns.at("BM_Libpsl") / ns.at("BM_Domaincheck"));
    }
    // A loaded list's lookups against the compiled-in list's, on the same names.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_LoadedDomaincheck", "BM_Domaincheck"},
        {"BM_LoadedLookUpLoop/icann_only:0", "BM_LookUpLoop/icann_only:0"},
        {"BM_LoadedLookUpLoop/icann_only:1", "BM_LookUpLoop/icann_only:1"},
    };
    for (const auto& [loaded, compiled] : pairs) {
        if (ns.contains(loaded) && ns.contains(compiled)) {
            std::printf("loaded / compiled-in, %s: %.3fx\n", compiled, ns.at(loaded) / ns.at(compiled));
        }
    }
    return 0;
}
