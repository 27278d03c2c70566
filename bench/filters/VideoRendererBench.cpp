// The video renderer's cost per picture, over an exchange whose frames are
// lent at once and handed back for nothing:
// - the 25-frame path (one copy into the card frame) against a memcpy of
//   829,440 bytes (the target is at most 1.5 times the copy);
// - the 29.97 field conversion at 720x480 and the 352x240 frame blend, per
//   source frame, as fractions of the 40 ms output period;
// - the picture helpers on 720x576 pictures at strides on (1,440 bytes) and
//   off (1,446) 16-byte groups.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "filters/videorenderer/FrameCadence.h"
#include "filters/videorenderer/PictureHelpers.h"

namespace {

using namespace qn::filters;

constexpr std::size_t kFrameBytes = 829440;
constexpr double kPeriodSeconds = 0.04;

// One zeroed block stands for each frame the exchange lends, so frames held at the same time share
// memory and a later picture overwrites an earlier one. It suits timing, not checks of the output.
uint8_t* CardFrame() {
    static const std::unique_ptr<uint8_t[]> frame(new uint8_t[QN_VIDEO_FRAME_CAPACITY]());
    return frame.get();
}

uint32_t Lend(MediaFrame* out, uint32_t) {
    *out = MediaFrame{};
    out->data = CardFrame();
    out->size = kFrameBytes;
    return 1;
}
uint32_t HandBack(MediaFrame, uint32_t) { return 1; }
uint32_t NoTimer(uint64_t*, uint32_t) { return 0; }
uint32_t NoAudio(MediaFrame*, uint32_t) { return 0; }
uint32_t NoAudioBack(MediaFrame, uint32_t) { return 0; }
uint32_t NoRecorder(MediaFrame*, uint32_t, uint32_t) { return 0; }

// Filled by position, in the order of ExchangeTable's fields. The timer, audio and recorder
// entries return 0 and write nothing, so video frames are all that this exchange supplies.
const ExchangeTable kExchange{&NoTimer, &Lend,    &Lend,        &Lend,        &HandBack,   &HandBack,  &HandBack,
                              &NoAudio, &NoAudio, &NoAudioBack, &NoAudioBack, &NoRecorder, &NoRecorder};

class QuietHost final : public CadenceHost {
public:
    bool StopRequested() override { return false; }
    void NotifyComplete() override {}
};

std::vector<uint8_t> Picture(int32_t width, int32_t height) {
    std::vector<uint8_t> p(std::size_t(width) * 2 * height);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 1440);
    return p;
}

// Feeds pictures of that size and rate through one cadence; `frames` per
// iteration, with sample times one source frame apart.
void FeedCadence(benchmark::State& state, int32_t width, int32_t height, int64_t frameTime, float rate) {
    StreamEndRules rules;
    QuietHost host;
    FrameCadence cadence(kExchange, rules, host);
    CadenceSettings s;
    s.width = width;
    s.height = height;
    s.frameTime = frameTime;
    s.frameRate = rate;
    // Both pictures hold the same bytes; alternating them changes the source address from sample
    // to sample, not the content.
    const std::vector<uint8_t> pictures[2] = {Picture(width, height), Picture(width, height)};
    // Started once, before the timed loop. k then rises across iterations so that each sample
    // begins where the last one ended: at a frame time of 400,000, sample 2 runs from 800,000 to
    // 1,200,000.
    cadence.StartStreaming();
    int64_t k = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& p = pictures[k % 2];
        PictureSample sample{p.data(), static_cast<int64_t>(p.size()), true, k * frameTime, (k + 1) * frameTime};
        cadence.RenderPicture(&sample, s);
        ++k;
    }
    benchmark::DoNotOptimize(CardFrame()[100]);
}

void BM_Memcpy829440(benchmark::State& state) {
    const std::vector<uint8_t> picture = Picture(720, 576);
    for (auto _ : state) {
        std::memcpy(CardFrame(), picture.data(), kFrameBytes);
        // Makes the compiler treat the copied bytes as read, so that it cannot drop a copy which
        // the next iteration overwrites.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy829440);

void BM_Path25(benchmark::State& state) { FeedCadence(state, 720, 576, 400000, kRate25); }
BENCHMARK(BM_Path25);
QN_BENCH_RATIO(BM_Path25, BM_Memcpy829440);

// Per source frame, with the share of the 40 ms period it takes.
void PerSourceFrame(benchmark::State& state) {
    // The rate divides iterations times 0.04 s by the measured time, and kInvert turns that over
    // into time per frame over 40 ms: 1,000 frames in 2 s make 40 / 2 = 20, inverted 0.05. Call
    // this after the loop, when iterations() holds the full count.
    state.counters["of_40ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FieldConversion2997(benchmark::State& state) {
    FeedCadence(state, 720, 480, kFrameTime2997, kRate2997);
    PerSourceFrame(state);
}
BENCHMARK(BM_FieldConversion2997);

void BM_Blend2997At352x240(benchmark::State& state) {
    FeedCadence(state, 352, 240, kFrameTime2997, kRate2997);
    PerSourceFrame(state);
}
BENCHMARK(BM_Blend2997At352x240);

void BM_Blend24(benchmark::State& state) {
    FeedCadence(state, 720, 576, kFrameTime24, kRate24);
    PerSourceFrame(state);
}
BENCHMARK(BM_Blend24);

// ------------------------------------------------------------------ helpers

struct Pictures {
    // Members are initialised in declaration order, so a must stay ahead of b and out, which take
    // their size from it. A stride of 1,440 gives 829,504 bytes, 64 more than the 576 lines need.
    explicit Pictures(int32_t stride)
        : stride(stride), a(std::size_t(stride) * 576 + 64, 1), b(a.size(), 2), out(a.size(), 0) {}
    int32_t stride;
    std::vector<uint8_t> a, b, out;
};

// The argument is the stride. 1,440 is exactly 90 groups of 16 bytes, while 1,446 leaves 6 over,
// so each line starts at a different offset within its group from the line before.
void BM_PlacePicture(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        PlacePicture(p.a.data(), 720, 576, p.stride, QnRect{0, 0, 720, 576}, p.out.data(), p.stride, 720, 576, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlacePicture)->Arg(1440)->Arg(1446);

void BM_CopyPictureShifted(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Takes the source first, as PlacePicture does; the helpers below take the destination
        // first.
        CopyPictureShifted(p.a.data(), p.out.data(), 720, 576, p.stride);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyPictureShifted)->Arg(1440)->Arg(1446);

void BM_LineDoubleField(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // The width is given in bytes here, 1,440 for 720 pixels at two bytes each.
        LineDoubleField(p.out.data(), p.a.data(), p.stride, p.stride, Field::Even, 1440, 576);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LineDoubleField)->Arg(1440)->Arg(1446);

void BM_BlendFrames(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Back to a width in pixels, 720; the two helpers after this one take 1,440 bytes again.
        BlendFrames(p.out.data(), p.a.data(), p.b.data(), 100, p.stride, p.stride, 720, 576);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendFrames)->Arg(1440)->Arg(1446);

void BM_BlendOddLines(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        BlendPictures(p.out.data(), p.a.data(), p.b.data(), Lines::Odd, 127, p.stride, p.stride, 1440, 576);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlendOddLines)->Arg(1440)->Arg(1446);

void BM_WeaveFrames(benchmark::State& state) {
    Pictures p(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        WeaveFrames(p.out.data(), p.a.data(), p.b.data(), p.stride, p.stride, 1440, 576);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WeaveFrames)->Arg(1440)->Arg(1446);

}  // namespace
