// The frame cadence over a scripted exchange (FrameScript), with a host that
// counts completions and can ask for a stop, and pictures whose lines carry
// one value each, chosen by frame and line.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "filters/videorenderer/FrameCadence.h"
#include "tests/filters/FrameScript.h"

namespace qn::filters::test {

class CountingHost final : public CadenceHost {
public:
    bool StopRequested() override { return stop.load(); }
    void NotifyComplete() override { completions.fetch_add(1); }
    std::atomic<bool> stop{false};
    std::atomic<int> completions{0};
};

// The value of line `line` of picture `frame`.
inline uint8_t LineValue(int frame, int line) { return static_cast<uint8_t>((frame * 53 + line * 7 + 3) % 251); }

inline std::vector<uint8_t> NumberedPicture(int frame, int32_t width, int32_t height) {
    std::vector<uint8_t> p(std::size_t(width) * 2 * height);
    for (int32_t k = 0; k < height; ++k) {
        std::fill(p.begin() + std::size_t(k) * width * 2, p.begin() + std::size_t(k + 1) * width * 2,
                  LineValue(frame, k));
    }
    return p;
}

struct CadenceRig {
    CadenceRig() : scoped(script) {}

    // A sample of picture `frame` at the settings' size, [start, start + frame time).
    HRESULT Feed(int frame, int64_t start) {
        const std::vector<uint8_t> picture = NumberedPicture(frame, settings.width, settings.height);
        PictureSample sample;
        sample.data = picture.data();
        sample.length = static_cast<int64_t>(picture.size());
        sample.timed = true;
        sample.start = start;
        sample.end = start + settings.frameTime;
        return cadence.RenderPicture(&sample, settings);
    }

    FrameScript script;
    ScopedScript scoped;
    StreamEndRules rules;
    CountingHost host;
    FrameCadence cadence{ScriptedExchange(), rules, host};
    CadenceSettings settings;
};

}  // namespace qn::filters::test
