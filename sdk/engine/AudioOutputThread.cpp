// The audio output thread: one 40 ms frame of sound to card channel 0 every
// frame period of the card clock, stamped eight periods ahead.
//
// Each tick takes the captured frame that is due (from the audio capture
// thread) and the media frame that is due (from the audio renderer of the graph
// on air), mixes each through the mixer with its own settings and state,
// publishes the output levels, chooses what goes out (AudioOutputRules.h) and
// writes it once the card's playback ring has room. The clock is kept in step
// with the video output thread's through m_csOutputClock: whichever thread
// restarts its clock at the card time publishes it, the other takes it at its
// next tick. A restart also starts the playback channel's stamps afresh, so
// that a card clock that went back is not met by frames the channel skips as
// older than the last one written.
#include <cstring>
#include <new>

#include "sdk/base/LogWriter.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/AudioOutputRules.h"
#include "sdk/engine/FrameTime.h"
#include "sdk/engine/MainFunc.h"

namespace {

constexpr uint32_t kFrameBytes = 8192;  // an audio frame buffer
constexpr uint32_t kFrameWords = kFrameBytes / 4;
constexpr uint32_t kRecordBytes = 1920 * 4;  // the sound in it: 1,920 stereo pairs
constexpr uint32_t kRingFull = 2;

}  // namespace

// What the audio output thread keeps for its life: its clock, its four frames
// (zero-filled at the start) and what this tick mixed.
class CAudioOutputState {
public:
    alignas(16) uint8_t silence[kFrameBytes] = {};
    alignas(16) uint8_t output[kFrameBytes] = {};
    alignas(16) uint8_t capturedMix[kFrameBytes] = {};
    alignas(16) uint8_t mediaMix[kFrameBytes] = {};

    int64_t next = 0;  // the tick's time on the output clock
    bool first = true;
    bool capturedMixed = false;
    bool mediaMixed = false;
    CTickStopwatch work;  // this tick's work, its ring-room waits left out
};

namespace {

uint32_t* Words(uint8_t* bytes) { return reinterpret_cast<uint32_t*>(bytes); }

}  // namespace

uint32_t CPlayCardMainFunc::AudioOutputThread() {
    // The thread's frames are made once: a tick allocates nothing.
    CAudioOutputState* st = new (std::nothrow) CAudioOutputState;
    if (st == nullptr) {
        GetLogWriter().WriteFormat("card %u: audio output: no memory for the output frames", m_nCardNumber);
        return IdleUntilStopped();
    }
    while (qn::os::WaitForSingleObject(m_hExitEvent, 0) == qn::os::WaitResult::Timeout && !StopRequested()) {
        if (!AudioOutputClockTick(*st)) continue;
        st->work.Start();
        st->capturedMixed = false;
        st->mediaMixed = false;
        m_CapturedMixState.nLevelLeft = m_CapturedMixState.nLevelRight = 0;
        m_MediaMixState.nLevelLeft = m_MediaMixState.nLevelRight = 0;
        if (StopRequested()) {
            StepAudioSwitch(true, 0);
            continue;
        }
        MixDueCapturedAudio(*st);
        if (!StopRequested()) MixDueMediaAudio(*st);
        m_csOutputLevels.Enter();
        m_nCapturedOutputLevelLeft = m_CapturedMixState.nLevelLeft;
        m_nCapturedOutputLevelRight = m_CapturedMixState.nLevelRight;
        m_nMediaOutputLevelLeft = m_MediaMixState.nLevelLeft;
        m_nMediaOutputLevelRight = m_MediaMixState.nLevelRight;
        m_csOutputLevels.Leave();
        WriteAudioOutput(*st);
        st->work.Stop(m_AudioTickWork);
    }
    StepAudioSwitch(true, 0);
    delete st;
    return 0;
}

bool CPlayCardMainFunc::AudioOutputClockTick(CAudioOutputState& st) {
    using namespace qn::audio;
    qn::os::Sleep(1);
    int64_t card = 0;
    int64_t t = 0;
    if (GetCardTime(0, &t)) card = t;
    if (m_bSimulation == 0) {
        while (OutputClockWaits(st.next, card, m_rtFramePeriod)) {
            if (!WaitWhileRunning(1)) return false;
            if (GetCardTime(0, &t)) card = t;
        }
    }
    const int64_t before = st.next;
    m_csOutputClock.Enter();
    const ClockStep step =
        StepOutputClock(st.first, st.next, card, m_rtFramePeriod, m_bSimulation != 0, m_bVideoClockResynced != 0);
    switch (step) {
        case ClockStep::Resync:
            st.next = card;
            m_rtResyncTime = card;
            m_bAudioClockResynced = 1;
            break;
        case ClockStep::Adopt:
            st.next = m_rtResyncTime;
            m_bVideoClockResynced = 0;
            break;
        case ClockStep::Advance:
            st.next += m_rtFramePeriod;
            break;
    }
    m_csOutputClock.Leave();
    st.first = false;
    // The stamps of a clock restarted here may lie below the last one written.
    // A restart taken over from the video thread starts them afresh only when
    // it lies beyond the lead below this clock (the card clock went back): when
    // both threads restarted at the same card time, or the video thread a little
    // behind this one, the periods already written would go to the card twice,
    // and every later frame would go on air one period after its picture. The
    // channel skips those stamps instead.
    const bool wentBack = step == ClockStep::Adopt && st.next < before - kClockLeadFrames * m_rtFramePeriod;
    if (step == ClockStep::Resync || wentBack) RestartAudioPlaybackTimeStamps(0);
    return true;
}

