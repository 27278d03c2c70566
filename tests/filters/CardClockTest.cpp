// The card clock on a scripted timer: what a pair of readings adds (wraps,
// steps back, failed reads, a change of card), a random walk over all of
// them, and the hand-over from the graph's previous clock through the video
// renderer's SetSyncSource.
#include <gtest/gtest.h>

#include <random>

#include "filters/videorenderer/VideoRenderer.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/SystemClock.h"
#include "tests/filters/ScriptedExchange.h"

using qn::com::ComPtr;
using namespace qn::filters::test;

namespace {

constexpr uint64_t kWrap = uint64_t{1024} << 32;  // the timer's range, in ticks
constexpr uint64_t kTicksPerSecond = 100000;

REFERENCE_TIME TimeOf(IReferenceClock* clock) {
    REFERENCE_TIME t = -1;
    EXPECT_TRUE(SUCCEEDED(clock->GetTime(&t)));
    return t;
}

class CardClock : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.Attach(CQnRefClk::Create(ScriptedExchange(), 0));
        ASSERT_TRUE(clock_);
    }
    // What the clock added since the last look.
    REFERENCE_TIME Added() {
        const REFERENCE_TIME before = last_;
        last_ = TimeOf(clock_.Get());
        return last_ - before;
    }

    ScriptedTimer timer_;
    ScopedScript script_{timer_};
    ComPtr<CQnRefClk> clock_;
    REFERENCE_TIME last_ = 0;
};

// A step of readings on card 0 (or a failed read) and what it adds.
struct Step {
    const char* name;
    std::optional<uint64_t> reading;  // none: the read fails
    REFERENCE_TIME added;
};

struct Walk {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Walk& walk, std::ostream* out) { *out << walk.name; }

class CardClockReadings : public CardClock, public ::testing::WithParamInterface<Walk> {};

TEST_P(CardClockReadings, AddTheTicksBetweenTwoGoodReadingsOfOneCard) {
    for (const Step& step : GetParam().steps) {
        if (step.reading) {
            timer_.Set(0, *step.reading);
        } else {
            timer_.Fail(0);
        }
        EXPECT_EQ(Added(), step.added) << step.name;
    }
}

const uint64_t kHigh1023 = uint64_t{1023} << 32;

INSTANTIATE_TEST_SUITE_P(
    Cases, CardClockReadings,
    ::testing::Values(
        // The first reading, however far from 0, only becomes the last one.
        Walk{"FirstReading", {{"10^9 ticks after construction", 1000000000, 0}, {"then 1 more", 1000000001, 100}}},
        Walk{"Apart", {{"first", 5000, 0}, {"1,000 ticks on", 6000, 100000}, {"none", 6000, 0}}},
        // 16 below the wrap, then 16 after it: 32 ticks.
        Walk{"Wrap", {{"16 below the wrap", kHigh1023 | (0x100000000 - 16), 0}, {"16 after it", 16, 3200}}},
        Walk{"FailedRead",
             {{"good", 70000, 0},
              {"failed", std::nullopt, 0},
              {"good again, far on", 9000000, 0},
              {"then 25 more", 9000025, 2500}}},
        // A counter that started again (10 s back) adds nothing and goes on from there.
        Walk{"StepBack",
             {{"at 100 s", 100 * kTicksPerSecond, 0},
              {"10 s back", 90 * kTicksPerSecond, 0},
              {"then 500 more", 90 * kTicksPerSecond + 500, 50000}}},
        // The largest back step taken for a wrap is just below 2^32 ticks of elapsed time.
        Walk{"LongestWrap",
             {{"near the top", kWrap - 10, 0},
              {"2^32 - 11 past the wrap", (uint64_t{1} << 32) - 11, ((uint64_t{1} << 32) - 1) * 100},
              {"failed", std::nullopt, 0},
              {"near the top again", kWrap - 10, 0},
              {"2^32 - 10 past it: a restart", (uint64_t{1} << 32) - 10, 0}}}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

TEST_F(CardClock, AChangeOfCardTakesItsFirstReadingAsTheLastOne) {
    timer_.Set(0, 1000);
    timer_.Set(1, 500000000000);  // far off card 0's counter
    EXPECT_EQ(Added(), 0);
    clock_->SetCardIndex(1);
    EXPECT_EQ(Added(), 0);
    EXPECT_EQ(timer_.LastCardRead(), 1u);
    timer_.Advance(1, 10);
    EXPECT_EQ(Added(), 1000);
    clock_->SetCardIndex(0);  // card 0 has not moved, but is now behind card 1
    EXPECT_EQ(Added(), 0);
    timer_.Advance(0, 3);
    EXPECT_EQ(Added(), 300);
}

TEST_F(CardClock, TimeNeverGoesBackNorLeapsOverARandomWalkOfReadings) {
    // Steps: the counter runs on (wrapping at the top), fails a read, comes
    // back near the top, or starts again lower. No step may add more than the
    // longest wrap (2^32 ticks), which a restart taken for a wrap would.
    constexpr REFERENCE_TIME kLongestStep = (REFERENCE_TIME{1} << 32) * 100;
    std::mt19937_64 random(41);
    uint64_t reading = 0;
    int wraps = 0;
    int restarts = 0;
    for (int i = 0; i < 20000; ++i) {
        switch (random() % 5) {
            case 0:
            case 1:
                reading += random() % (3600 * kTicksPerSecond);
                if (reading >= kWrap) {
                    reading -= kWrap;
                    ++wraps;
                }
                break;
            case 2:  // a failed read; the counter is found near the top after it
                timer_.Fail(0);
                ASSERT_EQ(Added(), 0) << "step " << i;
                reading = kWrap - 1 - random() % (3600 * kTicksPerSecond);
                break;
            case 3:
                reading = random() % (reading / 2 + 1);
                ++restarts;
                break;
            default:
                break;
        }
        timer_.Set(0, reading);
        const REFERENCE_TIME added = Added();
        ASSERT_GE(added, 0) << "step " << i;
        ASSERT_LE(added, kLongestStep) << "step " << i;
    }
    EXPECT_GT(wraps, 100);
    EXPECT_GT(restarts, 100);
}

// ------------------------------------------------------------------ hand-over

class HandOver : public ::testing::Test {
protected:
    void SetUp() override {
        timer_.Set(0, 12345);
        HRESULT hr = S_OK;
        CUnknown* made = CQuarnelVideoRenderer::CreateInstance(nullptr, &hr, ScriptedExchange());
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, renderer_.PutVoid()), S_OK);
        ASSERT_EQ(renderer_->QueryInterface(QN_IID_PPV_ARGS(own_.Put())), S_OK);
        CUnknown* system = CSystemClock::CreateInstance(nullptr, &hr);
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->NonDelegatingQueryInterface(IID_IReferenceClock, system_.PutVoid()), S_OK);
    }
    void TearDown() override {
        // The renderer holds its own clock while it is the sync source.
        if (renderer_) renderer_->SetSyncSource(nullptr);
    }

    ScriptedTimer timer_;
    ScopedScript script_{timer_};
    ComPtr<IBaseFilter> renderer_;
    ComPtr<IReferenceClock> own_;
    ComPtr<IReferenceClock> system_;
};

