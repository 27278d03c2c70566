/*
 * Gives each free/filled queue pair of the engine its buffers and takes them back. GetFramePair is
 * the table both sides read: it maps a pair number to its two queues, its pool, its frame count,
 * the bytes per buffer and the size word. FillFramePair allocates the buffers and puts one record
 * for each on the free queue. ReleaseFramePools empties both queues of every pair and then frees
 * the buffers through the pools, which know them wherever their records are.
 */
#include "sdk/engine/FramePools.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/engine/MainFunc.h"

void* CFramePool::Allocate(uint32_t bytes) {
    // Growing the list before the page allocation means push_back cannot need memory: if the
    // growth throws, no buffer exists yet that nobody would free.
    if (buffers_.size() == buffers_.capacity()) buffers_.reserve(buffers_.size() + 8);
    void* data = qn::os::PageAlloc(bytes);
    if (data == nullptr) return nullptr;
    buffers_.push_back(data);
    bufferBytes_ = bytes;
    return data;
}

// A second call finds the list empty and frees nothing, so the destructor may follow an explicit
// release.
void CFramePool::Release() {
    for (void* data : buffers_) qn::os::PageFree(data);
    buffers_.clear();
    bufferBytes_ = 0;
}

bool CFramePool::Holds(const void* data) const {
    // Finds only the start address of a buffer; a pointer into its middle is not held.
    return std::find(buffers_.begin(), buffers_.end(), data) != buffers_.end();
}

MediaFrame MakePoolRecord(void* data, uint32_t sizeWord, FrameSize raster) {
    MediaFrame record;
    std::memset(&record, 0, sizeof record);
    record.data = data;
    // The size word may differ from the buffer's size: a playback picture has a buffer of
    // kLargeVideo bytes, but its record starts with kVideo, 829440.
    record.size = sizeWord;
    record.source = QnRect{0, 0, raster.cx, raster.cy};
    record.destination = QnRect{0, 0, raster.cx, raster.cy};
    record.volume = 255;
    record.channelMode = 0;
    return record;
}

void DrainQueue(CKxQueue<MediaFrame>& queue) {
    MediaFrame record;
    while (queue.Peek(&record, 0)) queue.RemoveHead();
}

// ---------------------------------------------------------------- the engine's pairs

CPlayCardMainFunc::FramePair CPlayCardMainFunc::GetFramePair(uint32_t pair) {
    using namespace frame_bytes;
    CFramePool* const pool = pair < kFramePairs ? &m_FramePools[pair] : nullptr;
    switch (pair) {
        case kCapturedVideoPair:
            return {&m_qCapturedVideoFree, &m_qCapturedVideoFilled, pool, m_nCapturedVideoPoolSize, kVideo, kVideo};
        case kCapturedAudioPair:
            return {&m_qCapturedAudioFree, &m_qCapturedAudioFilled, pool, m_nCapturedAudioPoolSize, kAudio, kAudio};
        case kRenderCaptureVideoPair:
            // A capture device may deliver HD pictures: room for 1920x1088.
            return {&m_qRenderCaptureVideoFree,
                    &m_qRenderCaptureVideoFilled,
                    pool,
                    m_nCapturedVideoPoolSize,
                    kLargeVideo,
                    kVideo};
        case kRenderCaptureAudioPair:
            return {&m_qRenderCaptureAudioFree,
                    &m_qRenderCaptureAudioFilled,
                    pool,
                    m_nCapturedAudioPoolSize,
                    kAudio,
                    kAudio};
        case kRender0VideoPair:
            return {&m_qRender0VideoFree, &m_qRender0VideoFilled, pool, m_nMediaVideoPoolSize, kLargeVideo, kVideo};
        case kRender1VideoPair:
            return {&m_qRender1VideoFree, &m_qRender1VideoFilled, pool, m_nMediaVideoPoolSize, kLargeVideo, kVideo};
        case kRender0AudioPair:
            return {&m_qRender0AudioFree, &m_qRender0AudioFilled, pool, m_nMediaAudioPoolSize, kAudio, kAudio};
        case kRender1AudioPair:
            return {&m_qRender1AudioFree, &m_qRender1AudioFilled, pool, m_nMediaAudioPoolSize, kAudio, kAudio};
        case kRecorderVideoPair:
            return {
                &m_qRecorderVideoFree[0], &m_qRecorderVideoFilled[0], pool, m_nRecorderVideoPoolSize, kOverlay, kVideo};
        case kRecorderAudioPair:
            return {
                &m_qRecorderAudioFree[0], &m_qRecorderAudioFilled[0], pool, m_nRecorderAudioPoolSize, kAudio, kAudio};
        case kCgPair:
            return {&m_qCgFree, &m_qCgFilled, pool, m_nCgPoolSize, kOverlay, kOverlay};
        case kDelayVideoPair:
            return {&m_qDelayVideoFree, &m_qDelayVideoFilled, pool, m_nMaxVideoDelayFrames, kVideo, kVideo};
        case kDelayAudioPair:
            return {&m_qDelayAudioFree, &m_qDelayAudioFilled, pool, m_nMaxAudioDelayFrames, kAudio, kAudio};
        default:
            // FillFramePair recognises an unknown pair number by the null free queue.
            return {nullptr, nullptr, nullptr, 0, 0, 0};
    }
}

uint32_t CPlayCardMainFunc::FillFramePair(uint32_t pair) {
    const FramePair p = GetFramePair(pair);
    if (p.free == nullptr) return 0;
    if (!p.free->SetCapacity(p.frames) || !p.filled->SetCapacity(p.frames)) return 0;
    const FrameSize raster = GetOutputSize();
    for (uint32_t i = 0; i < p.frames; ++i) {
        void* data = InjectedFailure(OpenStep::PoolFrame, pair) ? nullptr : p.pool->Allocate(p.bufferBytes);
        if (data == nullptr) {
            GetLogWriter().WriteFormat("card %u: frame pool %u: frame %u of %u bytes not allocated", m_nCardNumber,
                                       pair, i, p.bufferBytes);
            // The frames made so far stay in the pool and on the free queue until
            // ReleaseFramePools; a result of 0 does not mean an empty pair.
            return 0;
        }
        // Both queues hold the whole pool, so the free queue has room.
        p.free->Push(MakePoolRecord(data, p.sizeWord, raster));
    }
    return 1;
}

void CPlayCardMainFunc::ReleaseFramePools() {
    for (uint32_t pair = 0; pair < kFramePairs; ++pair) {
        // The queues and the pool are dereferenced unchecked, so every number below kFramePairs
        // must have its own case in GetFramePair.
        const FramePair p = GetFramePair(pair);
        DrainQueue(*p.free);
        DrainQueue(*p.filled);
        // The records go first, so no queue is left with the address of a freed buffer. Copies
        // held outside the queues are not reached here and must not be used afterwards.
        p.pool->Release();
        m_pLentFrame[pair].store(nullptr);
    }
    // The capture delay line went with them: the delay is off until turned on again.
    m_bCapturedStreamDelay.store(0);
    m_bDelayLineKept = 0;
}
