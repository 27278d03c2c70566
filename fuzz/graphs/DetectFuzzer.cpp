// Fuzz target: the pack-type detection, the frame rates, the start-code
// finder, the scan kind of the first 2 MiB and the picture-start-code count,
// on a file of the input's bytes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/graphs/AnalyserSeeds.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/support/MemoryFile.h"

namespace {

// Compares exactly, so a rate must be one of these float constants and not merely close; 0 is
// accepted too.
bool IsTableRate(float rate) {
    for (const float r : {0.0f, 23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 50.0f, 59.94f, 60.0f}) {
        if (rate == r) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::test::MemoryFile file(std::vector<uint8_t>(data, data + size));
    file.KeepLog(false);
    CMpegStreamAnalyser a(file);
    if (!a.OpenFile()) {
        __builtin_trap();
    }
    PackType type = kPackTypeNone;
    uint64_t offset = 0;
    if (a.DetectPackType(&type, &offset) != 0) {
        // The four bytes of the pack code and at least one more must fit: in 18 bytes, offset 13
        // passes and 14 traps.
        if ((type != kPackTypeMpeg1 && type != kPackTypeMpeg2) || offset + 4 >= size) {
            __builtin_trap();
        }
    } else if (type != kPackTypeNone || offset != 0) {
        __builtin_trap();
    }
    // Not a table rate, so a call that leaves it unwritten traps below.
    float rate = -1.0f;
    a.GetMpeg2FrameRate(&rate);
    if (!IsTableRate(rate)) {
        __builtin_trap();
    }
    a.GetMpeg1FrameRate(&rate);
    // 9 is outside what the check accepts for topFieldFirst, so a result left unset traps.
    uint32_t topFieldFirst = 9;
    uint32_t kind = 9;
    a.ProbeScanType(&topFieldFirst, &kind);
    if (topFieldFirst > 1 ||
        (kind != kScanProgressive && kind != kScanInterlaced && kind != kScanTelecine && kind != kScanUnknownPicture)) {
        __builtin_trap();
    }
    uint32_t count = 0;
    a.CountPictureStartCodes(&count);
    // Codes can share a zero byte, as in 00 00 01 00 00 01 00, so each further one needs only
    // three bytes.
    if (count > size / 3 + 1) {
        __builtin_trap();
    }
    uint64_t position = size / 3;
    uint64_t filePosition = 0;
    uint8_t id = 0;
    // A code found must have more than 14 bytes from its position to the end: of 100 bytes, 85
    // passes and 86 traps.
    if (a.FindNextStartCode(&position, &filePosition, &id, 16384) != 0 && position + 14 >= size) {
        __builtin_trap();
    }
    a.CloseFile();
    return 0;
}

QN_FUZZ_SEEDS(AnalyserSeeds(AnalyserTarget::Detect))
