// Main of bench-imaging: runs the benchmarks, then prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/imaging/BenchRatio.h"

namespace qn::bench {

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
            if (run.run_type == Run::RT_Iteration) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.aggregate_name == "median") {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        for (const RatioPair& p : RatioPairs()) {
            const auto o = times_.find(p.ours);
            const auto q = times_.find(p.peer);
            if (o == times_.end() || q == times_.end() || q->second <= 0) continue;
            std::printf("ratio %s / %s: %.2f\n", p.ours.c_str(), p.peer.c_str(), o->second / q->second);
        }
    }

private:
    std::map<std::string, double> times_;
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
