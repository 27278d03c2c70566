// The DMA request manager: requests run one after another on its worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "sdk/hardware/DmaManager.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/hardware/BridgeFixture.h"

// Tests the manager's slots and worker thread on a simulated card, then the worker's exact calls
// on a mocked bridge. A client opens a slot for one direction, submits requests and waits; the
// worker carries them out one at a time. Direction 0 moves data to the card on channel 1, and
// direction 1 moves it to the host on channel 0. Injected delays hold the worker inside a
// transfer, so that a full queue, a closed slot or a destructor call meets a running request.
QN_SIM_TEST_ENVIRONMENT("dmamanager", 1);

namespace {

namespace cardsim = qn::cardsim;
using cardsim::DmaFault;
using cardsim::DmaFaultKind;

// The address holds only while the vector is not resized or destroyed, so a submitted buffer must
// outlive its request.
uintptr_t Address(std::vector<uint32_t>& v) { return reinterpret_cast<uintptr_t>(v.data()); }

class DmaManager : public OpenBridgeFixture {
protected:
    // 1024 words of 4 bytes are 4096 bytes, the length of the transfers below.
    std::vector<uint32_t> buffer = std::vector<uint32_t>(1024, 0x600DF00D);
};

TEST_F(DmaManager, NothingWorksBeforeInit) {
    CDmaManager manager(&bridge);
    uint32_t slot = 0, busy = 0;
    EXPECT_EQ(manager.Submit(0, Address(buffer), 0, 4096), 0u);
    EXPECT_EQ(manager.OpenSlot(&slot, 0), 0u);
    EXPECT_EQ(manager.GetSlotBusy(0, &busy), 0u);
    EXPECT_EQ(manager.WaitSlot(0), 0u);
    EXPECT_EQ(manager.CloseSlot(0), 0u);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.Close(), 1u) << "closing a dormant manager is harmless";
}

TEST_F(DmaManager, RunsRequestsAndHonoursItsCapacity) {
    CDmaManager manager(&bridge);
    // The capacity of 2 limits both the open slots and the requests outstanding at once.
    ASSERT_EQ(manager.Init(2), 1u);
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ(manager.Init(2), 0u) << "one worker only";

    uint32_t toCard = 9, fromCard = 9, third = 9;
    ASSERT_EQ(manager.OpenSlot(&toCard, 0), 1u);
    ASSERT_EQ(manager.OpenSlot(&fromCard, 1), 1u);
    EXPECT_EQ(toCard, 0u);
    EXPECT_EQ(fromCard, 1u);
    EXPECT_EQ(manager.OpenSlot(&third, 0), 0u) << "all slots in use";
    EXPECT_EQ(manager.Submit(toCard, 0, 0, 4096), 0u) << "null host buffer";
    EXPECT_EQ(manager.Submit(2, Address(buffer), 0, 4096), 0u) << "id beyond the capacity";

    // Two requests out at once fill it; a third is refused until one is done.
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Delay, 2, 0, 200}));
    ASSERT_EQ(manager.Submit(toCard, Address(buffer), 0x1000, 4096), 1u);
    ASSERT_EQ(manager.Submit(toCard, Address(buffer), 0x2000, 4096), 1u);
    EXPECT_EQ(manager.Submit(toCard, Address(buffer), 0x3000, 4096), 0u);
    uint32_t busy = 0;
    EXPECT_EQ(manager.GetSlotBusy(toCard, &busy), 1u);
    EXPECT_EQ(busy, 1u);
    EXPECT_EQ(manager.WaitSlot(toCard), 1u);
    const uint64_t start = qn::os::MonotonicTimeMs();
    // Submit refuses instead of blocking while the manager is full, so a client has to try again.
    // The limit of 5000 ms turns a hang into a failure.
    while (manager.Submit(toCard, Address(buffer), 0x3000, 4096) == 0) {
        ASSERT_LT(qn::os::MonotonicTimeMs() - start, 5000u);
        qn::os::Sleep(1);
    }
    // Card to host runs on channel 0 into the client's buffer.
    std::vector<uint32_t> back(1024, 0);
    // Reads back address 0x3000, which the request before it wrote. This relies on the worker
    // running requests in the order submitted.
    while (manager.Submit(fromCard, Address(back), 0x3000, 4096) == 0) {
        ASSERT_LT(qn::os::MonotonicTimeMs() - start, 5000u);
        qn::os::Sleep(1);
    }
    // Polls the busy flag instead of calling WaitSlot, so that the wait below meets a slot that is
    // already idle.
    while (manager.GetSlotBusy(fromCard, &busy) == 1 && busy != 0) {
        ASSERT_LT(qn::os::MonotonicTimeMs() - start, 5000u);
        qn::os::Sleep(1);
    }
    EXPECT_EQ(back, buffer);
    EXPECT_EQ(manager.WaitSlot(fromCard), 1u) << "a slot that is not busy returns at once";
    EXPECT_GE(cardsim::GetDmaChannelInfo(0, 1).transfers, 3u);
    EXPECT_GE(cardsim::GetDmaChannelInfo(0, 0).transfers, 1u);
    EXPECT_EQ(manager.CloseSlot(fromCard), 1u);
    EXPECT_EQ(manager.CloseSlot(fromCard), 0u);
    EXPECT_EQ(manager.Close(), 1u);
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.GetCapacity(), 0u);
}

