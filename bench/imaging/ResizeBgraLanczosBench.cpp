// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864
// with Lanczos-3, in the variant this machine selects, against OpenCV's
// cv::resize (INTER_LANCZOS4, one thread, as ours) and libswscale's
// sws_scale (SWS_LANCZOS, BGRA to BGRA).
#include "bench/imaging/BenchRatio.h"
#include "bench/imaging/BgraResizeBench.h"

namespace {

constexpr qn::bench::BgraPicture kPicture{qn::bench::BgraPicture::kNoise, 88172645u};

void BM_OurBgraLanczos(benchmark::State& s) { qn::bench::RunOurBgraResize(s, qn::imaging::kInterpLanczos3, kPicture); }
void BM_OpenCvResizeLanczos4(benchmark::State& s) { qn::bench::RunOpenCvBgraResize(s, cv::INTER_LANCZOS4, kPicture); }
void BM_SwsBgraLanczos(benchmark::State& s) { qn::bench::RunSwsBgraResize(s, SWS_LANCZOS, kPicture); }

BENCHMARK(BM_OurBgraLanczos) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_OpenCvResizeLanczos4) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_SwsBgraLanczos) QN_BGRA_RESIZE_SIZES;

QN_BENCH_RATIO(BM_OurBgraLanczos / 360 / 288, BM_OpenCvResizeLanczos4 / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraLanczos / 360 / 288, BM_SwsBgraLanczos / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraLanczos / 540 / 432, BM_OpenCvResizeLanczos4 / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraLanczos / 540 / 432, BM_SwsBgraLanczos / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraLanczos / 1080 / 864, BM_OpenCvResizeLanczos4 / 1080 / 864);
QN_BENCH_RATIO(BM_OurBgraLanczos / 1080 / 864, BM_SwsBgraLanczos / 1080 / 864);

}  // namespace
