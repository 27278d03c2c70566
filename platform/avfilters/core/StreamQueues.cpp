/*
 * Passes demultiplexed items from the producer to per-stream consumers through deques under one
 * lock. Push waits until HasRoom lets the item in, Pop waits until its queue has one, and Take
 * frees the space and wakes the producer. Halt releases the producer and Close the consumers, each
 * until Resume or Open.
 */
#include "platform/avfilters/core/StreamQueues.h"

namespace qn::av {

StreamQueues::StreamQueues(size_t streams, QueueLimits limits) : limits_(limits), queues_(streams) {}

void StreamQueues::SetActive(size_t stream, bool active) {
    std::lock_guard<std::mutex> hold(lock_);
    queues_.at(stream).active = active;
    // Activating a stream whose queue is empty can lift another queue's soft bound, so the
    // producer must look again.
    producer_.notify_all();
}

// Needs the lock held. With 256 packets queued under the default limits, a stream still has room
// while another active queue is empty, up to 8192 packets or 128 MiB. Bounds are tested before the
// push, so the last packet may exceed the byte limits.
bool StreamQueues::HasRoom(size_t stream) const {
    const Queue& q = queues_[stream];
    if (q.items.size() < limits_.packets && q.bytes < limits_.bytes) {
        return true;
    }
    if (q.items.size() >= limits_.hardPackets || q.bytes >= limits_.hardBytes) {
        return false;
    }
    for (size_t i = 0; i < queues_.size(); ++i) {
        if (i != stream && queues_[i].active && queues_[i].items.empty()) {
            return true;
        }
    }
    return false;
}

bool StreamQueues::Push(size_t stream, DemuxItem& item) {
    std::unique_lock<std::mutex> hold(lock_);
    producer_.wait(hold, [&] { return halted_ || HasRoom(stream); });
    if (halted_) {
        return false;
    }
    Queue& q = queues_[stream];
    // The size must be read before the move, which leaves the packet empty.
    q.bytes += item.packet.Size();
    q.items.push_back(std::move(item));
    // Consumers of all streams share this condition, so waking just one could pick a thread whose
    // queue is still empty.
    consumers_.notify_all();
    return true;
}

void StreamQueues::PushNow(size_t stream, DemuxItem item) {
    std::lock_guard<std::mutex> hold(lock_);
    Queue& q = queues_.at(stream);
    q.bytes += item.packet.Size();
    q.items.push_back(std::move(item));
    consumers_.notify_all();
}

void StreamQueues::Halt() {
    std::lock_guard<std::mutex> hold(lock_);
    halted_ = true;
    producer_.notify_all();
}

void StreamQueues::Resume() {
    std::lock_guard<std::mutex> hold(lock_);
    halted_ = false;
}

// Needs the lock held and a queue that is not empty.
DemuxItem StreamQueues::Take(Queue& q) {
    DemuxItem item = std::move(q.items.front());
    q.items.pop_front();
    q.bytes -= item.packet.Size();
    if (item.type == DemuxItem::Type::End) {
        q.active = false;  // an ended stream no longer waits for data
    }
    producer_.notify_all();
    return item;
}

bool StreamQueues::Pop(size_t stream, DemuxItem* item) {
    std::unique_lock<std::mutex> hold(lock_);
    Queue& q = queues_.at(stream);
    // An empty active queue may let the reader past another queue's bound.
    producer_.notify_all();
    consumers_.wait(hold, [&] { return closed_ || !q.items.empty(); });
    if (closed_) {
        return false;
    }
    *item = Take(q);
    return true;
}

bool StreamQueues::TryPop(size_t stream, DemuxItem* item) {
    std::lock_guard<std::mutex> hold(lock_);
    Queue& q = queues_.at(stream);
    if (closed_ || q.items.empty()) {
        return false;
    }
    *item = Take(q);
    return true;
}

void StreamQueues::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    consumers_.notify_all();
}

void StreamQueues::Open() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = false;
}

// Active flags stay as they are: a stream that its End item made inactive needs SetActive to count
// as waiting again.
void StreamQueues::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    for (Queue& q : queues_) {
        q.items.clear();
        q.bytes = 0;
    }
    producer_.notify_all();
}

size_t StreamQueues::Size(size_t stream) const {
    std::lock_guard<std::mutex> hold(lock_);
    return queues_.at(stream).items.size();
}

}  // namespace qn::av
