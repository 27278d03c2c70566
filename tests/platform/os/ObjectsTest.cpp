// Mutexes, events and sections, in one process and across real processes.
#include "platform/os/Os.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace qn::os;
using qn::test::Subprocess;

namespace {

// Exercises mutexes, events, sections and waits through handles, between threads of this process
// and against helper processes. The fixture picks a unique namespace once for the suite, and the
// cross-process tests rely on the helper seeing the same one. Helpers print a line when they reach
// a state and some wait for a line before going on, so those steps are ordered by the pipe and not
// by timing. A named object lasts as long as its holders, so the order in which handles, views and
// processes go away is part of what is tested.
class OsObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qn::test::UseUniqueNamespace("ostest"); }
    static Subprocess Helper(const std::vector<std::string>& args) { return Subprocess(QN_OS_HELPER, args); }
};

// Uses the steady clock, so a change of the wall clock cannot distort the result. The cast
// truncates: 99.9 ms counts as 99.
uint64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

TEST_F(OsObjects, MutexIsRecursiveAndRefusesForeignRelease) {
    Handle m = CreateMutex("Recursive", false);
    ASSERT_NE(m, kNullHandle);
    EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Signaled);
    EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Signaled);

    // Another thread can neither take it nor release it.
    std::thread other([&] {
        // The failed wait and the refused release must leave the owner's count of two untouched;
        // both releases below are still needed.
        EXPECT_EQ(WaitForSingleObject(m, 20), WaitResult::Timeout);
        EXPECT_FALSE(ReleaseMutex(m));
    });
    other.join();

    EXPECT_TRUE(ReleaseMutex(m));
    // One of two releases leaves the mutex held. The question has to come from another thread,
    // since the owner would simply be let in again.
    std::thread stillHeld([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Timeout); });
    stillHeld.join();
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));  // not held any more: harmless

    std::thread free([&] {
        EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Signaled);
        EXPECT_TRUE(ReleaseMutex(m));
    });
    free.join();
    EXPECT_TRUE(CloseHandle(m));
}

