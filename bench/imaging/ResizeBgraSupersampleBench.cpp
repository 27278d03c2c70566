// ResizeBgraImage with supersampling (area averaging) of a 720x576 BGRA frame
// to 360x288 and 540x432, in the variant this machine selects, against
// OpenCV's cv::resize INTER_AREA (on one thread, as ours runs) and libyuv's
// ARGBScale kFilterBox. At 540x432 libyuv's box filter is not an area average
// (it falls back to bilinear filtering for that ratio); its ratio is shown
// for reference.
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
    Frames(int w, int h) : width(w), height(h), src(size_t{kSrcStep} * kSrcHeight), dst(size_t{4} * w * h, 0x80) {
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

void BM_OurBgraSupersample(benchmark::State& state) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    const double xf = static_cast<double>(f.width) / kSrcWidth;
    const double yf = static_cast<double>(f.height) / kSrcHeight;
    for (auto _ : state) {
        const int32_t status = qn::imaging::ResizeBgraImage(f.src.data(), kSrcWidth, kSrcHeight, kSrcStep, 0, 0,
                                                            kSrcWidth, kSrcHeight, f.dst.data(), f.width * 4, f.width,
                                                            f.height, xf, yf, qn::imaging::kInterpSupersample);
        if (status != 0) state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

void BM_OpenCvResizeArea(benchmark::State& state) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat src(kSrcHeight, kSrcWidth, CV_8UC4, f.src.data(), kSrcStep);
    cv::Mat dst(f.height, f.width, CV_8UC4, f.dst.data(), static_cast<size_t>(f.width) * 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.width, f.height), 0, 0, cv::INTER_AREA);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
}

void BM_LibyuvArgbScaleBox(benchmark::State& state) {
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        libyuv::ARGBScale(f.src.data(), kSrcStep, kSrcWidth, kSrcHeight, f.dst.data(), f.width * 4, f.width, f.height,
                          libyuv::kFilterBox);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OurBgraSupersample)->Args({360, 288})->Args({540, 432});
BENCHMARK(BM_OpenCvResizeArea)->Args({360, 288})->Args({540, 432});
BENCHMARK(BM_LibyuvArgbScaleBox)->Args({360, 288})->Args({540, 432});

QN_BENCH_RATIO(BM_OurBgraSupersample/360/288, BM_OpenCvResizeArea/360/288);
QN_BENCH_RATIO(BM_OurBgraSupersample/540/432, BM_OpenCvResizeArea/540/432);
QN_BENCH_RATIO(BM_OurBgraSupersample/360/288, BM_LibyuvArgbScaleBox/360/288);
QN_BENCH_RATIO(BM_OurBgraSupersample/540/432, BM_LibyuvArgbScaleBox/540/432);

}  // namespace
