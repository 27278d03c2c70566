// DMA channels and interrupts of the PCI bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/hardware/BridgeFixture.h"
#include "tests/support/Subprocess.h"

// Drives the bridge's DMA and interrupt calls against a simulated card and judges them by return
// value, the debug trace and the simulator's record of channel events. Most fault tests follow one
// order: inject the fault, clear the event record, start capturing the trace, make the call, then
// compare trace and events. Channel locks are named mutexes, so a separate thread probes whether
// one is free and helper processes contend for them. The last two tests exchange one-line commands
// and replies with such a helper, which holds a channel lock while this process waits for it or
// takes it over.
QN_SIM_TEST_ENVIRONMENT("bridgedma", 2);

namespace {

namespace cardsim = qn::cardsim;
using cardsim::DmaEvent;
using cardsim::DmaFault;
using cardsim::DmaFaultKind;

// Whether another thread could take the named mutex now (it is released again).
bool MutexIsFree(const std::string& name) {
    // The probe gets a thread of its own because the calling test may hold the lock itself, and a
    // mutex that lets its owner in again would then look free.
    struct Probe {
        std::string name;
        bool free = false;
    } probe{name};
    const qn::os::Handle t = qn::os::CreateThread(
        [](void* arg) -> uint32_t {
            auto* p = static_cast<Probe*>(arg);
            const qn::os::Handle m = qn::os::CreateMutex(p->name.c_str(), false);
            // A zero timeout polls: a held mutex is reported at once instead of blocking the test.
            const qn::os::WaitResult r = qn::os::WaitForSingleObject(m, 0);
            // An abandoned mutex also passes to the waiter, so it counts as free and has to be
            // released like a signalled one.
            p->free = r == qn::os::WaitResult::Signaled || r == qn::os::WaitResult::Abandoned;
            if (p->free) {
                qn::os::ReleaseMutex(m);
            }
            qn::os::CloseHandle(m);
            return 0;
        },
        &probe);
    // The thread writes into probe on this stack frame, so it must have ended before the result is
    // read and the frame goes away.
    qn::os::WaitForSingleObject(t, qn::os::kInfinite);
    qn::os::CloseHandle(t);
    return probe.free;
}

// Keeps the recorded order but drops status reads and other entries, so tests can compare the
// exact sequence of control commands.
std::vector<DmaEvent> ControlEvents(uint8_t channel) {
    std::vector<DmaEvent> out;
    for (DmaEvent e : cardsim::GetDmaChannelInfo(0, channel).events) {
        if (e == DmaEvent::Pause || e == DmaEvent::Resume || e == DmaEvent::Abort || e == DmaEvent::PauseImmediate) {
            out.push_back(e);
        }
    }
    return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class BridgeDma : public OpenBridgeFixture {
protected:
    // One complete transfer under the channel's lock. Returns 0 if either the start or the wait
    // fails. Direction 0 copies host to card and 1 copies card to host, as the round trip below
    // shows.
    uint32_t Frame(uint32_t channel, void* buffer, uint32_t local, uint32_t bytes, uint32_t direction) {
        bridge.LockDmaChannel(channel);
        uint32_t r = bridge.DmaTransfer(static_cast<uint8_t>(channel), reinterpret_cast<uintptr_t>(buffer), local,
                                        bytes, direction);
        // A transfer that did not start will raise no completion, so waiting for it could only end
        // in failure.
        if (r != 0) {
            r = bridge.WaitDmaInterrupt(channel);
        }
        // Runs on every path. After a failed wait the lock may be released already; a second
        // release is harmless, as the lost-completion test checks.
        bridge.UnlockDmaChannel(channel);
        return r;
    }
};

TEST_F(BridgeDma, HostToCardToHostRoundTrip) {
    constexpr uint32_t kFrameBytes = 829440;
    // The input buffer is filled with a pattern so that a read which moves nothing cannot pass the
    // comparison.
    std::vector<uint32_t> out(kFrameBytes / 4), in(kFrameBytes / 4, 0x55AA55AA);
    // The multiplier is odd and the product wraps at 32 bits, so each word gets a different value
    // and shifted or swapped data shows up.
    for (uint32_t i = 0; i < out.size(); ++i) {
        out[i] = i * 2654435761u;
    }
    // 0x7E9000 is 8294400, ten times the frame size, so the transfer lands well away from address
    // 0.
    const uint32_t slot = 0x7E9000;
    ASSERT_EQ(Frame(1, out.data(), slot, kFrameBytes, 0), 1u);
    uint32_t first = 0;
    ASSERT_TRUE(cardsim::ReadCardMemory(0, slot, &first, 4));
    EXPECT_EQ(first, out[0]);
    ASSERT_EQ(Frame(0, in.data(), slot, kFrameBytes, 1), 1u);
    EXPECT_EQ(in, out);
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(0)));
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(1)));

    // Outside card memory: refused with a trace of the driver's status.
    qn::os::StartDebugCapture();
    // The range starts 16 bytes below the 32 MiB mark and is 32 bytes long, so its second half
    // lies outside. A partly valid range is refused as a whole.
    EXPECT_EQ(bridge.DmaTransfer(1, reinterpret_cast<uintptr_t>(out.data()), (32u << 20) - 16, 32, 0), 0u);
    const std::string trace = qn::os::StopDebugCapture();
    EXPECT_NE(trace.find("PlxPciBridge - DmaTransfer - 1 - Failed - 207"), std::string::npos) << trace;
}

