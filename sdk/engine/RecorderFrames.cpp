// The recorder's frame queues: the output threads' writers copy a frame into a
// free record and queue it as filled; the recorder takes the filled records
// out (the encoder's own thread, or a recording graph through the getters
// here) and gives them back.
//
// A recorder that falls behind by the whole pool makes the writer wait up to
// 41 ms for a free record; then the queued backlog of that stream is dropped,
// so that the output threads never stall longer than that.
//
// The drop runs on the writer's thread while the recorder takes records on
// its own, so every side takes a record out of its queue in one step
// (PopHead) and gives back exactly the record it took: a record being written
// or read is in no queue, where no drop can reach it.
#include <chrono>
#include <cstdint>
#include <cstring>

#include "sdk/base/LogWriter.h"
#include "sdk/engine/ImageProcess.h"
#include "sdk/engine/MainFunc.h"

namespace {

// How many 1 ms retries a writer makes for a free record.
constexpr uint32_t kWriterRetries = 41;
// How many 1 ms retries a getter makes when only the captured tap is on.
constexpr uint32_t kCapturedGetterRetries = 81;
// How long a getter waits at most while the output tap is on.
constexpr auto kOutputGetterBound = std::chrono::milliseconds(1000);
// A recorded picture row: 720 packed 4:2:2 pixels.
constexpr int32_t kRecordedRowBytes = 720 * 2;

// Hands every filled record back to the free queue; a record the recorder
// has taken out is not among them.
void DropBacklog(CKxQueue<MediaFrame>& filled, CKxQueue<MediaFrame>& free) {
    MediaFrame record{};
    while (filled.PopHead(&record)) free.Push(record);
}

}  // namespace

uint32_t CPlayCardMainFunc::RecorderWriteOneVideoFrame(uint32_t channel, MediaFrame* frame, int64_t time,
                                                       uint32_t size) {
    return WriteRecorderFrame(kRecorderVideoPair, channel, frame, time, size);
}

uint32_t CPlayCardMainFunc::RecorderWriteOneAudioFrame(uint32_t channel, MediaFrame* frame, int64_t time,
                                                       uint32_t size) {
    return WriteRecorderFrame(kRecorderAudioPair, channel, frame, time, size);
}

uint32_t CPlayCardMainFunc::WriteRecorderFrame(uint32_t pair, uint32_t channel, const MediaFrame* frame, int64_t time,
                                               uint32_t size) {
    if (channel >= kRecorderChannels || frame == nullptr || frame->data == nullptr) return 0;
    const FramePair p = GetFramePair(pair);
    // A count larger than a pool buffer would write past it.
    if (size > p.bufferBytes) return 0;
    MediaFrame record{};
    bool have = p.free->PopHead(&record) != 0;
    for (uint32_t retry = 0; !have && !StopRequested() && retry < kWriterRetries; ++retry) {
        qn::os::Sleep(1);
        have = p.free->PopHead(&record) != 0;
    }
    // The engine is closing: the frame is not wanted any more.
    if (StopRequested()) {
        if (have) p.free->Push(record);
        return 1;
    }
    if (!have) {
        if (pair == kRecorderVideoPair) {
            GetLogWriter().WriteFormat("RecorderWriteOneVideoFrame ch%d no VideoFreeBuffer!!",
                                       static_cast<int>(channel));
        } else {
            GetLogWriter().WriteFormat(" RecorderWriteOneAudioFrame ch %d no AudioFreeBuffer!!",
                                       static_cast<int>(channel));
        }
        DropBacklog(*p.filled, *p.free);
        // Without a pool (an engine that did not open as owner) there is nothing to drop into.
        if (!p.free->PopHead(&record)) return 0;
    }
    record.time = time;
    std::memcpy(record.data, frame->data, size);
    p.filled->Push(record);
    return 1;
}

uint32_t CPlayCardMainFunc::RecorderGetOneVideoFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes) {
    if (channel >= kRecorderChannels || frame == nullptr || frame->data == nullptr) return 0;
    const int32_t rows = GetOutputSize().cy;
    const uint32_t frameBytes = static_cast<uint32_t>(rows * kRecordedRowBytes);
    // The whole picture is written: a count that says the buffer is smaller is
    // refused (0 means the caller gave none).
    if (bytes != 0 && bytes < frameBytes) return 0;
    // Asked again: the frame handed out before is in the file. The one handed
    // out last is not yet, and never is when its write fails (a full disk).
    m_rtRecorderTakenTime = m_rtRecorderHandedTime.load();
    MediaFrame record{};
    if (!TakeRecorderFrame(kRecorderVideoPair, &record)) return 0;
    // The recorded picture with the vertical 1-2-1 filter.
    CImageProcess::FilterLines121(static_cast<uint8_t*>(frame->data), static_cast<const uint8_t*>(record.data),
                                  kRecordedRowBytes, kRecordedRowBytes, kRecordedRowBytes, rows);
    frame->time = record.time;
    m_rtRecorderHandedTime = record.time;
    GiveBackRecorderFrame(kRecorderVideoPair, record);
    return 1;
}

uint32_t CPlayCardMainFunc::RecorderGetOneAudioFrame(uint32_t channel, MediaFrame* frame, uint32_t bytes) {
    if (channel >= kRecorderChannels || frame == nullptr || frame->data == nullptr) return 0;
    // A count beyond a recorder record would read past it.
    if (bytes > GetFramePair(kRecorderAudioPair).bufferBytes) return 0;
    MediaFrame record{};
    if (!TakeRecorderFrame(kRecorderAudioPair, &record)) return 0;
    std::memcpy(frame->data, record.data, bytes);
    frame->time = record.time;
    GiveBackRecorderFrame(kRecorderAudioPair, record);
    return 1;
}

bool CPlayCardMainFunc::TakeRecorderFrame(uint32_t pair, MediaFrame* record) {
    const FramePair p = GetFramePair(pair);
    const auto deadline = std::chrono::steady_clock::now() + kOutputGetterBound;
    for (uint32_t retry = 0;; ++retry) {
        if (p.filled->PopHead(record)) return true;
        if (CallerWaitsCancelled()) return false;
        m_csState.Enter();
        const bool outputTap = (pair == kRecorderVideoPair ? m_bRecordOutputVideo : m_bRecordOutputAudio) != 0;
        const bool capturedTap = (pair == kRecorderVideoPair ? m_bRecordCapturedVideo : m_bRecordCapturedAudio) != 0;
        m_csState.Leave();
        if (outputTap) {
            // The output threads write a frame every period unless something
            // holds the output; the caller is not kept waiting for ever then.
            if (std::chrono::steady_clock::now() >= deadline) return false;
        } else if (!capturedTap || retry >= kCapturedGetterRetries) {
            return false;
        }
        qn::os::Sleep(1);
    }
}

void CPlayCardMainFunc::GiveBackRecorderFrame(uint32_t pair, const MediaFrame& record) {
    GetFramePair(pair).free->Push(record);
}

void CPlayCardMainFunc::DrainRecorderQueues() {
    for (uint32_t pair : {kRecorderVideoPair, kRecorderAudioPair}) {
        const FramePair p = GetFramePair(pair);
        DropBacklog(*p.filled, *p.free);
    }
}
