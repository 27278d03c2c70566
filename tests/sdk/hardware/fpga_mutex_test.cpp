// The FPGA mutex: which primitives hold it, across threads and processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/hardware/FpgaFixture.h"

// Checks that register operations made of several accesses hold the named FPGA mutex for each of
// them, and that single accesses and polling do not take it. Hooks in the simulated bridge run
// during an access and try the mutex from a second thread or from a spawned probe program. The
// probe also serves as a rival that holds the mutex for a set time or is killed while holding it.
// Every spawned process is meant to be collected with Wait, whose result carries the probe's
// answer.
extern char** environ;

using namespace qn::fpga;

namespace {

const bool kNamespaceSet = SetFpgaTestNamespace();

using Clock = std::chrono::steady_clock;

// Returns the child's pid, or -1 if it could not be started. The argv entries point into args,
// which must therefore outlive the posix_spawn call; the closing null pointer is required by it. A
// stdoutFd of 0 or more becomes the child's standard output.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, FPGA_MUTEX_PROBE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child ended by a signal gives 128 plus the signal number, so SIGKILL (9) yields 137 and cannot
// be mistaken for the probe's small exit codes.
int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 0: another process could take the mutex; 1: it is held; 3: no such mutex.
int ProbeFromAnotherProcess(const std::string& name) {
    const pid_t pid = Spawn({FPGA_MUTEX_PROBE, name, "try"});
    return pid > 0 ? Wait(pid) : -1;
}

// Starts a process that holds the mutex for `ms`; returns once it holds it.
pid_t StartHolder(const std::string& name, int ms) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = Spawn({FPGA_MUTEX_PROBE, name, "hold", std::to_string(ms)}, fds[1]);
    // The parent's write end has to go before the read. Otherwise a child that dies without
    // reporting would never cause end of file, and the read would block for good.
    close(fds[1]);
    char ready = 0;
    const bool ok = pid > 0 && read(fds[0], &ready, 1) == 1 && ready == '1';
    close(fds[0]);
    return ok ? pid : -1;
}

// Whether another thread of this process can take the mutex right now.
bool FreeForAnotherThread(CNamedMutex* mutex) {
    // A Win32 mutex can be taken again by the thread that owns it, so a try from the calling
    // thread would tell nothing. The zero timeout makes it a try without waiting. Abandoned also
    // hands over ownership, so both outcomes must be released, and by the same thread.
    bool free = false;
    std::thread other([&] {
        const qn::os::WaitResult r = qn::os::WaitForSingleObject(mutex->GetHandle(), 0);
        free = r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned;
        if (free) qn::os::ReleaseMutex(mutex->GetHandle());
    });
    other.join();
    return free;
}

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
        // Runs inside each register access, while the operation is still under way. Held accesses
        // are counted rather than noted once, so an operation that drops the mutex between its
        // read and its write is caught.
        auto check = [&](uint32_t) {
            ++accesses;
            heldDuring += FreeForAnotherThread(Mutex()) ? 0 : 1;
        };
        bridge.onRead = [&](uint32_t offset, uint32_t) { check(offset); };
        bridge.onWrite = check;
        EXPECT_EQ(c.op(), 1u);
        // The hooks refer to this iteration's local counters and must be removed before those go
        // out of scope.
        bridge.onRead = nullptr;
        bridge.onWrite = nullptr;
        // Without this, an unlocked case that touched no register at all would pass with 0 equal
        // to 0.
        EXPECT_GT(accesses, 0);
        EXPECT_EQ(heldDuring, c.locked ? accesses : 0);
        EXPECT_TRUE(FreeForAnotherThread(Mutex()));
    }
}

TEST_F(FpgaMutexTest, RefusedWriteBitLeavesTheMutexFree) {
    bridge.regs[kGeneralControl] = 0x1234;
    // Only 0 and 1 fit a single bit. Other values are refused with result 0, before any write and
    // with the mutex free afterwards.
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
    // Frame time 2 uses the third 32-bit register of each group, hence the offset of 8 bytes.
    bridge.regs[kVideoCaptureTimeLow0 + 8] = 4000;
    bridge.readHook[kVideoCaptureTimeHigh0 + 8] = [&](uint32_t) { return highReads++ == 0 ? 0u : 1u; };
    int probeDuringRepeat = -1;
    bridge.onRead = [&](uint32_t, uint32_t) {
        if (bridge.log.size() == 5 && probeDuringRepeat == -1) {  // inside the second pass
            probeDuringRepeat = ProbeFromAnotherProcess(MutexName());
        }
    };
    int64_t time = 0;
    EXPECT_EQ(fpga->GetVideoCaptureFrameTime(2, &time, 0), 1u);
    bridge.onRead = nullptr;
    // The high word 1 and low word 4000 make 4294971296, which is scaled by 100. Keeping the first
    // high word, 0, would have given just 400000.
    EXPECT_EQ(time, ((1ll << 32) + 4000) * 100);
    EXPECT_EQ(bridge.log.size(), 8u);
    EXPECT_EQ(probeDuringRepeat, 1) << "another process could take the mutex during the read";
    EXPECT_EQ(ProbeFromAnotherProcess(MutexName()), 0) << "the mutex was not released";
}

TEST_F(FpgaMutexTest, ReadModifyWriteWaitsForAnotherProcessHoldingTheMutex) {
    const pid_t holder = StartHolder(MutexName(), 300);
    ASSERT_GT(holder, 0);
    const auto start = Clock::now();
    EXPECT_EQ(fpga->WriteBit(kGeneralControl, 21, 1), 1u);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The limit lies well under 300 ms because part of the hold may have passed before the clock
    // was started; the upper limit only catches a wait that hangs.
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(Wait(holder), 0);
    EXPECT_EQ(Reg(kGeneralControl), 1u << 21);
}

TEST_F(FpgaMutexTest, MutexOfADeadHolderIsTakenOver) {
    // The hold of 60 seconds makes sure that the kill arrives while the mutex is still held.
    const pid_t holder = StartHolder(MutexName(), 60000);
    ASSERT_GT(holder, 0);
    kill(holder, SIGKILL);
    // Collecting the process first ensures that it is really gone before SetBits asks for the
    // mutex.
    EXPECT_EQ(Wait(holder), 128 + SIGKILL);
    EXPECT_EQ(fpga->SetBits(kGeneralControl, 0x6), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 0x6u);
    EXPECT_TRUE(FreeForAnotherThread(Mutex()));
}

}  // namespace
