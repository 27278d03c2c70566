// The card clock on the simulated card, through the SDK library's own timer
// export, with the cards on the shared manual clock: it advances by the card
// counter's advance, holds through a counter that moves back, takes a jump
// forward, follows only the card it is set to, and a graph holding the video
// renderer (made by class id from its module) runs on it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <future>

#include "filters/videorenderer/CardReferenceClock.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/com/ComPtr.h"
#include "sdk/api/Vq8800play.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

using qn::com::ComPtr;

namespace {

// Two cards whose time moves only when a test advances it.
class ManualClockCards final : public qn::test::SimulatedCardEnvironment {
public:
    // Card 0 is opened for each test; the second card is there for the test that needs a counter
    // moving apart from card 0's.
    ManualClockCards() : SimulatedCardEnvironment("filters-clock", 2) {}
    void SetUp() override {
        ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
        // The variable goes in first, so that whatever the base class starts or loads for the
        // cards already finds it set.
        SimulatedCardEnvironment::SetUp();
    }
};

// Registered while the program's globals are initialised, so it is in place before the tests run.
// GoogleTest owns the object and deletes it; the pointer exists only to give the call a place at
// namespace scope.
[[maybe_unused]] ::testing::Environment* const kCards = ::testing::AddGlobalTestEnvironment(new ManualClockCards);

// Reference time counts 100 ns units, the card counter 100,000 ticks a second, so one tick is
// worth 10,000,000 / 100,000 = 100 units. The tick constant is signed because a jump may be
// negative.
constexpr REFERENCE_TIME kSecond = 10000000;
constexpr int64_t kTicksPerSecond = 100000;

REFERENCE_TIME TimeOf(IReferenceClock* clock) {
    REFERENCE_TIME t = -1;
    EXPECT_TRUE(SUCCEEDED(clock->GetTime(&t)));
    return t;
}

// Reads the card's counter straight from the library, past the clock under test, to have something
// independent to compare it with.
uint64_t Counter(uint32_t card) {
    uint64_t ticks = 0;
    EXPECT_EQ(Quarnel_GetDirectShowTimer(&ticks, card), 1u);
    return ticks;
}

class CardClockOnCard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qn::cardsim::SharedClockOn());
        // Cards that have been on for a while: the counter is well above any
        // step back a test makes.
        ASSERT_TRUE(qn::cardsim::AdvanceSharedClock(10 * kSecond));
        // A fatal failure in here ends only Open itself, but GoogleTest then skips the test body,
        // since it happened during SetUp.
        Open(0);
    }
    void TearDown() override {
        // Only cards whose open succeeded are listed, so this also holds after a SetUp that failed
        // halfway.
        for (uint32_t card : opened_) Quarnel_CloseCard(card);
    }
    void Open(uint32_t card) {
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, card), 1u) << "card " << card;
        opened_.push_back(card);
    }
    static void Advance(REFERENCE_TIME delta) { ASSERT_TRUE(qn::cardsim::AdvanceSharedClock(delta)); }
    static ComPtr<CQnRefClk> LibraryClock(uint32_t card) {
        ComPtr<CQnRefClk> clock;
        clock.Attach(CQnRefClk::Create(qn::filters::LibraryExchange(), card));
        return clock;
    }

    std::vector<uint32_t> opened_;
};

