/*
 * Runs the DMA requests of several clients one at a time on a worker thread. Submit takes a ticket
 * from the free queue, fills it in and puts it on the pending queue; the worker runs the request
 * at the head through the bridge, marks the slot idle, signals its event and returns the ticket.
 * The slot table and its counters are guarded by lock_, which the worker releases while a transfer
 * runs. Init must succeed before a slot can be opened, and Close waits for the worker to end
 * before it frees what they share.
 */
#include "sdk/hardware/DmaManager.h"

#include <new>

#include "sdk/hardware/PciBridge.h"

CDmaManager::CDmaManager(CPciBridge* bridge) : bridge_(bridge) {}

CDmaManager::~CDmaManager() {
    // The worker must never outlive the manager.
    if (workerThread_ != qn::os::kNullHandle) {
        Close();
    }
}

uint32_t CDmaManager::Init(uint32_t capacity) {
    CKxLock lock(lock_);
    if (workerThread_ != qn::os::kNullHandle) {
        return 0;  // running already: a second worker would share the queues
    }
    capacity_ = capacity;
    slotsInUse_ = 0;
    // The trailing parentheses zero the table, and a null entry is what marks a slot id as free. A
    // capacity of 0 still allocates one element.
    slots_ = new (std::nothrow) Slot*[capacity == 0 ? 1 : capacity]();
    records_ = new (std::nothrow) stDmaTransfer[capacity == 0 ? 1 : capacity]();
    if (slots_ == nullptr || records_ == nullptr || pending_.SetCapacity(capacity) == 0 ||
        free_.SetCapacity(capacity) == 0) {
        FreeAll();
        return 0;
    }
    for (uint32_t i = 0; i < capacity; ++i) {
        // One ticket per unit of capacity limits the requests outstanding over all slots together.
        // With a capacity of 4, a fifth Submit before any request has finished returns 0.
        free_.Push(records_[i]);
    }
    // Manual reset, so once set it stays signaled and the worker finds it whenever it next looks.
    stopEvent_ = qn::os::CreateEvent(nullptr, true, false);
    if (stopEvent_ == qn::os::kNullHandle) {
        FreeAll();
        return 0;
    }
    // Started last, with the lock still held. The worker's first step is to take that lock, so it
    // cannot run ahead of a finished Init.
    workerThread_ = qn::os::CreateThread(&CDmaManager::WorkerProc, this);
    if (workerThread_ == qn::os::kNullHandle) {
        qn::os::CloseHandle(stopEvent_);
        stopEvent_ = qn::os::kNullHandle;
        FreeAll();
        return 0;
    }
    return 1;
}

// Copies the handles under the lock, signals the stop event, waits for the thread, then frees
// everything. Without a running worker it still clears the state and returns 1.
uint32_t CDmaManager::Close() {
    qn::os::Handle thread = qn::os::kNullHandle;
    qn::os::Handle stop = qn::os::kNullHandle;
    {
        CKxLock lock(lock_);
        thread = workerThread_;
        stop = stopEvent_;
    }
    if (stop != qn::os::kNullHandle) {
        qn::os::SetEvent(stop);
    }
    if (thread != qn::os::kNullHandle) {
        qn::os::WaitForSingleObject(thread, qn::os::kInfinite);  // without the lock: the worker takes it
    }
    CKxLock lock(lock_);
    if (thread != qn::os::kNullHandle) {
        qn::os::CloseHandle(thread);
    }
    if (stop != qn::os::kNullHandle) {
        qn::os::CloseHandle(stop);
    }
    workerThread_ = qn::os::kNullHandle;
    stopEvent_ = qn::os::kNullHandle;
    FreeAll();
    return 1;
}

// Needs the lock held and no worker running. Requests still pending are dropped without being run.
// capacity_ is cleared after the loop because the loop needs it to walk the table.
void CDmaManager::FreeAll() {
    if (slots_ != nullptr) {
        for (uint32_t i = 0; i < capacity_; ++i) {
            DestroySlot(slots_[i]);
        }
    }
    delete[] slots_;
    slots_ = nullptr;
    delete[] records_;
    records_ = nullptr;
    while (pending_.RemoveHead() != 0) {
    }
    while (free_.RemoveHead() != 0) {
    }
    capacity_ = 0;
    slotsInUse_ = 0;
}

void CDmaManager::DestroySlot(Slot* slot) {
    if (slot == nullptr) {
        return;
    }
    if (slot->event != qn::os::kNullHandle) {
        // Signaled before the handle is closed, to release a client still blocked in WaitSlot.
        qn::os::SetEvent(slot->event);
        qn::os::CloseHandle(slot->event);
    }
    delete slot;
}

CDmaManager::Slot* CDmaManager::OpenSlotAt(uint32_t slotId) const {
    if (slots_ == nullptr || slotId >= capacity_) {
        return nullptr;
    }
    Slot* slot = slots_[slotId];
    // A closing slot counts as not found, so its client can no longer use it. The worker reads
    // slots_ directly, because it still has to finish such a slot.
    return slot != nullptr && !slot->closing ? slot : nullptr;
}