TEST_F(HandOver, ChoosingTheCardClockAfterTheSystemClockCarriesItsTimeOver) {
    ASSERT_EQ(renderer_->SetSyncSource(system_.Get()), S_OK);
    const REFERENCE_TIME taken = TimeOf(own_.Get());
    // Let the system clock move on, so that its time at the switch differs.
    while (TimeOf(system_.Get()) <= taken + 10) {
    }
    const REFERENCE_TIME before = TimeOf(system_.Get());
    ASSERT_EQ(renderer_->SetSyncSource(own_.Get()), S_OK);
    const REFERENCE_TIME after = TimeOf(system_.Get());
    const REFERENCE_TIME switched = TimeOf(own_.Get());
    EXPECT_GE(switched, before);
    EXPECT_LE(switched, after);
    ComPtr<IReferenceClock> chosen;
    ASSERT_EQ(renderer_->GetSyncSource(chosen.Put()), S_OK);
    EXPECT_EQ(chosen.Get(), own_.Get());

    // From there it goes on with the card's ticks.
    timer_.Advance(0, 100);
    EXPECT_EQ(TimeOf(own_.Get()), switched + 10000);
}

TEST_F(HandOver, NoClockChangesNothing) {
    ASSERT_EQ(renderer_->SetSyncSource(own_.Get()), S_OK);
    timer_.Advance(0, 40);
    const REFERENCE_TIME t = TimeOf(own_.Get());
    ASSERT_EQ(renderer_->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(TimeOf(own_.Get()), t);
    timer_.Advance(0, 7);  // the last reading stays: these ticks count
    EXPECT_EQ(TimeOf(own_.Get()), t + 700);
    ComPtr<IReferenceClock> chosen;
    ASSERT_EQ(renderer_->GetSyncSource(chosen.Put()), S_OK);
    EXPECT_FALSE(chosen);
}

TEST_F(HandOver, TheRenderersCardIndexAndModeReachItsClock) {
    ComPtr<IQuarnelVideoRenderer> settings;
    ASSERT_EQ(renderer_->QueryInterface(QN_IID_PPV_ARGS(settings.Put())), S_OK);
    timer_.Set(3, 777);
    EXPECT_EQ(settings->SetCardIndex(3), qn::filters::kSettingAccepted);
    EXPECT_EQ(settings->SetReservedMode(12), qn::filters::kSettingAccepted);
    TimeOf(own_.Get());
    EXPECT_EQ(timer_.LastCardRead(), 3u);
    auto* renderer = static_cast<CQuarnelVideoRenderer*>(renderer_.Get());
    EXPECT_EQ(renderer->CardIndex(), 3u);
    EXPECT_EQ(renderer->Clock().ReservedMode(), 12u);
}

}  // namespace
