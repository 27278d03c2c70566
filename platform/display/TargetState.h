// The layer's state of one preview target, shared by the window half and the
// surface half.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/display/Display.h"

namespace qn::display::detail {

// A picture in memory: rows of `pitch` bytes.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> pixels;

    // Gives the surface the size (BGRA, cleared) when it differs; false when the
    // memory cannot be had (the surface is then empty).
    bool Resize(int32_t newWidth, int32_t newHeight);
};

struct TargetState {
    std::mutex lock;  // held for one drawing (GetDC .. ReleaseDC)
    Surface client;   // the target's client area, BGRA
};

// The state of the target, made on first use; never null.
std::shared_ptr<TargetState> AcquireTarget(QnWindow window);

// Hands the whole client surface to the record's present callback (nothing
// for an empty surface) and counts it.
void PresentClient(const Surface& client, const TargetRecord& record);

// Counts one device context, surface made or blit.
void CountDeviceContext();
void CountPrimaryCreate();
void CountWorkCreate();
void CountBlit();

}  // namespace qn::display::detail
