// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864
// with Lanczos-3, in the variant this machine selects, against OpenCV's
// cv::resize (INTER_LANCZOS4, one thread, as ours) and libswscale's
// sws_scale (SWS_LANCZOS, BGRA to BGRA).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "imaging/core/ImagePrimitives.h"

namespace {

constexpr int kSrcWidth = 720;
constexpr int kSrcHeight = 576;
constexpr int kSrcStep = kSrcWidth * 4;

struct Frames {
    explicit Frames(benchmark::State& state)
        : width(static_cast<int>(state.range(0))), height(static_cast<int>(state.range(1))),
          src(size_t{kSrcStep} * kSrcHeight), dst(size_t{4} * width * height, 0x80) {
        uint32_t x = 88172645u;
        for (auto& b : src) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
    }
    int width, height;
    std::vector<uint8_t> src, dst;
};

void BM_OurBgraLanczos(benchmark::State& state) {
    Frames f(state);
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    const double xf = static_cast<double>(f.width) / kSrcWidth;
    const double yf = static_cast<double>(f.height) / kSrcHeight;
    for (auto _ : state) {
        const int32_t status = qn::imaging::ResizeBgraImage(
            f.src.data(), kSrcWidth, kSrcHeight, kSrcStep, 0, 0, kSrcWidth, kSrcHeight,
            f.dst.data(), f.width * 4, f.width, f.height, xf, yf, qn::imaging::kInterpLanczos3);
        if (status != 0) state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

void BM_OpenCvResizeLanczos4(benchmark::State& state) {
    Frames f(state);
    const cv::Mat src(kSrcHeight, kSrcWidth, CV_8UC4, f.src.data(), kSrcStep);
    cv::Mat dst(f.height, f.width, CV_8UC4, f.dst.data(), static_cast<size_t>(f.width) * 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.width, f.height), 0, 0, cv::INTER_LANCZOS4);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
}

void BM_SwsBgraLanczos(benchmark::State& state) {
    Frames f(state);
    SwsContext* ctx = sws_getContext(kSrcWidth, kSrcHeight, AV_PIX_FMT_BGRA, f.width, f.height,
                                     AV_PIX_FMT_BGRA, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* const srcPlanes[4] = {f.src.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {kSrcStep, 0, 0, 0};
    uint8_t* const dstPlanes[4] = {f.dst.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {f.width * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, srcPlanes, srcStrides, 0, kSrcHeight, dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
}

#define QN_BGRA_LANCZOS_SIZES ->Args({360, 288})->Args({540, 432})->Args({1080, 864})
BENCHMARK(BM_OurBgraLanczos) QN_BGRA_LANCZOS_SIZES;
BENCHMARK(BM_OpenCvResizeLanczos4) QN_BGRA_LANCZOS_SIZES;
BENCHMARK(BM_SwsBgraLanczos) QN_BGRA_LANCZOS_SIZES;
#undef QN_BGRA_LANCZOS_SIZES

QN_BENCH_RATIO(BM_OurBgraLanczos/360/288, BM_OpenCvResizeLanczos4/360/288);
QN_BENCH_RATIO(BM_OurBgraLanczos/360/288, BM_SwsBgraLanczos/360/288);
QN_BENCH_RATIO(BM_OurBgraLanczos/540/432, BM_OpenCvResizeLanczos4/540/432);
QN_BENCH_RATIO(BM_OurBgraLanczos/540/432, BM_SwsBgraLanczos/540/432);
QN_BENCH_RATIO(BM_OurBgraLanczos/1080/864, BM_OpenCvResizeLanczos4/1080/864);
QN_BENCH_RATIO(BM_OurBgraLanczos/1080/864, BM_SwsBgraLanczos/1080/864);

}  // namespace
