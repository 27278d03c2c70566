// Fuzz target: both duration operations at 25 or 29.97 frames a second (a
// bit of the input chooses), the window scans, the frame counters and the
// scan-kind survey, on a file with a virtual length of up to 64 MiB (so the
// backward search of files above 10 MiB runs, and goes up again from the
// middle of files above about 42 MiB). Repeated, the content fills the
// first 256 KiB and 64 KiB around every multiple of 512 KiB, so every window
// the search reads holds some; the operations can start in an island, and
// the one around 2 MiB takes the windowed reader across a window's end.
#include "fuzz/FuzzTarget.h"
#include "fuzz/graphs/AnalyserInput.h"
#include "fuzz/graphs/AnalyserSeeds.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

namespace {
constexpr uint32_t kLargest = 64u << 20;
constexpr qn::fuzz::RepeatSpans kSpans{256u << 10, 512u << 10, 65536};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::fuzz::InputReader in(data, size);
    const uint32_t length = in.Word();
    const uint8_t flags = in.Byte();  // 1: the content again past its end, 2: 29.97, 4: the length counts
    const bool repeat = (flags & 1) != 0;
    const float rate = (flags & 2) != 0 ? 29.97f : 25.0f;
    const uint8_t startAt = in.Byte();  // 0: the first pack, 1..128: that byte less 1, above: in an island
    const uint32_t surveyEnd = in.Word() % (kLargest + 1);
    qn::fuzz::InputFile file(in.Rest(), in.RestSize(), (flags & 4) != 0 ? length : 0, repeat, kLargest, kSpans);
    CMpegStreamAnalyser a(file);
    if (!a.OpenFile()) {
        __builtin_trap();
    }
    PackType type = kPackTypeNone;
    uint64_t start = 0;
    a.DetectPackType(&type, &start);
    if (startAt > 128) {
        start += kSpans.IslandStart(startAt - 128u);
    } else if (startAt != 0) {
        start = startAt - 1u;
    }
    int64_t duration = 0;
    if (a.GetMpeg2Duration(&duration, rate, start) != 0 && duration < 0) {
        __builtin_trap();
    }
    if (a.GetMpeg1Duration(&duration, rate, start) != 0 && duration < 0) {
        __builtin_trap();
    }
    uint32_t frames = 0;
    int64_t last = 0;
    a.ScanMpeg2Window(&duration, &frames, &last, 25.0f, start, surveyEnd, false);
    a.ScanMpeg1Window(&duration, &frames, &last, 25.0f, start, surveyEnd, true);
    if (duration < 0) {
        __builtin_trap();
    }
    uint32_t count = 0;
    a.CountMpeg2Frames(&count, start);
    a.CountMpeg1Frames(&count, start);
    uint32_t topFieldFirst = 9;
    uint32_t kind = 9;
    a.SurveyScanType(&topFieldFirst, &kind, start, surveyEnd);
    if (topFieldFirst > 1 || kind < kScanProgressive || kind > kScanTelecine) {
        __builtin_trap();
    }
    a.CloseFile();
    return 0;
}

QN_FUZZ_SEEDS(AnalyserSeeds(AnalyserTarget::Duration))
