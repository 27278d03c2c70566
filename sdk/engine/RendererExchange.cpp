// The renderer frame exchange: producers (the playback graphs' renderers, the
// capture graph's renderer, or any caller of the exports) borrow the free head
// of a stream's queue pair, write one frame into its buffer and hand the record
// back, which moves it to the filled queue for the output threads.
//
// Each stream has one producer. A Get lends the free head without taking it
// out of the queue (two Gets in a row lend the same record, and a Get that is
// never followed by a Render loses nothing); the stream remembers the record
// it lent, and a Render retires exactly that one. A Render with nothing lent
// (no Get before it, or the record already handed back) is refused and
// pushes nothing.
//
// Playback frames are moved onto the card clock: a frame with the re-base flag
// makes its stream take the current time base and start position, and every
// frame of the stream leaves with time - start position + base. A frame whose
// time the card clock can never reach (FrameTime.h) is refused: the record
// stays lent and nothing changes. Capture-graph frames keep their times.
//
// A Get waits for a free record at most m_nFrameBufferWaitMs of card time (a
// record comes free as the output takes a frame, once a card period), or as
// long in real time while the card clock stands still (CardTimeBound.h); it
// gives up only when no record is free once the bound has run out.
//
// A playback Render queues its frame under m_csState, so that a switch,
// which reads the last frame queued under the same lock, sees every frame
// handed over before it.
//
// A handed-back record keeps the data pointer of the free head it retires:
// the pool's buffer, whatever the caller wrote into that word. Only the
// engine's own buffers ever reach the filled queues.
#include "sdk/engine/CardTimeBound.h"
#include "sdk/engine/FrameTime.h"
#include "sdk/engine/MainFunc.h"

namespace {

// Counts a call as under way for its whole length.
class ExchangeCall {
public:
    explicit ExchangeCall(std::atomic<uint32_t>& calls) : calls_(calls) { calls_.fetch_add(1); }
    ~ExchangeCall() { calls_.fetch_sub(1); }
    ExchangeCall(const ExchangeCall&) = delete;
    ExchangeCall& operator=(const ExchangeCall&) = delete;

private:
    std::atomic<uint32_t>& calls_;
};

}  // namespace

uint32_t CPlayCardMainFunc::LendFreeFrame(uint32_t pair, MediaFrame* frame) {
    ExchangeCall call(m_nExchangeCalls);
    // An overlay client has no pools: nothing will ever be free.
    if (frame == nullptr || !OpensAsOwner()) return 0;
    CKxQueue<MediaFrame>& free = *GetFramePair(pair).free;
    qn::engine::CardTimeBound bound(m_nFrameBufferWaitMs, qn::os::MonotonicTimeMs(), m_nClockStillWaitMs.load());
    MediaFrame head{};
    while (!CallerWaitsCancelled()) {
        qn::os::Sleep(1);
        if (!free.Peek(&head, 0)) {
            // A held output or a stuck ring must not block the producer's
            // thread (and a switch that waits for it): after the bound it gets
            // no frame.
            int64_t cardTime = 0;
            const bool known = GetCardTime(0, &cardTime) != 0;
            if (!bound.Expired(known, cardTime, qn::os::MonotonicTimeMs())) continue;
            // Once more after the bound ran out: a producer that the machine
            // kept from running past the bound between its look at the queue
            // and its look at the clock still takes the record that came free
            // meanwhile.
            if (!free.Peek(&head, 0)) return 0;
        }
        if (CallerWaitsCancelled()) return 0;
        m_pLentFrame[pair].store(head.data);
        *frame = head;
        return 1;
    }
    return 0;
}

