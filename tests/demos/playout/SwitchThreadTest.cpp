// The playout demo's switch thread alone: at each end of file it opens the
// last chosen path as the cued file and switches to it; its stop opens
// nothing; without an end-of-file event it waits for the stop only; and the
// path may change from another thread while ends of file come.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demos/playout/SwitchThread.h"
#include "platform/os/Os.h"
#include "tests/demos/common/KitCallRecorder.h"
#include "tests/support/WaitUntil.h"

namespace {

using qn::demo::KitCalls;
using qn::demo::playout::SwitchThread;
using qn::demo::test::KitCallRecorder;
using qn::test::WaitUntil;

// These tests run the switch thread without a window, over a call table whose calls are recorded.
// A test signals the end-of-file event, waits until the journal or the round counter shows that
// the thread has acted, and compares the calls after Stop. The order matters: CreateStopEvent
// comes before Start, and a path is changed only after the previous round has finished where the
// exact calls are compared.
constexpr uint32_t kCard = 2;
// The limit for a wait that should succeed; reaching it fails the test.
constexpr uint32_t kWaitMs = 10000;

// The recorder starts from an empty call table, so the three calls replaced with a result of 1 are
// the ones the thread can make here. A further call in the thread needs its own replacement.
class SwitchThreadTest : public ::testing::Test {
protected:
    SwitchThreadTest() : recorder_(KitCalls{}) {
        recorder_.ReplaceResult<&KitCalls::Quarnel_MediaSetDVDSubEnable>(1u);
        recorder_.ReplaceResult<&KitCalls::Quarnel_MediaNextOpen>(1u);
        recorder_.ReplaceResult<&KitCalls::Quarnel_MediaSwitch>(1u);
        // Neither manual-reset nor signalled at the start: one SetEvent releases one wait, which
        // is why the tests can match signals to rounds.
        endOfFile_ = qn::os::CreateEvent(nullptr, false, false);
    }
    // The SwitchThread objects are locals of the test bodies and are gone by now, so no thread
    // still waits on the event when it is closed.
    ~SwitchThreadTest() override { qn::os::CloseHandle(endOfFile_); }

    // The switch is the last of a round's three calls, so a count of n also means that the first n
    // opens are in the journal.
    std::size_t Switches() { return recorder_.Journal().Count("Quarnel_MediaSwitch("); }

