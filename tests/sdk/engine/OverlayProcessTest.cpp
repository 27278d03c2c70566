// The overlay protocol across real processes, through the library on the
// simulated card. The owner is either this process, whose engine leaves the
// overlay frames to the test (its video output thread idles, so the test takes
// and returns the frames), or a helper process; the client is a helper process
// drawing through the exports, or this process.
//
// A client's drawing reaches the owner as a frame equal to the section, and a
// run of updates arrives complete and in order; an update gives up within its
// bound when the owner closed or was killed, or closes while the client
// waits; an owner admitted after a killed one answers the old client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/support/CardHolder.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/WaitUntil.h"

QN_SIM_TEST_ENVIRONMENT("ovlproc", 1);

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCard = 0;
constexpr uint32_t kOwner = 1;
constexpr uint32_t kClient = 2;
constexpr uint32_t kWidth = 720;
constexpr uint32_t kPixels = 720 * 576;
constexpr uint32_t kPool = 8;
const char* const kSectionName = "QuarnelVq8800playMainFuncCgBufferObject0";
constexpr uint32_t kHelperAnswerMs = qn::test::CardHolder::kAnswerMs;
// A card's close takes well under a second on a quiet machine; the bound only
// tells a close that waits for the snapshot thread's frame (for ever) from one
// that a busy machine or the sanitizers slowed down.
constexpr double kCloseSeconds = 5.0 * qn::test::kSlowdown;
using qn::test::kCgAnsweredWaitMs;
using qn::test::kCgGiveUpEarliest;
using qn::test::kCgGiveUpLatest;

// A helper process that opens the card and draws (tests/sdk/api/CardHelper.cpp).
class Helper : public qn::test::CardHolder {
public:
    Helper() : qn::test::CardHolder(QN_SDK_CARD_HELPER) {}
    uint32_t Open(uint32_t mode) { return qn::test::CardHolder::Open(mode, kCard); }
    bool Patches() { return Ask("patches 0") == "patches 1"; }
    // The update's result and how long it took.
    std::pair<uint32_t, long> Update(int timeoutMs = 5000) { return Parse(Ask("update 0", timeoutMs)); }
    std::pair<uint32_t, long> UpdateAnswer(int timeoutMs) { return Parse(Answer(timeoutMs)); }
    uint32_t Sequence(uint32_t n) {
        const std::string answer = Ask("sequence " + std::to_string(n) + " 0", 30000);
        return answer.rfind("sequence ", 0) == 0 ? static_cast<uint32_t>(std::stoul(answer.substr(9))) : 0;
    }

private:
    static std::pair<uint32_t, long> Parse(const std::string& answer) {
        std::istringstream in(answer);
        std::string word;
        uint32_t result = 9;
        long ms = -1;
        in >> word >> result >> ms;
        return word == "update" ? std::make_pair(result, ms) : std::make_pair(9u, -1L);
    }
};

// This process's owner engine: the library's own, except that its video
// output thread leaves the overlay frames to the test.
class OwnerEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    ~OwnerEngine() override { StopWorkerThreads(); }
    uint32_t VideoOutputThread() override {
        while (!StopRequested()) {
            if (qn::os::WaitForSingleObject(m_hExitEvent, 100) != qn::os::WaitResult::Timeout) break;
        }
        return 0;
    }
    // Requests the snapshot thread took plus answers it sent.
    uint32_t HandOvers() const { return m_nCgHandOvers.load(); }
    CKxQueue<MediaFrame>& Filled() { return m_qCgFilled; }
    CKxQueue<MediaFrame>& Free() { return m_qCgFree; }
};

class OwnerFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        engine = new OwnerEngine(cardIndex, board, dma);
        return engine;
    }
    OwnerEngine* engine = nullptr;
};

// Card 0 opened by this process as its owner.
class Owner {
public:
    Owner() {
        SetCardComponentFactory(&factory_);
        opened_ = Quarnel_OpenCard(kOwner, kCard) == 1;
    }
    ~Owner() {
        Close();
        SetCardComponentFactory(nullptr);
    }
    bool opened() const { return opened_ && factory_.engine != nullptr; }
    uint32_t Close() {
        if (!opened_) return 0;
        opened_ = false;
        return Quarnel_CloseCard(kCard);
    }
    // Waits at most `limitMs` for a queued overlay frame and takes it.
    bool Take(MediaFrame* frame, int limitMs = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
        while (!factory_.engine->Filled().Peek(frame, 0)) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        factory_.engine->Filled().RemoveHead();
        return true;
    }
    void Return(const MediaFrame& frame) { factory_.engine->Free().Push(frame); }
    uint32_t Queued() { return factory_.engine->Filled().GetCount(); }
    uint32_t HandOvers() const { return factory_.engine->HandOvers(); }

private:
    OwnerFactory factory_;
    bool opened_ = false;
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The patches of Helper::Patches in a frame: white at their alphas, with
// transparent pixels around them.
void ExpectPatches(const uint32_t* frame) {
    const uint32_t alphas[4] = {0, 64, 128, 255};
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t x = 40 + 64 * k;
        SCOPED_TRACE(k);
        EXPECT_EQ(frame[100 * kWidth + x], (alphas[k] << 24) | 0x00FFFFFFu);
        EXPECT_EQ(frame[115 * kWidth + x + 31], (alphas[k] << 24) | 0x00FFFFFFu);
        EXPECT_EQ(frame[100 * kWidth + x - 1], 0u);
        EXPECT_EQ(frame[116 * kWidth + x], 0u);
    }
}

