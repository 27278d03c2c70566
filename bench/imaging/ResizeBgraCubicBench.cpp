// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864
// with cubic interpolation, in the variant this machine selects, against
// OpenCV's cv::resize (INTER_CUBIC, one thread, as ours) and libswscale's
// BGRA scaling with SWS_BICUBIC.
#include "bench/imaging/BenchRatio.h"
#include "bench/imaging/BgraResizeBench.h"

namespace {

// A smooth picture with some noise, like decoded video.
constexpr qn::bench::BgraPicture kPicture{qn::bench::BgraPicture::kSmoothNoise, 2024};

void BM_OurBgraCubic(benchmark::State& s) { qn::bench::RunOurBgraResize(s, qn::imaging::kInterpCubic, kPicture); }
void BM_OpenCvResizeCubic(benchmark::State& s) { qn::bench::RunOpenCvBgraResize(s, cv::INTER_CUBIC, kPicture); }
void BM_SwsBgraBicubic(benchmark::State& s) { qn::bench::RunSwsBgraResize(s, SWS_BICUBIC, kPicture); }

BENCHMARK(BM_OurBgraCubic) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_OpenCvResizeCubic) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_SwsBgraBicubic) QN_BGRA_RESIZE_SIZES;

QN_BENCH_RATIO(BM_OurBgraCubic / 360 / 288, BM_OpenCvResizeCubic / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraCubic / 360 / 288, BM_SwsBgraBicubic / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraCubic / 540 / 432, BM_OpenCvResizeCubic / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraCubic / 540 / 432, BM_SwsBgraBicubic / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraCubic / 1080 / 864, BM_OpenCvResizeCubic / 1080 / 864);
QN_BENCH_RATIO(BM_OurBgraCubic / 1080 / 864, BM_SwsBgraBicubic / 1080 / 864);

}  // namespace
