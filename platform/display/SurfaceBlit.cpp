// The surface half's blit: a work surface scaled onto the primary surface,
// which is the clipper's target, and the target's client surface presented.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "imaging/core/ImagePrimitives.h"
#include "platform/display/Display.h"
#include "platform/display/SurfaceState.h"
#include "platform/display/TargetState.h"

namespace qn::display {
namespace {

// The surface's picture in BGRA, rows `*pitch` bytes apart; null when a YUY2
// picture cannot be converted.
const uint8_t* BgraPicture(DisplaySurface& work, int32_t* pitch) {
    if (work.format == SurfaceFormat::Bgra32) {
        *pitch = work.pitch;
        return work.pixels.get();
    }
    *pitch = work.width * 4;
    // The conversion the rest of the kit uses: the variant of this processor.
    static std::once_flag selected;
    std::call_once(selected, [] { qn::imaging::SelectProcessorVariant(); });
    const int32_t status = qn::imaging::YuyvToBgra(work.pixels.get(), work.pitch, work.converted.get(), *pitch,
                                                   work.width, work.height, 255);
    return status == qn::imaging::kStatusOk ? work.converted.get() : nullptr;
}

// The source index of destination index d when `extent` destination pixels
// show `source` pixels: the pixel under the centre of d.
inline int64_t Nearest(int64_t d, int64_t extent, int64_t source) { return ((2 * d + 1) * source) / (2 * extent); }

}  // namespace

bool Blit(DisplaySurface* primary, const ScreenRect& target, DisplaySurface* work) {
    if (GetFaults().failBlit) return false;
    if (primary == nullptr || !primary->primary || work == nullptr || work->primary) return false;
    if (IsSurfaceLost(primary) || IsSurfaceLost(work) || work->locked) return false;
    const int64_t width = int64_t{target.right} - target.left;
    const int64_t height = int64_t{target.bottom} - target.top;
    if (width <= 0 || height <= 0 || !primary->clipper) return false;

    QnWindow window = nullptr;
    {
        std::lock_guard<std::mutex> guard(primary->clipper->lock);
        window = primary->clipper->window;
    }
    TargetRecord record;
    if (ReadTarget(window, &record) != TargetStatus::Ok) return false;
    int32_t sourcePitch = 0;
    const uint8_t* source = BgraPicture(*work, &sourcePitch);
    if (source == nullptr) return false;

    std::shared_ptr<detail::TargetState> state = detail::AcquireTarget(window);
    std::lock_guard<std::mutex> hold(state->lock);
    detail::Surface& client = state->client;
    if (!client.Resize(record.clientWidth, record.clientHeight)) return false;

    // The target rectangle in client coordinates, and the part of it the
    // client area shows.
    const int64_t left = int64_t{target.left} - record.screenX;
    const int64_t top = int64_t{target.top} - record.screenY;
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + width, client.width);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(top + height, client.height);
    const bool sameSize = width == work->width && height == work->height;
    for (int64_t cy = y0; cy < y1; ++cy) {
        const int64_t sy = sameSize ? cy - top : Nearest(cy - top, height, work->height);
        const auto* from = reinterpret_cast<const uint32_t*>(source + sy * sourcePitch);
        auto* to = reinterpret_cast<uint32_t*>(client.pixels.data() + cy * client.pitch);
        if (sameSize) {
            std::memcpy(to + x0, from + (x0 - left), static_cast<std::size_t>(x1 - x0) * 4);
            continue;
        }
        for (int64_t cx = x0; cx < x1; ++cx) to[cx] = from[Nearest(cx - left, width, work->width)];
    }
    detail::CountBlit();
    detail::PresentClient(client, record);
    return true;
}

}  // namespace qn::display