TEST_F(OsObjects, MutexOfDeadThreadIsHandedOverAsAbandoned) {
    Handle m = CreateMutex(nullptr, false);
    std::thread t([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Signaled); });
    // Joining first makes sure the owner has ended without releasing. Abandoned still grants
    // ownership, which is why the release after it succeeds.
    t.join();
    EXPECT_EQ(WaitForSingleObject(m, 1000), WaitResult::Abandoned);
    EXPECT_TRUE(ReleaseMutex(m));
    // The abandoned state is reported once; after a proper release the next wait is an ordinary
    // Signaled.
    EXPECT_EQ(WaitForSingleObject(m, 0), WaitResult::Signaled);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(OsObjects, MutexExcludesAnotherProcess) {
    // Starts true so that the false below proves CreateMutex wrote it.
    bool existed = true;
    Handle m = CreateMutex("Shared", false, &existed);
    EXPECT_FALSE(existed);
    Subprocess holder = Helper({"mutex-hold", "Shared"});
    std::string line;
    // The helper prints "locked" only once it owns the mutex, so the 50 ms wait below is sure to
    // meet a held one.
    ASSERT_TRUE(holder.ReadLine(&line));
    ASSERT_EQ(line, "locked");

    EXPECT_EQ(WaitForSingleObject(m, 50), WaitResult::Timeout);
    ASSERT_TRUE(holder.WriteLine("go"));
    ASSERT_TRUE(holder.ReadLine(&line));
    EXPECT_EQ(line, "released");
    // The helper releases before it prints "released", so this is Signaled and not Abandoned, even
    // if the helper has already exited.
    EXPECT_EQ(WaitForSingleObject(m, 5000), WaitResult::Signaled);
    EXPECT_EQ(holder.Wait(), 0);

    // And the other way round: the helper waits while this process holds it.
    Subprocess taker = Helper({"mutex-take", "Shared", "100"});
    ASSERT_TRUE(taker.ReadLine(&line));
    EXPECT_EQ(line, "timeout");
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(OsObjects, MutexOfKilledProcessGoesToNextWaiterAsAbandoned) {
    Handle m = CreateMutex("Killed", false);
    Subprocess holder = Helper({"mutex-hold", "Killed"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(&line));
    ASSERT_EQ(line, "locked");

    std::atomic<int> result{-1};
    std::string takerSaw;
    // This thread should already be blocked when the holder is killed; the 50 ms sleep below gives
    // it time. That tests waking an existing waiter, not just a later wait that finds a dead
    // owner.
    std::thread waiter([&] {
        result = static_cast<int>(WaitForSingleObject(m, 10000));
        // The waiter owns it now: another process cannot take it.
        Subprocess taker = Helper({"mutex-take", "Killed", "50"});
        taker.ReadLine(&takerSaw);
        ReleaseMutex(m);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder.Kill(9);
    // Death by a signal is reported as 128 plus the signal number, here 137.
    EXPECT_EQ(holder.Wait(), 128 + 9);
    // The join must come before takerSaw is read, as it is a plain string written by the waiter
    // thread.
    waiter.join();
    EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Abandoned));
    EXPECT_EQ(takerSaw, "timeout");
    // The waiter released the mutex after taking it over, so the next process sees "signaled" and
    // no trace of the abandonment.
    Subprocess after = Helper({"mutex-take", "Killed", "1000"});
    ASSERT_TRUE(after.ReadLine(&line));
    EXPECT_EQ(line, "signaled");
    CloseHandle(m);
}

TEST_F(OsObjects, AutoResetEventCollapsesSetsAndReleasesOneWaiter) {
    Handle e = CreateEvent(nullptr, false, false);
    ASSERT_NE(e, kNullHandle);
    SetEvent(e);
    // A second set on an already signalled event adds nothing: the first wait below uses up the
    // signal and the second finds none.
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Signaled);
    EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Timeout);

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 300) == WaitResult::Signaled) {
                ++woken;
            }
        });
    }
    // Gives the threads time to block. A late one does not change the count, because an unclaimed
    // set stays pending for one wait; the other two run out their 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(e);
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 1);
    CloseHandle(e);
}

TEST_F(OsObjects, ManualResetEventReleasesAllUntilReset) {
    Handle e = CreateEvent(nullptr, true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(e, 5000) == WaitResult::Signaled) {
                ++woken;
            }
        });
    }
    // Lets the threads block first, so that one set has to wake several waiters. A late thread
    // still passes, since the event stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SetEvent(e);
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 4);
    EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Signaled);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WaitResult::Timeout);
    CloseHandle(e);
}

TEST_F(OsObjects, NamedEventCreateOpenAndCrossProcessSet) {
    EXPECT_EQ(OpenEvent("Missing"), kNullHandle);
    bool existed = true;
    Handle e = CreateEvent("Wake", false, false, &existed);
    EXPECT_FALSE(existed);
    // Asks for a manual-reset, signalled event under a name that already exists; neither request
    // may change the existing one.
    Handle again = CreateEvent("Wake", true, true, &existed);
    EXPECT_TRUE(existed);
    // The creator's kind and state hold: it is still an unsignalled auto-reset event.
    EXPECT_EQ(WaitForSingleObject(again, 0), WaitResult::Timeout);
    CloseHandle(again);

    Subprocess setter = Helper({"event-set", "Wake"});
    // The helper has exited before the wait starts, so the signal must stay pending in the event,
    // which e alone now keeps alive.
    EXPECT_EQ(setter.Wait(), 0);
    EXPECT_EQ(WaitForSingleObject(e, 5000), WaitResult::Signaled);
    CloseHandle(e);

    // A waiter in another process is woken by a set here.
    Subprocess waiter = Helper({"event-wait", "Wake2", "10000"});
    std::string line;
    // The helper prints "ready" after creating the event, so OpenEvent cannot come too early.
    // Should the helper not be waiting yet, the set stays pending until it does.
    ASSERT_TRUE(waiter.ReadLine(&line));
    Handle e2 = OpenEvent("Wake2");
    ASSERT_NE(e2, kNullHandle);
    SetEvent(e2);
    EXPECT_EQ(waiter.Wait(), 0);
    CloseHandle(e2);
    EXPECT_EQ(OpenEvent("Wake2"), kNullHandle);  // gone with its last holder
}

