// A headless preview target that records every picture presented to it (also
// from the engine's drawing thread: Count, Last and WaitForCount lock), and a
// scope that holds display-layer faults for a test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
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

    // ---- while another thread presents
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return presents.size();
    }
    Presented Last() {
        std::lock_guard<std::mutex> lock(mutex_);
        return presents.empty() ? Presented{} : presents.back();
    }
    // The picture presented `index`-th (0 first), or an empty one.
    Presented At(std::size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        return index < presents.size() ? presents[index] : Presented{};
    }
    // Waits at most `ms` until `n` pictures were presented.
    bool WaitForCount(std::size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return presented_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return presents.size() >= n; });
    }

    static void Present(void* user, const void* pixels, int32_t width, int32_t height, int32_t stride) {
        auto* self = static_cast<RecordingTarget*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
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
        self->presented_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable presented_;
};

// Sets display-layer faults for its lifetime; clears them all at the end.
struct DisplayFaultScope {
    explicit DisplayFaultScope(const qn::display::Faults& faults) { qn::display::SetFaults(faults); }
    ~DisplayFaultScope() { qn::display::SetFaults(qn::display::Faults{}); }
    DisplayFaultScope(const DisplayFaultScope&) = delete;
    DisplayFaultScope& operator=(const DisplayFaultScope&) = delete;
};

}  // namespace qn::test