void CPlayCardMainFunc::MixDueCapturedAudio(CAudioOutputState& st) {
    using namespace qn::audio;
    const bool delayOn = m_bCapturedStreamDelay.load() != 0;
    m_csState.Enter();
    const uint32_t delayFrames = m_nAudioDelayFrames;
    const bool record = m_bRecordCapturedAudio != 0;
    const int64_t recorderStart = m_rtRecorderStart;
    m_csState.Leave();
    const uint32_t lead = m_nCapturedAudioBufferNumber.load();
    for (;;) {
        MediaFrame head{};
        if (!m_qCapturedAudioFilled.Peek(&head, 0) || head.data == nullptr) {
            GetLogWriter().WriteFormat(" cardnum %d audiowritecard capture no frame!", static_cast<int>(m_nCardNumber));
            return;
        }
        const int64_t due = CapturedFrameDue(head.time, lead, delayOn, delayFrames, m_rtFramePeriod);
        int32_t at = 1;
        MediaFrame second{};
        const int64_t nextDue = m_qCapturedAudioFilled.PeekAt(&at, &second)
                                    ? CapturedFrameDue(second.time, lead, delayOn, delayFrames, m_rtFramePeriod)
                                    : kNoNextFrame;
        const FrameTiming timing = ClassifyQueuedFrame(due, nextDue, st.next);
        if (timing == FrameTiming::Ahead) {
            GetLogWriter().WriteFormat(" cardnum %d  audiowritecard capture frame > card!",
                                       static_cast<int>(m_nCardNumber));
            return;
        }
        if (timing == FrameTiming::Due) {
            // A muted stream's frame is consumed unheard and reads no level.
            if (m_bCapturedAudioMute.load() == 0) {
                MixAudioVolume(static_cast<int16_t*>(head.data), m_nCapturedAudioChannel.load(), &m_CapturedMixState,
                               m_nCapturedAudioVolume.load(), m_nCapturedBaseAudioVolume.load(),
                               m_bCapturedAudioAutoAdjust.load());
                CMemOps::Copy128(Words(st.capturedMix), static_cast<const uint32_t*>(head.data), kFrameWords);
                st.capturedMixed = true;
            }
            if (record) {
                const int64_t time = st.next + kClockLeadFrames * m_rtFramePeriod - recorderStart;
                m_rtRecorderAudioTime.store(time);
                RecorderWriteOneAudioFrame(0, &head, time, kRecordBytes);
            }
        } else {
            GetLogWriter().WriteFormat(" cardnum %d audiowritecard captureframe dropped!",
                                       static_cast<int>(m_nCardNumber));
        }
        m_qCapturedAudioFilled.RemoveHead();
        m_qCapturedAudioFree.Push(head);
        if (timing == FrameTiming::Due) return;
    }
}

void CPlayCardMainFunc::StepAudioSwitch(bool force, int64_t tick) {
    if (m_bAudioSwitchPending.load() == 0) return;
    qn::os::ScopedLock lock(m_csState);
    const bool graph0 = m_nAudioOutputGraph == 0;
    if (force || LeavingQueuePlayed(graph0 ? m_qRender0AudioFilled : m_qRender1AudioFilled,
                                    graph0 ? m_qRender0AudioFree : m_qRender1AudioFree, tick)) {
        m_nAudioOutputGraph = m_nOnAirGraph;
        m_bAudioSwitchPending.store(0);
    }
}

