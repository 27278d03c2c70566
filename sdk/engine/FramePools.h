// Frame pools: the buffers behind the engine's free/filled queue pairs.
//
// Each pool allocates its buffers one page allocation each (their pages are
// committed only when a producer writes them) and remembers every buffer it
// handed out, so that releasing the pool frees each buffer exactly once,
// wherever its record is at that moment: in a queue, held by a thread as the
// frame on show, or lent to a producer. A record in a queue never owns its
// buffer; draining a queue only drops records.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/api/Vq8800play.h"
#include "sdk/engine/FrameSize.h"
#include "sdk/base/KxQueue.h"

namespace frame_bytes {
// One 720x576 packed 4:2:2 frame (the size word of every video record).
inline constexpr uint32_t kVideo = 829440;
// A picture buffer of the playback and capture graphs: room for 1920x1088 YUYV.
inline constexpr uint32_t kLargeVideo = QN_VIDEO_FRAME_CAPACITY;
// One audio record (a 40 ms frame is 7,680 bytes).
inline constexpr uint32_t kAudio = 8192;
// One 720x576 BGRA overlay frame.
inline constexpr uint32_t kOverlay = 1658880;
}  // namespace frame_bytes

class CFramePool {
public:
    CFramePool() = default;
    ~CFramePool() { Release(); }
    CFramePool(const CFramePool&) = delete;
    CFramePool& operator=(const CFramePool&) = delete;

    // One more buffer of `bytes`; nullptr when it cannot be had.
    void* Allocate(uint32_t bytes);
    // Frees every buffer the pool handed out.
    void Release();
    uint32_t Count() const { return static_cast<uint32_t>(buffers_.size()); }
    // The size of the buffers allocated last (0 for an empty pool).
    uint32_t BufferBytes() const { return bufferBytes_; }
    bool Holds(const void* data) const;

private:
    std::vector<void*> buffers_;
    uint32_t bufferBytes_ = 0;
};

// The record a pool buffer starts with: its data and size word, time 0, flags
// and widths 0, both rectangles the whole raster, volume 255, channel mode 0.
MediaFrame MakePoolRecord(void* data, uint32_t sizeWord, FrameSize raster);

// Drops every record of a queue (their buffers belong to the pools).
void DrainQueue(CKxQueue<MediaFrame>& queue);
