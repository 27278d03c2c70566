// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864
// with cubic interpolation, in the variant this machine selects, against
// OpenCV's cv::resize (INTER_CUBIC, one thread, as ours) and libswscale's
// BGRA scaling with SWS_BICUBIC.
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

struct CubicFrames {
    CubicFrames(int w, int h)
        : width(w), height(h), src(size_t{kSrcStep} * kSrcHeight),
          dst(size_t{4} * w * h, 0x80) {
        // A smooth picture with some noise, like decoded video.
        uint32_t x = 2024;
        for (int r = 0; r < kSrcHeight; ++r)
            for (int i = 0; i < kSrcStep; ++i) {
                x = x * 1103515245u + 12345u;
                src[size_t{kSrcStep} * r + i] = static_cast<uint8_t>((r + i / 8) + ((x >> 28) & 7));
            }
    }
    int width, height;
    std::vector<uint8_t> src, dst;
};

void OursCubic(benchmark::State& state) {
    CubicFrames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    const double xf = static_cast<double>(f.width) / kSrcWidth;
    const double yf = static_cast<double>(f.height) / kSrcHeight;
    for (auto _ : state) {
        const int32_t status = qn::imaging::ResizeBgraImage(
            f.src.data(), kSrcWidth, kSrcHeight, kSrcStep, 0, 0, kSrcWidth, kSrcHeight,
            f.dst.data(), f.width * 4, f.width, f.height, xf, yf, qn::imaging::kInterpCubic);
        if (status != 0) state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

void OpenCvCubic(benchmark::State& state) {
    CubicFrames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat src(kSrcHeight, kSrcWidth, CV_8UC4, f.src.data(), kSrcStep);
    cv::Mat dst(f.height, f.width, CV_8UC4, f.dst.data(), static_cast<size_t>(f.width) * 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.width, f.height), 0, 0, cv::INTER_CUBIC);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
}

void SwsBicubic(benchmark::State& state) {
    CubicFrames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SwsContext* ctx = sws_getContext(kSrcWidth, kSrcHeight, AV_PIX_FMT_BGRA, f.width, f.height,
                                     AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* srcPlanes[4] = {f.src.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {kSrcStep, 0, 0, 0};
    uint8_t* dstPlanes[4] = {f.dst.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {f.width * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, srcPlanes, srcStrides, 0, kSrcHeight, dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
}

void BM_OurBgraCubic(benchmark::State& s) { OursCubic(s); }
void BM_OpenCvResizeCubic(benchmark::State& s) { OpenCvCubic(s); }
void BM_SwsBgraBicubic(benchmark::State& s) { SwsBicubic(s); }

#define QN_BGRA_CUBIC_SIZES ->Args({360, 288})->Args({540, 432})->Args({1080, 864})
BENCHMARK(BM_OurBgraCubic) QN_BGRA_CUBIC_SIZES;
BENCHMARK(BM_OpenCvResizeCubic) QN_BGRA_CUBIC_SIZES;
BENCHMARK(BM_SwsBgraBicubic) QN_BGRA_CUBIC_SIZES;
#undef QN_BGRA_CUBIC_SIZES

QN_BENCH_RATIO(BM_OurBgraCubic/360/288, BM_OpenCvResizeCubic/360/288);
QN_BENCH_RATIO(BM_OurBgraCubic/360/288, BM_SwsBgraBicubic/360/288);
QN_BENCH_RATIO(BM_OurBgraCubic/540/432, BM_OpenCvResizeCubic/540/432);
QN_BENCH_RATIO(BM_OurBgraCubic/540/432, BM_SwsBgraBicubic/540/432);
QN_BENCH_RATIO(BM_OurBgraCubic/1080/864, BM_OpenCvResizeCubic/1080/864);
QN_BENCH_RATIO(BM_OurBgraCubic/1080/864, BM_SwsBgraBicubic/1080/864);

}  // namespace
