// ResizeBgraImage of a 720x576 BGRA frame to 360x288, 540x432 and 1080x864,
// nearest and linear, in the variant this machine selects, against libyuv's
// ARGBScale (kFilterNone, kFilterBilinear) and OpenCV's cv::resize
// (INTER_NEAREST, INTER_LINEAR). OpenCV runs on one thread, as ours does.
#include "bench/imaging/BenchRatio.h"
#include "bench/imaging/BgraResizeBench.h"

namespace {

using qn::bench::kBgraNoise;

// Each function pairs one filter constant with the shared kBgraNoise picture, so the three
// libraries are given the same picture and a ratio compares like with like.
void BM_OurBgraNearest(benchmark::State& s) { qn::bench::RunOurBgraResize(s, qn::imaging::kInterpNearest, kBgraNoise); }
void BM_OurBgraLinear(benchmark::State& s) { qn::bench::RunOurBgraResize(s, qn::imaging::kInterpLinear, kBgraNoise); }
void BM_LibyuvArgbScaleNone(benchmark::State& s) { qn::bench::RunLibyuvBgraResize(s, libyuv::kFilterNone, kBgraNoise); }
void BM_LibyuvArgbScaleBilinear(benchmark::State& s) {
    qn::bench::RunLibyuvBgraResize(s, libyuv::kFilterBilinear, kBgraNoise);
}
void BM_OpenCvResizeNearest(benchmark::State& s) { qn::bench::RunOpenCvBgraResize(s, cv::INTER_NEAREST, kBgraNoise); }
void BM_OpenCvResizeLinear(benchmark::State& s) { qn::bench::RunOpenCvBgraResize(s, cv::INTER_LINEAR, kBgraNoise); }

// The macro supplies the sizes for all six registrations. A size named in a ratio below has to be
// among them, or there is no run of that name to compare.
BENCHMARK(BM_OurBgraNearest) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_LibyuvArgbScaleNone) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_OpenCvResizeNearest) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_OurBgraLinear) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_LibyuvArgbScaleBilinear) QN_BGRA_RESIZE_SIZES;
BENCHMARK(BM_OpenCvResizeLinear) QN_BGRA_RESIZE_SIZES;

// Google Benchmark reports a run with arguments as name/360/288, and the operands are written in
// that form. This group halves both sides: 720 / 2 = 360 and 576 / 2 = 288. Nearest is paired with
// unfiltered or nearest scaling, linear with bilinear.
QN_BENCH_RATIO(BM_OurBgraNearest / 360 / 288, BM_LibyuvArgbScaleNone / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraNearest / 360 / 288, BM_OpenCvResizeNearest / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraLinear / 360 / 288, BM_LibyuvArgbScaleBilinear / 360 / 288);
QN_BENCH_RATIO(BM_OurBgraLinear / 360 / 288, BM_OpenCvResizeLinear / 360 / 288);
// Three quarters of the source on both axes: 720 * 0.75 = 540 and 576 * 0.75 = 432.
QN_BENCH_RATIO(BM_OurBgraNearest / 540 / 432, BM_LibyuvArgbScaleNone / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraNearest / 540 / 432, BM_OpenCvResizeNearest / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraLinear / 540 / 432, BM_LibyuvArgbScaleBilinear / 540 / 432);
QN_BENCH_RATIO(BM_OurBgraLinear / 540 / 432, BM_OpenCvResizeLinear / 540 / 432);
// Enlargement by one and a half: 720 * 1.5 = 1080 and 576 * 1.5 = 864.
QN_BENCH_RATIO(BM_OurBgraNearest / 1080 / 864, BM_LibyuvArgbScaleNone / 1080 / 864);
QN_BENCH_RATIO(BM_OurBgraNearest / 1080 / 864, BM_OpenCvResizeNearest / 1080 / 864);
QN_BENCH_RATIO(BM_OurBgraLinear / 1080 / 864, BM_LibyuvArgbScaleBilinear / 1080 / 864);
QN_BENCH_RATIO(BM_OurBgraLinear / 1080 / 864, BM_OpenCvResizeLinear / 1080 / 864);

}  // namespace
