// Our stand-in for the window system's drawing calls and the display
// surfaces: the kit draws into pictures kept per preview target (the
// application's QnPreviewTarget record, passed as a QnWindow) and hands them
// to the target's present callback.
//
// Two halves share the per-target state:
//  - the window half: a device context for a target (its BGRA client surface,
//    sized from the record), a 32-bit device-independent bitmap drawn into it,
//    and the present when the context is released;
//  - the surface half: a display device that makes surfaces and clippers; a
//    primary surface, which stands for the screen and, through a clipper bound
//    to a target, is that target's BGRA client surface; work surfaces in YUY2
//    or BGRA that are locked, written and blitted onto the primary with
//    scaling (the blit presents the client surface); surfaces can be lost and
//    restored. Its faults are in Faults, its counts in Counters.
//
// Thread-safe: each target has its own lock, held from GetDC to ReleaseDC and
// for a blit, so drawings into one target never interleave. A present
// callback must not use the same target again. One surface is used by one
// thread at a time (its owner serialises its calls).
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

// ---------------------------------------------------------------- surface half

// What surfaces and clippers are made by (one per user of the surfaces).
struct DisplayDevice;
// A primary surface (the screen as seen through its clipper) or a work surface.
struct DisplaySurface;
// Binds a primary surface to one target: blits onto the primary land in that
// target's client area, clipped to it.
struct DisplayClipper;

enum class SurfaceFormat {
    Bgra32,  // the screen's format: blue, green, red, alpha
    Yuy2,    // packed 4:2:2, Y0 U Y1 V
};

// Null while Faults::failCreate is set (or without memory).
DisplayDevice* CreateDevice();
void ReleaseDevice(DisplayDevice* device);  // null: nothing

// The primary surface of the device (BGRA, not lockable). Null for a null
// device or while Faults::failCreate is set.
DisplaySurface* CreatePrimarySurface(DisplayDevice* device);
// A work surface of width x height pixels (both 1 .. kMaxClientSide), rows a
// multiple of 16 bytes apart and 16-byte aligned, cleared. Null for a null
// device, a size out of range, while Faults::failCreate is set or without memory.
DisplaySurface* CreateWorkSurface(DisplayDevice* device, SurfaceFormat format, int32_t width, int32_t height);
void ReleaseSurface(DisplaySurface* surface);  // null: nothing

// A clipper of the device, bound to no target yet.
DisplayClipper* CreateClipper(DisplayDevice* device);
void ReleaseClipper(DisplayClipper* clipper);  // null: nothing; an attached clipper lives on in its surface
// Binds the clipper to the target; false (binding unchanged) for a null
// clipper or a window whose record this layer refuses.
bool BindClipper(DisplayClipper* clipper, QnWindow window);
// Attaches the clipper to a primary surface (replacing one attached before;
// a null clipper only detaches it); false for a null or work surface.
bool AttachClipper(DisplaySurface* primary, DisplayClipper* clipper);

// A surface is lost when LoseSurfaces hit it (as a display mode change does)
// and stays lost until it is restored. A null surface counts as lost.
bool IsSurfaceLost(const DisplaySurface* surface);
// Makes a lost surface usable again (its pixels are kept); true when it is not
// lost. False while Faults::failRestore is set (the surface stays lost).
bool RestoreSurface(DisplaySurface* surface);

struct SurfaceLock {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;  // bytes from one row to the next
    int32_t width = 0;
    int32_t height = 0;
    SurfaceFormat format = SurfaceFormat::Bgra32;
};
// Locks a work surface for writing; false for a primary, lost or already
// locked surface, or while Faults::failLock is set.
bool LockSurface(DisplaySurface* surface, SurfaceLock* lock);
// False when the surface was not locked.
bool UnlockSurface(DisplaySurface* surface);

// A rectangle in screen coordinates; right and bottom exclusive.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Blits the whole work surface onto the target rectangle of the primary
// surface: the rectangle is taken into the clipper's target (less the target's
// screen position, read afresh from its record), the picture is scaled to it
// by nearest pixels (a YUY2 surface converted to BGRA with alpha 255 by the
// image primitives) and clipped to the client area, and the whole client
// surface is then presented once. False, and nothing drawn, for a null or lost
// surface, a locked work surface, a primary without a clipper bound to a
// target the layer accepts, an empty rectangle, or while Faults::failBlit is set.
bool Blit(DisplaySurface* primary, const ScreenRect& target, DisplaySurface* work);

// ---------------------------------------------------------------- faults and counts (tests)

struct Faults {
    bool failGetDC = false;    // GetDC gives null, as a failing window system would
    bool failCreate = false;   // devices, surfaces and clippers are not made
    bool failRestore = false;  // lost surfaces cannot be restored
    bool failLock = false;     // work surfaces cannot be locked
    bool failBlit = false;     // blits fail
};
void SetFaults(const Faults& faults);
Faults GetFaults();

// Loses every surface made so far that `which` names (a later surface starts
// usable).
inline constexpr uint32_t kLosePrimarySurfaces = 1;
inline constexpr uint32_t kLoseWorkSurfaces = 2;
void LoseSurfaces(uint32_t which);

struct Counters {
    uint64_t deviceContexts = 0;  // contexts handed out
    uint64_t presents = 0;        // present callbacks made
    uint64_t primaryCreates = 0;  // primary surfaces made
    uint64_t workCreates = 0;     // work surfaces made
    uint64_t blits = 0;           // blits that drew
};
Counters GetCounters();
void ResetCounters();

}  // namespace qn::display
