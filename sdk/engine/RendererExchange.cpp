// The renderer frame exchange: producers (the playback graphs' renderers, the
// capture graph's renderer, or any caller of the exports) borrow the free head
// of a stream's queue pair, write one frame into its buffer and hand the record
// back, which moves it to the filled queue for the output threads.
//
// Playback frames are moved onto the card clock: a frame with the re-base flag
// makes its stream take the current time base and start position, and every
// frame of the stream leaves with time + base - start position. Capture-graph
// frames keep their times.
//
// A handed-back record keeps the data pointer of the free head it retires:
// the pool's buffer, whatever the caller wrote into that word. Only the
// engine's own buffers ever reach the filled queues.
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

bool IsOwnerMode(uint32_t mode) { return mode == 0 || mode == 1; }

}  // namespace

uint32_t CPlayCardMainFunc::LendFreeFrame(CKxQueue<MediaFrame>& free, MediaFrame* frame) {
    ExchangeCall call(m_nExchangeCalls);
    // An overlay client has no pools: nothing will ever be free.
    if (frame == nullptr || !IsOwnerMode(m_nOpenMode)) return 0;
    const uint64_t start = qn::os::MonotonicTimeMs();
    MediaFrame head{};
    while (!StopRequested()) {
        qn::os::Sleep(1);
        if (free.Peek(&head, 0)) {
            if (StopRequested()) return 0;
            *frame = head;
            return 1;
        }
        // A held output or a stuck ring must not block the producer's thread
        // (and a switch that waits for it): after the bound it gets no frame.
        if (qn::os::MonotonicTimeMs() - start >= m_nFrameBufferWaitMs) return 0;
    }
    return 0;
}

uint32_t CPlayCardMainFunc::RetireFreeFrame(CKxQueue<MediaFrame>& free, CKxQueue<MediaFrame>& filled, MediaFrame frame,
                                            int64_t* timeBase, int64_t* startPosition) {
    ExchangeCall call(m_nExchangeCalls);
    MediaFrame head{};
    // Nothing lent: nothing to hand back.
    if (!free.Peek(&head, 0)) return 0;
    if (timeBase != nullptr) {
        m_csState.Enter();
        if (frame.rebase != 0) {
            *timeBase = m_rtTimeBase;
            *startPosition = m_rtStartPosition;
        }
        frame.time = static_cast<int64_t>(static_cast<uint64_t>(frame.time) + static_cast<uint64_t>(*timeBase) -
                                          static_cast<uint64_t>(*startPosition));
        m_csState.Leave();
    }
    free.RemoveHead();
    frame.data = head.data;
    // A pair never holds more records than its capacity, so there is room.
    filled.Push(frame);
    return 1;
}

void CPlayCardMainFunc::WaitForExchangeCallsToLeave(uint32_t maxMs) {
    const uint64_t start = qn::os::MonotonicTimeMs();
    while (m_nExchangeCalls.load() != 0 && qn::os::MonotonicTimeMs() - start < maxMs) qn::os::Sleep(1);
}

uint32_t CPlayCardMainFunc::Render0GetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(m_qRender0VideoFree, frame);
}
uint32_t CPlayCardMainFunc::Render1GetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(m_qRender1VideoFree, frame);
}
uint32_t CPlayCardMainFunc::Render0RenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRender0VideoFree, m_qRender0VideoFilled, frame, &m_rtRender0VideoTimeBase,
                           &m_rtRender0VideoStartPosition);
}
uint32_t CPlayCardMainFunc::Render1RenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRender1VideoFree, m_qRender1VideoFilled, frame, &m_rtRender1VideoTimeBase,
                           &m_rtRender1VideoStartPosition);
}
uint32_t CPlayCardMainFunc::Render0GetAudioFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(m_qRender0AudioFree, frame);
}
uint32_t CPlayCardMainFunc::Render1GetAudioFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(m_qRender1AudioFree, frame);
}
uint32_t CPlayCardMainFunc::Render0RenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRender0AudioFree, m_qRender0AudioFilled, frame, &m_rtRender0AudioTimeBase,
                           &m_rtRender0AudioStartPosition);
}
uint32_t CPlayCardMainFunc::Render1RenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRender1AudioFree, m_qRender1AudioFilled, frame, &m_rtRender1AudioTimeBase,
                           &m_rtRender1AudioStartPosition);
}
uint32_t CPlayCardMainFunc::RenderCaptureGetVideoFrameBuffer(MediaFrame* frame) {
    return LendFreeFrame(m_qRenderCaptureVideoFree, frame);
}
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneVideoFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRenderCaptureVideoFree, m_qRenderCaptureVideoFilled, frame, nullptr, nullptr);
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
    return LendFreeFrame(m_qRenderCaptureAudioFree, frame);
}
uint32_t CPlayCardMainFunc::RenderCaptureRenderOneAudioFrame(MediaFrame frame) {
    return RetireFreeFrame(m_qRenderCaptureAudioFree, m_qRenderCaptureAudioFilled, frame, nullptr, nullptr);
}
