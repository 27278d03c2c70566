// A client's overlay drawing on air: this process owns the card through the
// library (media and the live input off, so the output is black) and a helper
// process draws through the exports. The card's play-out log must carry the
// hash of a reference frame built from the drawing (tests/support/OverlayOnBlack.h),
// soon after the update and until the next
// one; a run of updates at 25 Hz goes on air complete and in order; with the
// overlay switched off the output is black and updates are answered at once,
// and switching it on shows the newest drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/InspectionFpga.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/support/CardHolder.h"
#include "tests/support/OverlayOnBlack.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"

QN_SIM_TEST_ENVIRONMENT("ovlplay", 1);

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kCard = 0;
constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 576;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 2;
constexpr uint64_t kPeriod = 400000;

// Under the thread sanitizer the output cannot keep the 40 ms pace: there the
// order is checked, the timing only in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPaced = false;
#else
constexpr bool kPaced = true;
#endif

class Helper : public qn::test::CardHolder {
public:
    Helper() : qn::test::CardHolder(QN_SDK_CARD_HELPER) {}
    bool Patches() { return Ask("patches 0") == "patches 1"; }
    bool Update() { return Ask("update 0").rfind("update 1 ", 0) == 0; }
    uint32_t Stamps(uint32_t n) {
        const std::string answer = Ask("stamps " + std::to_string(n) + " 0", 60000);
        return answer.rfind("stamps ", 0) == 0 ? static_cast<uint32_t>(std::stoul(answer.substr(7))) : 0;
    }
    uint32_t Sequence(uint32_t n) {
        const std::string answer = Ask("sequence " + std::to_string(n) + " 0", 60000);
        return answer.rfind("sequence ", 0) == 0 ? static_cast<uint32_t>(std::stoul(answer.substr(9))) : 0;
    }
};

// The client's drawing as this test knows it: BGRA, rows top-down.
class Drawing {
public:
    Drawing() : pixels_(kWidth * kHeight, 0) {}
    void Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pixel) {
        for (int32_t r = y; r < y + h; ++r) std::fill_n(&pixels_[r * kWidth + x], w, pixel);
    }
    // The helper's four white patches of alpha 0, 64, 128 and 255.
    void Patches() {
        const uint32_t alphas[4] = {0, 64, 128, 255};
        for (int32_t k = 0; k < 4; ++k) Rect(40 + 64 * k, 100, 32, 16, alphas[k] << 24 | 0x00FFFFFFu);
    }
    void Stamp(uint32_t i) {
        const uint32_t g = 8 + 4 * (i % 60);
        Rect(0, 0, 8, 8, 0xFF000000u | g << 16 | g << 8 | g);
    }
    // The hash of the black output with this drawing laid over it.
    uint64_t OnBlack() const { return qn::test::OverlayOnBlackHash(pixels_); }

private:
    std::vector<uint32_t> pixels_;
};

uint64_t BlackHash() { return Drawing().OnBlack(); }

// The engine the library builds, with the live input off.
class PlayoutEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    void LiveInputOff() {
        m_csState.Enter();
        m_bCapturedStreamPlayback = 0;
        m_csState.Leave();
    }
};

class PlayoutFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        engine = new PlayoutEngine(cardIndex, board, dma);
        return engine;
    }
    PlayoutEngine* engine = nullptr;
};

