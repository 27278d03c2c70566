// ResizeYuyvImage on 720x576 frames in the variant this machine selects,
// against libswscale's YUYV422 scaling with the matching filter: down to
// 360x288 and up to 1080x864 (linear, cubic), and down to 360x288 by area
// averaging.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "imaging/core/ImagePrimitives.h"

namespace {

constexpr int kSrcWidth = 720;
constexpr int kSrcHeight = 576;
// YUYV packs two pixels into four bytes, so a row takes 720 * 2 = 1440 bytes, with no padding.
constexpr int kSrcStep = kSrcWidth * 2;

// Owns the source and destination buffers of one benchmark run. The generator starts from a fixed
// seed, so Ours and Swscale scale identical source bytes although each builds its own Images.
struct Images {
    std::vector<uint8_t> src = std::vector<uint8_t>(size_t{kSrcStep} * kSrcHeight);
    std::vector<uint8_t> dst;
    Images(int dstWidth, int dstHeight) : dst(size_t{2} * dstWidth * dstHeight) {
        uint32_t x = 2024;
        // A smooth picture with some noise, like decoded video.
        for (int r = 0; r < kSrcHeight; ++r)
            for (int i = 0; i < kSrcStep; ++i) {
                // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The noise
                // is taken from high bits because the low bits of such a generator repeat after
                // short periods.
                x = x * 1103515245u + 12345u;
                // i / 4 is the same for all four bytes of a pixel pair, so the ramp rises once per
                // pair; the noise adds 0 to 7. The cast wraps the sum: row 10, byte 1439 with
                // noise 7 gives 10 + 359 + 7 = 376, stored as 120.
                src[size_t{kSrcStep} * r + i] = static_cast<uint8_t>((r + i / 4) + ((x >> 28) & 7));
            }
    }
};

void Ours(benchmark::State& state, int dstWidth, int dstHeight, int32_t kind) {
    Images im(dstWidth, dstHeight);
    // Selected before the timed loop, so the choice is not measured and the label shows the
    // variant in force.
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    // Factors are destination over source: 360 / 720 gives 0.5, 1080 / 720 gives 1.5.
    const double xf = static_cast<double>(dstWidth) / kSrcWidth;
    const double yf = static_cast<double>(dstHeight) / kSrcHeight;
    for (auto _ : state) {
        const int32_t status =
            qn::imaging::ResizeYuyvImage(im.src.data(), kSrcWidth, kSrcHeight, kSrcStep, 0, 0, kSrcWidth, kSrcHeight,
                                         im.dst.data(), dstWidth * 2, dstWidth, dstHeight, xf, yf, kind);
        if (status != 0) state.SkipWithError("ResizeYuyvImage failed");
        // Makes the compiler assume memory is read here, so the writes to dst must be carried out
        // in each iteration.
        benchmark::ClobberMemory();
    }
}

void Swscale(benchmark::State& state, int dstWidth, int dstHeight, int flags) {
    Images im(dstWidth, dstHeight);
    // Built once outside the loop, so the timing covers scaling and not the setup of the filters.
    SwsContext* ctx = sws_getContext(kSrcWidth, kSrcHeight, AV_PIX_FMT_YUYV422, dstWidth, dstHeight, AV_PIX_FMT_YUYV422,
                                     flags, nullptr, nullptr, nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    // A packed format uses only the first plane; the other entries stay null with a stride of 0.
    const uint8_t* srcPlanes[4] = {im.src.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {kSrcStep, 0, 0, 0};
    uint8_t* dstPlanes[4] = {im.dst.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {dstWidth * 2, 0, 0, 0};
    for (auto _ : state) {
        // The slice starts at row 0 and spans kSrcHeight rows, so each call converts a whole
        // frame.
        sws_scale(ctx, srcPlanes, srcStrides, 0, kSrcHeight, dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
}

// The sizes are fixed in these wrappers instead of passed as arguments, so the reported names
// carry no size suffix and the ratios at the end use the bare function names.
void BM_OurYuyvLinearDown(benchmark::State& s) { Ours(s, 360, 288, qn::imaging::kInterpLinear); }
void BM_SwsYuyvBilinearDown(benchmark::State& s) { Swscale(s, 360, 288, SWS_BILINEAR); }
void BM_OurYuyvLinearUp(benchmark::State& s) { Ours(s, 1080, 864, qn::imaging::kInterpLinear); }
void BM_SwsYuyvBilinearUp(benchmark::State& s) { Swscale(s, 1080, 864, SWS_BILINEAR); }
void BM_OurYuyvCubicDown(benchmark::State& s) { Ours(s, 360, 288, qn::imaging::kInterpCubic); }
void BM_SwsYuyvBicubicDown(benchmark::State& s) { Swscale(s, 360, 288, SWS_BICUBIC); }
void BM_OurYuyvCubicThreeQuarters(benchmark::State& s) { Ours(s, 540, 432, qn::imaging::kInterpCubic); }
void BM_SwsYuyvBicubicThreeQuarters(benchmark::State& s) { Swscale(s, 540, 432, SWS_BICUBIC); }
void BM_OurYuyvCubicUp(benchmark::State& s) { Ours(s, 1080, 864, qn::imaging::kInterpCubic); }
void BM_SwsYuyvBicubicUp(benchmark::State& s) { Swscale(s, 1080, 864, SWS_BICUBIC); }
void BM_OurYuyvSupersampleDown(benchmark::State& s) { Ours(s, 360, 288, qn::imaging::kInterpSupersample); }
void BM_SwsYuyvAreaDown(benchmark::State& s) { Swscale(s, 360, 288, SWS_AREA); }

}  // namespace

BENCHMARK(BM_OurYuyvLinearDown);
BENCHMARK(BM_SwsYuyvBilinearDown);
BENCHMARK(BM_OurYuyvLinearUp);
BENCHMARK(BM_SwsYuyvBilinearUp);
BENCHMARK(BM_OurYuyvCubicDown);
BENCHMARK(BM_SwsYuyvBicubicDown);
BENCHMARK(BM_OurYuyvCubicThreeQuarters);
BENCHMARK(BM_SwsYuyvBicubicThreeQuarters);
BENCHMARK(BM_OurYuyvCubicUp);
BENCHMARK(BM_SwsYuyvBicubicUp);
BENCHMARK(BM_OurYuyvSupersampleDown);
BENCHMARK(BM_SwsYuyvAreaDown);

// Both sides of a pair must use the same size and matching filters, as the wrappers above set
// them.
QN_BENCH_RATIO_CPU(BM_OurYuyvLinearDown, BM_SwsYuyvBilinearDown);
QN_BENCH_RATIO_CPU(BM_OurYuyvLinearUp, BM_SwsYuyvBilinearUp);
QN_BENCH_RATIO_CPU(BM_OurYuyvCubicDown, BM_SwsYuyvBicubicDown);
QN_BENCH_RATIO_CPU(BM_OurYuyvCubicThreeQuarters, BM_SwsYuyvBicubicThreeQuarters);
QN_BENCH_RATIO_CPU(BM_OurYuyvCubicUp, BM_SwsYuyvBicubicUp);
QN_BENCH_RATIO_CPU(BM_OurYuyvSupersampleDown, BM_SwsYuyvAreaDown);
