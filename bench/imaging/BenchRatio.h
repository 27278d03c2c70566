// Ratio lines for bench-imaging: after all benchmarks have run, the main
// prints "ratio <ours> / <peer>: x.xx" for every registered pair whose two
// benchmarks ran (real time per iteration; the median when repeated).
//
//   QN_BENCH_RATIO(BM_OurThing, BM_PeerThing);
//
// Pairs of single-threaded work meant to run pinned to one core compare the
// CPU time of the benchmark's thread instead, which the other processes
// sharing that core on a busy machine do not inflate; the line then reads
// "ratio <ours> / <peer> (cpu): x.xx".
//
//   QN_BENCH_RATIO_CPU(BM_OurThing, BM_PeerThing);
//
// The names are the benchmark names as registered (BENCHMARK(fn) registers
// the name of fn; arguments append "/arg").
#pragma once

#include <string>
#include <vector>

namespace qn::bench {

struct RatioPair {
    std::string ours;
    std::string peer;
    bool cpuTime = false;
};

std::vector<RatioPair>& RatioPairs();

// Benchmark names carry no spaces; the formatter may put some around the '/'
// of argument lists in the macro's arguments, so they are left out here.
inline std::string BenchmarkName(const char* text) {
    std::string name;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c != ' ') name += *c;
    return name;
}

struct RatioRegistrar {
    RatioRegistrar(const char* ours, const char* peer, bool cpuTime = false) {
        RatioPairs().push_back({BenchmarkName(ours), BenchmarkName(peer), cpuTime});
    }
};

}  // namespace qn::bench

#define QN_BENCH_RATIO_CAT2(a, b) a##b
#define QN_BENCH_RATIO_CAT(a, b) QN_BENCH_RATIO_CAT2(a, b)
#define QN_BENCH_RATIO(ours, peer) \
    static ::qn::bench::RatioRegistrar QN_BENCH_RATIO_CAT(qnBenchRatio_, __LINE__)(#ours, #peer)
#define QN_BENCH_RATIO_CPU(ours, peer) \
    static ::qn::bench::RatioRegistrar QN_BENCH_RATIO_CAT(qnBenchRatio_, __LINE__)(#ours, #peer, true)
