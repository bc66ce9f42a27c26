// Nanoseconds per name for the compiled-in lookup and, when built with it,
// libpsl on its built-in data, over the same deterministic corpus.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef HAVE_LIBPSL
#include <libpsl.h>
#endif

#include "name_corpus.hpp"
#include "public_suffix/public_suffix.hpp"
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
                nanoseconds[run.run_name.function_name] =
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
    return 0;
}