struct TimeoutCase {
    const char* name;
    uint32_t failingCommands;  // bit n: DMA control command n fails
    std::vector<std::string> failureLines;
};

// GoogleTest calls this to print the parameter; without it a failure would show the struct as raw
// bytes.
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class BridgeDmaTimeout : public BridgeDma, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(BridgeDmaTimeout, RecoversWithPausePauseResumeAbort) {
    const TimeoutCase& c = GetParam();
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 0, DmaFault{DmaFaultKind::Timeout, 1, 0, 0}));
    // The bit selects the kind of command, not its position in the sequence: bit 3 fails an abort
    // even where the abort is the only command sent.
    ASSERT_TRUE(cardsim::FailDmaControl(0, 0, c.failingCommands, 0x201));
    // Opening the device has used this channel already; clearing here makes the event count below
    // start with this transfer.
    ASSERT_TRUE(cardsim::ClearDmaEvents(0, 0));
    uint32_t words[8] = {};
    qn::os::StartDebugCapture();
    EXPECT_EQ(bridge.DmaTransfer(0, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 1), 0u);
    const std::string trace = qn::os::StopDebugCapture();
    // The 1 in the trace is not the DMA channel: this transfer runs on channel 0, and those on
    // channel 1 print the same.
    EXPECT_EQ(CountOf(trace, "PlxPciBridge - DmaTransfer - 1 - Failed - ApiWaitTimeout"), 1) << trace;
    // The total must equal the list's length and each listed line must occur once, so an
    // unexpected failure line is caught as well.
    EXPECT_EQ(CountOf(trace, "PlxPciBridge - PlxPci_DmaControl - 1 - Failed - "),
              static_cast<int>(c.failureLines.size()))
        << trace;
    for (const std::string& line : c.failureLines) {
        EXPECT_EQ(CountOf(trace, "PlxPciBridge - PlxPci_DmaControl - 1 - " + line), 1) << line << "\n" << trace;
    }
    // The sequence is the same in all three cases: a failing command is traced but does not cut
    // the recovery short.
    const std::vector<DmaEvent> order = {DmaEvent::Pause, DmaEvent::Pause, DmaEvent::Resume, DmaEvent::Abort};
    EXPECT_EQ(ControlEvents(0), order);
    // Each command follows a status read, and one more read ends the recovery.
    const std::vector<DmaEvent> all = cardsim::GetDmaChannelInfo(0, 0).events;
    // Four pairs of status read and command plus the closing read make nine; one further entry
    // lies outside the recovery.
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all.back(), DmaEvent::Status);
}