TEST_F(DmaManager, FailedTransferStillFreesTheSlot) {
    CDmaManager manager(&bridge);
    ASSERT_EQ(manager.Init(1), 1u);
    uint32_t slot = 0;
    ASSERT_EQ(manager.OpenSlot(&slot, 0), 1u);
    // Makes the next transfer on channel 1 of card 0 fail.
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Status, 1, 0x250, 0}));
    qn::os::StartDebugCapture();
    ASSERT_EQ(manager.Submit(slot, Address(buffer), 0, 4096), 1u);
    // The wait returns 1 although the transfer failed: it reports that the request is over, not
    // that the data arrived.
    EXPECT_EQ(manager.WaitSlot(slot), 1u);
    qn::os::StopDebugCapture();
    uint32_t busy = 1;
    EXPECT_EQ(manager.GetSlotBusy(slot, &busy), 1u);
    EXPECT_EQ(busy, 0u);
    // A failed transfer is not counted.
    EXPECT_EQ(cardsim::GetDmaChannelInfo(0, 1).transfers, 0u);
}

TEST_F(DmaManager, SlotClosedWhileItsRequestIsQueued) {
    CDmaManager manager(&bridge);
    ASSERT_EQ(manager.Init(2), 1u);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(manager.OpenSlot(&a, 0), 1u);
    ASSERT_EQ(manager.OpenSlot(&b, 0), 1u);
    // Holds the worker on the request of slot a, so that the request of slot b is still queued
    // when its slot is closed.
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Delay, 1, 0, 150}));
    ASSERT_EQ(manager.Submit(a, Address(buffer), 0, 4096), 1u);  // runs (slowly)
    std::vector<uint32_t> gone(1024, 0xBAD);
    ASSERT_EQ(manager.Submit(b, Address(gone), 0x8000, 4096), 1u);  // queued behind it
    EXPECT_EQ(manager.CloseSlot(b), 1u);
    // From here on, a worker that still used the old address would read freed memory.
    gone.clear();
    gone.shrink_to_fit();  // the client frees its buffer
    uint32_t other = 0;
    EXPECT_EQ(manager.OpenSlot(&other, 0), 0u) << "its entry is taken until the worker has dropped the request";
    EXPECT_EQ(manager.WaitSlot(a), 1u);
    const uint64_t start = qn::os::MonotonicTimeMs();
    // Dropping the request happens on the worker thread, some time after slot a is done, so the
    // entry is polled for.
    while (manager.OpenSlot(&other, 0) == 0) {
        ASSERT_LT(qn::os::MonotonicTimeMs() - start, 5000u);
        qn::os::Sleep(1);
    }
    EXPECT_EQ(other, b);
    uint32_t word = 0;
    ASSERT_TRUE(cardsim::ReadCardMemory(0, 0x8000, &word, 4));
    // The buffer held 0xBAD, so 0 shows that the request never reached the card.
    EXPECT_EQ(word, 0u) << "the dropped request moved nothing";
}

// The bridge operations the worker uses, mocked.
class MockDmaBridge : public CPciBridge {
public:
    MOCK_METHOD(uint32_t, LockDmaChannel, (uint32_t, uint32_t), (override));
    MOCK_METHOD(uint32_t, UnlockDmaChannel, (uint32_t), (override));
    MOCK_METHOD(uint32_t, DmaTransfer, (uint8_t, uintptr_t, uint32_t, uint32_t, uint32_t), (override));
    MOCK_METHOD(uint32_t, WaitDmaInterrupt, (uint32_t), (override));
};

