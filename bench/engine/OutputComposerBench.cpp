// The cost of composing one output frame, the composer called directly, at
// least 1,000 frames a case: median, p99 and max, each also as a share of the
// 40 ms frame (the target is a p99 of at most 5 ms). Modes 3 and 4 go through
// the fake libraries of the tests, whose own time is measured apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/OutputComposer.h"

namespace {

constexpr int kFrames = 1000;
constexpr double kFrameMs = 40.0;

// Owns one 64-byte-aligned block and frees it at the end of its scope. Pass the data pointer
// around, not the struct: a copy would hold the same pointer and free it again.
struct Buffer {
    explicit Buffer(size_t bytes, uint32_t word = 0x80108010u)
        : data(static_cast<uint8_t*>(qn::os::AlignedAlloc(bytes, 64))) {
        CMemOps::Fill128(reinterpret_cast<uint32_t*>(data), word, static_cast<uint32_t>(bytes / 4));
        // Breaks up the flat fill. A step of 7 lands on each of the four byte positions of a word
        // in turn, so a buffer filled with 0 does not stay zero: byte 7, the last of the second
        // word, becomes 233.
        for (size_t i = 0; i < bytes; i += 7) data[i] = static_cast<uint8_t>(i * 31 + 16);
    }
    ~Buffer() { qn::os::AlignedFree(data); }
    uint8_t* data;
};

qn::os::ModuleHandle Fake(const char* name) { return qn::os::LoadModule(QN_FAKE_LIBRARY_FOLDER, name); }

// Runs `frame` kFrames times and reports the spread in milliseconds.
void Measure(benchmark::State& state, const char* name, const std::function<void()>& frame) {
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            frame();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    // Picks by index from the sorted samples: of 1,000, the median is index 500 and the p99 index
    // 990, with nine samples above it. There must be samples, so a caller that has called
    // SkipWithError has to return before this function, because the benchmark loop would then run
    // zero times.
    const double median = ms[ms.size() / 2];
    const double p99 = ms[ms.size() * 99 / 100];
    const double max = ms.back();
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["max_ms"] = max;
    state.counters["p99_of_frame"] = p99 / kFrameMs;
    std::printf("%-34s median %.3f ms  p99 %.3f ms (%.1f%% of the 40 ms frame)  max %.3f ms\n", name, median, p99,
                100.0 * p99 / kFrameMs, max);
}

// The defaults give a 720x576 media frame in mode 1, and a case names just what differs.
// Designated initializers must follow declaration order, so moving a field here can stop the cases
// from compiling.
struct Case {
    uint32_t mode = 1;
    FrameSize media{720, 576};
    bool mediaDve = false;
    bool capturedDve = false;
    bool fitting = false;
    uint32_t mosaics = 0;
    int overlayAlpha = -1;  // -1 off, else the overlay's alpha
    FrameSize captured{720, 576};
    bool mediaOn = true;
};

void Compose(benchmark::State& state, const char* name, Case c) {
    COutputComposer composer;
    composer.Allocate();
    // Sized for the largest case: 1920x1080 at two bytes a pixel is 4,147,200 bytes, and 4,177,920
    // leaves room for eight more lines. The background is 720x576 at two bytes a pixel, the
    // overlay at four.
    Buffer media(4177920), captured(4177920), background(829440), overlay(1658880, 0);
    if (c.overlayAlpha >= 0) {
        // Byte 3 of each four-byte pixel is its alpha. The whole overlay is set because the Buffer
        // pattern has already changed some of these bytes.
        for (size_t i = 3; i < 1658880; i += 4) overlay.data[i] = static_cast<uint8_t>(c.overlayAlpha);
    }
    CompositionSettings s;
    s.overlayMode = c.mode;
    s.mediaOn = c.mediaOn;
    s.background = background.data;
    s.mediaDve = c.mediaDve;
    if (c.mediaDve) s.mediaDveDest = QnRect{0, 0, 360, 288};
    s.capturedDve = c.capturedDve;
    if (c.capturedDve) s.capturedDveDest = QnRect{360, 288, 720, 576};
    s.capturedDveSource = QnRect{0, 0, c.captured.cx, c.captured.cy};
    s.windowRatioAutoAdjust = c.fitting;
    if (c.fitting) s.mediaPictureWindow = QnRect{8, 0, 712, 576};
    s.mosaicCount = c.mosaics;
    for (uint32_t i = 0; i < c.mosaics; ++i) {
        const uint32_t x = (i % 10) * 72, y = (i / 10) * 56;
        // Ten blocks a row, each 48 wide and 40 high. Block 99 runs from x 648, y 504 to 696, 544,
        // still inside 720x576; an eleventh row would start at y 560 and pass the bottom.
        s.mosaicBlocks[i] = MosaicBlock{y, y + 40, x, x + 48, 8, 8};
    }
    s.cgOverlay = c.overlayAlpha >= 0;
    qn::os::ModuleHandle keying = Fake("Sirdwel.dll"), matting = Fake("Orvelan.dll");
    s.keying = reinterpret_cast<VideoKeyingFn>(qn::os::GetModuleExport(keying, "Quarnel_VideoKeying"));
    s.matting = reinterpret_cast<VideoMattingFn>(qn::os::GetModuleExport(matting, "Quarnel_VideoMatting"));
    // Both libraries are looked up for each case, but a missing one stops just the mode that calls
    // it.
    if ((c.mode == 3 && s.matting == nullptr) || (c.mode == 4 && s.keying == nullptr)) {
        state.SkipWithError("fake library not found");
        return;
    }
    CompositionInputs in;
    in.media = media.data;
    in.mediaSize = c.media;
    in.captured = captured.data;
    in.capturedSize = c.captured;
    Measure(state, name, [&] {
        // The base comes first because the overlay is laid over it. LayOverlay is also called in
        // the cases without an overlay, so their figures include that call.
        composer.ComposeBase(s, in);
        composer.LayOverlay(s, overlay.data);
        benchmark::DoNotOptimize(composer.OutputFrame()[0]);
    });
    // Unloaded after the last frame, as s.keying and s.matting point into these libraries.
    qn::os::FreeModule(keying);
    qn::os::FreeModule(matting);
}

// The fakes' own time, to be taken off modes 3 and 4.
void FakeKeying(benchmark::State& state) {
    qn::os::ModuleHandle keying = Fake("Sirdwel.dll");
    auto fn = reinterpret_cast<VideoKeyingFn>(qn::os::GetModuleExport(keying, "Quarnel_VideoKeying"));
    Buffer fg(1658880), bg(1658880), out(1658880);
    if (fn == nullptr) {
        state.SkipWithError("fake library not found");
        return;
    }
    Measure(state, "FakeKeying (the library alone)",
            [&] { fn(fg.data, bg.data, out.data, 0, VideoKeyingParams{}, 720, 576); });
    qn::os::FreeModule(keying);
}

void FakeMatting(benchmark::State& state) {
    qn::os::ModuleHandle matting = Fake("Orvelan.dll");
    auto fn = reinterpret_cast<VideoMattingFn>(qn::os::GetModuleExport(matting, "Quarnel_VideoMatting"));
    Buffer fg(1658880), bg(1658880);
    if (fn == nullptr) {
        state.SkipWithError("fake library not found");
        return;
    }
    Measure(state, "FakeMatting (the library alone)", [&] {
        fn(fg.data, bg.data, -60, -130, 0, 720, 0, 576, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, L"", L"", 0, 0, 0, 0, 10, 100, 0,
           0, 0, 720, 576, 0, 0, 720, 576, 720, 576, 720, 576);
    });
    qn::os::FreeModule(matting);
}

// The fields are variadic because a value such as {352, 288} holds a comma, at which the
// preprocessor splits arguments. One iteration is enough, since Measure loops over the frames
// itself; the time the framework reports is therefore for all 1,000 frames, so 2,000 ms there
// means about 2 ms a frame.
#define COMPOSE_CASE(name, ...)                                                      \
    void name(benchmark::State& state) { Compose(state, #name, Case{__VA_ARGS__}); } \
    BENCHMARK(name)->Iterations(1)->Unit(benchmark::kMillisecond)

COMPOSE_CASE(Mode0, .mode = 0);
COMPOSE_CASE(Mode1MediaInPlace, .mode = 1);
COMPOSE_CASE(Mode2, .mode = 2);
COMPOSE_CASE(Mode3Matting, .mode = 3);
COMPOSE_CASE(Mode4Keying, .mode = 4);
COMPOSE_CASE(Media352x288FrameMode, .media = {352, 288});
COMPOSE_CASE(Media1920x1080FieldMode, .media = {1920, 1080});
COMPOSE_CASE(MediaAndCapturedDve360x288, .mode = 2, .mediaDve = true, .capturedDve = true);
COMPOSE_CASE(AspectFitting, .fitting = true);
COMPOSE_CASE(Mosaic100Blocks, .mosaics = 100);
COMPOSE_CASE(OverlayHalfTransparent, .overlayAlpha = 128);
COMPOSE_CASE(OverlayTransparent, .overlayAlpha = 0);
COMPOSE_CASE(Captured1920x1080Scaled, .mode = 1, .captured = {1920, 1080}, .mediaOn = false);
BENCHMARK(FakeKeying)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FakeMatting)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
