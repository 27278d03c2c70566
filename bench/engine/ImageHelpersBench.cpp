// The engine's per-frame image helpers on 720x576 frames in the processor
// variant this machine selects: each against a memcpy of the bytes it reads
// and writes (the memory floor), and the conversions and blends against
// libyuv where it does comparable work.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "imaging/core/ImagePrimitives.h"
#include "sdk/engine/ImageProcess.h"

namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 576;
constexpr int32_t kYuyvPitch = kWidth * 2;
constexpr int32_t kBgraPitch = kWidth * 4;
constexpr size_t kYuyvBytes = size_t{kYuyvPitch} * kHeight;  // 829,440
constexpr size_t kBgraBytes = size_t{kBgraPitch} * kHeight;  // 1,658,880

// Fills a buffer with repeatable noise: the same seed gives the same bytes, which is how a helper
// and its libyuv peer get identical input. The top byte of the generator is used because the low
// bits of such a generator repeat after a short cycle.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return v;
}

// A BGRA overlay whose every alpha byte is `alpha`.
std::vector<uint8_t> Overlay(uint8_t alpha) {
    std::vector<uint8_t> v = Pattern(kBgraBytes, 3);
    // Alpha is the fourth byte of a B, G, R, A pixel, hence the start at 3.
    for (size_t i = 3; i < v.size(); i += 4) v[i] = alpha;
    return v;
}

QnRect Rect(int32_t w, int32_t h) { return QnRect{0, 0, w, h}; }

// Called ahead of the timed loop, so choosing the variant is not measured. The label records which
// one the figures belong to.
void Variant(benchmark::State& state) {
    qn::imaging::SelectProcessorVariant();
    state.SetLabel("variant " + std::to_string(qn::imaging::ProcessorVariant.load()));
}

// Called after the timed loop, when the iteration count is final. `bytes` is the amount for one
// pass.
void Bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

// ------------------------------------------------------------------ memory floors

void Memcpy(benchmark::State& state, size_t bytes) {
    // Both buffers are made outside the loop, so neither allocation nor filling is timed.
    const auto src = Pattern(bytes, 1);
    std::vector<uint8_t> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // A barrier for the compiler: it keeps the writes of one pass from being put off or merged
        // into the next. The other loops here use it for the same reason.
        benchmark::ClobberMemory();
    }
    Bytes(state, bytes);
}
void BM_MemcpyYuyvFrame(benchmark::State& state) { Memcpy(state, kYuyvBytes); }
void BM_MemcpyBgraFrame(benchmark::State& state) { Memcpy(state, kBgraBytes); }
// 207,360 bytes in one run, a quarter of a frame. The window copy it is held against moves as
// many, but in rows that lie 1,440 bytes apart.
void BM_MemcpyYuyvWindow(benchmark::State& state) { Memcpy(state, size_t{360} * 2 * 288); }

// ------------------------------------------------------------------ overlay

void OverlayBench(benchmark::State& state, uint8_t alpha) {
    // The frame is not refilled between passes, so from the second pass on the overlay falls on
    // its own earlier result. A refill would add a frame copy to the measured time.
    const auto overlay = Overlay(alpha);
    auto frame = Pattern(kYuyvBytes, 2);
    for (auto _ : state) {
        CImageProcess::OverlayBgraOnYuyv(overlay.data(), kWidth, kHeight, kBgraPitch, Rect(kWidth, kHeight),
                                         frame.data(), kYuyvPitch, kWidth, kHeight, 0, 0);
        benchmark::ClobberMemory();
    }
    // Counts the overlay's bytes, 1,658,880 a pass, the same as the BGRA memcpy.
    Bytes(state, kBgraBytes);
}
// Alpha is uniform within each of these three cases, so their times show how far the cost depends
// on it.
void BM_OverlayOpaque(benchmark::State& state) { OverlayBench(state, 255); }
void BM_OverlayHalfTransparent(benchmark::State& state) { OverlayBench(state, 128); }
void BM_OverlayTransparent(benchmark::State& state) { OverlayBench(state, 0); }

// ------------------------------------------------------------------ rectangle copy

