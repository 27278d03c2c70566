// Ring queues of fixed-size records, their scoped lock, and the DMA request
// record.
//
// CKxQueue<T> keeps up to `capacity` records of a trivially copyable type in a
// ring under a critical section, with two manual-reset events: "not empty"
// (set by every push, reset when the last record is removed) and "high water"
// (set when the count reaches a mark, if one is set). A peek that asks to wait
// waits for the not-empty event at most the queue's wait time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include "platform/os/Os.h"

// The queue's scoped guard: enters a critical section on construction and
// leaves it on destruction.
using CKxLock = qn::os::ScopedLock;

template <typename T>
class CKxQueue {
    static_assert(std::is_trivially_copyable_v<T>, "queue records are copied as plain data");

public:
    explicit CKxQueue(uint32_t waitTimeoutMs)
        : waitTimeout_(waitTimeoutMs),
          notEmptyEvent_(qn::os::CreateEvent(nullptr, true, false)),
          highWaterEvent_(qn::os::CreateEvent(nullptr, true, false)) {}

    ~CKxQueue() {
        if (notEmptyEvent_ != qn::os::kNullHandle) {
            qn::os::CloseHandle(notEmptyEvent_);
        }
        if (highWaterEvent_ != qn::os::kNullHandle) {
            qn::os::CloseHandle(highWaterEvent_);
        }
        delete[] ring_;
    }

    CKxQueue(const CKxQueue&) = delete;
    CKxQueue& operator=(const CKxQueue&) = delete;

    // Sizes the queue for n records. A larger n replaces the ring by a zeroed one.
    // Meant for an empty queue: an empty queue starts again at slot 0; a queue
    // that holds records keeps them and refuses (0) a size that would cut them
    // off. 0 as well when the ring cannot be had.
    uint32_t SetCapacity(uint32_t n) {
        CKxLock lock(lock_);
        if (count_ != 0) {
            if (n != capacity_) {
                return 0;  // records would be lost or cut off
            }
            return 1;
        }
        if (n > capacity_) {
            T* ring = new (std::nothrow) T[n]();
            if (ring == nullptr) {
                return 0;
            }
            delete[] ring_;
            ring_ = ring;
        }
        capacity_ = n;
        head_ = 0;
        tail_ = 0;
        return 1;
    }

    // Appends a record; 0 when the queue is full.
    uint32_t Push(T record) {
        CKxLock lock(lock_);
        if (count_ >= capacity_) {
            return 0;
        }
        ring_[tail_] = record;
        tail_ = tail_ + 1 >= capacity_ ? 0 : tail_ + 1;
        ++count_;
        qn::os::SetEvent(notEmptyEvent_);
        if (readerWaiting_) {
            readerWaiting_ = 0;
        }
        if (highWaterMark_ != 0 && count_ >= highWaterMark_ && !highWaterSignalled_) {
            qn::os::SetEvent(highWaterEvent_);
            highWaterSignalled_ = true;
        }
        return 1;
    }

    // Copies the head record without removing it. When empty: 0 at once if wait
    // is 0, else after waiting at most the wait time-out for a push.
    uint32_t Peek(T* out, uint32_t wait) {
        if (out == nullptr) {
            return 0;
        }
        lock_.Enter();
        if (count_ != 0) {
            *out = ring_[head_];
            lock_.Leave();
            return 1;
        }
        if (wait == 0) {
            lock_.Leave();
            return 0;
        }
        readerWaiting_ = 1;
        lock_.Leave();
        if (qn::os::WaitForSingleObject(notEmptyEvent_, waitTimeout_) != qn::os::WaitResult::Signaled) {
            return 0;
        }
        CKxLock lock(lock_);
        if (count_ == 0) {
            return 0;
        }
        *out = ring_[head_];
        return 1;
    }