void CPlayCardMainFunc::MixDueMediaAudio(CAudioOutputState& st) {
    using namespace qn::audio;
    const uint32_t lead = m_nMediaBufferNumber.load();
    for (;;) {
        StepAudioSwitch(false, st.next);
        m_csState.Enter();
        const uint32_t graph = m_nAudioOutputGraph;
        const bool playback = m_bMediaFilePlayback != 0;
        const bool autoAdjust = m_bMediaAudioAutoAdjust.load() != 0;
        const float reference = m_fAudioReferenceLevel;
        // Taken with the playback flag: a frame mixed once playback is on
        // again comes after the reset that switching it off asked for.
        const bool reset = m_bMediaMixReset.exchange(0) != 0;
        m_csState.Leave();
        if (reset) m_MediaMixState.ResetLevelling(reference);
        CKxQueue<MediaFrame>& filled = graph == 0 ? m_qRender0AudioFilled : m_qRender1AudioFilled;
        CKxQueue<MediaFrame>& free = graph == 0 ? m_qRender0AudioFree : m_qRender1AudioFree;
        MediaFrame head{};
        if (!filled.Peek(&head, 0)) return;
        const int64_t leadTime = static_cast<int64_t>(lead) * m_rtFramePeriod;
        const int64_t due = qn::engine::SaturatingAdd(head.time, leadTime);
        int32_t at = 1;
        MediaFrame second{};
        const int64_t nextDue =
            filled.PeekAt(&at, &second) ? qn::engine::SaturatingAdd(second.time, leadTime) : kNoNextFrame;
        const FrameTiming timing = ClassifyQueuedFrame(due, nextDue, st.next);
        if (timing == FrameTiming::Ahead) return;
        if (timing == FrameTiming::Due && playback && head.data != nullptr) {
            if (head.rebase != 0) m_MediaMixState.ResetLevelling(reference);
            if (m_bMediaAudioMute.load() == 0) {
                MixAudioVolume(static_cast<int16_t*>(head.data), head.channelMode, &m_MediaMixState, head.volume,
                               m_nMediaBaseAudioVolume.load(), autoAdjust ? 1 : 0);
                CMemOps::Copy128(Words(st.mediaMix), static_cast<const uint32_t*>(head.data), kFrameWords);
                st.mediaMixed = true;
            }
        }
        filled.RemoveHead();
        free.Push(head);
        if (timing == FrameTiming::Due) return;
    }
}

void CPlayCardMainFunc::WriteAudioOutput(CAudioOutputState& st) {
    using namespace qn::audio;
    m_csState.Enter();
    const bool mediaPlayback = m_bMediaFilePlayback != 0;
    const bool writeCard = m_bPlaybackWriteCard != 0;
    const bool record = m_bRecordOutputAudio != 0;
    const int64_t recorderStart = m_rtRecorderStart;
    m_csState.Leave();
    const OutputChoice choice = ChooseAudioOutput(m_nAudioPlaybackMode.load(), m_nAudioPlaybackSource.load(),
                                                  mediaPlayback, st.mediaMixed, st.capturedMixed);
    const uint8_t* chosen = choice == OutputChoice::Media      ? st.mediaMix
                            : choice == OutputChoice::Captured ? st.capturedMix
                                                               : st.silence;
    // The program meters show what goes out: silence reads 0.
    m_csOutputLevels.Enter();
    m_nProgramLevelLeft = choice == OutputChoice::Media      ? m_MediaMixState.nLevelLeft
                          : choice == OutputChoice::Captured ? m_CapturedMixState.nLevelLeft
                                                             : 0;
    m_nProgramLevelRight = choice == OutputChoice::Media      ? m_MediaMixState.nLevelRight
                           : choice == OutputChoice::Captured ? m_CapturedMixState.nLevelRight
                                                              : 0;
    m_csOutputLevels.Leave();
    CMemOps::Copy128(Words(st.output), reinterpret_cast<const uint32_t*>(chosen), kFrameWords);
    const int64_t time = st.next + kClockLeadFrames * m_rtFramePeriod;
    if (writeCard) {
        // Nothing is dropped on the way out: the frame waits for room in the
        // ring. A ring that cannot be asked (no playback channel) takes
        // nothing; one period's wait keeps a clock that is not paced by the
        // card (no hardware) at the frame rate instead of a tick a millisecond.
        uint32_t state = 0;
        for (;;) {
            if (GetAudioPlaybackState(0, &state) == 0) {
                st.work.Pause();
                const bool running = WaitWhileRunning(static_cast<uint32_t>(m_rtFramePeriod / 10000));
                st.work.Resume();
                if (!running) return;
                break;
            }
            if (state != kRingFull) {
                if (StopRequested()) return;
                WriteOneAudioFrame(time, st.output);
                break;
            }
            st.work.Pause();
            const bool running = WaitWhileRunning(1);
            st.work.Resume();
            if (!running) return;
        }
    }
    if (record) {
        MediaFrame frame{};
        frame.data = st.output;
        frame.size = kRecordBytes;
        const int64_t recorderTime = time - recorderStart;
        m_rtRecorderAudioTime.store(recorderTime);
        RecorderWriteOneAudioFrame(0, &frame, recorderTime, kRecordBytes);
    }
}
