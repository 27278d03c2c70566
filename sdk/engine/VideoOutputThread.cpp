// The video output thread: one output frame per frame period of the card
// clock, on card channel 0. Each tick reads the card clock and waits for the
// frame's target time, keeps the frame clock in step (its own
// resynchronisation, or the audio thread's adopted), takes the overlay frame,
// the captured frame and the media frame that are due (late ones dropped),
// takes a pending on-air switch, has the frame composed, feeds the recorder
// taps and a frame snapshot, scales the frame to the card raster, waits for
// ring room, writes it stamped eight frames ahead and copies it to the output
// preview.
//
// Frames are recycled by replacement: a shown frame stays held until a newer
// one of the same source is accepted, and then goes back to the free queue it
// came from.
#include <cstdio>
#include <cstring>
#include <limits>

#include "sdk/base/LogWriter.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/CardTimeBound.h"
#include "sdk/engine/FrameTime.h"
#include "sdk/engine/ImageProcess.h"
#include "sdk/engine/MainFunc.h"
#include "sdk/engine/VideoOutputState.h"

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr uint32_t kLeadFrames = 8;
constexpr uint32_t kRingFull = 2;
constexpr uint32_t kDeviceSourceBit = 0x80000000u;
constexpr int32_t kFields = 1;
constexpr int32_t kLinear = 2;

uint8_t* AllocateFilled(uint32_t bytes, uint32_t word) {
    auto* p = static_cast<uint8_t*>(qn::os::AlignedAlloc(bytes, 64));
    if (p != nullptr) CMemOps::Fill128(reinterpret_cast<uint32_t*>(p), word, bytes / 4);
    return p;
}

bool IsEmptyRect(const QnRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The size of a picture in a buffer of `capacity` bytes: the size given when
// it fits, else the raster (which every buffer holds).
FrameSize FittingSize(int32_t width, int32_t height, uint32_t capacity, FrameSize raster) {
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2 > capacity) {
        return raster;
    }
    return FrameSize{width, height};
}

MediaFrame FrameRecord(void* data, uint32_t size, FrameSize rect) {
    MediaFrame f{};
    std::memset(&f, 0, sizeof f);
    f.data = data;
    f.size = size;
    f.source = QnRect{0, 0, rect.cx, rect.cy};
    f.destination = f.source;
    f.sourceWidth = rect.cx;
    f.sourceHeight = rect.cy;
    return f;
}

}  // namespace

// ---------------------------------------------------------------- state and log lines

void CLimitedLogLine::Write(const char* text) {
    const uint64_t nowMs = qn::os::MonotonicTimeMs();
    if (written_ && nowMs - lastMs_ < 1000) {
        ++leftOut_;
        return;
    }
    if (leftOut_ != 0) {
        GetLogWriter().WriteFormat("%s (%u more since the last line)", text, leftOut_);
    } else {
        GetLogWriter().WriteLineUtf8(text);
    }
    written_ = true;
    lastMs_ = nowMs;
    leftOut_ = 0;
}

CVideoOutputState::~CVideoOutputState() {
    for (uint8_t* p : {capturedBlack, overlayClear, mediaBlack, snapshot}) qn::os::AlignedFree(p);
}

bool CVideoOutputState::Allocate() {
    capturedBlack = AllocateFilled(kCapturedBlackBytes, COutputComposer::kBlack);
    overlayClear = AllocateFilled(kOverlayBytes, 0);
    mediaBlack = AllocateFilled(kMediaBlackBytes, COutputComposer::kBlack);
    snapshot = AllocateFilled(kOverlayBytes, 0);
    return composer.Allocate() && capturedBlack != nullptr && overlayClear != nullptr && mediaBlack != nullptr &&
           snapshot != nullptr;
}

// ---------------------------------------------------------------- the engine's side

int64_t CPlayCardMainFunc::FramesToTime(uint32_t frames) {
    if (m_nVideoMode == 0) return static_cast<int64_t>(frames) * 9009000 / 27;
    return static_cast<int64_t>(frames) * 40 * 1000 * 10;
}

CPlayCardMainFunc::VideoOutputCounters CPlayCardMainFunc::GetVideoOutputCounters() const {
    const VideoOutputCounts& c = m_VideoOutputCounts;
    return VideoOutputCounters{c.ticks.load(),           c.framesWritten.load(), c.capturedDropped.load(),
                               c.capturedNotDue.load(),  c.mediaDropped.load(),  c.writesFailed.load(),
                               c.writesAbandoned.load(), c.resyncs.load(),       c.resyncsAdopted.load()};
}