TEST_F(OsObjects, SectionLivesAsLongAsItsHolders) {
    // First creator gets it zeroed; a second process sees it as existing.
    bool existed = true;
    // 4096 * 3 is the 12288 that the helpers are given as text.
    Handle s = CreateSection("Block", 4096 * 3, &existed);
    ASSERT_NE(s, kNullHandle);
    EXPECT_FALSE(existed);
    EXPECT_EQ(SectionSize(s), 4096u * 3);
    auto* view = static_cast<unsigned char*>(MapView(s));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(view) % 4096, 0u);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[4096 * 3 - 1], 0);
    view[0] = 7;

    Subprocess other = Helper({"section-open", "Block", "12288"});
    std::string line;
    ASSERT_TRUE(other.ReadLine(&line));
    EXPECT_EQ(line, "existed 7");
    other.WriteLine("done");
    // The helper writes 0xAB after printing the byte it found, so its exit guarantees that the
    // write is there to be seen.
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_EQ(view[0], 0xAB);

    // The view keeps it alive after the handle is closed.
    CloseHandle(s);
    Subprocess third = Helper({"section-open", "Block", "12288"});
    ASSERT_TRUE(third.ReadLine(&line));
    // 171 is 0xAB in decimal, as left by the previous helper.
    EXPECT_EQ(line, "existed 171");
    third.WriteLine("done");
    EXPECT_EQ(third.Wait(), 0);
    // The view is the last holder, since the third helper has exited. Without this unmap the
    // fourth helper would print "existed".
    UnmapView(view);

    // Every holder gone: fresh again.
    Subprocess fourth = Helper({"section-open", "Block", "12288"});
    ASSERT_TRUE(fourth.ReadLine(&line));
    EXPECT_EQ(line, "created 0");
    // Killed while holding it: the next creator still gets a fresh one.
    fourth.Kill(9);
    // Waits until the killed process is really gone; until then its hold on the section could
    // still count.
    fourth.Wait();
    Handle again = CreateSection("Block", 12288, &existed);
    EXPECT_FALSE(existed);
    auto* v2 = static_cast<unsigned char*>(MapView(again));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2[0], 0);
    UnmapView(v2);
    CloseHandle(again);
}

