// Field events: registration, signalling at field rate, closing one or all,
// the slot limit, names registered twice, the thread's start and stop (also
// after a failed start and at the card's close) and the field number. On the
// engine object over a board whose fields come from the no-hardware field
// clock, and through the library on a card opened without hardware.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/hardware/BoardSupport.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("fieldev", 1);

namespace {

using qn::os::Handle;

// A board without components: fields come from the field clock of the video
// mode; the interrupt registration can be made to fail, fields can be turned
// off, and the field status word follows a script.
class FieldBoard : public CVq8800playBoardSupport {
public:
    FieldBoard()
        : CVq8800playBoardSupport(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr) {
        SetNoHardwareMode();
    }

    uint32_t RegisterInterruptNotification() override {
        ++registrations;
        if (failRegistrations > 0) {
            --failRegistrations;
            return 0;
        }
        return 1;
    }
    uint32_t EnableFieldInterrupt() override {
        ++enables;
        return 1;
    }
    uint32_t WaitFieldInterrupt() override {
        if (!fields) {
            qn::os::Sleep(5);
            return 0;
        }
        return CVq8800playBoardSupport::WaitFieldInterrupt();
    }
    uint32_t GetVideoMode(uint32_t* mode) override {
        *mode = videoMode;
        return 1;
    }
    uint32_t GetFieldStatus(uint32_t* status) override {
        if (statusReads >= statusScript.size()) return 0;
        *status = statusScript[statusReads++];
        return 1;
    }

    std::atomic<int> registrations{0};
    std::atomic<int> enables{0};
    int failRegistrations = 0;
    std::atomic<bool> fields{true};
    uint32_t videoMode = 1;
    std::vector<uint32_t> statusScript;
    std::size_t statusReads = 0;
};

class TestEngine : public CVq8800playMainFunc {
public:
    explicit TestEngine(FieldBoard* board) : CVq8800playMainFunc(0, board, nullptr) { SetOpenMode(1); }
    std::size_t NamesRegistered() {
        m_csFieldEvents.Enter();
        const std::size_t n = m_mapFieldEvents.size();
        m_csFieldEvents.Leave();
        return n;
    }
};

constexpr int kCountMs = 300;
constexpr int kFewestSets = 2;
constexpr int kMostSets = 30;

// How often each event is set (one waiting thread each) over at least `ms`
// milliseconds. The first `live` events are expected to be set at field rate:
// on a busy machine the window stays open, within a bound, until each of them
// was set kFewestSets times.
std::vector<int> CountSets(const std::vector<Handle>& events, int ms, std::size_t live = SIZE_MAX) {
    std::vector<std::atomic<int>> counts(events.size());
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < events.size(); ++i) {
        waiters.emplace_back([&, i] {
            while (!stop) {
                if (qn::os::WaitForSingleObject(events[i], 10) == qn::os::WaitResult::Signaled) ++counts[i];
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    const auto least = start + std::chrono::milliseconds(ms);
    const auto bound = start + std::chrono::seconds(20);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        bool enough = true;
        for (std::size_t i = 0; i < events.size() && i < live; ++i) enough = enough && counts[i] >= kFewestSets;
        if ((now >= least && enough) || now >= bound) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (auto& t : waiters) t.join();
    std::vector<int> result;
    for (const auto& c : counts) result.push_back(c.load());
    return result;
}

// Over 300 ms a field clock of 20 ms sets an event about 12 times; a thread
// that did not wait for fields would set it far more often.
void ExpectFieldRate(int count, const char* what) {
    EXPECT_GE(count, kFewestSets) << what;
    EXPECT_LE(count, kMostSets) << what;
}

class FieldEvents : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.Open(1, 1), 1u); }
    void TearDown() override { EXPECT_EQ(engine.Close(1, 1), 1u); }

    Handle Register(const std::wstring& name) {
        QnHandle h = 0;
        EXPECT_EQ(engine.InitialFieldEvent(name.c_str(), &h), 1u);
        return h;
    }

    FieldBoard board;
    TestEngine engine{&board};
};

TEST_F(FieldEvents, SignalledAtFieldRateAndAClosedOneNoLongerWhileTheOthersStillAre) {
    const Handle a = Register(L"rate-a"), b = Register(L"rate-b"), c = Register(L"rate-c");
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(board.registrations.load(), 1);  // once, before the thread starts
    for (int n : CountSets({a, b, c}, kCountMs)) ExpectFieldRate(n, "registered");

    // A second handle of b's event shows whether b is still set once it is closed.
    const Handle watchB = qn::os::CreateEvent("rate-b", false, false);
    ASSERT_NE(watchB, qn::os::kNullHandle);
    EXPECT_EQ(engine.CloseFieldEvent(b), 1u);
    EXPECT_FALSE(qn::os::IsValidHandle(b));
    qn::os::WaitForSingleObject(watchB, 0);  // a set from before the close
    const std::vector<int> after = CountSets({a, c, watchB}, kCountMs, 2);
    ExpectFieldRate(after[0], "a after closing b");
    ExpectFieldRate(after[1], "c after closing b");
    EXPECT_EQ(after[2], 0) << "b after its close";
    QnHandle found = 0;
    EXPECT_EQ(engine.GetFieldEvent(L"rate-b", &found), 0u);

    // A handle that is not registered is not closed and changes nothing.
    EXPECT_EQ(engine.CloseFieldEvent(watchB), 1u);
    EXPECT_TRUE(qn::os::IsValidHandle(watchB));
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    qn::os::CloseHandle(watchB);

    // Closing the last one stops the thread; the next registration starts another.
    EXPECT_EQ(engine.CloseFieldEvent(a), 1u);
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.CloseFieldEventByName(L"rate-c"), 1u);
    EXPECT_FALSE(qn::os::IsValidHandle(c));
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.CloseFieldEvent(0), 0u);  // no thread: nothing to close
    const Handle d = Register(L"rate-d");
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(board.registrations.load(), 2);
    ExpectFieldRate(CountSets({d}, kCountMs)[0], "after the restart");
    EXPECT_EQ(engine.CloseFieldEvent(d), 1u);
}