uint32_t CPlayCardMainFunc::RetireFreeFrame(uint32_t pair, MediaFrame frame, int64_t* timeBase,
                                            int64_t* startPosition) {
    ExchangeCall call(m_nExchangeCalls);
    const FramePair p = GetFramePair(pair);
    // Only the record lent last, and only once.
    void* const lent = m_pLentFrame[pair].exchange(nullptr);
    MediaFrame head{};
    if (lent == nullptr || !p.free->Peek(&head, 0) || head.data != lent) return 0;
    if (timeBase == nullptr) {
        if (!qn::engine::IsReachableFrameTime(frame.time)) {
            // The producer may hand the record back again with a time that can be met.
            m_pLentFrame[pair].store(lent);
            return 0;
        }
        QueueFilledFrame(p, head, frame);
        return 1;
    }
    qn::os::ScopedLock lock(m_csState);
    int64_t base = frame.rebase != 0 ? m_rtTimeBase : *timeBase;
    const int64_t position = frame.rebase != 0 ? m_rtStartPosition : *startPosition;
    LayOnTheSeam(pair, frame, &base, position);
    int64_t rebased = 0;
    if (!qn::engine::RebaseFrameTime(frame.time, base, position, &rebased)) {
        m_pLentFrame[pair].store(lent);
        return 0;
    }
    *timeBase = base;
    *startPosition = position;
    frame.time = rebased;
    QueueFilledFrame(p, head, frame);
    return 1;
}

void CPlayCardMainFunc::QueueFilledFrame(const FramePair& p, const MediaFrame& head, MediaFrame frame) {
    p.free->RemoveHead();
    frame.data = head.data;
    // A pair never holds more records than its capacity, so there is room.
    p.filled->Push(frame);
}

uint32_t CPlayCardMainFunc::RenderChannelOf(uint32_t pair) {
    switch (pair) {
        case kRender0VideoPair:
        case kRender0AudioPair:
            return 0;
        case kRender1VideoPair:
        case kRender1AudioPair:
            return 1;
        default:
            return 2;
    }
}

void CPlayCardMainFunc::WaitForExchangeCallsToLeave(uint32_t maxMs) {
    const uint64_t start = qn::os::MonotonicTimeMs();
    while (m_nExchangeCalls.load() != 0 && qn::os::MonotonicTimeMs() - start < maxMs) qn::os::Sleep(1);
}

uint32_t CPlayCardMainFunc::Render0GetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(kRender0VideoPair, frame);
}
uint32_t CPlayCardMainFunc::Render1GetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(kRender1VideoPair, frame);
}
uint32_t CPlayCardMainFunc::Render0RenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(kRender0VideoPair, frame, &m_rtRender0VideoTimeBase, &m_rtRender0VideoStartPosition);
}
uint32_t CPlayCardMainFunc::Render1RenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(kRender1VideoPair, frame, &m_rtRender1VideoTimeBase, &m_rtRender1VideoStartPosition);
}
uint32_t CPlayCardMainFunc::Render0GetAudioFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(kRender0AudioPair, frame);
}
uint32_t CPlayCardMainFunc::Render1GetAudioFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(kRender1AudioPair, frame);
}
uint32_t CPlayCardMainFunc::Render0RenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(kRender0AudioPair, frame, &m_rtRender0AudioTimeBase, &m_rtRender0AudioStartPosition);
}
uint32_t CPlayCardMainFunc::Render1RenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(kRender1AudioPair, frame, &m_rtRender1AudioTimeBase, &m_rtRender1AudioStartPosition);
}
uint32_t CPlayCardMainFunc::RenderCaptureGetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(kRenderCaptureVideoPair, frame);
}
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(kRenderCaptureVideoPair, frame, nullptr, nullptr);
}
uint32_t CPlayCardMainFunc::RenderCaptureGetAudioFrameBuffer(MediaFrame* frame) {
    // No thread reads the capture graph's audio: when its free side is empty,
    // the oldest filled record is recycled, so its producer never blocks.
    if (m_qRenderCaptureAudioFree.IsEmpty()) {
        MediaFrame oldest{};
        if (m_qRenderCaptureAudioFilled.Peek(&oldest, 0) && m_qRenderCaptureAudioFilled.RemoveHead()) {
            m_qRenderCaptureAudioFree.Push(oldest);
        }
    }
    return LendFreeFrame(kRenderCaptureAudioPair, frame);
}
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(kRenderCaptureAudioPair, frame, nullptr, nullptr);
}
