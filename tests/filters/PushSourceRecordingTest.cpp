// The push sources into the recording writers, unclocked: a scripted
// recorder gives numbered 720x576 pictures and a tone, 25 frames a second
// each, stamped from 123,456,789 and now and then after three empty answers;
// the two sources feed the AVI multiplexer and the file writer, and the file
// is read back through libavformat.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "filters/pushsource/PushSource.h"
#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileWriter.h"
#include "platform/os/Os.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/platform/avfilters/recording/RecordingFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaInspector.h"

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

template <class Source>
Source* MakeSource() {
    HRESULT hr = S_OK;
    CUnknown* made = Source::CreateInstance(nullptr, &hr, ScriptedExchange());
    EXPECT_EQ(hr, S_OK);
    return static_cast<Source*>(made);
}

TEST(PushSourcesIntoTheWriters, FiftyFramesAndTheirSoundAreReadBackInOrder) {
    NumberedRecorder recorder;
    ScopedScript scoped(recorder);
    const std::string path = qn::rec::test::OutputPath("push-sources.avi");
    qn::rec::test::Recording rec;
    auto* file = rec.Add(new qn::rec::FileWriter(), L"FileWriter");
    auto* mux = rec.Add(new qn::rec::AviMux(), L"AVI Mux");
    auto* video = rec.Add(MakeSource<CVideoPushSource>(), L"video push source");
    auto* audio = rec.Add(MakeSource<CAudioPushSource>(), L"audio push source");
    ASSERT_EQ(file->SetFileName(qn::os::Utf8ToWide(path).c_str(), nullptr), S_OK);
    ASSERT_EQ(qn::rec::test::Recording::Connect(video, 0, mux, 0), S_OK);
    ASSERT_EQ(qn::rec::test::Recording::Connect(audio, 0, mux, 1), S_OK);
    ASSERT_EQ(qn::rec::test::Recording::Connect(mux, 2, file, 0), S_OK);

    ASSERT_EQ(rec.Pause(), S_OK);
    ASSERT_EQ(rec.Run(), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder.AllDelivered() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(recorder.AllDelivered());
    // The sources never end their streams: the Stop completes the file.
    rec.Stop();
    for (uint32_t bytes : recorder.VideoByteCounts()) EXPECT_EQ(bytes, 829440u);

    const auto r = qn::test::InspectMedia(path);
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_EQ(r.format, "avi");
    const auto* v = r.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "rawvideo");
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    EXPECT_EQ(v->frames, kFrames);
    EXPECT_TRUE(qn::test::RisesByOne(v->numbers));
    ASSERT_EQ(v->times.size(), std::size_t(kFrames));
    for (std::size_t i = 1; i < v->times.size(); ++i) EXPECT_GT(v->times[i], v->times[i - 1]) << i;
    const auto* a = r.First("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "pcm_s16le");
    EXPECT_EQ(a->sampleRate, 48000);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->samples, 96000);
    // The tone as it was given, pair after pair.
    std::vector<int16_t> tone(96000 * 2);
    qn::test::FillTone(tone.data(), 96000, 2, 48000, 0);
    ASSERT_EQ(a->pcm.size(), 96000u);
    for (std::size_t i = 0; i < a->pcm.size(); ++i) ASSERT_EQ(a->pcm[i], tone[2 * i]) << i;
    EXPECT_EQ(r.decodeErrors, 0);
}

}  // namespace