class OverlayPlayout : public ::testing::Test {
protected:
    void SetUp() override {
        SetCardComponentFactory(&factory_);
        ASSERT_EQ(Quarnel_OpenCard(1, kCard), 1u);
        opened_ = true;
        ASSERT_NE(factory_.engine, nullptr);
        factory_.engine->LiveInputOff();
        ASSERT_TRUE(client.ready());
        ASSERT_EQ(client.Open(2, kCard), 1u);
        ASSERT_TRUE(client.SetAnswerWait(qn::test::kCgAnsweredWaitMs, kCard));
    }
    void TearDown() override {
        client.Close(kCard);
        if (opened_) Quarnel_CloseCard(kCard);
        SetCardComponentFactory(nullptr);
    }
    static std::vector<PlayoutEntry> Log() { return GetPlayoutLog(kCard, FpgaRing::VideoPlayback, 0); }
    // The first entry of the hash on air at or after card time `from`, waiting at most `ms`.
    static bool WaitFor(uint64_t hash, uint64_t from, int ms, PlayoutEntry* found) {
        // The card clock runs: a sanitizer on a busy machine takes longer.
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms * qn::test::kSlowdown);
        while (Clock::now() < deadline) {
            for (const PlayoutEntry& e : Log()) {
                if (e.hash == hash && e.cardTime100ns >= from) {
                    *found = e;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The entries on air from card time `from` on.
    static std::vector<uint64_t> HashesSince(uint64_t from) {
        std::vector<uint64_t> out;
        for (const PlayoutEntry& e : Log()) {
            if (e.cardTime100ns >= from) out.push_back(e.hash);
        }
        return out;
    }
    static void SleepPeriods(int n) { std::this_thread::sleep_for(std::chrono::milliseconds(40 * n)); }

    PlayoutFactory factory_;
    bool opened_ = false;
    Helper client;
};

TEST_F(OverlayPlayout, TheDrawingGoesOnAirAsTheReferenceFrameAndStaysThere) {
    Drawing drawing;
    drawing.Patches();
    const uint64_t reference = drawing.OnBlack();
    ASSERT_NE(reference, BlackHash());
    ASSERT_TRUE(client.Patches());
    ASSERT_TRUE(client.Update());
    const uint64_t updated = CardTime100ns(kCard);
    PlayoutEntry first{};
    ASSERT_TRUE(WaitFor(reference, 0, 5000, &first)) << "the drawing never went on air as the reference";
    if (kPaced) {
        EXPECT_LE(first.cardTime100ns, updated + 12 * kPeriod) << "within 12 periods of the update";
    }
    SleepPeriods(10);
    const auto since = HashesSince(first.cardTime100ns);
    ASSERT_GE(since.size(), 5u);
    EXPECT_TRUE(std::all_of(since.begin(), since.end(), [&](uint64_t h) { return h == reference; }))
        << "kept on air until the next update";
}

TEST_F(OverlayPlayout, FiftyUpdatesAtTwentyFiveHertzGoOnAirCompleteAndInOrder) {
    constexpr uint32_t kUpdates = 50;
    std::map<uint64_t, uint32_t> byHash;
    for (uint32_t i = 0; i < kUpdates; ++i) {
        Drawing d;
        d.Stamp(i);
        byHash[d.OnBlack()] = i;
    }
    ASSERT_EQ(byHash.size(), kUpdates);
    const uint64_t start = CardTime100ns(kCard);
    ASSERT_EQ(client.Stamps(kUpdates), kUpdates);
    PlayoutEntry last{};
    Drawing newest;
    newest.Stamp(kUpdates - 1);
    ASSERT_TRUE(WaitFor(newest.OnBlack(), start, 5000, &last));
    std::vector<uint32_t> seen;
    for (const uint64_t h : HashesSince(start)) {
        const auto it = byHash.find(h);
        if (it != byHash.end() && (seen.empty() || seen.back() != it->second)) seen.push_back(it->second);
    }
    if (!kPaced) {
        // A late output thread may pass over an update: the order still holds.
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "in order";
        return;
    }
    ASSERT_EQ(seen.size(), kUpdates) << "none skipped";
    for (uint32_t i = 0; i < kUpdates; ++i) EXPECT_EQ(seen[i], i) << "in order";
}

TEST_F(OverlayPlayout, SwitchedOffTheOverlayLeavesTheOutputAndUpdatesAreAnsweredAtOnce) {
    Drawing drawing;
    drawing.Patches();
    ASSERT_TRUE(client.Patches());
    ASSERT_TRUE(client.Update());
    PlayoutEntry entry{};
    ASSERT_TRUE(WaitFor(drawing.OnBlack(), 0, 5000, &entry));

    ASSERT_EQ(Quarnel_DisableCgOverlay(kCard), 1u);
    const uint64_t off = CardTime100ns(kCard);
    ASSERT_TRUE(WaitFor(BlackHash(), off, 5000, &entry)) << "the overlay leaves the output";
    const auto begin = Clock::now();
    EXPECT_EQ(client.Sequence(30), 30u);
    if (kPaced) {
        EXPECT_LT(Clock::now() - begin, std::chrono::seconds(3)) << "30 updates while off are answered at once";
    }
    // The newest drawing: the patches with the last stamp.
    ASSERT_EQ(client.Stamps(1), 1u);
    SleepPeriods(4);
    const uint64_t stillOff = CardTime100ns(kCard);
    SleepPeriods(4);
    for (const uint64_t h : HashesSince(stillOff)) EXPECT_EQ(h, BlackHash()) << "nothing shows while off";

    ASSERT_EQ(Quarnel_EnableCgOverlay(kCard), 1u);
    const uint64_t on = CardTime100ns(kCard);
    drawing.Stamp(0);
    EXPECT_TRUE(WaitFor(drawing.OnBlack(), on, 5000, &entry)) << "enabling shows the newest drawing";
}

}  // namespace