uint32_t CDmaManager::OpenSlot(uint32_t* slotId, uint32_t kind) {
    CKxLock lock(lock_);
    if (slotId == nullptr || slots_ == nullptr || slotsInUse_ >= capacity_) {
        return 0;
    }
    uint32_t index = 0;
    while (index < capacity_ && slots_[index] != nullptr) {
        ++index;
    }
    // The count alone is not enough: a closing slot has left slotsInUse_ but keeps its table
    // entry. With capacity 2, both slots open and one closed while pending, the count is 1 yet no
    // entry is null.
    if (index == capacity_) {
        return 0;
    }
    const qn::os::Handle event = qn::os::CreateEvent(nullptr, false, false);
    if (event == qn::os::kNullHandle) {
        return 0;
    }
    Slot* slot = new (std::nothrow) Slot{kind, 0, event, 0, false};
    if (slot == nullptr) {
        qn::os::CloseHandle(event);
        return 0;
    }
    slots_[index] = slot;
    *slotId = index;
    ++slotsInUse_;
    return 1;
}

uint32_t CDmaManager::CloseSlot(uint32_t slotId) {
    CKxLock lock(lock_);
    Slot* slot = OpenSlotAt(slotId);
    if (slot == nullptr) {
        return 0;
    }
    --slotsInUse_;
    if (slot->pending != 0) {
        // The worker still has requests of it: wake the slot's waiters now, and
        // let the worker free it (its table entry stays taken until then).
        slot->closing = true;
        qn::os::SetEvent(slot->event);
        return 1;
    }
    DestroySlot(slot);
    slots_[slotId] = nullptr;
    return 1;
}

uint32_t CDmaManager::GetSlotBusy(uint32_t slotId, uint32_t* busy) {
    CKxLock lock(lock_);
    Slot* slot = OpenSlotAt(slotId);
    if (slot == nullptr || busy == nullptr) {
        return 0;
    }
    *busy = slot->busy;
    return 1;
}

uint32_t CDmaManager::WaitSlot(uint32_t slotId) {
    qn::os::Handle event = qn::os::kNullHandle;
    {
        CKxLock lock(lock_);
        Slot* slot = OpenSlotAt(slotId);
        if (slot == nullptr) {
            return 0;
        }
        if (slot->busy == 0) {
            // Clears a signal left by a transfer that finished before anyone waited; otherwise a
            // later wait would return at once.
            qn::os::ResetEvent(slot->event);
            return 1;
        }
        // The handle is copied so that the wait happens outside the lock, which the worker needs
        // in order to signal.
        event = slot->event;
    }
    return qn::os::WaitForSingleObject(event, qn::os::kInfinite) == qn::os::WaitResult::Signaled ? 1 : 0;
}

// Only the buffer's address is queued, so the memory must stay valid until the request has run.
uint32_t CDmaManager::Submit(uint32_t slotId, uintptr_t hostBuffer, uint32_t localAddress, uint32_t byteCount) {
    CKxLock lock(lock_);
    Slot* slot = OpenSlotAt(slotId);
    if (slot == nullptr || hostBuffer == 0) {
        return 0;
    }
    stDmaTransfer ticket{};
    // Checked before the slot is touched, so a refused request leaves its busy flag and pending
    // count as they were.
    if (free_.Peek(&ticket, 0) == 0) {
        return 0;  // every request is out
    }
    slot->busy = 1;
    ++slot->pending;
    free_.RemoveHead();
    ticket.slotId = slotId;
    ticket.hostBuffer = hostBuffer;
    ticket.localAddress = localAddress;
    ticket.byteCount = byteCount;
    pending_.Push(ticket);
    return 1;
}

uint32_t CDmaManager::WorkerProc(void* arg) { return static_cast<CDmaManager*>(arg)->Work(); }

uint32_t CDmaManager::Work() {
    qn::os::Handle stop = qn::os::kNullHandle;
    {
        CKxLock lock(lock_);
        stop = stopEvent_;
    }
    // The stop event is looked at between requests, so a transfer under way is finished before the
    // worker ends.
    while (qn::os::WaitForSingleObject(stop, 0) != qn::os::WaitResult::Signaled) {
        stDmaTransfer request{};
        // Peek leaves the request at the head of the queue while it runs; it is removed in the
        // bookkeeping at the end of the loop.
        if (pending_.Peek(&request, 0) == 0) {
            qn::os::Sleep(1);
            continue;
        }
        bool run = false;
        uint32_t kind = 0;
        {
            CKxLock lock(lock_);
            Slot* slot = slots_ != nullptr && request.slotId < capacity_ ? slots_[request.slotId] : nullptr;
            // A request whose slot is closing is not run, but still passes through the bookkeeping
            // below, so its ticket returns and the slot can be freed.
            if (slot != nullptr && !slot->closing) {
                run = true;
                kind = slot->kind;
            }
        }
        if (run && bridge_ != nullptr) {
            const uint32_t channel = kind != 0 ? 0 : 1;
            bridge_->LockDmaChannel(channel);
            if (bridge_->DmaTransfer(static_cast<uint8_t>(channel), request.hostBuffer, request.localAddress,
                                     request.byteCount, kind) != 0) {
                bridge_->WaitDmaInterrupt(channel);
            }
            bridge_->UnlockDmaChannel(channel);
        }
        {
            CKxLock lock(lock_);
            // Looked up again because the lock was released during the transfer and the client may
            // have closed the slot meanwhile.
            Slot* slot = slots_ != nullptr && request.slotId < capacity_ ? slots_[request.slotId] : nullptr;
            if (slot != nullptr) {
                if (slot->pending != 0) {
                    --slot->pending;
                }
                if (slot->closing) {
                    // The last outstanding request of a closed slot frees it and makes its id
                    // available again.
                    if (slot->pending == 0) {
                        DestroySlot(slot);
                        slots_[request.slotId] = nullptr;
                    }
                } else {
                    slot->busy = 0;
                    qn::os::SetEvent(slot->event);
                }
            }
            pending_.RemoveHead();
            free_.Push(request);
        }
    }
    return 1;
}
