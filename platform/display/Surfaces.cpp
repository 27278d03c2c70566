// The surface half: devices, primary and work surfaces, clippers, losing and
// restoring surfaces, locks.
#include <algorithm>
#include <new>

#include "platform/display/Display.h"
#include "platform/display/SurfaceState.h"
#include "platform/display/TargetState.h"
#include "platform/os/Os.h"

namespace qn::display {
namespace detail {

// Memory from AlignedAlloc goes back through AlignedFree, so both picture buffers carry this
// deleter and are freed with their surface.
void AlignedDeleter::operator()(uint8_t* p) const { qn::os::AlignedFree(p); }

AlignedBytes AllocateAligned(std::size_t bytes) {
    return AlignedBytes(static_cast<uint8_t*>(qn::os::AlignedAlloc(bytes, 16)));
}

// One counter for each kind, shared by the whole process. A surface made at epoch 0 is lost once
// LoseSurfaces raises its counter to 1, and restoring it copies the 1. No list of surfaces is
// needed, because each one compares its own number when asked.
std::atomic<uint64_t>& LossEpoch(bool primary) {
    static std::atomic<uint64_t> primaryEpoch{0};
    static std::atomic<uint64_t> workEpoch{0};
    return primary ? primaryEpoch : workEpoch;
}

}  // namespace detail

namespace {

int32_t BytesPerPixel(SurfaceFormat format) { return format == SurfaceFormat::Yuy2 ? 2 : 4; }

}  // namespace

DisplayDevice* CreateDevice() {
    if (GetFaults().failCreate) return nullptr;
    return new (std::nothrow) DisplayDevice;
}

void ReleaseDevice(DisplayDevice* device) { delete device; }

// The primary surface owns no pixels and keeps size 0: Blit writes into the client surface of the
// target its clipper is bound to.
DisplaySurface* CreatePrimarySurface(DisplayDevice* device) {
    if (device == nullptr || GetFaults().failCreate) return nullptr;
    auto* surface = new (std::nothrow) DisplaySurface;
    if (surface == nullptr) return nullptr;
    surface->primary = true;
    // Starting from the current epoch matters: with 0, a surface made after an earlier loss would
    // count as lost from birth.
    surface->epoch = detail::LossEpoch(true).load();
    detail::CountPrimaryCreate();
    return surface;
}

DisplaySurface* CreateWorkSurface(DisplayDevice* device, SurfaceFormat format, int32_t width, int32_t height) {
    if (device == nullptr || GetFaults().failCreate) return nullptr;
    if (width < 1 || height < 1 || width > kMaxClientSide || height > kMaxClientSide) return nullptr;
    // Held by a unique_ptr until the end, so a failed buffer allocation below also frees the
    // surface and the buffer already made.
    std::unique_ptr<DisplaySurface> surface(new (std::nothrow) DisplaySurface);
    if (!surface) return nullptr;
    surface->format = format;
    surface->width = width;
    surface->height = height;
    // Rounds the row up to 16 bytes: a YUY2 row of 50 pixels takes 100 bytes, and (100 + 15) / 16
    // * 16 gives 112. The size limit above keeps this within 32 bits.
    surface->pitch = (width * BytesPerPixel(format) + 15) / 16 * 16;
    const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * height;
    surface->pixels = detail::AllocateAligned(bytes);
    if (!surface->pixels) return nullptr;
    std::fill_n(surface->pixels.get(), bytes, uint8_t{0});
    // Made here so that Blit has its conversion target ready and allocates nothing for it. Its
    // rows are exactly width * 4 bytes, without the padding of `pitch`.
    if (format == SurfaceFormat::Yuy2) {
        surface->converted = detail::AllocateAligned(static_cast<std::size_t>(width) * 4 * height);
        if (!surface->converted) return nullptr;
    }
    surface->epoch = detail::LossEpoch(false).load();
    detail::CountWorkCreate();
    return surface.release();
}

void ReleaseSurface(DisplaySurface* surface) { delete surface; }

DisplayClipper* CreateClipper(DisplayDevice* device) {
    if (device == nullptr || GetFaults().failCreate) return nullptr;
    auto* clipper = new (std::nothrow) DisplayClipper;
    if (clipper == nullptr) return nullptr;
    clipper->state = std::make_shared<detail::ClipperState>();
    return clipper;
}

void ReleaseClipper(DisplayClipper* clipper) { delete clipper; }

// Stores the window value, not the record, so the record must still be readable at each later
// blit. The lock pairs with the one Blit takes to read the window.
bool BindClipper(DisplayClipper* clipper, QnWindow window) {
    if (clipper == nullptr || ReadTarget(window, nullptr) != TargetStatus::Ok) return false;
    std::lock_guard<std::mutex> guard(clipper->state->lock);
    clipper->state->window = window;
    return true;
}

bool AttachClipper(DisplaySurface* primary, DisplayClipper* clipper) {
    if (primary == nullptr || !primary->primary) return false;
    if (clipper == nullptr) {
        primary->clipper.reset();
    } else {
        // Shares the state rather than the clipper object, so a later BindClipper also redirects a
        // surface that is already attached.
        primary->clipper = clipper->state;
    }
    return true;
}

bool IsSurfaceLost(const DisplaySurface* surface) {
    return surface == nullptr || surface->epoch < detail::LossEpoch(surface->primary).load();
}

bool RestoreSurface(DisplaySurface* surface) {
    if (surface == nullptr) return false;
    // Tested before the fault flag, so a surface that is not lost succeeds even while restoring is
    // set to fail.
    if (!IsSurfaceLost(surface)) return true;
    if (GetFaults().failRestore) return false;
    // Catching up with the counter heals any number of losses in one step.
    surface->epoch = detail::LossEpoch(surface->primary).load();
    return true;
}

void LoseSurfaces(uint32_t which) {
    if ((which & kLosePrimarySurfaces) != 0) detail::LossEpoch(true).fetch_add(1);
    if ((which & kLoseWorkSurfaces) != 0) detail::LossEpoch(false).fetch_add(1);
}

// Hands out a pointer straight into the surface's memory. On failure *lock is left as it was.
// While the flag is set, Blit refuses the surface.
bool LockSurface(DisplaySurface* surface, SurfaceLock* lock) {
    if (surface == nullptr || lock == nullptr || surface->primary || surface->locked) return false;
    if (IsSurfaceLost(surface) || GetFaults().failLock) return false;
    surface->locked = true;
    lock->pixels = surface->pixels.get();
    lock->pitch = surface->pitch;
    lock->width = surface->width;
    lock->height = surface->height;
    lock->format = surface->format;
    return true;
}

bool UnlockSurface(DisplaySurface* surface) {
    // Loss is not tested, so a surface lost while it was locked can still be unlocked.
    if (surface == nullptr || !surface->locked) return false;
    surface->locked = false;
    return true;
}

}  // namespace qn::display