    // Copies the record `*position` places behind the head (0 is the head) and
    // moves the position on: to the next index, or to -1 when the record copied
    // was the last one. 0 (nothing copied) for a negative position or one at or
    // past the count. Meant for the queue's one consumer, which alone removes
    // records, so what it looked at stays in place until it removes it.
    uint32_t PeekAt(int32_t* position, T* out) {
        if (position == nullptr || out == nullptr) {
            return 0;
        }
        CKxLock lock(lock_);
        const int32_t at = *position;
        if (at < 0 || static_cast<uint32_t>(at) >= count_) {
            return 0;
        }
        *out = ring_[(head_ + static_cast<uint32_t>(at)) % capacity_];
        *position = static_cast<uint32_t>(at) + 1 >= count_ ? -1 : at + 1;
        return 1;
    }

    // Drops the head record; 0 when empty.
    uint32_t RemoveHead() {
        CKxLock lock(lock_);
        return RemoveHeadLocked();
    }

    // Copies the head record out and removes it in one step; 0 (nothing
    // copied) when empty. The record is then the caller's alone: of threads
    // that take from the same queue at once, each gets a record of its own,
    // which no other can remove or take while the caller holds it. Where more
    // than one thread takes records out, this is the way to take one (a peek
    // followed by RemoveHead may remove another thread's record).
    uint32_t PopHead(T* out) {
        if (out == nullptr) {
            return 0;
        }
        CKxLock lock(lock_);
        if (count_ == 0) {
            return 0;
        }
        *out = ring_[head_];
        return RemoveHeadLocked();
    }

    bool IsEmpty() {
        CKxLock lock(lock_);
        return count_ == 0;
    }
    bool IsFull() {
        CKxLock lock(lock_);
        return count_ == capacity_;
    }
    uint32_t GetCount() {
        CKxLock lock(lock_);
        return count_;
    }
    uint32_t GetCapacity() {
        CKxLock lock(lock_);
        return capacity_;
    }
    uint32_t GetWaitTimeout() const { return waitTimeout_; }

    // The high-water mark (0: none) and its event, which the owner resets.
    void SetHighWaterMark(uint32_t mark) {
        CKxLock lock(lock_);
        highWaterMark_ = mark;
    }
    void ResetHighWaterEvent() {
        CKxLock lock(lock_);
        highWaterSignalled_ = false;
        qn::os::ResetEvent(highWaterEvent_);
    }
    qn::os::Handle GetNotEmptyEvent() const { return notEmptyEvent_; }
    qn::os::Handle GetHighWaterEvent() const { return highWaterEvent_; }

    void SetName(const std::string& name) {
        CKxLock lock(lock_);
        name_ = name;
    }
    std::string GetName() {
        CKxLock lock(lock_);
        return name_;
    }

private:
    uint32_t RemoveHeadLocked() {
        if (count_ == 0) {
            return 0;
        }
        head_ = head_ + 1 >= capacity_ ? 0 : head_ + 1;
        if (--count_ == 0) {
            qn::os::ResetEvent(notEmptyEvent_);
        }
        return 1;
    }

    T* ring_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t highWaterMark_ = 0;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    uint32_t count_ = 0;
    uint32_t waitTimeout_;
    qn::os::Handle notEmptyEvent_;
    qn::os::Handle highWaterEvent_;
    uint32_t readerWaiting_ = 0;
    qn::os::CriticalSection lock_;
    uint32_t reserved_ = 0;
    std::string name_;
    bool highWaterSignalled_ = false;
};

// A DMA request of the DMA request manager.
struct stDmaTransfer {
    uint32_t slotId;
    uintptr_t hostBuffer;   // host buffer address
    uint32_t localAddress;  // card-local byte address
    uint32_t byteCount;
};
static_assert(offsetof(stDmaTransfer, slotId) == 0);
static_assert(offsetof(stDmaTransfer, hostBuffer) == sizeof(uintptr_t));
static_assert(offsetof(stDmaTransfer, localAddress) == 2 * sizeof(uintptr_t));
static_assert(offsetof(stDmaTransfer, byteCount) == 2 * sizeof(uintptr_t) + 4);
static_assert(std::is_trivially_copyable_v<stDmaTransfer>);