uint32_t CPlayCardMainFunc::VideoOutputThread() {
    if (!BeginVideoOutput()) {
        GetLogWriter().WriteFormat("card %u: video output: frame buffers not allocated", m_nCardNumber);
        EndVideoOutput();
        return IdleUntilStopped();
    }
    while (VideoOutputTick()) {
    }
    EndVideoOutput();
    return 0;
}

bool CPlayCardMainFunc::BeginVideoOutput() {
    auto* st = new (std::nothrow) CVideoOutputState();
    if (st == nullptr) return false;
    m_pVideoOutput = st;
    if (!st->Allocate()) return false;
    m_csState.Enter();
    const FrameSize output = m_sizeOutput;
    const FrameSize capture = m_sizeCaptureSource;
    m_csState.Leave();
    st->captured = FrameRecord(st->capturedBlack, frame_bytes::kVideo, capture);
    st->capturedSize = FittingSize(capture.cx, capture.cy, CVideoOutputState::kCapturedBlackBytes, output);
    st->overlay = FrameRecord(st->overlayClear, CVideoOutputState::kOverlayBytes, output);
    st->mediaSize = output;
    m_frameMediaOnAir = FrameRecord(st->mediaBlack, frame_bytes::kVideo, output);
    m_bVideoOutputRunning.store(1);
    return true;
}

void CPlayCardMainFunc::EndVideoOutput() {
    m_csState.Enter();
    m_bVideoOutputRunning.store(0);
    m_bBlackenMediaOnAir.store(0);
    // A switch still waiting for this thread must not wait for ever.
    if (m_bVideoSwitchPending.load() != 0) {
        m_bVideoSwitchPending.store(0);
        m_nVideoOutputGraph = m_nOnAirGraph;
    }
    m_csState.Leave();
    std::memset(&m_frameMediaOnAir, 0, sizeof m_frameMediaOnAir);
    delete m_pVideoOutput;
    m_pVideoOutput = nullptr;
}

