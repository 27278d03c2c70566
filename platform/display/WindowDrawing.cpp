// The window half: device contexts over a target's client surface, bitmaps
// drawn into them, and the present on release.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/display/Display.h"
#include "platform/display/TargetState.h"

namespace qn::display {

// The order of the members counts: `hold` is destroyed before `target`, so the mutex is unlocked
// before the state that contains it can be freed.
struct DeviceContext {
    std::shared_ptr<detail::TargetState> target;
    std::unique_lock<std::mutex> hold;
    TargetRecord record;
    bool drawn = false;
};

DeviceContext* GetDC(QnWindow window) {
    if (GetFaults().failGetDC) return nullptr;
    TargetRecord record;
    if (ReadTarget(window, &record) != TargetStatus::Ok) return nullptr;
    auto* dc = new (std::nothrow) DeviceContext;
    if (dc == nullptr) return nullptr;
    dc->target = detail::AcquireTarget(window);
    // Waits until any other drawing into this target is over. A thread that still holds a context
    // for the target must release it first.
    dc->hold = std::unique_lock<std::mutex>(dc->target->lock);
    // ReleaseDC presents with this copy, so the callback matches the size the surface was given
    // here, even if the record changes meanwhile.
    dc->record = record;
    if (!dc->target->client.Resize(record.clientWidth, record.clientHeight)) {
        delete dc;
        return nullptr;
    }
    detail::CountDeviceContext();
    return dc;
}

void ReleaseDC(QnWindow, DeviceContext* dc) {
    if (dc == nullptr) return;
    if (dc->drawn) detail::PresentClient(dc->target->client, dc->record);
    delete dc;  // unlocks the target
}

int32_t DrawBitmap(DeviceContext* dc, int32_t x, int32_t y, const BitmapHeader& header, const void* bits) {
    if (dc == nullptr || bits == nullptr || header.bitCount != 32 || header.width <= 0) return -1;
    detail::Surface& client = dc->target->client;
    // Widened before the sign is changed, because the lowest 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t rows = header.height < 0 ? -static_cast<int64_t>(header.height) : header.height;
    const bool topDown = header.height < 0;
    const size_t stride = static_cast<size_t>(header.width) * 4;
    // The visible part of the bitmap in client coordinates.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + header.width, client.width);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + rows, client.height);
    // Set before the clipping test, so a bitmap that lies wholly outside still causes a present on
    // release.
    dc->drawn = true;
    if (x0 >= x1 || y0 >= y1) return 0;
    const auto* src = static_cast<const uint8_t*>(bits);
    const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
    for (int64_t cy = y0; cy < y1; ++cy) {
        const int64_t bitmapRow = cy - y;  // counted from the top of the picture
        // With 4 bottom-up rows drawn at y = -1, client row 0 shows picture row 1, which is memory
        // row 4 - 1 - 1 = 2.
        const int64_t memoryRow = topDown ? bitmapRow : rows - 1 - bitmapRow;
        const uint8_t* from = src + static_cast<size_t>(memoryRow) * stride + static_cast<size_t>(x0 - x) * 4;
        uint8_t* to = client.pixels.data() + static_cast<size_t>(cy) * client.pitch + static_cast<size_t>(x0) * 4;
        std::memcpy(to, from, bytes);
    }
    return static_cast<int32_t>(y1 - y0);
}

}  // namespace qn::display