TEST_F(FieldEvents, TwoHundredFiftySixFitAndCloseAllEmptiesTheTable) {
    board.fields = false;
    std::vector<Handle> handles;
    for (uint32_t i = 0; i < CCardMainFunc::kMaxFieldEvents; ++i) {
        handles.push_back(Register(L"slot-" + std::to_wstring(i)));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    QnHandle refused = 12345;
    EXPECT_EQ(engine.InitialFieldEvent(L"slot-extra", &refused), 0u);
    EXPECT_EQ(refused, 12345u);
    // A slot freed by a close takes a new event (the thread keeps running).
    EXPECT_EQ(engine.CloseFieldEvent(handles[100]), 1u);
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    handles[100] = Register(L"slot-extra");
    EXPECT_NE(handles[100], 0u);

    EXPECT_EQ(engine.CloseFieldEvent(0), 1u);
    for (Handle h : handles) EXPECT_FALSE(qn::os::IsValidHandle(h));
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.NamesRegistered(), 0u);
    QnHandle found = 0;
    EXPECT_EQ(engine.GetFieldEvent(L"slot-1", &found), 0u);
    // The table is empty again: all 256 fit once more.
    for (uint32_t i = 0; i < CCardMainFunc::kMaxFieldEvents; ++i)
        ASSERT_NE(Register(L"again-" + std::to_wstring(i)), 0u);
    EXPECT_EQ(engine.CloseFieldEventByName(nullptr), 1u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
}

TEST_F(FieldEvents, OneNameTwiceGivesTwoHandlesOfOneEvent) {
    board.fields = false;  // only the test sets the event
    const Handle first = Register(L"twice"), second = Register(L"twice");
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, second);
    QnHandle found = 0;
    EXPECT_EQ(engine.GetFieldEvent(L"twice", &found), 1u);
    EXPECT_EQ(found, first);
    qn::os::SetEvent(first);
    EXPECT_EQ(qn::os::WaitForSingleObject(second, 0), qn::os::WaitResult::Signaled);

    // Closing by a name that was never registered stops the thread, which the
    // next registration starts again.
    EXPECT_EQ(engine.CloseFieldEventByName(L"never"), 1u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.GetFieldEvent(L"twice", &found), 0u);
    const Handle third = Register(L"third");
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.CloseFieldEvent(0), 1u);
    for (Handle h : {first, second, third}) EXPECT_FALSE(qn::os::IsValidHandle(h));
}