TEST_F(CardClockOnCard, AdvancesByTheCounterAdvanceTimes100) {
    ComPtr<CQnRefClk> clock = LibraryClock(0);
    ASSERT_TRUE(clock);
    // The clock's first reading adds nothing and only becomes the one later readings are measured
    // from, so it has to come before the first advance. Time stands still between this line and
    // the next, so t0 and c0 belong to the same moment.
    const REFERENCE_TIME t0 = TimeOf(clock.Get());
    const uint64_t c0 = Counter(0);
    // Each step is a whole number of ticks (4,000 units are 40 ticks), so nothing is lost to
    // rounding. Differences are taken from the start: after the second step the counter is 4,040
    // ticks on and the clock 404,000 units.
    for (const REFERENCE_TIME step : {REFERENCE_TIME{4000}, REFERENCE_TIME{400000}, REFERENCE_TIME{12345600}}) {
        Advance(step);
        const uint64_t c = Counter(0);
        const REFERENCE_TIME t = TimeOf(clock.Get());
        // Keeps the equality below from passing with a counter that stands still, where both sides
        // would be 0.
        EXPECT_GT(c, c0);
        EXPECT_EQ(t - t0, static_cast<REFERENCE_TIME>(c - c0) * 100) << "after " << step;
    }
}

struct Jump {
    const char* name;
    int64_t ticks;         // of the card counter
    REFERENCE_TIME added;  // by the clock at the jump
};

void PrintTo(const Jump& jump, std::ostream* out) { *out << jump.name; }

class CardClockJumps : public CardClockOnCard, public ::testing::WithParamInterface<Jump> {};

TEST_P(CardClockJumps, AreTakenForwardAndHeldBackward) {
    ComPtr<CQnRefClk> clock = LibraryClock(0);
    ASSERT_TRUE(clock);
    const REFERENCE_TIME t0 = TimeOf(clock.Get());
    ASSERT_TRUE(qn::cardsim::InjectClockJump(0, GetParam().ticks));
    // This reading makes the counter after the jump the new starting point. Without it the
    // backward case would see a single step of -500,000 + 100,000 ticks, still a step back, and
    // the second that follows would add nothing.
    const REFERENCE_TIME t1 = TimeOf(clock.Get());
    EXPECT_EQ(t1, t0 + GetParam().added);
    Advance(kSecond);  // and it runs on from there
    EXPECT_EQ(TimeOf(clock.Get()), t1 + kSecond);
}

// Five seconds back is 500,000 ticks, less than the 1,000,000 that SetUp's ten seconds put on the
// counter, so it cannot fall below zero.
INSTANTIATE_TEST_SUITE_P(Cases, CardClockJumps,
                         ::testing::Values(Jump{"FiveSecondsBack", -5 * kTicksPerSecond, 0},
                                           Jump{"TwoSecondsOn", 2 * kTicksPerSecond, 2 * kSecond}),
                         [](const ::testing::TestParamInfo<Jump>& info) { return std::string(info.param.name); });

TEST_F(CardClockOnCard, FollowsOnlyTheCardItIsSetTo) {
    Open(1);
    qn::filters::test::JournalingScript journal;
    qn::filters::test::ScopedScript script(journal);
    ComPtr<CQnRefClk> onCard0 = LibraryClock(0);
    ComPtr<CQnRefClk> onCard1;
    // Made for card 0 and moved to card 1 before its first reading; the journal check at the end
    // would show any read of card 0. The other clock uses the library directly, so its reads stay
    // out of the journal.
    onCard1.Attach(CQnRefClk::Create(qn::filters::test::ScriptedExchange(), 0));
    ASSERT_TRUE(onCard0 && onCard1);
    onCard1->SetCardIndex(1);
    const REFERENCE_TIME a0 = TimeOf(onCard0.Get());
    const REFERENCE_TIME b0 = TimeOf(onCard1.Get());

    // The jump touches card 1 alone, while Advance moves both cards: in the end card 0's clock has
    // gained 5,000,000 units and card 1's 35,000,000.
    ASSERT_TRUE(qn::cardsim::InjectClockJump(1, 3 * kTicksPerSecond));
    EXPECT_EQ(TimeOf(onCard0.Get()), a0);
    EXPECT_EQ(TimeOf(onCard1.Get()), b0 + 3 * kSecond);
    Advance(kSecond / 2);
    EXPECT_EQ(TimeOf(onCard0.Get()), a0 + kSecond / 2);
    EXPECT_EQ(TimeOf(onCard1.Get()), b0 + 3 * kSecond + kSecond / 2);

    const std::vector<std::string> calls = journal.Journal().Calls();
    ASSERT_FALSE(calls.empty());
    for (const std::string& call : calls) EXPECT_EQ(call, "GetDirectShowTimer card=1 -> 1");
}

