// Main of bench-imaging: runs the benchmarks, then prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/imaging/BenchRatio.h"

namespace qn::bench {

// Remembers each benchmark's time by name while the console output goes on as usual, then divides
// the times of registered pairs. The pairs come from static RatioRegistrar objects, which run
// before main, so the list is a function-local static, built on first use whatever the
// initialisation order. PrintRatios has to follow RunSpecifiedBenchmarks, which fills the times.
std::vector<RatioPair>& RatioPairs() {
    static std::vector<RatioPair> pairs;
    return pairs;
}

namespace {

// Passes every run to the console and remembers its time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs give their time; with repetitions the median wins.
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            // Repetitions share one run_name with their aggregates, so each overwrites the one
            // before and the median, reported last, stays.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        for (const RatioPair& p : RatioPairs()) {
            const auto o = times_.find(p.ours);
            const auto q = times_.find(p.peer);
            // A benchmark filter can leave out either side.
            if (o == times_.end() || q == times_.end()) continue;
            const double ours = p.cpuTime ? o->second.cpu : o->second.real;
            const double peer = p.cpuTime ? q->second.cpu : q->second.real;
            if (peer <= 0) continue;
            // Below 1 ours is faster: 50 against 100 prints 0.50.
            std::printf("ratio %s / %s%s: %.2f\n", p.ours.c_str(), p.peer.c_str(), p.cpuTime ? " (cpu)" : "",
                        ours / peer);
        }
    }

private:
    struct Times {
        double real;
        double cpu;
    };
    std::map<std::string, Times> times_;
};

}  // namespace
}  // namespace qn::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qn::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
