// The keying library of overlay mode 4, as a deterministic fake that records
// its calls (OverlayLibraryFakes.h).
#include <cstdlib>

#include "tests/sdk/engine/OverlayLibraryFakes.h"

// A fake keying library with C names and default visibility, so its functions can be looked up by
// name after loading. Each keying call notes its arguments in one shared record and then fills the
// result by a simple colour comparison, which makes the output predictable for a test.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeKeyingRecord g_record;
// Both floats are cut to integers first, so a tolerance of 3.9 acts as 3, and a difference equal
// to the tolerance still counts as near.
bool Near(int a, float b, float tolerance) { return std::abs(a - static_cast<int>(b)) <= static_cast<int>(tolerance); }
}  // namespace

// The caller gets the live record and not a copy, so it sees later calls and can reset the
// counter.
FAKE_EXPORT FakeKeyingRecord* QnFakeKeyingRecord() { return &g_record; }
FAKE_EXPORT int32_t Quarnel_VideoKeyingInit() { return 1; }
FAKE_EXPORT int32_t Quarnel_VideoKeyingRelease() { return 1; }

FAKE_EXPORT int32_t Quarnel_VideoKeying(uint8_t* foreground, uint8_t* background, uint8_t* result, uintptr_t reserved,
                                        VideoKeyingParams params, int32_t width, int32_t height) {
    ++g_record.calls;
    g_record.foreground = foreground;
    g_record.background = background;
    g_record.result = result;
    g_record.reserved = reserved;
    g_record.params = params;
    g_record.width = width;
    g_record.height = height;
    const float* key = params.values;
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* f = foreground + i * 4;
        // The first three values are compared with the pixel's bytes in memory order, and the
        // fourth is the tolerance they share. All three must be near for the background to show.
        // The rows are taken as packed, with no pitch.
        const bool keyed = Near(f[0], key[0], key[3]) && Near(f[1], key[1], key[3]) && Near(f[2], key[2], key[3]);
        const uint8_t* from = keyed ? background + i * 4 : f;
        for (int c = 0; c < 4; ++c) result[i * 4 + c] = from[c];
    }
    return 1;
}
