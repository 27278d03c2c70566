// The video and audio capture threads: each moves the card's captured frames
// of card channel 0 into the captured-stream ready queue, from which the output
// threads play the live input, directly or through the capture delay line.
//
// A pass runs every millisecond and moves at most one frame on each path. It
// asks the card whether a frame waits before it reads the delay's settings,
// so that both threads route every frame captured after a change of the delay
// the new way (see CapturePass). The direct path reads a frame into a free ready record. The delay path reads into
// the delay line while it holds fewer frames than the delay's length, and moves
// the line's oldest frame into a ready record once it holds that many; the
// frame keeps its capture time, to which the output threads add the delay. The
// video thread keeps the newest frame read from the card as the input preview
// (live, also with the delay on); the audio thread measures each frame read
// from the card for the input level meters.
//
// A read that fails while the card's ring holds a frame (the card did not
// answer the read request in time, or the transfer failed) is followed by one
// frame period's wait, so that a card that never answers leaves the bridge DMA
// channel (shared with the other cards of its parity) free most of the time.
#include <cstring>

#include "sdk/base/MemOps.h"
#include "sdk/engine/MainFunc.h"

namespace {

constexpr uint32_t kBlackYuyv = 0x80108010;
constexpr uint32_t kPassSleepMs = 1;
// Bytes a move out of the delay line copies.
constexpr uint32_t kVideoMoveBytes = frame_bytes::kVideo;
constexpr uint32_t kAudioMoveBytes = 1920 * 4;

enum class PassResult { Idle, Moved, ReadFailed };

// The queues of one capture path.
struct CapturePath {
    CKxQueue<MediaFrame>& readyFree;
    CKxQueue<MediaFrame>& readyFilled;
    CKxQueue<MediaFrame>& delayFree;
    CKxQueue<MediaFrame>& delayFilled;
    uint32_t moveBytes;
};

// Takes the head of `from` that was peeked as `record` and appends it to `to`.
void MoveHead(CKxQueue<MediaFrame>& from, CKxQueue<MediaFrame>& to, const MediaFrame& record) {
    from.RemoveHead();
    to.Push(record);
}

// The delay as one pass routes its frame: on or off, and its length in frames.
struct DelaySettings {
    bool on;
    uint32_t frames;
};

// Reads one frame from the card (when its ring held one at the pass's look)
// into the head record of `free` and moves it to `filled`. `read(record)`
// reads into the record's buffer and sets its time, `arrived(record)` sees it
// before it moves.
template <typename Read, typename Arrived>
PassResult ReadInto(CKxQueue<MediaFrame>& free, CKxQueue<MediaFrame>& filled, bool frameInRing, Read& read,
                    Arrived& arrived) {
    if (!frameInRing) return PassResult::Idle;
    MediaFrame record;
    if (!free.Peek(&record, 0) || record.data == nullptr) return PassResult::Idle;
    if (!read(record)) return PassResult::ReadFailed;
    arrived(record);
    MoveHead(free, filled, record);
    return PassResult::Moved;
}

// One pass of a capture thread. `ringEmpty()` asks the card, `settings()`
// reads the delay's settings. The card is asked first and the settings read
// after: a frame is routed by the settings in force once it was in the card,
// so that a frame the card captured after the delay was turned on, off or
// given another length goes the new way, also when the pass that reads it had
// begun before the change. Both threads route so, and the video and audio
// frames of a capture after the change go the same way: the two halves of the
// delay line agree on what they hold and on what is ready.
template <typename RingEmpty, typename Settings, typename Read, typename Arrived>
PassResult CapturePass(const CapturePath& path, RingEmpty ringEmpty, Settings settings, Read read, Arrived arrived) {
    const bool frameInRing = !ringEmpty();
    const DelaySettings delay = settings();
    if (!delay.on || delay.frames == 0) {
        return ReadInto(path.readyFree, path.readyFilled, frameInRing, read, arrived);
    }
    const uint32_t delayFrames = delay.frames;
    PassResult result = PassResult::Idle;
    if (path.delayFilled.GetCount() < delayFrames) {
        result = ReadInto(path.delayFree, path.delayFilled, frameInRing, read, arrived);
    }
    if (path.delayFilled.GetCount() >= delayFrames) {
        MediaFrame ready;
        MediaFrame delayed;
        if (path.readyFree.Peek(&ready, 0) && ready.data != nullptr && path.delayFilled.Peek(&delayed, 0)) {
            std::memcpy(ready.data, delayed.data, path.moveBytes);
            ready.time = delayed.time;
            MoveHead(path.delayFilled, path.delayFree, delayed);
            MoveHead(path.readyFree, path.readyFilled, ready);
            if (result == PassResult::Idle) result = PassResult::Moved;
        }
    }
    return result;
}

// A capture thread's life: a pass every millisecond until the threads are to
// end, marked for the delay line's gate; after a failed read one frame period's wait.
template <typename Wait, typename Pass>
void RunCapturePasses(CCaptureDelayGate& gate, uint32_t thread, uint32_t periodMs, Wait wait, Pass pass) {
    gate.ThreadStarted(thread);
    while (wait(kPassSleepMs)) {
        const uint32_t token = gate.PassStarted();
        const PassResult result = pass();
        gate.PassEnded(thread, token);
        if (result == PassResult::ReadFailed && !wait(periodMs)) break;
    }
    gate.ThreadEnded(thread);
}

}  // namespace