bool CPlayCardMainFunc::VideoOutputTick() {
    CVideoOutputState& st = *m_pVideoOutput;
    VideoOutputCounts& counts = m_VideoOutputCounts;
    char line[160];

    // 1. The exit event ends the thread.
    if (m_hExitEvent != qn::os::kNullHandle &&
        qn::os::WaitForSingleObject(m_hExitEvent, 0) == qn::os::WaitResult::Signaled) {
        return false;
    }
    // 2.
    qn::os::Sleep(1);
    st.recorderTapped = false;
    counts.ticks.fetch_add(1);

    // 3. Card time and target.
    int64_t t = 0;
    if (GetCardTime(0, &t)) st.cardTime = t;
    const int64_t target = st.timeBase + FramesToTime(st.frameCounter);
    const int64_t lead = FramesToTime(kLeadFrames);

    // 4. The settings of this tick.
    TakeVideoOutputSettings(st);

    // 5. Wait for the target; a clock far below it went back and is not waited for.
    if (!m_bSimulation) {
        while (st.cardTime < target && st.cardTime >= target - lead && !StopRequested()) {
            qn::os::Sleep(1);
            if (GetCardTime(0, &t)) st.cardTime = t;
        }
    }

    // The tick's work is timed from here (its ring-room wait left out).
    CTickStopwatch work;
    work.Start();

    // 6. Clock step.
    const bool wentBack = !m_bSimulation && st.cardTime < target - lead;
    if (target + lead < st.cardTime || wentBack) {
        st.frameCounter = 0;
        m_csOutputClock.Enter();
        st.timeBase = st.cardTime;
        m_rtResyncTime = st.cardTime;
        m_bVideoClockResynced = 1;
        m_csOutputClock.Leave();
        st.now = st.cardTime;
        // The stamps start again from the new clock instead of being skipped
        // until it passes the last one written (under the video-play lock, below).
        st.restartStamps = true;
        counts.resyncs.fetch_add(1);
    } else {
        m_csOutputClock.Enter();
        if (m_bAudioClockResynced) {
            st.frameCounter = 0;
            st.timeBase = m_rtResyncTime;
            m_bAudioClockResynced = 0;
            counts.resyncsAdopted.fetch_add(1);
        } else {
            ++st.frameCounter;
        }
        m_csOutputClock.Leave();
        st.now = st.timeBase + FramesToTime(st.frameCounter);
    }

    // 7. Overlay frame, one per tick while the overlay layer asks for it.
    if (st.takeOverlay) {
        MediaFrame head{};
        if (m_qCgFilled.Peek(&head, 0)) {
            if (st.overlayHeld) m_qCgFree.Push(st.overlay);
            st.overlay = head;
            st.overlayHeld = true;
            st.takeOverlay = false;
            m_qCgFilled.RemoveHead();
        }
    }
    // With the overlay layer off no frame is taken, so the snapshot thread
    // would soon find no free frame and every client update would time out:
    // all but the newest waiting frame go back (the held frame stays on show).
    if (!st.settings.cgOverlay) {
        while (m_qCgFilled.GetCount() > 1) {
            MediaFrame stale{};
            if (!m_qCgFilled.Peek(&stale, 0)) break;
            m_qCgFilled.RemoveHead();
            m_qCgFree.Push(stale);
        }
    }

    // 8.
    if (StopRequested()) {
        AcknowledgeVideoSwitch();
    } else {
        // 9, 10.
        TakeCapturedFrames(st, line, sizeof line);
        if (!StopRequested()) TakeMediaFrame(st);
    }

    // 11. Compose under the video-play lock, held to the end of the tick. A
    // close while an application holds it ends the tick without a frame.
    if (!EnterVideoPlayUntilStopped()) {
        AcknowledgeVideoSwitch();
        return true;
    }
    if (st.restartStamps) {
        RestartVideoPlaybackTimeStamps(0);
        st.restartStamps = false;
    }
    if (m_bBlackenMediaOnAir.exchange(0) != 0 && m_frameMediaOnAir.data != nullptr) {
        const uint64_t bytes = static_cast<uint64_t>(st.mediaSize.cx) * static_cast<uint64_t>(st.mediaSize.cy) * 2;
        CMemOps::Fill128(static_cast<uint32_t*>(m_frameMediaOnAir.data), COutputComposer::kBlack,
                         static_cast<uint32_t>((bytes < st.mediaCapacity ? bytes : st.mediaCapacity) / 4));
    }
    CompositionInputs inputs;
    inputs.media = static_cast<const uint8_t*>(m_frameMediaOnAir.data);
    inputs.mediaSize = st.mediaSize;
    inputs.captured = static_cast<const uint8_t*>(st.captured.data);
    inputs.capturedSize = st.capturedSize;
    const CompositionResult result = st.composer.ComposeBase(st.settings, inputs);
    if (result.mediaDveSourceFilled) {
        m_csState.Enter();
        if (IsEmptyRect(m_rcMediaDveSource)) m_rcMediaDveSource = st.settings.mediaDveSource;
        m_csState.Leave();
    }
    // 12. Tap without the overlay graphics.
    if (!st.recordCg) TapOutputFrame(st);
    // 13.
    if (st.composer.LayOverlay(st.settings, static_cast<const uint8_t*>(st.overlay.data))) st.takeOverlay = true;
    // 14. Tap with them.
    if (st.recordCg && !st.recorderTapped) TapOutputFrame(st);

    // 15. The card's raster.
    uint8_t* frame = st.composer.OutputFrame();
    const FrameSize out = st.output;
    const FrameSize card = st.preview;
    if (!(card == out)) {
        CImageProcess::ResizeYuyvRect(frame, out.cx, out.cy, out.cx * 2, QnRect{0, 0, out.cx, out.cy},
                                      st.composer.CardRasterFrame(), card.cx * 2, card.cx, card.cy, kFields, kLinear);
        frame = st.composer.CardRasterFrame();
    }

    // 16. Ring room, then the write stamped eight frames ahead.
    const int64_t writeTime = st.now + lead;
    if (st.writeCard) {
        // The ring has room again once the card plays a frame, in its next
        // period: the wait is counted in card time (CardTimeBound.h).
        qn::engine::CardTimeBound bound(m_nPlaybackRoomWaitMs.load(), qn::os::MonotonicTimeMs(),
                                        m_nClockStillWaitMs.load());
        bool room = false;
        work.Pause();
        for (;;) {
            uint32_t state = 0;
            if (GetVideoPlaybackState(0, &state) && state != kRingFull) {
                room = true;
                break;
            }
            // A card that stops taking frames must not hold the video-play
            // lock (and every caller of it) until the close.
            if (StopRequested()) break;
            int64_t cardTime = 0;
            const bool known = GetCardTime(0, &cardTime) != 0;
            if (bound.Expired(known, cardTime, qn::os::MonotonicTimeMs())) break;
            qn::os::Sleep(1);
        }
        work.Resume();
        if (StopRequested()) {
            m_csVideoPlay.Leave();
            st.snapshotPending = false;
            return true;
        }
        if (!room) {
            counts.writesAbandoned.fetch_add(1);
            if (!st.writeAbandoned) GetLogWriter().WriteLineUtf8("Video write card FAILED!");
            st.writeAbandoned = true;
        } else {
            st.writeAbandoned = false;
            if (VideoPlaybackWriteOneFrame(0, writeTime, frame)) {
                counts.framesWritten.fetch_add(1);
            } else {
                counts.writesFailed.fetch_add(1);
                st.writeFailedLine.Write("Video write card FAILED!");
            }
        }
    }

    // 17. The output preview.
    if (m_pPreviewFrame[0] != nullptr) {
        m_csPreviewFrame[0].Enter();
        std::memcpy(m_pPreviewFrame[0], frame, static_cast<size_t>(card.cx * card.cy * 2));
        m_csPreviewFrame[0].Leave();
    }
    if (m_hPreviewEvent != qn::os::kNullHandle) qn::os::SetEvent(m_hPreviewEvent);
    work.Stop(m_VideoTickWork);

    // 18.
    m_csVideoPlay.Leave();
    // The snapshot file is written outside the locks, after the frame went out.
    if (st.snapshotPending) {
        st.snapshotPending = false;
        SaveFrameAsBitmap(st.snapshotPath, st.snapshot, static_cast<uint32_t>(st.snapshotSize.cx),
                          static_cast<uint32_t>(st.snapshotSize.cy));
    }
    return true;
}

