// The MPEG stream analyser on a 512 MiB program stream on disk: a whole-file
// AnalyseFile and a GetMpeg2Duration, in MB/s of the file's length over the
// time that passed (the read's system time counts) and as ratios to a plain
// sequential read of the same file in the same run (goal: AnalyseFile at most
// twice the read's time). GetMpeg2Duration of a file this large reads its
// start and its last 2 MiB only. The file is written once into a temporary folder
// (2 kB packs, each a video packet of one frame stamped 40 ms after the one
// before and an audio packet) and read from the page cache by every case.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/support/TempDir.h"
#include "tests/support/TiledProgramStream.h"

namespace {

constexpr uint64_t kFileBytes = uint64_t{512} << 20;

const std::string& StreamFile() {
    static qn::test::TempDir dir("qn-bench-analyser");
    static const std::string path = [] {
        const std::string p = dir.path() + "/stream.mpg";
        const qn::test::TiledProgramStream stream(
            true, 2048, [](uint64_t k) { return static_cast<int64_t>(k) * 3600; },
            [](uint64_t k) { return static_cast<int64_t>(k) * 3600 + 1800; });
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<uint8_t> block(4 << 20);
        bool ok = fd >= 0;
        for (uint64_t at = 0; ok && at < kFileBytes; at += block.size()) {
            stream(at, block.data(), block.size());
            ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
        }
        if (fd >= 0) {
            ::close(fd);
        }
        if (!ok) {
            std::fprintf(stderr, "bench-graphs: cannot write %s\n", p.c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

void BM_SequentialRead(benchmark::State& state) {
    const std::string& path = StreamFile();
    std::vector<uint8_t> block(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t total = 0;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) {
            total += static_cast<uint64_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_AnalyseFile(benchmark::State& state) {
    const std::string& path = StreamFile();
    for (auto _ : state) {
        CMpegStreamAnalyser a(path);
        int64_t duration = 0;
        const uint32_t status = a.AnalyseFile("mpg", 100, &duration);
        if (status != kAnalysisPassed) {
            state.SkipWithError("the stream did not pass");
            break;
        }
        benchmark::DoNotOptimize(duration);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_GetMpeg2Duration(benchmark::State& state) {
    const std::string& path = StreamFile();
    for (auto _ : state) {
        CMpegStreamAnalyser a(path);
        int64_t duration = 0;
        if (a.OpenFile() == 0 || a.GetMpeg2Duration(&duration, 25.0f, 0) == 0) {
            state.SkipWithError("no duration");
            break;
        }
        a.CloseFile();
        benchmark::DoNotOptimize(duration);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalyseFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetMpeg2Duration)->Unit(benchmark::kMillisecond)->UseRealTime();
QN_BENCH_RATIO(BM_AnalyseFile, BM_SequentialRead);
QN_BENCH_RATIO(BM_GetMpeg2Duration, BM_SequentialRead);

}  // namespace