TEST_F(FieldEvents, RefusalsBeforeAndWithoutService) {
    QnHandle h = 777;
    EXPECT_EQ(engine.GetFieldEvent(L"none", &h), 0u);
    EXPECT_EQ(engine.CloseFieldEvent(0), 0u);
    EXPECT_EQ(engine.CloseFieldEventByName(nullptr), 0u);
    EXPECT_EQ(engine.InitialFieldEvent(nullptr, &h), 0u);
    EXPECT_EQ(engine.InitialFieldEvent(L"no-out", nullptr), 0u);
    EXPECT_EQ(h, 777u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());

    // An engine that was never opened has no table.
    FieldBoard otherBoard;
    TestEngine unopened(&otherBoard);
    EXPECT_EQ(unopened.InitialFieldEvent(L"unopened", &h), 0u);
    EXPECT_EQ(otherBoard.registrations.load(), 0);
    EXPECT_FALSE(unopened.IsFieldEventThreadRunning());
}

TEST_F(FieldEvents, AFailedStartIsTriedAgainByTheNextRegistration) {
    board.failRegistrations = 1;
    QnHandle h = 0;
    EXPECT_EQ(engine.InitialFieldEvent(L"retry", &h), 0u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.CloseFieldEvent(0), 0u);  // nothing was started
    EXPECT_EQ(board.enables.load(), 0);

    h = Register(L"retry");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(board.registrations.load(), 2);
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    ExpectFieldRate(CountSets({h}, kCountMs)[0], "after the retry");
    EXPECT_EQ(engine.CloseFieldEvent(h), 1u);
}

TEST_F(FieldEvents, ClosingTheCardEndsTheThreadAndLeavesTheHandlesToTheApplication) {
    const Handle h = Register(L"card-close");
    const Handle watch = qn::os::CreateEvent("card-close", false, false);
    // A close that is not the process's last keeps the service.
    EXPECT_EQ(engine.Close(0, 0), 1u);
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());

    EXPECT_EQ(engine.Close(1, 1), 1u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
    EXPECT_TRUE(qn::os::IsValidHandle(h));
    qn::os::WaitForSingleObject(watch, 0);
    EXPECT_EQ(CountSets({watch}, 100, 0)[0], 0);
    qn::os::CloseHandle(h);
    qn::os::CloseHandle(watch);

    // Opened again, the card serves field events again.
    ASSERT_EQ(engine.Open(1, 1), 1u);
    const Handle again = Register(L"card-close");
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());
    EXPECT_EQ(engine.CloseFieldEvent(again), 1u);
}

