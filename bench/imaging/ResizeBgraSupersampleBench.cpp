// ResizeBgraImage with supersampling (area averaging) of a 720x576 BGRA frame
// to 360x288 and 540x432, in the variant this machine selects, against
// OpenCV's cv::resize INTER_AREA (on one thread, as ours runs) and libyuv's
// ARGBScale kFilterBox. At 540x432 libyuv's box filter is not an area average
// (it falls back to bilinear filtering for that ratio); its ratio is shown
// for reference.
#include "bench/imaging/BenchRatio.h"
#include "bench/imaging/BgraResizeBench.h"

namespace {

using qn::bench::kBgraNoise;

void BM_OurBgraSupersample(benchmark::State& s) {
    qn::bench::RunOurBgraResize(s, qn::imaging::kInterpSupersample, kBgraNoise);
}
void BM_OpenCvResizeArea(benchmark::State& s) { qn::bench::RunOpenCvBgraResize(s, cv::INTER_AREA, kBgraNoise); }
void BM_LibyuvArgbScaleBox(benchmark::State& s) { qn::bench::RunLibyuvBgraResize(s, libyuv::kFilterBox, kBgraNoise); }

BENCHMARK(BM_OurBgraSupersample)->Args({360, 288})->Args({540, 432});
BENCHMARK(BM_OpenCvResizeArea)->Args({360, 288})->Args({540, 432});
BENCHMARK(BM_LibyuvArgbScaleBox)->Args({360, 288})->Args({540, 432});

QN_BENCH_RATIO(BM_OurBgraSupersample / 360 / 288, BM_OpenCvResizeArea / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraSupersample / 540 / 432, BM_OpenCvResizeArea / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraSupersample / 360 / 288, BM_LibyuvArgbScaleBox / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraSupersample / 540 / 432, BM_LibyuvArgbScaleBox / 540 / 432);

}  // namespace