void CPlayCardMainFunc::TakeVideoOutputSettings(CVideoOutputState& st) {
    CompositionSettings& s = st.settings;
    m_csState.Enter();
    st.videoSource = m_nVideoSource;
    st.output = m_sizeOutput;
    st.captureSource = m_sizeCaptureSource;
    st.preview = m_sizePreview;
    st.capturedPlayback = m_bCapturedStreamPlayback != 0;
    st.capturedDelay = m_bCapturedStreamDelay != 0;
    st.delayFrames = m_nVideoDelayFrames;
    st.recordCaptured = m_bRecordCapturedVideo != 0;
    st.recordOutput = m_bRecordOutputVideo != 0;
    st.recordCg = m_bRecordCg != 0;
    st.recorderStart = m_rtRecorderStart;
    s.raster = m_sizeOutput;
    s.overlayMode = m_nVideoOverlayMode;
    s.mediaOn = m_bMediaFilePlayback != 0;
    s.windowRatioAutoAdjust = m_bMediaWindowRatioAutoAdjust != 0;
    s.mediaPictureWindow = m_rcMediaPictureWindow;
    s.mosaicCount = m_nMosaicBlocks < kMaxMosaicBlocks ? m_nMosaicBlocks : kMaxMosaicBlocks;
    std::memcpy(s.mosaicBlocks, m_MosaicBlocks, s.mosaicCount * sizeof(MosaicBlock));
    s.mediaDve = m_bMediaPlaybackDve != 0;
    s.mediaDveSource = m_rcMediaDveSource;
    s.mediaDveDest = m_rcMediaDveDest;
    s.capturedOn = m_bCapturedStreamPlayback != 0;
    s.capturedDve = m_bCapturedStreamPlaybackDve != 0;
    s.capturedDveSource = m_rcCapturedDveSource;
    s.capturedDveDest = m_rcCapturedDveDest;
    s.background = reinterpret_cast<const uint8_t*>(m_pBackgroundPicture);
    std::memcpy(s.keyingParams.values, m_KeyingParams, sizeof s.keyingParams.values);
    s.mattingParams = m_MattingParams;
    s.transformEffect = static_cast<int32_t>(m_nTransformEffect);
    s.transformDuration = static_cast<int32_t>(m_nTransformDuration);
    s.keying = m_pfnVideoKeying;
    s.matting = m_pfnVideoMatting;
    // The trigger goes to the matting library exactly once: it is taken here
    // only when this frame calls the library.
    const bool matting = s.overlayMode == 3 && s.capturedOn && s.matting != nullptr;
    s.transformTrigger = matting && m_bTransformTrigger != 0;
    if (s.transformTrigger) m_bTransformTrigger = 0;
    m_csState.Leave();
    s.keyingLock = &m_csState;
    s.cgOverlay = m_bCgOverlay.load() != 0;
    st.writeCard = m_bPlaybackWriteCard.load() != 0;
    m_csPreviewWindow[2].Enter();
    s.mediaPreview = m_bPreviewWindow[2] != 0;
    m_csPreviewWindow[2].Leave();
    s.previewSize = st.preview;
    s.previewScaled = reinterpret_cast<uint8_t*>(m_pMediaPreviewScaled);
    s.previewFrame = reinterpret_cast<uint8_t*>(m_pPreviewFrame[2]);
    s.previewLock = &m_csPreviewFrame[2];
}