INSTANTIATE_TEST_SUITE_P(Bridge, BridgeDmaTimeout,
                         ::testing::Values(TimeoutCase{"CommandsSucceed", 0, {}},
                                           TimeoutCase{"EveryCommandFails",
                                                       0xF,
                                                       {"Failed - DmaStart - 201", "Failed - DmaPause - 201",
                                                        "Failed - DmaResume - 201", "Failed - DmaAbort - 201"}},
                                           TimeoutCase{"ResumeFails", 1u << 2, {"Failed - DmaResume - 201"}}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(BridgeDma, BusyChannelIsAborted) {
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Busy, 1, 0, 0}));
    ASSERT_TRUE(cardsim::ClearDmaEvents(0, 1));
    uint32_t words[8] = {};
    qn::os::StartDebugCapture();
    EXPECT_EQ(bridge.DmaTransfer(1, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 0u);
    EXPECT_EQ(qn::os::StopDebugCapture().find("PlxPciBridge"), std::string::npos) << "no trace when the abort works";
    EXPECT_EQ(ControlEvents(1), std::vector<DmaEvent>{DmaEvent::Abort});
    EXPECT_EQ(cardsim::GetDmaChannelInfo(0, 1).state, qn::plx::DmaState::Idle);
    EXPECT_EQ(Frame(1, words, 0, sizeof words, 0), 1u) << "the next transfer starts afresh";

    // A failing abort is traced; another status is traced with its code.
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Busy, 1, 0, 0}));
    ASSERT_TRUE(cardsim::FailDmaControl(0, 1, 1u << 3, 0x201));
    qn::os::StartDebugCapture();
    EXPECT_EQ(bridge.DmaTransfer(1, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 0u);
    // The failed abort leaves the channel busy. Failures are switched off and the abort sent
    // straight to the simulator, so the next transfer meets the status fault and not the old
    // state.
    ASSERT_TRUE(cardsim::FailDmaControl(0, 1, 0, 0));
    ASSERT_EQ(cardsim::DmaControl(0, 1, qn::plx::DmaCommand::Abort), qn::plx::kSuccess);
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Status, 1, 0x2A0, 0}));
    EXPECT_EQ(bridge.DmaTransfer(1, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 0u);
    const std::string trace = qn::os::StopDebugCapture();
    EXPECT_EQ(CountOf(trace, "PlxPci_DmaControl - 1 - Failed - DmaAbort - 201"), 1) << trace;
    // Status codes are traced in lower-case hex without a prefix: 0x2A0 appears as 2a0.
    EXPECT_EQ(CountOf(trace, "DmaTransfer - 1 - Failed - 2a0"), 1) << trace;
}

TEST_F(BridgeDma, LostDmaDoneEndsWithinTheBoundAndFreesTheLock) {
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 0, DmaFault{DmaFaultKind::LostDone, 1, 0, 0}));
    ASSERT_TRUE(cardsim::ClearDmaEvents(0, 0));
    uint32_t words[8] = {};
    ASSERT_EQ(bridge.LockDmaChannel(0), 1u);
    EXPECT_FALSE(MutexIsFree(bridge.DmaMutexName(0)));
    // The start succeeds; only the completion goes missing, so the failure surfaces in the wait.
    ASSERT_EQ(bridge.DmaTransfer(0, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 1u);
    qn::os::StartDebugCapture();
    const uint64_t start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(bridge.WaitDmaInterrupt(0), 0u);
    const uint64_t took = qn::os::MonotonicTimeMs() - start;
    const std::string trace = qn::os::StopDebugCapture();
    // The lower bound shows that the wait ran into its timeout instead of failing at once; the
    // upper one leaves room for a slow machine.
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 5000u);
    EXPECT_EQ(CountOf(trace, "PlxPciBridge - WaitDmaInterrupt - 1 - Failed"), 1) << trace;
    EXPECT_EQ(ControlEvents(0), std::vector<DmaEvent>{DmaEvent::Abort});
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(0))) << "released before the caller's unlock";
    EXPECT_EQ(bridge.UnlockDmaChannel(0), 1u) << "the caller's unlock is harmless";
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(0)));
    EXPECT_EQ(Frame(0, words, 0, sizeof words, 0), 1u);
}

TEST_F(BridgeDma, WaitOnAnUnregisteredNotificationFailsAtOnce) {
    ASSERT_EQ(bridge.CancelDmaNotification(1), 1u);
    EXPECT_EQ(bridge.CancelDmaNotification(1), 0u);
    qn::os::StartDebugCapture();
    const uint64_t start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(bridge.WaitDmaInterrupt(1), 0u);
    // Well below the timeout of a real wait, so the call must have refused without waiting.
    EXPECT_LT(qn::os::MonotonicTimeMs() - start, 500u);
    EXPECT_EQ(CountOf(qn::os::StopDebugCapture(), "PlxPciBridge - WaitDmaInterrupt - 1 - Failed"), 1);
    EXPECT_EQ(bridge.WaitDmaInterrupt(2), 0u);
    EXPECT_EQ(bridge.RegisterDmaNotification(2), 0u);
}