void CopyBench(benchmark::State& state, int32_t w, int32_t h) {
    const auto src = Pattern(kYuyvBytes, 4);
    std::vector<uint8_t> dst(kYuyvBytes);
    for (auto _ : state) {
        CImageProcess::CopyYuyvRectKeyed(src.data(), kWidth, kHeight, kYuyvPitch, Rect(w, h), nullptr, dst.data(),
                                         kYuyvPitch, kWidth, kHeight, 0, 0, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    // Counts the rectangle only, although both buffers are whole frames: 360 x 288 gives 207,360
    // bytes.
    Bytes(state, size_t{2} * w * h);
}
void BM_CopyYuyvRectFrame(benchmark::State& state) { CopyBench(state, kWidth, kHeight); }
void BM_CopyYuyvRectWindow(benchmark::State& state) { CopyBench(state, 360, 288); }

// ------------------------------------------------------------------ resize

void ResizeBench(benchmark::State& state, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t mode) {
    // Source and destination are sized exactly to the pictures, with no padding, so the pitch is
    // twice the width on both sides.
    const auto src = Pattern(size_t{2} * srcW * srcH, 5);
    std::vector<uint8_t> dst(size_t{2} * dstW * dstH);
    for (auto _ : state) {
        CImageProcess::ResizeYuyvRect(src.data(), srcW, srcH, srcW * 2, Rect(srcW, srcH), dst.data(), dstW * 2, dstW,
                                      dstH, mode, 2);
        benchmark::ClobberMemory();
    }
    // Counts the bytes written. Enlarging 352 x 288 reads 202,752 bytes and writes 829,440.
    Bytes(state, dst.size());
}
// This case and the next differ in the mode argument alone, so the gap between them is the cost of
// the mode.
void BM_ResizeYuyv352To720Field(benchmark::State& state) { ResizeBench(state, 352, 288, 720, 576, 1); }
void BM_ResizeYuyv352To720Frame(benchmark::State& state) { ResizeBench(state, 352, 288, 720, 576, 2); }
void BM_ResizeYuyv720To360(benchmark::State& state) { ResizeBench(state, 720, 576, 360, 288, 2); }

// ------------------------------------------------------------------ conversions

void BM_ConvertYuyvToBgra(benchmark::State& state) {
    Variant(state);
    const auto yuyv = Pattern(kYuyvBytes, 6);
    std::vector<uint8_t> bgra(kBgraBytes);
    for (auto _ : state) {
        CImageProcess::ConvertYuyvToBgra(yuyv.data(), kYuyvPitch, bgra.data(), kBgraPitch, kWidth, kHeight, 255);
        benchmark::ClobberMemory();
    }
    // Counts the BGRA side, which is twice the size of the YUYV side. The libyuv peer counts the
    // same way, so the two throughputs can be compared directly.
    Bytes(state, kBgraBytes);
}

// Uses the same seed, sizes and pitches as BM_ConvertYuyvToBgra, which must stay in step for the
// ratio to mean anything.
void BM_LibyuvYuy2ToArgb(benchmark::State& state) {
    const auto yuyv = Pattern(kYuyvBytes, 6);
    std::vector<uint8_t> bgra(kBgraBytes);
    for (auto _ : state) {
        // libyuv names ARGB by the little-endian word; in memory the bytes run B, G, R, A, the
        // layout our helper writes.
        libyuv::YUY2ToARGB(yuyv.data(), kYuyvPitch, bgra.data(), kBgraPitch, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBgraBytes);
}

void BM_ConvertBgraToYuyv(benchmark::State& state) {
    Variant(state);
    const auto bgra = Pattern(kBgraBytes, 7);
    std::vector<uint8_t> yuyv(kYuyvBytes);
    for (auto _ : state) {
        CImageProcess::ConvertBgraToYuyv(bgra.data(), kBgraPitch, yuyv.data(), kYuyvPitch, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    // Here the BGRA side is the input, so this is the rate of bytes read.
    Bytes(state, kBgraBytes);
}

void BM_LibyuvArgbToYuy2(benchmark::State& state) {
    // Seed 7 as in BM_ConvertBgraToYuyv, so both convert the same picture.
    const auto bgra = Pattern(kBgraBytes, 7);
    std::vector<uint8_t> yuyv(kYuyvBytes);
    for (auto _ : state) {
        libyuv::ARGBToYUY2(bgra.data(), kBgraPitch, yuyv.data(), kYuyvPitch, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBgraBytes);
}

// ------------------------------------------------------------------ mosaic and line filter

void BM_ApplyMosaic100Blocks(benchmark::State& state) {
    auto frame = Pattern(kYuyvBytes, 8);
    // A 10 x 10 grid of 72 x 57 blocks with 8-pixel cells: the whole frame but its last rows.
    std::vector<MosaicBlock> blocks;
    // The bounds are inclusive. The last block covers rows 513 to 569 and columns 648 to 719,
    // which leaves rows 570 to 575 untouched. A block is nine whole cells wide, but its 57 rows
    // make seven cells and a single row over.
    for (uint32_t by = 0; by < 10; ++by)
        for (uint32_t bx = 0; bx < 10; ++bx) blocks.push_back({by * 57, by * 57 + 56, bx * 72, bx * 72 + 71, 8, 8});
    for (auto _ : state) {
        // Works in place, so later passes run over a frame that already carries the mosaic.
        CImageProcess::ApplyMosaic(frame.data(), kYuyvPitch, blocks.data(), static_cast<int32_t>(blocks.size()));
        benchmark::ClobberMemory();
    }
    // Counts the whole frame, slightly more than the 820,800 bytes the blocks cover.
    Bytes(state, kYuyvBytes);
}

void BM_FilterLines121(benchmark::State& state) {
    const auto src = Pattern(kYuyvBytes, 9);
    std::vector<uint8_t> out(kYuyvBytes);
    for (auto _ : state) {
        // The output is a buffer of its own, so each pass filters the same unfiltered input. Rows
        // are stored without padding, so the pitch and the bytes in a row are the same 1,440.
        CImageProcess::FilterLines121(out.data(), src.data(), kYuyvPitch, kYuyvPitch, kYuyvPitch, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, kYuyvBytes);
}

// ------------------------------------------------------------------ weight blends

void BM_BlendYuyvByWeights(benchmark::State& state) {
    // The weight buffer is as large as a picture: 829,440 bytes read as 16-bit words make 414,720,
    // one for each pixel of 720 x 576.
    const auto a = Pattern(kYuyvBytes, 10), b = Pattern(kYuyvBytes, 11), w = Pattern(kYuyvBytes, 12);
    std::vector<uint8_t> out(kYuyvBytes);
    for (auto _ : state) {
        CImageProcess::BlendYuyvByWeights(a.data(), b.data(), out.data(), reinterpret_cast<const uint16_t*>(w.data()),
                                          kWidth, kHeight, kYuyvPitch);
        benchmark::ClobberMemory();
    }
    Bytes(state, kYuyvBytes);
}

// libyuv's nearest operation: one alpha byte per sample instead of a weight word per pixel.
void BM_LibyuvBlendPlane(benchmark::State& state) {
    state.SetLabel("nearest peer: a plane of alpha bytes, not our weight words");
    const auto a = Pattern(kYuyvBytes, 10), b = Pattern(kYuyvBytes, 11), w = Pattern(kYuyvBytes, 12);
    std::vector<uint8_t> out(kYuyvBytes);
    for (auto _ : state) {
        // The packed frame is passed as a plane 1,440 samples wide, so chroma and luma bytes are
        // blended alike and as many bytes are produced as in our blend.
        libyuv::BlendPlane(a.data(), kYuyvPitch, b.data(), kYuyvPitch, w.data(), kYuyvPitch, out.data(), kYuyvPitch,
                           kYuyvPitch, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, kYuyvBytes);
}

void BM_BlendBgraByWeights(benchmark::State& state) {
    // Read as 32-bit words, the weights again come to 414,720, one per pixel.
    const auto a = Pattern(kBgraBytes, 13), b = Pattern(kBgraBytes, 14), w = Pattern(kBgraBytes, 15);
    std::vector<uint8_t> out(kBgraBytes);
    for (auto _ : state) {
        CImageProcess::BlendBgraByWeights(a.data(), b.data(), out.data(), reinterpret_cast<const uint32_t*>(w.data()),
                                          kWidth, kHeight, kBgraPitch);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBgraBytes);
}

// libyuv's nearest operation: weighted by the first image's own alpha, no weight plane.
void BM_LibyuvArgbBlend(benchmark::State& state) {
    state.SetLabel("nearest peer: weights by the source's alpha, not a weight plane");
    // The same two images as in BM_BlendBgraByWeights. With no weight plane, this reads two
    // buffers a pass where ours reads three.
    const auto a = Pattern(kBgraBytes, 13), b = Pattern(kBgraBytes, 14);
    std::vector<uint8_t> out(kBgraBytes);
    for (auto _ : state) {
        libyuv::ARGBBlend(a.data(), kBgraPitch, b.data(), kBgraPitch, out.data(), kBgraPitch, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    Bytes(state, kBgraBytes);
}

// The ratios further down refer to these benchmarks by name, so one that is renamed or removed
// here has to be changed there too.
BENCHMARK(BM_MemcpyYuyvFrame);
BENCHMARK(BM_MemcpyBgraFrame);
BENCHMARK(BM_MemcpyYuyvWindow);
BENCHMARK(BM_OverlayOpaque);
BENCHMARK(BM_OverlayHalfTransparent);
BENCHMARK(BM_OverlayTransparent);
BENCHMARK(BM_CopyYuyvRectFrame);
BENCHMARK(BM_CopyYuyvRectWindow);
BENCHMARK(BM_ResizeYuyv352To720Field);
BENCHMARK(BM_ResizeYuyv352To720Frame);
BENCHMARK(BM_ResizeYuyv720To360);
BENCHMARK(BM_ConvertYuyvToBgra);
BENCHMARK(BM_LibyuvYuy2ToArgb);
BENCHMARK(BM_ConvertBgraToYuyv);
BENCHMARK(BM_LibyuvArgbToYuy2);
BENCHMARK(BM_ApplyMosaic100Blocks);
BENCHMARK(BM_FilterLines121);
BENCHMARK(BM_BlendYuyvByWeights);
BENCHMARK(BM_LibyuvBlendPlane);
BENCHMARK(BM_BlendBgraByWeights);
BENCHMARK(BM_LibyuvArgbBlend);

// Each helper against the memory floor of the frames it reads (BGRA) or writes (YUYV).
QN_BENCH_RATIO(BM_OverlayOpaque, BM_MemcpyBgraFrame);
QN_BENCH_RATIO(BM_OverlayHalfTransparent, BM_MemcpyBgraFrame);
QN_BENCH_RATIO(BM_OverlayTransparent, BM_MemcpyBgraFrame);
QN_BENCH_RATIO(BM_CopyYuyvRectFrame, BM_MemcpyYuyvFrame);
QN_BENCH_RATIO(BM_CopyYuyvRectWindow, BM_MemcpyYuyvWindow);
QN_BENCH_RATIO(BM_ResizeYuyv352To720Field, BM_MemcpyYuyvFrame);
QN_BENCH_RATIO(BM_ResizeYuyv352To720Frame, BM_MemcpyYuyvFrame);
// The shrink reads a whole frame but writes only a quarter of one, so its floor is a copy of the
// frame it reads.
QN_BENCH_RATIO(BM_ResizeYuyv720To360, BM_MemcpyYuyvFrame);
QN_BENCH_RATIO(BM_ConvertYuyvToBgra, BM_MemcpyBgraFrame);
QN_BENCH_RATIO(BM_ConvertBgraToYuyv, BM_MemcpyBgraFrame);
QN_BENCH_RATIO(BM_ApplyMosaic100Blocks, BM_MemcpyYuyvFrame);
QN_BENCH_RATIO(BM_FilterLines121, BM_MemcpyYuyvFrame);
// A blend reads three buffers and writes one, while its floor reads one and writes one. That is
// twice the memory traffic before any arithmetic.
QN_BENCH_RATIO(BM_BlendYuyvByWeights, BM_MemcpyYuyvFrame);
QN_BENCH_RATIO(BM_BlendBgraByWeights, BM_MemcpyBgraFrame);
// Against libyuv: the conversions (target at most 2.0) and the two nearest blends.
QN_BENCH_RATIO(BM_ConvertYuyvToBgra, BM_LibyuvYuy2ToArgb);
QN_BENCH_RATIO(BM_ConvertBgraToYuyv, BM_LibyuvArgbToYuy2);
QN_BENCH_RATIO(BM_BlendYuyvByWeights, BM_LibyuvBlendPlane);
// Our blend also reads a weight plane that the peer does not have, so this ratio includes the cost
// of that extra input.
QN_BENCH_RATIO(BM_BlendBgraByWeights, BM_LibyuvArgbBlend);

}  // namespace