TEST_F(OsObjects, NamesStayInsideTheNamespaceAndObjectsAreOwnerOnly) {
    const char* names[] = {"a/b", "..", "../../etc/evil", "back\\slash", "x\\..\\y", "%2F"};
    for (const char* n : names) {
        // The escaped name is joined to the object directory below, so a separator or ".." left in
        // it could lead outside.
        const std::string file = EscapeObjectName(n);
        EXPECT_EQ(file.find('/'), std::string::npos) << n;
        EXPECT_EQ(file.find('\\'), std::string::npos) << n;
        EXPECT_EQ(file.find(".."), std::string::npos) << n;
        Handle m = CreateMutex(n, false);
        ASSERT_NE(m, kNullHandle) << n;
        struct stat sb {};
        const std::string path = ObjectDirectory() + "/" + file;
        ASSERT_EQ(::stat(path.c_str(), &sb), 0) << path;
        // The mask drops the file-type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(sb.st_mode & 0777, 0600u) << n;
        CloseHandle(m);
    }
    // The two separators must not be escaped alike, or two different names would share one object.
    EXPECT_NE(EscapeObjectName("a/b"), EscapeObjectName("a\\b"));
    struct stat sb {};
    ASSERT_EQ(::stat(ObjectDirectory().c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);
}

TEST_F(OsObjects, NameOfAnotherKindIsRefused) {
    // All kinds share one set of names: while the mutex holds "Kind", an event cannot be created
    // and a section cannot be opened under it.
    Handle m = CreateMutex("Kind", false);
    EXPECT_EQ(CreateEvent("Kind", false, false), kNullHandle);
    EXPECT_EQ(OpenSection("Kind"), kNullHandle);
    CloseHandle(m);
}

TEST_F(OsObjects, BogusHandlesFailAndTouchNothing) {
    Handle e = CreateEvent(nullptr, true, true);
    // e + 4 lies next to a live handle whose event is signalled, so a loose lookup that took it
    // for e would make the wait succeed.
    const Handle bogus[] = {kNullHandle, 1, 0xDEADBEEF, e + 4};
    for (Handle h : bogus) {
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_FALSE(SetEvent(h));
        EXPECT_FALSE(ReleaseMutex(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WaitResult::Failed);
        EXPECT_EQ(MapView(h), nullptr);
    }
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(CloseHandle(e));  // already closed
    EXPECT_FALSE(IsValidHandle(e));
    EXPECT_FALSE(UnmapView(reinterpret_cast<void*>(0x1000)));
}

TEST_F(OsObjects, TimeoutsReturnWithinSaneBounds) {
    Handle e = CreateEvent(nullptr, false, false);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 100), WaitResult::Timeout);
    const uint64_t ms = ElapsedMs(t0);
    // The lower bound leaves 5 ms for timer rounding, the upper one leaves room for a busy
    // machine.
    EXPECT_GE(ms, 95u);
    EXPECT_LT(ms, 2000u);

    // A mutex another thread holds until told to let it go: the wait runs out.
    Handle m = CreateMutex(nullptr, false);
    Handle held = CreateEvent(nullptr, true, false);
    Handle release = CreateEvent(nullptr, true, false);
    // The mutex needs a second thread as owner, because a recursive mutex would be granted at once
    // to the thread that holds it.
    std::thread holder([&] {
        EXPECT_EQ(WaitForSingleObject(m, 5000), WaitResult::Signaled);
        SetEvent(held);
        WaitForSingleObject(release, 10000);
        ReleaseMutex(m);
    });
    // No ASSERT here: returning early would destroy a joinable std::thread, which ends the
    // program. Failure therefore still reaches the release and the join below.
    const bool isHeld = WaitForSingleObject(held, 5000) == WaitResult::Signaled;
    EXPECT_TRUE(isHeld) << "the holder has the mutex";
    if (isHeld) {
        t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(m, 60), WaitResult::Timeout);
        const uint64_t mutexMs = ElapsedMs(t0);
        EXPECT_GE(mutexMs, 55u);
        EXPECT_LT(mutexMs, 2000u);
    }
    SetEvent(release);
    // The holder uses three of these handles until it ends, so they are closed only after the
    // join.
    holder.join();
    for (Handle h : {m, held, release, e}) CloseHandle(h);
}

TEST_F(OsObjects, WaitForMultipleObjects) {
    Handle a = CreateEvent(nullptr, false, false);
    Handle b = CreateEvent(nullptr, true, false);
    const Handle both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(both, 2, false, 20).result, WaitResult::Timeout);
    // b is manual-reset and survives the wait below, so the wait for both lacks only a.
    SetEvent(b);
    WaitOutcome any = WaitForMultipleObjects(both, 2, false, 1000);
    EXPECT_EQ(any.result, WaitResult::Signaled);
    // The index is the position in the array, so b gives 1.
    EXPECT_EQ(any.index, 1u);
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, 20).result, WaitResult::Timeout);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(a);
    });
    EXPECT_EQ(WaitForMultipleObjects(both, 2, true, 5000).result, WaitResult::Signaled);
    setter.join();
    // One invalid handle fails the whole wait instead of being skipped.
    const Handle withBogus[] = {a, 77};
    EXPECT_EQ(WaitForMultipleObjects(withBogus, 2, false, 0).result, WaitResult::Failed);
    CloseHandle(a);
    CloseHandle(b);
}

}  // namespace
