// The DMA request manager: queues DMA requests of several clients and runs them
// one after another on a worker thread of its own, so that a client can submit
// a transfer and wait for it later.
//
// A client opens a slot (kind 0: host to card on DMA channel 1; any other kind:
// card to host on DMA channel 0), submits requests on it and waits for the slot.
// Every operation returns 1 for success and 0 for failure. Nothing happens
// before Init; the destructor closes a manager whose Init ran.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"
#include "sdk/base/KxQueue.h"

class CPciBridge;

class CDmaManager {
public:
    static constexpr uint32_t kQueueWaitMs = 10000;

    explicit CDmaManager(CPciBridge* bridge);
    virtual ~CDmaManager();
    CDmaManager(const CDmaManager&) = delete;
    CDmaManager& operator=(const CDmaManager&) = delete;

    // Sizes the manager for `capacity` slots and requests and starts the worker.
    // 0 when it runs already or its stop event or thread cannot be had.
    virtual uint32_t Init(uint32_t capacity);
    // Stops the worker (waits for it) and frees every slot and record.
    virtual uint32_t Close();
    virtual uint32_t OpenSlot(uint32_t* slotId, uint32_t kind);
    // A slot closed while one of its requests is queued or running is freed
    // when the worker gets to it; a queued request of a closed slot is dropped.
    virtual uint32_t CloseSlot(uint32_t slotId);
    virtual uint32_t GetSlotBusy(uint32_t slotId, uint32_t* busy);
    virtual uint32_t WaitSlot(uint32_t slotId);
    virtual uint32_t Submit(uint32_t slotId, uintptr_t hostBuffer, uint32_t localAddress, uint32_t byteCount);

    // For tests and diagnostics.
    bool IsRunning() const { return workerThread_ != qn::os::kNullHandle; }
    qn::os::Handle GetWorkerThread() const { return workerThread_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetSlotsInUse() const { return slotsInUse_; }

private:
    struct Slot {
        uint32_t kind;
        uint32_t busy;
        qn::os::Handle event;  // auto reset
        uint32_t pending;      // requests queued or running
        bool closing;          // closed by its client while requests were pending
    };

    static uint32_t WorkerProc(void* arg);
    uint32_t Work();
    // Whether the id names an open slot; the caller holds the lock.
    Slot* OpenSlotAt(uint32_t slotId) const;
    static void DestroySlot(Slot* slot);
    void FreeAll();

    CPciBridge* bridge_;
    qn::os::Handle workerThread_ = qn::os::kNullHandle;
    qn::os::Handle stopEvent_ = qn::os::kNullHandle;
    qn::os::CriticalSection lock_;
    uint32_t capacity_ = 0;
    uint32_t slotsInUse_ = 0;
    Slot** slots_ = nullptr;
    CKxQueue<stDmaTransfer> pending_{kQueueWaitMs};
    CKxQueue<stDmaTransfer> free_{kQueueWaitMs};
    stDmaTransfer* records_ = nullptr;
};
