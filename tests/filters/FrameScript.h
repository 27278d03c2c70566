// A scripted renderer exchange for the video renderer's tests: it lends card
// frames of the full frame capacity from its own memory (each lent frame
// filled with a canary first), writes down every hand-over with the record
// and the bytes of the frame, and can withhold frames (as a full queue
// would), or hold every lend until released.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/filters/ScriptedExchange.h"

namespace qn::filters::test {

inline constexpr uint8_t kFrameCanary = 0xEE;

struct HandOver {
    ExchangePath path;
    uint32_t card;
    MediaFrame record;
    // The frame's first bytes: the picture (sourceWidth x 2 x sourceHeight)
    // and 64 bytes more.
    std::vector<uint8_t> bytes;
};

class FrameScript : public ExchangeScript {
public:
    FrameScript();

    uint32_t GetVideoFrameBuffer(ExchangePath path, MediaFrame* out, uint32_t card) override;
    uint32_t RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) override;

    // The next `count` lends answer 0 (no free frame).
    void Withhold(int count);
    // While held, a lend waits until Release() or `ms` has passed (then 0), as
    // the SDK's wait does.
    void Hold(int ms);
    void Release();
    // Called at each hand-over (for instance to note the card time).
    void OnHandOver(std::function<void(const MediaFrame&)> note);

    std::vector<HandOver> HandOvers();
    std::size_t Count();
    int Lends();
    // Waits up to `ms` for `count` hand-overs.
    bool WaitFor(std::size_t count, int ms = 5000);
    // Waits up to `ms` until a lend is waiting in Hold.
    bool WaitForHeldLend(int ms = 5000);
    uint8_t* Frame() { return frame_.get(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<uint8_t[]> frame_;
    std::vector<HandOver> handOvers_;
    std::function<void(const MediaFrame&)> note_;
    int withheld_ = 0;
    int lends_ = 0;
    bool held_ = false;
    int holdMs_ = 0;
    int waiting_ = 0;
};

}  // namespace qn::filters::test