TEST_F(BridgeDma, ChannelNumbersAndLocks) {
    EXPECT_EQ(bridge.EnableDmaInterrupt(2), 0u);
    EXPECT_EQ(bridge.DisableDmaInterrupt(2), 0u);
    EXPECT_EQ(bridge.OpenDmaChannel(2), 0u) << "the driver refuses a channel the chip lacks";
    // Unlike the calls above, locking does not refuse a number beyond the two channels: 5 takes
    // the lock of channel 1.
    ASSERT_EQ(bridge.LockDmaChannel(5), 1u);
    EXPECT_FALSE(MutexIsFree(bridge.DmaMutexName(1)));
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(0)));
    EXPECT_EQ(bridge.UnlockDmaChannel(5), 1u);
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(1)));
    EXPECT_EQ(bridge.UnlockDmaChannel(1), 1u) << "releasing an unheld lock is harmless";
}

TEST_F(BridgeDma, CloseWhileATransferRunsResetsTheDevice) {
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 0, DmaFault{DmaFaultKind::Timeout, 1, 0, 0}));
    ASSERT_TRUE(cardsim::FailDmaControl(0, 0, 1u << 3, 0x201));  // the abort fails: still running
    uint32_t words[8] = {};
    qn::os::StartDebugCapture();
    EXPECT_EQ(bridge.DmaTransfer(0, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 0u);
    qn::os::StopDebugCapture();
    ASSERT_TRUE(cardsim::FailDmaControl(0, 0, 0, 0));
    // Opening the fixture has already reset the device, so only the difference counts.
    const uint32_t resets = cardsim::DeviceResets(0);
    // Commands work again by now, so the reset comes from the transfer still running, not from a
    // failing command.
    EXPECT_EQ(bridge.CloseDmaChannel(0), 1u);
    EXPECT_EQ(cardsim::DeviceResets(0), resets + 1);
    EXPECT_EQ(cardsim::GetDmaChannelInfo(0, 0).state, qn::plx::DmaState::Closed);
    EXPECT_EQ(bridge.CloseDmaChannel(0), 0u) << "closed already";
}

// Field interrupts in real time: the board's poll enables line 1, waits and
// acknowledges in the FPGA.
TEST_F(BridgeDma, FieldInterruptsAt50HzAndTimeOutWhenDisabled) {
    uint32_t general = 0;
    ASSERT_EQ(bridge.ReadBar32(3, 144, &general), 1u);
    // Only this bit is added to the value just read; the register's other bits must be written
    // back unchanged.
    general |= 1u << 1;  // the FPGA's field interrupt enable
    ASSERT_EQ(bridge.WriteBar32(3, 144, &general), 1u);
    ASSERT_EQ(bridge.EnableLocalInterrupt(1), 1u);
    ASSERT_EQ(bridge.RegisterLocalInterruptNotification(1), 1u);
    ASSERT_EQ(bridge.RegisterAuxLocalInterruptNotification(), 1u);
    ASSERT_EQ(bridge.WaitLocalInterrupt(1), 1u);  // in step with the fields
    const uint64_t start = qn::os::MonotonicTimeMs();
    constexpr int kFields = 15;
    for (int i = 0; i < kFields; ++i) {
        ASSERT_EQ(bridge.EnableLocalInterrupt(1), 1u);
        ASSERT_EQ(bridge.WaitLocalInterrupt(1), 1u) << i;
    }
    const uint64_t took = qn::os::MonotonicTimeMs() - start;
    // Fifteen waits span at least fourteen full 20 ms periods; with 5 ms of slack the bound is 275
    // ms.
    EXPECT_GE(took, (kFields - 1) * 20u - 5);  // never faster than the fields come
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(bridge.WaitAuxLocalInterrupt(), 1u) << "the second waiter has its own notification";
    EXPECT_EQ(bridge.WaitLocalInterrupt(3), 0u);

    // Disabling a DMA interrupt also clears the PCI main enable: no field interrupt
    // comes until line 1 is enabled again.
    ASSERT_EQ(bridge.DisableDmaInterrupt(0), 1u);
    uint64_t t = qn::os::MonotonicTimeMs();
    EXPECT_EQ(bridge.WaitLocalInterrupt(1), 0u);
    EXPECT_GE(qn::os::MonotonicTimeMs() - t, 950u);
    ASSERT_EQ(bridge.EnableLocalInterrupt(1), 1u);
    EXPECT_EQ(bridge.WaitLocalInterrupt(1), 1u);

    // Line 2 is registrable and never raised.
    ASSERT_EQ(bridge.EnableLocalInterrupt(2), 1u);
    ASSERT_EQ(bridge.RegisterLocalInterruptNotification(2), 1u);
    t = qn::os::MonotonicTimeMs();
    EXPECT_EQ(bridge.WaitLocalInterrupt(2), 0u);
    EXPECT_GE(qn::os::MonotonicTimeMs() - t, 950u);
}

