// The demultiplexer's per-stream queues between its one reader and the
// stream consumers (a filter's output pins, one thread each).
//
// Each queue is bounded, but a full queue does not stop the reader while
// another active stream's queue is empty: a consumer that holds its data (a
// paused renderer keeps its sample) must not starve the other streams. Only
// the hard bound stops the reader then.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/avfilters/core/MediaTime.h"
#include "platform/avfilters/core/Packet.h"

namespace qn::av {

struct DemuxItem {
    enum class Type { Packet, Segment, End };
    Type type = Type::Packet;
    Packet packet;        // Packet
    Segment segment;      // Segment: what follows belongs to it
    bool failed = false;  // End: the stream ends early, the file is broken
};

struct QueueLimits {
    size_t packets = 256;
    size_t bytes = 16u << 20;
    size_t hardPackets = 8192;
    size_t hardBytes = 128u << 20;
};

class StreamQueues {
public:
    StreamQueues(size_t streams, QueueLimits limits);

    size_t Count() const { return queues_.size(); }
    // Active streams are the ones whose consumers wait; the others are not
    // counted as starving.
    void SetActive(size_t stream, bool active);

    // Producer side. Waits while the queue is full; false when Halt() cut the
    // wait short (the item stays with the caller).
    bool Push(size_t stream, DemuxItem& item);
    // Queues without waiting (segment and end markers).
    void PushNow(size_t stream, DemuxItem item);
    // Makes a waiting Push return false, and later ones, until Resume().
    void Halt();
    void Resume();

    // Consumer side. Waits for the next item; false once Close() was called
    // (until Open()).
    bool Pop(size_t stream, DemuxItem* item);
    // Without waiting: false when the queue is empty or closed.
    bool TryPop(size_t stream, DemuxItem* item);
    void Close();
    void Open();

    void Clear();
    size_t Size(size_t stream) const;

private:
    struct Queue {
        std::deque<DemuxItem> items;
        size_t bytes = 0;
        bool active = false;
    };
    bool HasRoom(size_t stream) const;
    DemuxItem Take(Queue& q);

    const QueueLimits limits_;
    mutable std::mutex lock_;
    std::condition_variable producer_;
    std::condition_variable consumers_;
    std::vector<Queue> queues_;
    bool halted_ = false;
    bool closed_ = false;
};

}  // namespace qn::av
