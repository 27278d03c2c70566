// The matting library of overlay mode 3, as a deterministic fake that records
// its calls (OverlayLibraryFakes.h).
#include <cstring>

#include "tests/sdk/engine/OverlayLibraryFakes.h"

// Exports two C functions: one copies a scaled rectangle of 4-byte pixels from a foreground
// picture into a background picture, the other hands out the record that the first one fills.
// Their names stay unmangled and visible, so they can be looked up by name at run time. The record
// is shared by both and keeps the latest call's arguments beside running counts.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeMattingRecord g_record;
}  // namespace

// The pointer leads to the live record, so later calls show through it; it holds only while this
// library stays loaded.
FAKE_EXPORT FakeMattingRecord* QnFakeMattingRecord() { return &g_record; }

FAKE_EXPORT int32_t Quarnel_VideoMatting(uint8_t* foreground, uint8_t* background, int32_t p0, int32_t p1, int32_t p2,
                                         int32_t p3, int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
                                         int32_t p9, int32_t p10, int32_t p11, int32_t p12, int32_t p13, int32_t p14,
                                         int32_t p15, const wchar_t* text0, const wchar_t* text1, int32_t p18,
                                         int32_t p19, int32_t p20, int32_t p21, int32_t effect, int32_t duration,
                                         int32_t trigger, int32_t sl, int32_t st, int32_t sw, int32_t sh, int32_t dl,
                                         int32_t dt, int32_t dw, int32_t dh, int32_t width, int32_t height, int32_t cw,
                                         int32_t ch) {
    // Entries follow the parameter order, pointers kept as integers. p0 sits at index 2 and p18 at
    // index 20, after the texts at 18 and 19; trigger is at 26.
    const int64_t args[39] = {reinterpret_cast<intptr_t>(foreground),
                              reinterpret_cast<intptr_t>(background),
                              p0,
                              p1,
                              p2,
                              p3,
                              p4,
                              p5,
                              p6,
                              p7,
                              p8,
                              p9,
                              p10,
                              p11,
                              p12,
                              p13,
                              p14,
                              p15,
                              reinterpret_cast<intptr_t>(text0),
                              reinterpret_cast<intptr_t>(text1),
                              p18,
                              p19,
                              p20,
                              p21,
                              effect,
                              duration,
                              trigger,
                              sl,
                              st,
                              sw,
                              sh,
                              dl,
                              dt,
                              dw,
                              dh,
                              width,
                              height,
                              cw,
                              ch};
    ++g_record.calls;
    if (trigger != 0) ++g_record.triggers;
    std::memcpy(g_record.args, args, sizeof args);
    // With dw or dh at zero nothing is copied, and the divisions by them are not reached.
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) {
            // Truncating division picks the source pixel: with sw 4 and dw 8, x = 5 reads column
            // sl + 2, so each source column is used twice.
            const int32_t fx = sl + x * sw / dw;
            const int32_t fy = st + y * sh / dh;
            // cw and ch bound the source; width and height are the right and bottom limits of the
            // target. A pixel past them is skipped alone.
            if (fx < 0 || fy < 0 || fx >= cw || fy >= ch || dl + x >= width || dt + y >= height) continue;
            std::memcpy(background + ((dt + y) * width + dl + x) * 4, foreground + (fy * cw + fx) * 4, 4);
        }
    }
    return 1;
}
