// The surface half's objects: devices, surfaces and clippers, shared by the
// file that makes and locks them and the file that blits them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/display/Display.h"

namespace qn::display {

// A device holds nothing: surfaces and clippers keep their own state, so
// releasing the device leaves them usable until they are released.
struct DisplayDevice {};

namespace detail {

struct ClipperState {
    std::mutex lock;
    QnWindow window = nullptr;  // the bound target, null before BindClipper
};

// 16-byte aligned memory of the surfaces.
struct AlignedDeleter {
    void operator()(uint8_t* p) const;
};
using AlignedBytes = std::unique_ptr<uint8_t[], AlignedDeleter>;
AlignedBytes AllocateAligned(std::size_t bytes);

// The loss epoch of each kind of surface: LoseSurfaces raises it, and a
// surface whose own epoch is older is lost.
std::atomic<uint64_t>& LossEpoch(bool primary);

}  // namespace detail

struct DisplaySurface {
    bool primary = false;
    SurfaceFormat format = SurfaceFormat::Bgra32;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    detail::AlignedBytes pixels;
    // A YUY2 surface's picture in BGRA (width x 4 bytes a row), made by each blit.
    detail::AlignedBytes converted;
    uint64_t epoch = 0;
    bool locked = false;
    std::shared_ptr<detail::ClipperState> clipper;  // primary surfaces only
};

struct DisplayClipper {
    std::shared_ptr<detail::ClipperState> state;
};

}  // namespace qn::display