// Several application threads register and close at once while the thread sets
// the events: every call succeeds and the service ends with the last close.
TEST_F(FieldEvents, ApplicationThreadsRegisterAndCloseConcurrently) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    const Handle keep = Register(L"keeper");
    std::atomic<int> failures{0};
    std::vector<std::thread> apps;
    for (int t = 0; t < kThreads; ++t) {
        apps.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::wstring name = L"app-" + std::to_wstring(t) + L"-" + std::to_wstring(i % 3);
                QnHandle h = 0;
                if (engine.InitialFieldEvent(name.c_str(), &h) != 1) ++failures;
                QnHandle found = 0;
                if (engine.GetFieldEvent(name.c_str(), &found) != 1) ++failures;
                qn::os::WaitForSingleObject(h, 1);
                if (engine.CloseFieldEvent(h) != 1) ++failures;
            }
        });
    }
    for (auto& t : apps) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(engine.IsFieldEventThreadRunning());  // the keeper is still registered
    EXPECT_EQ(engine.NamesRegistered(), 1u);
    EXPECT_EQ(engine.CloseFieldEvent(keep), 1u);
    EXPECT_FALSE(engine.IsFieldEventThreadRunning());
}

TEST(FieldNumber, TheIoLevelReadsTheStatusWordAndTheBaseWaitsForTheNextField) {
    FieldBoard board;
    TestEngine engine(&board);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    board.statusScript = {0x41, 0x10, 0x10, 0x11, 0x13, 0x12};
    uint32_t value = 0;
    EXPECT_EQ(engine.GetFieldNumber(&value), 1u);  // the engine's own: one plain read
    EXPECT_EQ(value, 0x41u);
    // The base waits until bit 0 differs from the last word's (0 after the open).
    EXPECT_EQ(engine.CCardMainFunc::GetFieldNumber(&value), 1u);
    EXPECT_EQ(value, 0x11u);
    EXPECT_EQ(engine.CCardMainFunc::GetFieldNumber(&value), 1u);
    EXPECT_EQ(value, 0x12u);
    EXPECT_EQ(board.statusReads, board.statusScript.size());
    value = 9;
    EXPECT_EQ(engine.GetFieldNumber(&value), 0u);  // the board's failure comes back
    EXPECT_EQ(engine.CCardMainFunc::GetFieldNumber(&value), 0u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(engine.Close(1, 1), 1u);
}

// ---------------------------------------------------------------- through the library

class FieldEventsThroughTheLibrary : public ::testing::Test {
protected:
    static constexpr uint32_t kCard = 0;
    void SetUp() override { ASSERT_EQ(Quarnel_OpenCard(0x8000, kCard), 1u); }
    void TearDown() override { Quarnel_CloseCard(kCard); }  // 0 when the test closed it
};

TEST_F(FieldEventsThroughTheLibrary, RegisteredSignalledClosedAndEndedWithTheCard) {
    EXPECT_EQ(Quarnel_CloseFieldEvent(0, kCard), 1u);  // always 1, even with nothing registered
    QnHandle one = 0, two = 0;
    ASSERT_EQ(Quarnel_InitialFieldEvent(L"lib-one", &one, kCard), 1u);
    ASSERT_EQ(Quarnel_InitialFieldEvent(L"lib-two", &two, kCard), 1u);
    for (int n : CountSets({one, two}, kCountMs)) ExpectFieldRate(n, "through the library");

    const Handle watchOne = qn::os::CreateEvent("lib-one", false, false);
    EXPECT_EQ(Quarnel_CloseFieldEvent(one, kCard), 1u);
    qn::os::WaitForSingleObject(watchOne, 0);
    const std::vector<int> after = CountSets({two, watchOne}, kCountMs, 1);
    ExpectFieldRate(after[0], "the other after the close");
    EXPECT_EQ(after[1], 0) << "the closed one";

    uint32_t field = 0xFFFFFFFFu;
    EXPECT_EQ(Quarnel_GetFieldNumber(&field, kCard), 1u);
    EXPECT_NE(field, 0xFFFFFFFFu);

    // The card's close ends the thread: the event still registered is set no more.
    ASSERT_EQ(Quarnel_CloseCard(kCard), 1u);
    qn::os::WaitForSingleObject(two, 0);
    EXPECT_EQ(CountSets({two}, 100, 0)[0], 0);
    qn::os::CloseHandle(two);
    qn::os::CloseHandle(watchOne);
}

}  // namespace
