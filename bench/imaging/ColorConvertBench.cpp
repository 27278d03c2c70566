// YUYV <-> BGRA conversion of 720x576 frames in the variant this machine
// selects, against libyuv; and a frame-sized memcpy as the memory floor.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "imaging/core/ImagePrimitives.h"

namespace {

// Times packed YUYV to BGRA conversion and back, ours against libyuv, on one frame size, with a
// plain copy for scale. Every benchmark builds its own Frames before the timed loop, so filling
// the buffers is not measured and both sides of a pair read identical bytes. The ratio lines at
// the end register the pairs for the reporter that runs after the benchmarks.
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kYuyvStep = kWidth * 2;
constexpr int kBgraStep = kWidth * 4;

struct Frames {
    std::vector<uint8_t> yuyv = std::vector<uint8_t>(size_t{kYuyvStep} * kHeight);
    std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t{kBgraStep} * kHeight);
    Frames() {
        uint32_t x = 12345;
        // The fixed seed repeats the same noise in every run. The top byte is kept because the low
        // bits of this generator, taken modulo 2^32, repeat after short periods.
        for (auto& b : yuyv) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        for (auto& b : bgra) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    }
};

void BM_OurYuyvToBgra(benchmark::State& state) {
    Frames f;
    // Runs before the label reads ProcessorVariant, so the label shows the variant selected here.
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    for (auto _ : state) {
        qn::imaging::YuyvToBgra(f.yuyv.data(), kYuyvStep, f.bgra.data(), kBgraStep, kWidth, kHeight, 255);
        // Makes the compiler treat the written pixels as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kYuyvStep} * kHeight);
}

void BM_LibyuvYuy2ToArgb(benchmark::State& state) {
    Frames f;
    for (auto _ : state) {
        libyuv::YUY2ToARGB(f.yuyv.data(), kYuyvStep, f.bgra.data(), kBgraStep, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kYuyvStep} * kHeight);
}

void BM_OurBgraToYuyv(benchmark::State& state) {
    Frames f;
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    for (auto _ : state) {
        qn::imaging::BgraToYuyv(f.bgra.data(), kBgraStep, f.yuyv.data(), kYuyvStep, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // Throughput counts source bytes, here 2880 * 576 = 1,658,880 a frame, twice the YUYV figure;
    // at equal time per frame this direction shows double the rate.
    state.SetBytesProcessed(state.iterations() * int64_t{kBgraStep} * kHeight);
}

void BM_LibyuvArgbToYuy2(benchmark::State& state) {
    Frames f;
    for (auto _ : state) {
        libyuv::ARGBToYUY2(f.bgra.data(), kBgraStep, f.yuyv.data(), kYuyvStep, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kBgraStep} * kHeight);
}

// The memory floor: one YUYV frame (829,440 bytes) copied.
void BM_MemcpyYuyvFrame(benchmark::State& state) {
    Frames f;
    // The vector zero-fills itself, so its pages are already touched before timing starts.
    std::vector<uint8_t> out(f.yuyv.size());
    for (auto _ : state) {
        std::memcpy(out.data(), f.yuyv.data(), f.yuyv.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.yuyv.size()));
}

BENCHMARK(BM_OurYuyvToBgra);
BENCHMARK(BM_LibyuvYuy2ToArgb);
BENCHMARK(BM_OurBgraToYuyv);
BENCHMARK(BM_LibyuvArgbToYuy2);
BENCHMARK(BM_MemcpyYuyvFrame);

// The names become strings and must match the registered ones, or no ratio is printed.
QN_BENCH_RATIO_CPU(BM_OurYuyvToBgra, BM_LibyuvYuy2ToArgb);
QN_BENCH_RATIO_CPU(BM_OurBgraToYuyv, BM_LibyuvArgbToYuy2);

}  // namespace
