// The FFmpeg recorder through the exports on the simulated card, on the shared
// manual card clock: recorder type 1 refuses to start on a file it could not
// make, then records the played output (mode 2) while 50 numbered frames go on
// air through the Render0 exchange; the file holds every one of them, in order.
// The card time runs faster than real time here, so the clock waits for the
// encoder to keep up: a full queue drops the frames tapped meanwhile, and a
// stop leaves out the records still queued (the encoder, taking the stream
// that is behind, may wait for sound that only the next period brings), so
// the run ends with more periods than the queue may hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine/EngineDriver.h"
#include "platform/cardsim/SharedClock.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("ffexport", 1);

namespace {

struct ManualClockEnvironment : ::testing::Environment {
    void SetUp() override { ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1); }
};
[[maybe_unused]] ::testing::Environment* const g_manual =
    ::testing::AddGlobalTestEnvironment(new ManualClockEnvironment);

constexpr uint64_t kFrames = 50;
constexpr int kFirstNumber = 1000;

// The engine with a view of the recorder's video queue.
class RecordingEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    uint32_t RecorderBacklog() { return GetFramePair(kRecorderVideoPair).filled->GetCount(); }
};

class RecordingFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new RecordingEngine(cardIndex, board, dma);
    }
};

// Waits, within a real-time bound, until the encoder has taken the recorder's
// video records down to `most`.
constexpr uint32_t kMostQueued = 8;
bool WaitForBacklog(RecordingEngine* engine, uint32_t most) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine->RecorderBacklog() > most) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Paint(uint64_t k, void* picture, int32_t width, int32_t height) {
    qn::test::FillYuy2Frame(static_cast<uint8_t*>(picture), width, height, kFirstNumber + static_cast<int>(k));
}

TEST(RecorderExports, TheRecordedOutputHoldsEveryPlayedFrameInOrder) {
    const std::string path = qn::test::SimulatedCardEnvironment::Folder() + "/recorded.mpg";
    // A card that has been on for a second.
    qn::cardsim::AdvanceSharedClock(25 * qn::soak::kPeriod100ns);
    RecordingFactory factory;
    SetCardComponentFactory(&factory);
    ASSERT_EQ(Quarnel_OpenCard(1, 0), 1u);
    auto* engine = static_cast<RecordingEngine*>(qn::api::FindOpenedApi(0)->GetEngine());
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    RecorderConfiguration config{1, 4200, 0, 1, 0, 576, 720};
    ASSERT_EQ(Quarnel_RecorderConfig(&config, 0), 1u);
    // A file that cannot be made: nothing to start on.
    EXPECT_EQ(Quarnel_RecorderOpen(L"/proc/qn-recorder-export.mpg", 2, 0), 0u);
    EXPECT_EQ(Quarnel_RecorderStart(2, 0), 0u);
    ASSERT_EQ(Quarnel_RecorderOpen(qn::os::Utf8ToWide(path).c_str(), 2, 0), 1u);
    ASSERT_EQ(Quarnel_RecorderStart(2, 0), 1u);

    int64_t t0 = 0;
    engine->GetCardTime(0, &t0);
    qn::soak::MediaProducer producer(720, 576, &Paint);
    producer.Start(t0, kFrames);
    qn::soak::ClockDriver clock(producer);
    // The frames, their lead through the output and more periods than the
    // queue may hold at the stop (16 of lead, then 24).
    uint32_t stalls = 0;
    for (uint64_t i = 0; i < kFrames + 40; ++i) {
        stalls += WaitForBacklog(engine, kMostQueued) && clock.Advance() ? 0 : 1;
    }
    EXPECT_TRUE(producer.finished());
    EXPECT_EQ(Quarnel_RecorderStop(2, 0), 1u);
    producer.Stop();
    EXPECT_EQ(Quarnel_CloseCard(0), 1u);
    SetCardComponentFactory(nullptr);

    const qn::test::MediaInspection file = qn::test::InspectMedia(path);
    ASSERT_TRUE(file.opened) << file.error;
    const qn::test::InspectedStream* v = file.First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 720);
    EXPECT_EQ(v->height, 576);
    // The output before and after the frames shows other pictures; each
    // frame of the run shows once per period it is on air.
    std::vector<int> seen;
    for (const int n : v->numbers) {
        if (n >= kFirstNumber && n < kFirstNumber + static_cast<int>(kFrames) && (seen.empty() || seen.back() != n)) {
            seen.push_back(n);
        }
    }
    EXPECT_TRUE(qn::test::RisesByOne(seen, kFirstNumber)) << seen.size() << " distinct of " << v->frames;
    EXPECT_EQ(seen.size(), kFrames);
    EXPECT_GT(v->frames, static_cast<int>(kFrames)) << "the output was recorded on every period";
    EXPECT_EQ(stalls, 0u) << "the output kept up with the clock";
}

}  // namespace
