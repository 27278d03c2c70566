// The push sources into the recording writers, unclocked: a scripted
// recorder gives numbered 720x576 pictures and a tone, 25 frames a second
// each, stamped from 123,456,789 and now and then after three empty answers;
// the two sources feed the AVI multiplexer and the file writer, and the file
// is read back through libavformat.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "tests/filters/PushSourceChain.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/support/FrameCode.h"

using namespace qn::filters;
using namespace qn::filters::test;

namespace {

constexpr int kFrames = 50;
constexpr REFERENCE_TIME kFirstStamp = 123456789;

// Each stream's frames k = 0 .. 49: picture k, or the tone's pairs from
// k x 1,920; before every fifth frame three empty answers. Then empty
// answers for ever.
class NumberedRecorder final : public ExchangeScript {
public:
    uint32_t RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        return Answer(video_, frame, bytes, true);
    }
    uint32_t RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        return Answer(audio_, frame, bytes, false);
    }
    // Both streams have given every frame and been asked once more (so the
    // last sample went downstream).
    bool AllDelivered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_.asksAfterTheEnd > 0 && audio_.asksAfterTheEnd > 0;
    }
    std::vector<uint32_t> VideoByteCounts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_.byteCounts;
    }

private:
    struct Stream {
        int given = 0;
        int gapsLeft = 3;
        int asksAfterTheEnd = 0;
        std::vector<uint32_t> byteCounts;
    };
    uint32_t Answer(Stream& s, MediaFrame* frame, uint32_t bytes, bool video) {
        std::lock_guard<std::mutex> lock(mutex_);
        s.byteCounts.push_back(bytes);
        if (s.given == kFrames) {
            ++s.asksAfterTheEnd;
            return 0;
        }
        if (s.gapsLeft > 0) {
            --s.gapsLeft;
            return 0;
        }
        const int k = s.given++;
        if (video) {
            qn::test::FillYuy2Frame(static_cast<uint8_t*>(frame->data), 720, 576, k);
        } else {
            qn::test::FillTone(static_cast<int16_t*>(frame->data), static_cast<int>(bytes / 4), 2, 48000,
                               int64_t{k} * 1920);
        }
        frame->time = kFirstStamp + int64_t{k} * 400000;
        if ((k + 1) % 5 == 0) s.gapsLeft = 3;
        return 1;
    }
    std::mutex mutex_;
    Stream video_;
    Stream audio_;
};

TEST(PushSourcesIntoTheWriters, FiftyFramesAndTheirSoundAreReadBackInOrder) {
    NumberedRecorder recorder;
    ScopedScript scoped(recorder);
    PushSourceChain chain("push-sources.avi");
    ASSERT_NO_FATAL_FAILURE(chain.Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder.AllDelivered() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(recorder.AllDelivered());
    chain.Stop();
    for (uint32_t bytes : recorder.VideoByteCounts()) EXPECT_EQ(bytes, 829440u);

    const auto r = chain.ExpectReadBack(kFrames);
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    // The tone as it was given, pair after pair.
    std::vector<int16_t> tone(96000 * 2);
    qn::test::FillTone(tone.data(), 96000, 2, 48000, 0);
    ASSERT_EQ(a->pcm.size(), 96000u);
    for (std::size_t i = 0; i < a->pcm.size(); ++i) ASSERT_EQ(a->pcm[i], tone[2 * i]) << i;
}

}  // namespace
