// The FPGA mutex: which primitives hold it, across threads and processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/hardware/FpgaFixture.h"

using namespace qn::fpga;

namespace {

// Checks which FPGA operations hold the named mutex during their register accesses, that it is
// free afterwards, and how they behave when another process holds it or dies with it. Bridge
// callbacks run in the middle of an operation and try the mutex from a second thread or a helper
// process. The helper either tries the mutex once or holds it for a given time. This constant's
// initializer registers the test namespace before main starts the tests, which keeps the mutex
// names apart from those of parallel runs.
const bool kNamespaceSet = SetFpgaTestNamespace();

using Clock = std::chrono::steady_clock;

// 0: another process could take the mutex; 1: it is held; 3: no such mutex.
int ProbeFromAnotherProcess(const std::string& name) {
    qn::test::Subprocess probe(FPGA_MUTEX_PROBE, {name, "try"});
    // A helper that could not be started gives -1, which equals none of the expected results.
    return probe.started() ? probe.Wait() : -1;
}

// Starts a process that holds the mutex for `ms`; returns once it holds it.
std::unique_ptr<qn::test::Subprocess> StartHolder(const std::string& name, int ms) {
    auto holder = std::make_unique<qn::test::Subprocess>(FPGA_MUTEX_PROBE,
                                                         std::vector<std::string>{name, "hold", std::to_string(ms)});
    std::string line;
    // The helper prints this line after it has taken the mutex, so waiting for it removes the race
    // between its start and the caller's next step. On failure the caller gets a null pointer to
    // assert on.
    if (!holder->started() || !holder->ReadLine(&line) || line != "held") return nullptr;
    return holder;
}

// Whether another thread of this process can take the mutex right now.
bool FreeForAnotherThread(CNamedMutex* mutex) {
    bool free = false;
    std::thread other([&] {
        // A timeout of 0 makes this a try that does not block. An abandoned mutex counts as free,
        // because the wait has then taken ownership; the same thread must release it again.
        const qn::os::WaitResult r = qn::os::WaitForSingleObject(mutex->GetHandle(), 0);
        free = r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned;
        if (free) qn::os::ReleaseMutex(mutex->GetHandle());
    });
    other.join();
    return free;
}

// Both accessors refer to the same mutex: the object serves the threads of this process, the name
// lets the helper open it.
class FpgaMutexTest : public FpgaFixture {
protected:
    CNamedMutex* Mutex() { return globals.GetFpgaMutex(); }
    std::string MutexName() { return globals.MutexName("FpgaMutex_%d"); }
};

TEST_F(FpgaMutexTest, ReadModifyWriteAnd64BitPrimitivesHoldTheMutexForEachAccess) {
    struct Case {
        const char* name;
        std::function<uint32_t()> op;
        bool locked;
    };
    uint32_t word = 5;
    uint64_t wide = 0;
    // The last field tells whether the mutex is expected: operations that combine several accesses
    // need it, while single reads and writes, polling, the frame time, engine commands and L3
    // lines run without it.
    const Case cases[] = {
        {"WriteBit", [&] { return fpga->WriteBit(kGeneralControl, 1, 1); }, true},
        {"WriteField", [&] { return fpga->WriteField(kGeneralControl, 3, 4, 2); }, true},
        {"SetBits", [&] { return fpga->SetBits(kGeneralControl, 0x30); }, true},
        {"ReadRegister64", [&] { return fpga->ReadRegister64(kLatchedCounterLow, kLatchedCounterHigh, &wide); }, true},
        {"ReadRegister64Stable",
         [&] { return fpga->ReadRegister64Stable(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, &wide); }, true},
        {"WriteRegister64", [&] { return fpga->WriteRegister64(kParameter44, kParameter48, 1ull << 40); }, true},
        {"commit pulse", [&] { return fpga->CommitVideoPlaybackFrame(0); }, true},
        {"ReadRegister", [&] { return fpga->ReadRegister(kFpgaVersion, &word); }, false},
        {"WriteRegister", [&] { return fpga->WriteRegister(kParameter36, &word); }, false},
        {"ReadBit", [&] { return fpga->ReadBit(kVideoCaptureStatus0, 31, &word); }, false},
        {"WaitBit", [&] { return fpga->WaitBit(kIic, 9, 0, 10); }, false},
        {"frame time", [&] { return fpga->SetVideoPlaybackFrameTime(400000, 0); }, false},
        {"IIC engine", [&] { return fpga->IicEngineStart(0xA0, 0); }, false},
        {"L3 line", [&] { return fpga->SetL3Clock(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int accesses = 0, heldDuring = 0;
        auto check = [&](uint32_t) {
            ++accesses;
            // Runs inside the bridge access, so it sees the mutex just as it is while the register
            // is touched.
            heldDuring += FreeForAnotherThread(Mutex()) ? 0 : 1;
        };
        bridge.onRead = [&](uint32_t offset, uint32_t) { check(offset); };
        bridge.onWrite = check;
        EXPECT_EQ(c.op(), 1u);
        // The callbacks refer to counters of this loop pass and must be removed before those go
        // out of scope.
        bridge.onRead = nullptr;
        bridge.onWrite = nullptr;
        EXPECT_GT(accesses, 0);
        // A locked operation must hold the mutex at each of its accesses, not just at some; the
        // check above rules out a pass with no access at all.
        EXPECT_EQ(heldDuring, c.locked ? accesses : 0);
        EXPECT_TRUE(FreeForAnotherThread(Mutex()));
    }
}

TEST_F(FpgaMutexTest, RefusedWriteBitLeavesTheMutexFree) {
    bridge.regs[kGeneralControl] = 0x1234;
    // 3 has bit 0 set and 0x80000000 has it clear, so the value is refused as a whole and not
    // reduced to its lowest bit.
    for (uint32_t value : {2u, 3u, 0x80000000u}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(fpga->WriteBit(kGeneralControl, 4, value), 0u);
        EXPECT_TRUE(FreeForAnotherThread(Mutex()));
    }
    EXPECT_EQ(bridge.WriteCount(), 0u);
    EXPECT_EQ(Reg(kGeneralControl), 0x1234u);
    EXPECT_EQ(ProbeFromAnotherProcess(MutexName()), 0);
}

TEST_F(FpgaMutexTest, StableReadHoldsTheMutexAgainstOtherProcessesWhileItRepeats) {
    // A tear on the first pass: the high word moves between its two reads.
    int highReads = 0;
    bridge.regs[kVideoCaptureTimeLow0 + 8] = 4000;
    // The high word reads 0 once and 1 from then on, which forces exactly one repeat.
    bridge.readHook[kVideoCaptureTimeHigh0 + 8] = [&](uint32_t) { return highReads++ == 0 ? 0u : 1u; };
    int probeDuringRepeat = -1;
    bridge.onRead = [&](uint32_t, uint32_t) {
        // A pass takes four reads, so the fifth log entry belongs to the second one. The -1 limits
        // the costly helper start to a single run.
        if (bridge.log.size() == 5 && probeDuringRepeat == -1) {  // inside the second pass
            probeDuringRepeat = ProbeFromAnotherProcess(MutexName());
        }
    };
    int64_t time = 0;
    EXPECT_EQ(fpga->GetVideoCaptureFrameTime(2, &time, 0), 1u);
    bridge.onRead = nullptr;
    // Both words come from the settled second pass: 4294967296 + 4000 = 4294971296, times 100. A
    // torn value would lack the high word.
    EXPECT_EQ(time, ((1ll << 32) + 4000) * 100);
    EXPECT_EQ(bridge.log.size(), 8u);
    EXPECT_EQ(probeDuringRepeat, 1) << "another process could take the mutex during the read";
    EXPECT_EQ(ProbeFromAnotherProcess(MutexName()), 0) << "the mutex was not released";
}

TEST_F(FpgaMutexTest, ReadModifyWriteWaitsForAnotherProcessHoldingTheMutex) {
    auto holder = StartHolder(MutexName(), 300);
    ASSERT_TRUE(holder);
    const auto start = Clock::now();
    EXPECT_EQ(fpga->WriteBit(kGeneralControl, 21, 1), 1u);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The holder's 300 ms began before the clock was started, so the lower bound leaves room for
    // that; the upper one merely catches a hang.
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(holder->Wait(), 0);
    EXPECT_EQ(Reg(kGeneralControl), 1u << 21);
}

TEST_F(FpgaMutexTest, MutexOfADeadHolderIsTakenOver) {
    // The hold time is far longer than the test should take, so the mutex comes free through the
    // death of its holder.
    auto holder = StartHolder(MutexName(), 60000);
    ASSERT_TRUE(holder);
    holder->Kill(SIGKILL);
    // Waiting first makes sure that the process is gone before the mutex is requested. A death by
    // signal is reported as 128 plus its number, here 137.
    EXPECT_EQ(holder->Wait(), 128 + SIGKILL);
    EXPECT_EQ(fpga->SetBits(kGeneralControl, 0x6), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 0x6u);
    // Taking over an abandoned mutex must end in a normal release, or the next user would be
    // locked out.
    EXPECT_TRUE(FreeForAnotherThread(Mutex()));
}

}  // namespace
