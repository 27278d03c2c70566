// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864,
// nearest and linear, in the variant this machine selects, against libyuv's
// ARGBScale (kFilterNone, kFilterBilinear) and OpenCV's cv::resize
// (INTER_NEAREST, INTER_LINEAR). OpenCV runs on one thread, as ours does.
#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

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
    explicit Frames(int w, int h)
        : width(w), height(h), src(size_t{kSrcStep} * kSrcHeight),
          dst(size_t{4} * w * h, 0x80) {
        uint32_t x = 2463534242u;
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

void Ours(benchmark::State& state, int32_t kind) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    const double xf = static_cast<double>(f.width) / kSrcWidth;
    const double yf = static_cast<double>(f.height) / kSrcHeight;
    for (auto _ : state) {
        const int32_t status = qn::imaging::ResizeBgraImage(
            f.src.data(), kSrcWidth, kSrcHeight, kSrcStep, 0, 0, kSrcWidth, kSrcHeight,
            f.dst.data(), f.width * 4, f.width, f.height, xf, yf, kind);
        if (status != 0) state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

void Libyuv(benchmark::State& state, libyuv::FilterMode filter) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        libyuv::ARGBScale(f.src.data(), kSrcStep, kSrcWidth, kSrcHeight, f.dst.data(),
                          f.width * 4, f.width, f.height, filter);
        benchmark::ClobberMemory();
    }
}

void OpenCv(benchmark::State& state, int interpolation) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat src(kSrcHeight, kSrcWidth, CV_8UC4, f.src.data(), kSrcStep);
    cv::Mat dst(f.height, f.width, CV_8UC4, f.dst.data(), static_cast<size_t>(f.width) * 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.width, f.height), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
}

void BM_OurBgraNearest(benchmark::State& s) { Ours(s, qn::imaging::kInterpNearest); }
void BM_OurBgraLinear(benchmark::State& s) { Ours(s, qn::imaging::kInterpLinear); }
void BM_LibyuvArgbScaleNone(benchmark::State& s) { Libyuv(s, libyuv::kFilterNone); }
void BM_LibyuvArgbScaleBilinear(benchmark::State& s) { Libyuv(s, libyuv::kFilterBilinear); }
void BM_OpenCvResizeNearest(benchmark::State& s) { OpenCv(s, cv::INTER_NEAREST); }
void BM_OpenCvResizeLinear(benchmark::State& s) { OpenCv(s, cv::INTER_LINEAR); }

#define QN_BGRA_SIZES ->Args({360, 288})->Args({540, 432})->Args({1080, 864})
BENCHMARK(BM_OurBgraNearest) QN_BGRA_SIZES;
BENCHMARK(BM_LibyuvArgbScaleNone) QN_BGRA_SIZES;
BENCHMARK(BM_OpenCvResizeNearest) QN_BGRA_SIZES;
BENCHMARK(BM_OurBgraLinear) QN_BGRA_SIZES;
BENCHMARK(BM_LibyuvArgbScaleBilinear) QN_BGRA_SIZES;
BENCHMARK(BM_OpenCvResizeLinear) QN_BGRA_SIZES;
#undef QN_BGRA_SIZES

QN_BENCH_RATIO(BM_OurBgraNearest/360/288, BM_LibyuvArgbScaleNone/360/288);
QN_BENCH_RATIO(BM_OurBgraNearest/360/288, BM_OpenCvResizeNearest/360/288);
QN_BENCH_RATIO(BM_OurBgraLinear/360/288, BM_LibyuvArgbScaleBilinear/360/288);
QN_BENCH_RATIO(BM_OurBgraLinear/360/288, BM_OpenCvResizeLinear/360/288);
QN_BENCH_RATIO(BM_OurBgraNearest/540/432, BM_LibyuvArgbScaleNone/540/432);
QN_BENCH_RATIO(BM_OurBgraNearest/540/432, BM_OpenCvResizeNearest/540/432);
QN_BENCH_RATIO(BM_OurBgraLinear/540/432, BM_LibyuvArgbScaleBilinear/540/432);
QN_BENCH_RATIO(BM_OurBgraLinear/540/432, BM_OpenCvResizeLinear/540/432);
QN_BENCH_RATIO(BM_OurBgraNearest/1080/864, BM_LibyuvArgbScaleNone/1080/864);
QN_BENCH_RATIO(BM_OurBgraNearest/1080/864, BM_OpenCvResizeNearest/1080/864);
QN_BENCH_RATIO(BM_OurBgraLinear/1080/864, BM_LibyuvArgbScaleBilinear/1080/864);
QN_BENCH_RATIO(BM_OurBgraLinear/1080/864, BM_OpenCvResizeLinear/1080/864);

}  // namespace
