// Fuzz target: AnalyseFile with the extension and scan percentage from the
// input's first bytes and a virtual length of up to 64 MiB from the next
// (when a flag says so), so that the whole scan, the sampling of files from
// 20 MiB and every status path run. Repeated, the content fills the first
// chunk of a sampled file (4 MiB, scanned whole) and 64 KiB around every
// place a middle chunk can start (multiples of 512 KiB); the last chunk
// holds such islands too.
#include "fuzz/FuzzTarget.h"
#include "fuzz/graphs/AnalyserInput.h"
#include "fuzz/graphs/AnalyserSeeds.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

namespace {
constexpr uint32_t kLargest = 64u << 20;
constexpr qn::fuzz::RepeatSpans kSpans{(4u << 20) + 65536, 512u << 10, 65536};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {"mpg", "dat", "vob", "m2p", "m2v", "mpv"};
    qn::fuzz::InputReader in(data, size);
    const char* extension = kExtensions[in.Byte() % 6];
    const uint32_t scanPercent = in.Byte() % 101;
    const uint32_t length = in.Word();
    const uint8_t flags = in.Byte();  // 1: the content again past its end, 4: the length counts
    qn::fuzz::InputFile file(in.Rest(), in.RestSize(), (flags & 4) != 0 ? length : 0, (flags & 1) != 0, kLargest,
                             kSpans);
    CMpegStreamAnalyser a(file);
    int64_t duration = 0;
    const uint32_t status = a.AnalyseFile(extension, scanPercent, &duration);
    switch (status) {
        case kAnalysisPassed:
        case kAnalysisShortRead:
        case kAnalysisNoPackHeader:
        case kAnalysisNoFrameRate:
        case kAnalysisLostSync:
        case kAnalysisTooMuchStuffing:
        case kAnalysisBadVideoStamps:
        case kAnalysisBadAudioStamps:
        case kAnalysisVobTooThin:
            break;
        default:
            __builtin_trap();
    }
    // A file that passed lasts as long as its stamps say, never less than nothing.
    if (file.IsOpen() || (status == kAnalysisPassed && duration < 0)) {
        __builtin_trap();
    }
    return 0;
}

QN_FUZZ_SEEDS(AnalyserSeeds(AnalyserTarget::Analyse))