    KitCallRecorder recorder_;
    qn::os::Handle endOfFile_ = qn::os::kNullHandle;
};

TEST_F(SwitchThreadTest, EachEndOfFileReopensTheLastPathAndSwitches) {
    SwitchThread thread(recorder_.Table(), kCard);
    ASSERT_TRUE(thread.CreateStopEvent());
    ASSERT_TRUE(thread.Start(endOfFile_));
    EXPECT_FALSE(thread.Start(endOfFile_)) << "one thread";
    thread.SetPath(L"/media/第一.mpg");
    ASSERT_TRUE(qn::os::SetEvent(endOfFile_));
    // Without this wait the next SetPath could overtake the thread, and the first round would open
    // the second file.
    ASSERT_TRUE(WaitUntil([&] { return Switches() == 1; }, kWaitMs));
    thread.SetPath(L"/media/two.avi");
    thread.SetDvdSubPicture(0);
    ASSERT_TRUE(qn::os::SetEvent(endOfFile_));
    ASSERT_TRUE(WaitUntil([&] { return Switches() == 2; }, kWaitMs));
    // After Stop the thread adds nothing more, so the journal can be compared as a whole.
    thread.Stop();
    EXPECT_FALSE(thread.Running());
    // The first round enables the DVD sub-picture with 1 though the test has not set it: that is
    // the starting value. Wide paths are recorded as UTF-8.
    const std::vector<std::string> expected = {
        "Quarnel_MediaSetDVDSubEnable(1, 2)", "Quarnel_MediaNextOpen(\"/media/第一.mpg\", 2)", "Quarnel_MediaSwitch(2)",
        "Quarnel_MediaSetDVDSubEnable(0, 2)", "Quarnel_MediaNextOpen(\"/media/two.avi\", 2)",  "Quarnel_MediaSwitch(2)",
    };
    EXPECT_EQ(recorder_.Journal().Calls(), expected);
}

TEST_F(SwitchThreadTest, StopWakesTheThreadWhichOpensNothing) {
    SwitchThread thread(recorder_.Table(), kCard);
    ASSERT_TRUE(thread.CreateStopEvent());
    ASSERT_TRUE(thread.Start(endOfFile_));
    thread.SetPath(L"/media/a.mpg");
    // Waits until the thread has entered its loop, so that Stop has to wake it from a wait and not
    // merely beat it to the start.
    ASSERT_TRUE(WaitUntil([&] { return thread.Rounds() >= 1; }, kWaitMs));
    thread.Stop();
    EXPECT_FALSE(thread.Running());
    EXPECT_TRUE(recorder_.Journal().Calls().empty());
    thread.Stop();  // a second stop does nothing
}

TEST_F(SwitchThreadTest, WithoutAnEndOfFileEventItWaitsForTheStopOnly) {
    SwitchThread thread(recorder_.Table(), kCard);
    // The refused start leaves the object usable: the same one starts below once it has a stop
    // event.
    EXPECT_FALSE(thread.Start(endOfFile_)) << "no stop event yet";
    ASSERT_TRUE(thread.CreateStopEvent());
    ASSERT_TRUE(thread.Start(qn::os::kNullHandle));
    ASSERT_TRUE(WaitUntil([&] { return thread.Rounds() >= 1; }, kWaitMs));
    // A failed wait must not send the thread round its loop again and again.
    qn::os::Sleep(30);
    EXPECT_EQ(thread.Rounds(), 1u);
    thread.Stop();
    EXPECT_FALSE(thread.Running());
    EXPECT_TRUE(recorder_.Journal().Calls().empty());
}

TEST_F(SwitchThreadTest, EndsOfFileWhileThePathChanges) {
    // The paths differ in length and in character set, so a mixture of the two would match neither
    // recorded text.
    const std::vector<std::wstring> paths = {L"/a.mpg", L"/a much longer path to the second file/节目二.vob"};
    std::set<std::string> opens;
    for (const std::wstring& p : paths) opens.insert("Quarnel_MediaNextOpen(\"" + qn::os::WideToUtf8(p) + "\", 2)");

    SwitchThread thread(recorder_.Table(), kCard);
    ASSERT_TRUE(thread.CreateStopEvent());
    // Set before the start, so that the first end of file already finds a path.
    thread.SetPath(paths[0]);
    ASSERT_TRUE(thread.Start(endOfFile_));
    std::atomic<bool> done{false};
    std::thread chooser([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            thread.SetPath(paths[i % 2]);
            thread.SetDvdSubPicture(i % 2);
            (void)thread.Path();
        }
    });
    constexpr std::size_t kEnds = 200;
    for (std::size_t n = 1; n <= kEnds; ++n) {
        ASSERT_TRUE(qn::os::SetEvent(endOfFile_));
        // One signal at a time: the event holds a single signal, so two sent before the thread
        // woke would count as one and the totals would not match.
        ASSERT_TRUE(WaitUntil([&] { return Switches() >= n; }, kWaitMs)) << n;
    }
    done.store(true);
    // The chooser uses the switch thread object by reference and must have ended before that
    // object is stopped and destroyed.
    chooser.join();
    thread.Stop();

    const std::vector<std::string> calls = recorder_.Journal().Calls();
    // Three calls for each of the 200 ends, 600 in all.
    ASSERT_EQ(calls.size(), 3 * kEnds);
    for (std::size_t i = 0; i < calls.size(); i += 3) {
        // Only the beginning is compared, because the chooser flips the sub-picture value between
        // 0 and 1 and either may be current.
        EXPECT_EQ(calls[i].rfind("Quarnel_MediaSetDVDSubEnable(", 0), 0u) << calls[i];
        EXPECT_EQ(opens.count(calls[i + 1]), 1u) << "a whole path: " << calls[i + 1];
        EXPECT_EQ(calls[i + 2], "Quarnel_MediaSwitch(2)");
    }
}

}  // namespace