void CPlayCardMainFunc::AcknowledgeVideoSwitch() {
    m_csState.Enter();
    if (m_bVideoSwitchPending.load() != 0) {
        m_bVideoSwitchPending.store(0);
        m_nVideoOutputGraph = m_nOnAirGraph;
    }
    m_csState.Leave();
}

void CPlayCardMainFunc::TakeCapturedFrames(CVideoOutputState& st, char* line, size_t lineSize) {
    const uint32_t pair = (st.videoSource & kDeviceSourceBit) != 0 ? kRenderCaptureVideoPair : kCapturedVideoPair;
    const FramePair p = GetFramePair(pair);
    const int64_t lead =
        FramesToTime(m_nCapturedVideoBufferNumber.load()) + (st.capturedDelay ? FramesToTime(st.delayFrames) : 0);
    for (;;) {
        MediaFrame head{};
        if (!p.filled->Peek(&head, 0)) return;
        const int64_t due = qn::engine::SaturatingAdd(head.time, lead);
        int32_t position = 1;
        MediaFrame next{};
        const int64_t nextDue =
            p.filled->PeekAt(&position, &next) ? qn::engine::SaturatingAdd(next.time, lead) : kNever;
        if (due > st.now) {
            std::snprintf(line, lineSize, " @@@ Card %u @@@  PlayCardMainfun VideoCapture frametime > cardtimes!",
                          m_nCardNumber);
            st.capturedNotDueLine.Write(line);
            m_VideoOutputCounts.capturedNotDue.fetch_add(1);
            return;
        }
        p.filled->RemoveHead();
        if (st.capturedPlayback && nextDue >= st.now) {
            // The frame shown so far goes back to the pair it came from, which
            // is not this one after a change of source.
            if (st.capturedHeld) GetFramePair(st.capturedPair).free->Push(st.captured);
            st.captured = head;
            st.capturedHeld = true;
            st.capturedPair = pair;
            st.capturedSize = FittingSize(st.captureSource.cx, st.captureSource.cy, p.bufferBytes, st.output);
            if (st.recordCaptured) TapCapturedFrame(st);
        } else {
            p.free->Push(head);
            std::snprintf(line, lineSize, " @@@@  Card %u  @@@ PlayCardMainfun VideoCapture frame Dropped!",
                          m_nCardNumber);
            st.capturedDroppedLine.Write(line);
            m_VideoOutputCounts.capturedDropped.fetch_add(1);
        }
        if (!(nextDue < st.now)) return;
    }
}

