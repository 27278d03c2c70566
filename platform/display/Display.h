// Our stand-in for the window system's drawing calls and the display
// surfaces: the kit draws into pictures kept per preview target (the
// application's QnPreviewTarget record, passed as a QnWindow) and hands them
// to the target's present callback.
//
// Two halves share the per-target state:
//  - the window half: a device context for a target (its BGRA client surface,
//    sized from the record), a 32-bit device-independent bitmap drawn into it,
//    and the present when the context is released;
//  - the surface half (work surfaces in YUY2 or BGRA, lock and unlock, blits
//    with scaling onto the client surface, a clipper bound to the target, lost
//    surfaces and their restore) joins it here, with its faults in Faults and
//    its counts in Counters.
//
// Thread-safe: each target has its own lock, held from GetDC to ReleaseDC, so
// drawings into one target never interleave. A present callback must not use
// the same target again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/api/Vq8800play.h"
#include "sdk/api/Vq8800playPreview.h"

namespace qn::display {

// ---------------------------------------------------------------- targets

// What the layer makes of a window value.
enum class TargetStatus {
    Ok,
    NullWindow,
    UnknownSize,     // size field is not that of a record version this layer knows
    UnknownVersion,  // version field unknown
    UnknownFormat,   // pixel format other than QN_PIXEL_FORMAT_BGRA32
    NoPresent,       // no present callback
    BadClientSize,   // negative, or larger than kMaxClientSide
};

// The largest client width or height a target may declare.
inline constexpr int32_t kMaxClientSide = 8192;

// A copy of the record's fields, taken once per use.
struct TargetRecord {
    uint32_t pixelFormat = 0;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t screenX = 0;
    int32_t screenY = 0;
    void* user = nullptr;
    QnPresentFn present = nullptr;
};

// Checks the record behind `window` and copies its fields into *record (when
// not null). Reads the size field first and nothing beyond the size it declares.
TargetStatus ReadTarget(QnWindow window, TargetRecord* record);

// Drops the layer's state for a target (its surfaces). The engine calls it when
// it stops using a window; a later use builds the state afresh.
void ForgetTarget(QnWindow window);
// Targets the layer holds state for.
std::size_t TargetCount();

// ---------------------------------------------------------------- window half

// A device context: the target's client surface, locked for one drawing.
struct DeviceContext;

// Validates the record and locks the target's client surface (BGRA, the
// record's client size, kept between drawings and cleared when the size
// changes). Null for a refused record, when the surface cannot be made, or
// while Faults::failGetDC is set.
DeviceContext* GetDC(QnWindow window);

// Unlocks the target. When something was drawn since GetDC, presents the whole
// client surface once through the callback, on the calling thread. Null: nothing.
void ReleaseDC(QnWindow window, DeviceContext* dc);

// A 32-bit uncompressed device-independent bitmap: width x |height| pixels of
// blue, green, red, unused; rows width x 4 bytes apart; a negative height
// means the rows are stored top-down, a positive one bottom-up.
struct BitmapHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 32;
};

// Draws the whole bitmap with its top-left pixel at (x, y) of the client area,
// clipped to the client area as a window clips (negative x or y included). The
// fourth byte of each pixel is copied as it is. Returns the number of bitmap
// rows that reached the client area, or -1 for a null context or bits, or a
// header other than 32 bits with a positive width.
int32_t DrawBitmap(DeviceContext* dc, int32_t x, int32_t y, const BitmapHeader& header, const void* bits);

// ---------------------------------------------------------------- faults and counts (tests)

struct Faults {
    bool failGetDC = false;  // GetDC gives null, as a failing window system would
};
void SetFaults(const Faults& faults);
Faults GetFaults();

struct Counters {
    uint64_t deviceContexts = 0;  // contexts handed out
    uint64_t presents = 0;        // present callbacks made
};
Counters GetCounters();
void ResetCounters();

}  // namespace qn::display