bool CPlayCardMainFunc::WaitWhileRunning(uint32_t ms) {
    if (StopRequested()) return false;
    // Created before the threads start and closed only after they have ended.
    return qn::os::WaitForSingleObject(m_hExitEvent, ms) == qn::os::WaitResult::Timeout && !StopRequested();
}

uint32_t CPlayCardMainFunc::VideoCaptureThread() {
    const CapturePath path{m_qCapturedVideoFree, m_qCapturedVideoFilled, m_qDelayVideoFree, m_qDelayVideoFilled,
                           kVideoMoveBytes};
    const uint32_t periodMs = static_cast<uint32_t>(m_rtFramePeriod / 10000);
    const auto ringEmpty = [this] {
        uint32_t state = 1;  // a ring that cannot be asked counts as empty
        GetVideoCaptureState(0, &state);
        return state == 1;
    };
    const auto settings = [this] {
        m_csState.Enter();
        const uint32_t frames = m_nVideoDelayFrames;
        m_csState.Leave();
        return DelaySettings{m_bCapturedStreamDelay.load() != 0, frames};
    };
    const auto read = [this](MediaFrame& record) {
        int64_t time = 0;
        if (!VideoCaptureReadOneFrame(0, &time, record.data)) return false;
        record.time = time;
        return true;
    };
    const auto arrived = [this](MediaFrame& record) {
        if (m_bSimulation) CMemOps::Fill128(static_cast<uint32_t*>(record.data), kBlackYuyv, frame_bytes::kVideo / 4);
        m_csPreviewFrame[1].Enter();
        std::memcpy(m_pPreviewFrame[1], record.data, frame_bytes::kVideo);
        m_csPreviewFrame[1].Leave();
    };
    RunCapturePasses(
        m_DelayGate, CCaptureDelayGate::kVideoThread, periodMs, [this](uint32_t ms) { return WaitWhileRunning(ms); },
        [&] { return CapturePass(path, ringEmpty, settings, read, arrived); });
    return 0;
}

uint32_t CPlayCardMainFunc::AudioCaptureThread() {
    const CapturePath path{m_qCapturedAudioFree, m_qCapturedAudioFilled, m_qDelayAudioFree, m_qDelayAudioFilled,
                           kAudioMoveBytes};
    const uint32_t periodMs = static_cast<uint32_t>(m_rtFramePeriod / 10000);
    int32_t levelLeft = 0;
    int32_t levelRight = 0;
    const auto ringEmpty = [this] {
        uint32_t state = 1;
        GetAudioCaptureState(0, &state);
        return state == 1;
    };
    const auto settings = [this] {
        m_csState.Enter();
        const uint32_t frames = m_nAudioDelayFrames;
        m_csState.Leave();
        return DelaySettings{m_bCapturedStreamDelay.load() != 0, frames};
    };
    const auto read = [this](MediaFrame& record) {
        int64_t time = 0;
        if (!ReadOneAudioFrame(&time, record.data)) return false;
        record.time = time;
        return true;
    };
    const auto arrived = [&](MediaFrame& record) {
        record.volume = 255;
        MeasureAudioLevel(static_cast<const int16_t*>(record.data), &levelLeft, &levelRight);
    };
    RunCapturePasses(
        m_DelayGate, CCaptureDelayGate::kAudioThread, periodMs, [this](uint32_t ms) { return WaitWhileRunning(ms); },
        [&] {
            const PassResult result = CapturePass(path, ringEmpty, settings, read, arrived);
            // The input meters show the levels of the latest frame read.
            m_csInputLevels.Enter();
            m_nCapturedInputLevelLeft = levelLeft;
            m_nCapturedInputLevelRight = levelRight;
            m_csInputLevels.Leave();
            return result;
        });
    return 0;
}