void CPlayCardMainFunc::TakeMediaFrame(CVideoOutputState& st) {
    m_csState.Enter();
    if (m_bVideoSwitchPending.load() != 0 &&
        LeavingQueuePlayed(m_nVideoOutputGraph == 0 ? m_qRender0VideoFilled : m_qRender1VideoFilled,
                           m_nVideoOutputGraph == 0 ? m_qRender0VideoFree : m_qRender1VideoFree, st.now)) {
        m_bVideoSwitchPending.store(0);
        st.switchTaken = true;
        m_nVideoOutputGraph = m_nOnAirGraph;
    }
    const uint32_t graph = m_nVideoOutputGraph;
    const bool mediaOn = m_bMediaFilePlayback != 0;
    m_csState.Leave();
    CKxQueue<MediaFrame>& filled = graph == 0 ? m_qRender0VideoFilled : m_qRender1VideoFilled;
    CKxQueue<MediaFrame>& free = graph == 0 ? m_qRender0VideoFree : m_qRender1VideoFree;
    const int64_t lead = FramesToTime(m_nMediaBufferNumber.load());
    for (;;) {
        MediaFrame head{};
        if (!filled.Peek(&head, 0)) return;
        const int64_t due = qn::engine::SaturatingAdd(head.time, lead);
        if (due > st.now) return;
        int32_t position = 1;
        MediaFrame next{};
        const int64_t nextDue = filled.PeekAt(&position, &next) ? qn::engine::SaturatingAdd(next.time, lead) : kNever;
        filled.RemoveHead();
        if (mediaOn && nextDue > st.now) {
            if (st.graph0) m_qRender0VideoFree.Push(m_frameMediaOnAir);
            if (st.graph1) m_qRender1VideoFree.Push(m_frameMediaOnAir);
            st.graph0 = graph == 0;
            st.graph1 = graph != 0;
            m_frameMediaOnAir = head;
            st.mediaCapacity = frame_bytes::kLargeVideo;
            st.mediaSize = FittingSize(head.sourceWidth, head.sourceHeight, st.mediaCapacity, st.output);
            if (st.switchTaken) {
                m_csState.Enter();
                m_rcMediaDveSource = m_rcSwitchDveSource;
                m_rcMediaDveDest = m_rcSwitchDveDest;
                m_rcMediaPictureWindow = m_rcSwitchPictureWindow;
                // The new file's first frame is composed in its own windows.
                st.settings.mediaDveSource = m_rcMediaDveSource;
                st.settings.mediaDveDest = m_rcMediaDveDest;
                st.settings.mediaPictureWindow = m_rcMediaPictureWindow;
                m_csState.Leave();
                st.switchTaken = false;
            }
            return;
        }
        free.Push(head);
        st.mediaDroppedLine.Write("PlayCardMainfun VideoMedia frame Dropped!");
        m_VideoOutputCounts.mediaDropped.fetch_add(1);
        if (!(nextDue <= st.now)) return;
    }
}

void CPlayCardMainFunc::TapCapturedFrame(CVideoOutputState& st) {
    const int64_t time = st.now + FramesToTime(kLeadFrames) - st.recorderStart;
    m_csState.Enter();
    m_rtRecorderTime = time;
    m_csState.Leave();
    const FrameSize out = st.output;
    const FrameSize c = st.capturedSize;
    if (c == out) {
        RecorderWriteOneVideoFrame(0, &st.captured, time, static_cast<uint32_t>(c.cx * c.cy * 2));
        return;
    }
    uint8_t* scale = st.composer.ScaleBuffer();
    CImageProcess::ResizeYuyvRect(static_cast<const uint8_t*>(st.captured.data), c.cx, c.cy, c.cx * 2,
                                  QnRect{0, 0, c.cx, c.cy}, scale, out.cx * 2, out.cx, out.cy, kFields, kLinear);
    MediaFrame scaled = st.captured;
    scaled.data = scale;
    RecorderWriteOneVideoFrame(0, &scaled, time, static_cast<uint32_t>(out.cx * out.cy * 2));
}

void CPlayCardMainFunc::TapOutputFrame(CVideoOutputState& st) {
    const FrameSize out = st.output;
    if (st.recordOutput) {
        const int64_t time = st.now + FramesToTime(kLeadFrames) - st.recorderStart;
        m_csState.Enter();
        m_rtRecorderTime = time;
        m_csState.Leave();
        MediaFrame record = FrameRecord(st.composer.OutputFrame(), frame_bytes::kVideo, out);
        RecorderWriteOneVideoFrame(0, &record, time, static_cast<uint32_t>(out.cx * out.cy * 2));
    }
    m_csState.Enter();
    const bool snapshot = m_bSaveFrameRequest != 0;
    if (snapshot) {
        st.snapshotPath = m_strSaveFramePath;
        m_bSaveFrameRequest = 0;
    }
    m_csState.Leave();
    if (snapshot) {
        // Into the snapshot's own frame: the preview thread draws from the
        // preview work frames at the same time.
        CImageProcess::ConvertYuyvToBgra(st.composer.OutputFrame(), out.cx * 2, st.snapshot, out.cx * 4, out.cx, out.cy,
                                         255);
        st.snapshotPending = true;
        st.snapshotSize = out;
    }
    st.recorderTapped = true;
}