// Another process may use the same channel: the worker holds the channel's lock
// from before the transfer starts until its interrupt has come (or the transfer
// failed), on the channel of the slot's direction.
TEST(DmaManagerWorker, TransfersOnlyWhileHoldingTheChannelLock) {
    using ::testing::_;
    using ::testing::Return;
    ::testing::StrictMock<MockDmaBridge> bridge;
    std::vector<uint32_t> out(1024, 1), back(1024, 0);
    {
        ::testing::InSequence order;
        // The second argument is left open; the test fixes only the channel and the order.
        EXPECT_CALL(bridge, LockDmaChannel(1, _)).WillOnce(Return(1));
        EXPECT_CALL(bridge, DmaTransfer(1, Address(out), 0x1000, 4096, 0)).WillOnce(Return(1));
        EXPECT_CALL(bridge, WaitDmaInterrupt(1)).WillOnce(Return(1));
        EXPECT_CALL(bridge, UnlockDmaChannel(1)).WillOnce(Return(1));
        // A transfer that does not start is not waited for; the lock is still released.
        EXPECT_CALL(bridge, LockDmaChannel(0, _)).WillOnce(Return(1));
        // No WaitDmaInterrupt is expected after this failure, and the strict mock fails the test
        // if the worker makes one.
        EXPECT_CALL(bridge, DmaTransfer(0, Address(back), 0x3000, 4096, 1)).WillOnce(Return(0));
        EXPECT_CALL(bridge, UnlockDmaChannel(0)).WillOnce(Return(1));
    }
    // Built after the expectations are set, since gmock does not allow adding them while another
    // thread calls the mock. It is also destroyed before the bridge it points to.
    CDmaManager manager(&bridge);
    ASSERT_EQ(manager.Init(2), 1u);
    uint32_t toCard = 0, fromCard = 0;
    ASSERT_EQ(manager.OpenSlot(&toCard, 0), 1u);
    ASSERT_EQ(manager.OpenSlot(&fromCard, 1), 1u);
    ASSERT_EQ(manager.Submit(toCard, Address(out), 0x1000, 4096), 1u);
    EXPECT_EQ(manager.WaitSlot(toCard), 1u);
    ASSERT_EQ(manager.Submit(fromCard, Address(back), 0x3000, 4096), 1u);
    EXPECT_EQ(manager.WaitSlot(fromCard), 1u);
    // Joins the worker, so the last unlock has happened before the mock checks its expectations on
    // destruction.
    EXPECT_EQ(manager.Close(), 1u);
}

TEST_F(DmaManager, CloseAndDestructionJoinTheWorker) {
    auto manager = std::make_unique<CDmaManager>(&bridge);
    ASSERT_EQ(manager->Init(1), 1u);
    uint32_t exitCode = 0;
    // A copy of the handle, kept to check after Close that the manager really closed it.
    const qn::os::Handle worker = manager->GetWorkerThread();
    EXPECT_FALSE(qn::os::GetExitCodeThread(worker, &exitCode)) << "running";
    ASSERT_EQ(manager->Close(), 1u);
    EXPECT_FALSE(qn::os::IsValidHandle(worker)) << "joined and closed";
    EXPECT_FALSE(manager->IsRunning());
    ASSERT_EQ(manager->Init(1), 1u) << "a closed manager can be started again";

    // Destroyed while a request runs: the destructor waits for the worker.
    uint32_t slot = 0;
    ASSERT_EQ(manager->OpenSlot(&slot, 0), 1u);
    ASSERT_TRUE(cardsim::InjectDmaFault(0, 1, DmaFault{DmaFaultKind::Delay, 1, 0, 150}));
    ASSERT_EQ(manager->Submit(slot, Address(buffer), 0, 4096), 1u);
    // Gives the worker time to take the request, so that the destructor meets a running transfer
    // and not a queued one.
    qn::os::Sleep(20);
    const uint64_t start = qn::os::MonotonicTimeMs();
    manager.reset();
    // About 130 of the 150 ms delay remain after the sleep; asking for 100 leaves a margin for
    // timing.
    EXPECT_GE(qn::os::MonotonicTimeMs() - start, 100u);
    // The running transfer was completed, not abandoned.
    EXPECT_EQ(cardsim::GetDmaChannelInfo(0, 1).transfers, 1u);
}

}  // namespace