// ------------------------------------------------------------ across processes

using qn::test::Subprocess;

// The read is bounded, so a helper that hangs or dies fails the test instead of stalling it.
bool Expect(Subprocess& p, const std::string& want) {
    std::string line;
    return p.ReadLine(&line, 10000) && line == want;
}

TEST_F(BridgeDma, TwoProcessesOnTwoCardsSerialiseOnChannelZero) {
    Subprocess helper(BRIDGE_HELPER, {"1"});
    ASSERT_TRUE(Expect(helper, "open"));
    ASSERT_TRUE(helper.WriteLine("lock 0"));
    ASSERT_TRUE(Expect(helper, "locked"));

    // The flag is atomic because this thread polls it while the other may be setting it.
    struct Waiter {
        CPlxPciBridge* bridge;
        std::atomic<bool> locked{false};
    } waiter{&bridge};
    const qn::os::Handle t = qn::os::CreateThread(
        [](void* arg) -> uint32_t {
            auto* w = static_cast<Waiter*>(arg);
            w->bridge->LockDmaChannel(0);
            w->locked = true;
            w->bridge->UnlockDmaChannel(0);
            return 0;
        },
        &waiter);
    ASSERT_NE(t, qn::os::kNullHandle);
    // Gives the thread time to reach the lock; checked at once, the flag would be false whether or
    // not the lock blocks.
    qn::os::Sleep(300);
    EXPECT_FALSE(waiter.locked) << "card 0 waits while card 1's process holds channel 0";
    // Channel 1 is independent.
    uint32_t words[4] = {};
    EXPECT_EQ(Frame(1, words, 0, sizeof words, 0), 1u);

    ASSERT_TRUE(helper.WriteLine("transfer 0"));
    ASSERT_TRUE(Expect(helper, "transferred 1"));
    // Finishing the transfer does not let the waiter in; only the explicit unlock does.
    EXPECT_FALSE(waiter.locked);
    ASSERT_TRUE(helper.WriteLine("unlock 0"));
    ASSERT_TRUE(Expect(helper, "unlocked"));
    EXPECT_EQ(qn::os::WaitForSingleObject(t, 5000), qn::os::WaitResult::Signaled);
    qn::os::CloseHandle(t);
    EXPECT_TRUE(waiter.locked);
    uint32_t word = 0;
    ASSERT_TRUE(cardsim::ReadCardMemory(1, 0, &word, 4));
    EXPECT_EQ(word, 1u) << "the helper's transfer reached card 1";
    helper.WriteLine("exit");
    EXPECT_EQ(helper.Wait(), 0);
}

TEST_F(BridgeDma, AbandonedChannelLockIsTakenOverAfterAnAbort) {
    // The takeover is reported in the log file and not read from the debug trace, so the log must
    // be open before the lock is taken.
    ASSERT_EQ(GetLogWriter().OpenNamed("bridgedma"), 1u);
    Subprocess helper(BRIDGE_HELPER, {"0"});
    ASSERT_TRUE(Expect(helper, "open"));
    ASSERT_TRUE(helper.WriteLine("lock 0"));
    ASSERT_TRUE(Expect(helper, "locked"));
    // A killed process cannot run its unlock, which leaves the mutex abandoned. Waiting for its
    // end ensures that the lock has lost its owner before it is requested.
    helper.Kill(9);
    helper.Wait();
    ASSERT_TRUE(cardsim::ClearDmaEvents(0, 0));

    EXPECT_EQ(bridge.LockDmaChannel(0), 1u);
    // The dead owner may have left a transfer running, so taking over the lock aborts the channel
    // first; the transfer below then has to work normally.
    EXPECT_EQ(ControlEvents(0), std::vector<DmaEvent>{DmaEvent::Abort});
    uint32_t words[4] = {};
    EXPECT_EQ(bridge.DmaTransfer(0, reinterpret_cast<uintptr_t>(words), 0, sizeof words, 0), 1u);
    EXPECT_EQ(bridge.WaitDmaInterrupt(0), 1u);
    EXPECT_EQ(bridge.UnlockDmaChannel(0), 1u);
    EXPECT_TRUE(MutexIsFree(bridge.DmaMutexName(0)));

    std::ifstream log(GetLogWriter().GetPath());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("DMA channel 0 lock abandoned"), std::string::npos) << text.str();
}

}  // namespace