TEST(OverlayAcrossProcesses, AClientsDrawingReachesTheOwnerCompleteAndInOrder) {
    Owner owner;
    ASSERT_TRUE(owner.opened());
    Helper client;
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.Open(kClient), 1u);
    ASSERT_TRUE(client.SetAnswerWait(kCgAnsweredWaitMs));
    ASSERT_TRUE(client.Patches());
    ASSERT_EQ(client.Update().first, 1u);
    MediaFrame frame{};
    ASSERT_TRUE(owner.Take(&frame, 0)) << "queued before the answer";
    qn::test::SectionByName section(kSectionName);
    ASSERT_NE(section.pixels(), nullptr);
    EXPECT_EQ(std::memcmp(frame.data, section.pixels(), kPixels * 4), 0) << "the frame equals the section";
    ExpectPatches(static_cast<const uint32_t*>(frame.data));
    owner.Return(frame);

    // Fifty updates, each taken as the output thread would take it: none is
    // lost or reordered, and the pool of eight frames suffices.
    constexpr uint32_t kUpdates = 50;
    std::vector<uint32_t> seen;
    std::thread consumer([&] {
        MediaFrame f{};
        while (seen.size() < kUpdates && owner.Take(&f, 10000)) {
            seen.push_back(static_cast<const uint32_t*>(f.data)[0]);
            owner.Return(f);
        }
    });
    EXPECT_EQ(client.Sequence(kUpdates), kUpdates);
    consumer.join();
    ASSERT_EQ(seen.size(), kUpdates);
    for (uint32_t i = 0; i < kUpdates; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(client.Close(), 1u);
}

TEST(OverlayAcrossProcesses, AnUpdateGivesUpWithinItsBoundWhenTheOwnerIsGone) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "owner killed with -9" : "owner closed");
        Helper owner;
        ASSERT_TRUE(owner.ready());
        ASSERT_EQ(owner.Open(kOwner), 1u);
        ASSERT_EQ(Quarnel_OpenCard(kClient, kCard), 1u);
        // The answered update may wait longer than the engine's second under a
        // sanitizer (the owner's snapshot thread kept from running on a busy
        // machine); the one that gives up waits the second.
        CPlayCardMainFunc* engine = qn::api::FindOpenedApi(kCard)->GetEngine();
        engine->SetCgAnswerTimeout(qn::test::kCgAnsweredWaitMs);
        ASSERT_EQ(Quarnel_CgUpdateOneFrame(kCard), 1u) << "answered while the owner lives";
        engine->SetCgAnswerTimeout(CPlayCardMainFunc::kCgAnswerTimeoutMs);
        if (killed) {
            owner.Kill();
        } else {
            ASSERT_EQ(owner.Close(), 1u);
        }
        const auto start = Clock::now();
        EXPECT_EQ(Quarnel_CgUpdateOneFrame(kCard), 0u);
        EXPECT_GE(SecondsSince(start), kCgGiveUpEarliest);
        EXPECT_LT(SecondsSince(start), kCgGiveUpLatest);
        EXPECT_EQ(Quarnel_CloseCard(kCard), 1u);
    }
}

TEST(OverlayAcrossProcesses, TheOwnerClosingWhileAClientWaitsEndsTheWaitWithinTheBound) {
    auto owner = std::make_unique<Owner>();
    ASSERT_TRUE(owner->opened());
    Helper client;
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.Open(kClient), 1u);
    ASSERT_TRUE(client.SetAnswerWait(kCgAnsweredWaitMs));
    ASSERT_EQ(client.Sequence(kPool), kPool) << "the test takes no frame: the pool runs dry";
    ASSERT_TRUE(client.SetAnswerWait(CPlayCardMainFunc::kCgAnswerTimeoutMs));
    client.Send("update 0");
    // Closed once the snapshot thread has taken the request (and not answered
    // it: it waits for a frame).
    ASSERT_TRUE(qn::test::WaitUntil([&] { return owner->HandOvers() % 2 == 1; }, kHelperAnswerMs));
    const auto start = Clock::now();
    EXPECT_EQ(owner->Close(), 1u);
    EXPECT_LT(SecondsSince(start), kCloseSeconds) << "the snapshot thread waiting for a frame does not hold the close";
    const auto [result, ms] = client.UpdateAnswer(static_cast<int>(kHelperAnswerMs));
    EXPECT_EQ(result, 0u);
    EXPECT_GE(ms, kCgGiveUpEarliest * 1000);
    EXPECT_LT(ms, kCgGiveUpLatest * 1000);
    owner.reset();
    EXPECT_EQ(client.Close(), 1u);
}

TEST(OverlayAcrossProcesses, AnOwnerAdmittedAfterAKilledOneAnswersTheOldClient) {
    Helper client;
    ASSERT_TRUE(client.ready());
    {
        Helper first;
        ASSERT_TRUE(first.ready());
        ASSERT_EQ(first.Open(kOwner), 1u);
        ASSERT_EQ(client.Open(kClient), 1u);
        ASSERT_TRUE(client.SetAnswerWait(kCgAnsweredWaitMs));
        first.Kill();
    }
    Owner owner;
    ASSERT_TRUE(owner.opened()) << "the card admits the only live owner, and its engine adopts the section";
    MediaFrame frame{};
    ASSERT_TRUE(owner.Take(&frame)) << "the kept drawing is taken at once";
    owner.Return(frame);

    ASSERT_TRUE(client.Patches());
    ASSERT_EQ(client.Update().first, 1u) << "the old client's update is answered";
    ASSERT_TRUE(owner.Take(&frame, 0));
    ExpectPatches(static_cast<const uint32_t*>(frame.data));
    owner.Return(frame);
    EXPECT_EQ(client.Close(), 1u);
}

}  // namespace
