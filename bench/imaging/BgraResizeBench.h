// Shared parts of the BGRA resize benchmarks: a 720x576 BGRA source frame,
// a destination of range(0) x range(1), and one runner per library (ours,
// OpenCV cv::resize on one thread, libswscale sws_scale BGRA to BGRA, libyuv
// ARGBScale), parameterised by the interpolation each is asked for.
//
//   void BM_OurBgraThing(benchmark::State& s) { qn::bench::RunOurBgraResize(s, kind, picture); }
//   BENCHMARK(BM_OurBgraThing) QN_BGRA_RESIZE_SIZES;
//
// The runners only take the State, so every benchmark keeps the name of its
// own function (and ratio pairs keep matching it).
#pragma once

#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ImagePrimitives.h"

// The destination sizes of the BGRA resize benchmarks: down to half and to
// three quarters, up to one and a half.
#define QN_BGRA_RESIZE_SIZES ->Args({360, 288})->Args({540, 432})->Args({1080, 864})

namespace qn::bench {

constexpr int kBgraSrcWidth = 720;
constexpr int kBgraSrcHeight = 576;
constexpr int kBgraSrcStep = kBgraSrcWidth * 4;

// What the source frame holds. Each benchmark file keeps the picture it has
// always measured, so its figures stay comparable with earlier runs.
struct BgraPicture {
    enum Kind {
        kNoise,        // xorshift32 bytes from the seed
        kSmoothNoise,  // a gradient with three bits of noise, like decoded video
    };
    Kind kind;
    uint32_t seed;
};

constexpr BgraPicture kBgraNoise{BgraPicture::kNoise, 2463534242u};

struct BgraFrames {
    BgraFrames(const benchmark::State& state, BgraPicture picture)
        : width(static_cast<int>(state.range(0))),
          height(static_cast<int>(state.range(1))),
          src(size_t{kBgraSrcStep} * kBgraSrcHeight),
          dst(size_t{4} * width * height, 0x80) {
        uint32_t x = picture.seed;
        if (picture.kind == BgraPicture::kNoise) {
            for (auto& b : src) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<uint8_t>(x);
            }
        } else {
            for (int r = 0; r < kBgraSrcHeight; ++r)
                for (int i = 0; i < kBgraSrcStep; ++i) {
                    x = x * 1103515245u + 12345u;
                    src[size_t{kBgraSrcStep} * r + i] = static_cast<uint8_t>((r + i / 8) + ((x >> 28) & 7));
                }
        }
    }
    int width, height;
    std::vector<uint8_t> src, dst;
};

// ResizeBgraImage of the whole frame with `kind`, in the variant this machine
// selects (shown as the label).
inline void RunOurBgraResize(benchmark::State& state, int32_t kind, BgraPicture picture) {
    BgraFrames f(state, picture);
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
    const double xf = static_cast<double>(f.width) / kBgraSrcWidth;
    const double yf = static_cast<double>(f.height) / kBgraSrcHeight;
    for (auto _ : state) {
        const int32_t status =
            qn::imaging::ResizeBgraImage(f.src.data(), kBgraSrcWidth, kBgraSrcHeight, kBgraSrcStep, 0, 0, kBgraSrcWidth,
                                         kBgraSrcHeight, f.dst.data(), f.width * 4, f.width, f.height, xf, yf, kind);
        if (status != 0) state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

// cv::resize with `interpolation`, on one thread as ours runs.
inline void RunOpenCvBgraResize(benchmark::State& state, int interpolation, BgraPicture picture) {
    BgraFrames f(state, picture);
    const cv::Mat src(kBgraSrcHeight, kBgraSrcWidth, CV_8UC4, f.src.data(), kBgraSrcStep);
    cv::Mat dst(f.height, f.width, CV_8UC4, f.dst.data(), static_cast<size_t>(f.width) * 4);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.width, f.height), 0, 0, interpolation);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(threads);
}

// sws_scale BGRA to BGRA with the scaler `flags` (SWS_BICUBIC, SWS_LANCZOS, ...).
inline void RunSwsBgraResize(benchmark::State& state, int flags, BgraPicture picture) {
    BgraFrames f(state, picture);
    SwsContext* ctx = sws_getContext(kBgraSrcWidth, kBgraSrcHeight, AV_PIX_FMT_BGRA, f.width, f.height, AV_PIX_FMT_BGRA,
                                     flags, nullptr, nullptr, nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* const srcPlanes[4] = {f.src.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {kBgraSrcStep, 0, 0, 0};
    uint8_t* const dstPlanes[4] = {f.dst.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {f.width * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, srcPlanes, srcStrides, 0, kBgraSrcHeight, dstPlanes, dstStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
}

// libyuv::ARGBScale with `filter` (ARGB in libyuv's naming is BGRA in memory).
inline void RunLibyuvBgraResize(benchmark::State& state, libyuv::FilterMode filter, BgraPicture picture) {
    BgraFrames f(state, picture);
    for (auto _ : state) {
        libyuv::ARGBScale(f.src.data(), kBgraSrcStep, kBgraSrcWidth, kBgraSrcHeight, f.dst.data(), f.width * 4, f.width,
                          f.height, filter);
        benchmark::ClobberMemory();
    }
}

}  // namespace qn::bench