// ------------------------------------------------------------------ in a graph

using namespace qn::graph::test;

constexpr CLSID kVideoRenderer = Guid("{6BF324CC-738F-4805-879C-ABB95CDE472A}");

TEST_F(CardClockOnCard, AGraphHoldingTheVideoRendererRunsOnTheCardTimer) {
    // Set up before the registration tool runs and kept to the end of the test, because
    // CoCreateInstance below finds the class through what the tool registered.
    qn::com::test::TempRegistry registry;
    qn::test::Subprocess tool(QN_REGSVR, {QN_VIDEO_RENDERER_MODULE});
    ASSERT_EQ(tool.Wait(30000), 0);

    Graph graph;
    ComPtr<IBaseFilter> video;
    ASSERT_EQ(CoCreateInstance(kVideoRenderer, nullptr, CLSCTX_INPROC_SERVER, QN_IID_PPV_ARGS(video.Put())), S_OK);
    ComPtr<IReferenceClock> cardClock;
    ASSERT_EQ(video->QueryInterface(QN_IID_PPV_ARGS(cardClock.Put())), S_OK);
    ComPtr<ManualSource> source;
    source.Attach(ManualSource::Create());
    ComPtr<ToyRenderer> toy;
    toy.Attach(ToyRenderer::Create());
    ASSERT_EQ(graph.Add(source->Filter(), L"source"), S_OK);
    ASSERT_EQ(graph.Add(toy->Filter(), L"toy renderer"), S_OK);
    ASSERT_EQ(graph.Add(video.Get(), L"video renderer"), S_OK);
    // Only the toy renderer is connected. The video renderer gets no stream and is in the graph
    // just to offer its clock.
    ASSERT_EQ(graph.builder->ConnectDirect(OutputOf(source.Get()), InputOf(toy.Get()), nullptr), S_OK);

    ASSERT_EQ(graph.control->Pause(), S_OK);
    ComPtr<IReferenceClock> chosen;
    ASSERT_EQ(graph.filter->GetSyncSource(chosen.Put()), S_OK);
    // Both pointers are IReferenceClock, so equality means the graph took this very clock. It is
    // already chosen after Pause, before Run.
    EXPECT_EQ(chosen.Get(), cardClock.Get());
    ASSERT_EQ(graph.control->Run(), S_OK);

    // A sample stamped 200 ms ahead of the run's start.
    constexpr REFERENCE_TIME kAhead = 2000000;
    const REFERENCE_TIME due = toy->StartTime() + kAhead;
    // Pushed from another thread, since the call may not return until the sample is rendered, and
    // that depends on the advances this thread makes below.
    auto pushed = std::async(std::launch::async, [&] { return source->Push(5, kAhead, kAhead + kFrame); });
    const REFERENCE_TIME now = TimeOf(cardClock.Get());
    ASSERT_LT(now, due);
    Advance(due - now - 10000);  // card time 1 ms short of it
    // Real time passes during this wait but card time does not; a renderer running on any
    // real-time clock could let the sample go here.
    EXPECT_FALSE(toy->WaitRendered(1, 60));
    EXPECT_TRUE(toy->Rendered().empty());
    // From 10,000 units before the due time to 10,000 after it, so the sample falls due within
    // this one move.
    Advance(20000);
    EXPECT_TRUE(toy->WaitRendered(1));
    EXPECT_EQ(toy->Rendered(), (std::vector<int>{5}));
    EXPECT_GE(TimeOf(cardClock.Get()), due);
    ASSERT_EQ(pushed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pushed.get(), S_OK);
    ASSERT_EQ(graph.control->Stop(), S_OK);
}

}  // namespace
