// A headless preview target that records every picture presented to it, and
// a scope that holds display-layer faults for a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/Display.h"
#include "sdk/api/Vq8800playPreview.h"

namespace qn::test {

struct Presented {
    std::vector<uint32_t> pixels;  // width x height, rows top-down
    int32_t width = 0, height = 0, stride = 0;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct RecordingTarget {
    QnPreviewTarget record;
    std::vector<Presented> presents;

    RecordingTarget(int32_t width, int32_t height, int32_t screenX = 0, int32_t screenY = 0) {
        QnPreviewTargetInit(&record);
        record.clientWidth = width;
        record.clientHeight = height;
        record.screenX = screenX;
        record.screenY = screenY;
        record.user = this;
        record.present = &Present;
    }
    ~RecordingTarget() { qn::display::ForgetTarget(window()); }
    RecordingTarget(const RecordingTarget&) = delete;
    RecordingTarget& operator=(const RecordingTarget&) = delete;

    QnWindow window() { return &record; }
    const Presented& last() const { return presents.back(); }

    static void Present(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride) {
        auto* self = static_cast<RecordingTarget*>(user);
        Presented p;
        p.width = width;
        p.height = height;
        p.stride = stride;
        p.pixels.resize(static_cast<std::size_t>(width) * height);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&p.pixels[static_cast<std::size_t>(y) * width],
                        static_cast<const uint8_t*>(pixels) + static_cast<std::size_t>(y) * stride,
                        static_cast<std::size_t>(width) * 4);
        self->presents.push_back(std::move(p));
    }
};

// Sets display-layer faults for its lifetime; clears them all at the end.
struct DisplayFaultScope {
    explicit DisplayFaultScope(const qn::display::Faults& faults) { qn::display::SetFaults(faults); }
    ~DisplayFaultScope() { qn::display::SetFaults(qn::display::Faults{}); }
    DisplayFaultScope(const DisplayFaultScope&) = delete;
    DisplayFaultScope& operator=(const DisplayFaultScope&) = delete;
};

}  // namespace qn::test
