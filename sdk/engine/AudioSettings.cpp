// The engine's audio operations: the audio frames of card channel 0, the mixer
// with the engine's reference level, the base volumes kept on the card, the
// media audio settings the mixer reads, the published output levels and the
// choice of what audio goes out.
#include "sdk/engine/MainFunc.h"
#include "sdk/hardware/BoardSupport.h"

namespace {

// A persisted byte, or full volume when the board cannot read it.
uint32_t PersistedVolume(uint32_t (CIoCardBoardSupport::*get)(uint32_t*), CIoCardBoardSupport* board) {
    uint32_t value = 255;
    // The null test comes first, so the member pointer is never called without a board; a getter
    // that returns 0 also gives 255, whatever it left in value.
    if (board == nullptr || (board->*get)(&value) == 0) return 255;
    // Keeps the result within one byte: a reading of 300 becomes 255, while 90 stays 90.
    return value > 255 ? 255 : value;
}

// The mixer's base volume and the card's byte (clamped to 255 there), under the state lock.
uint32_t StoreBaseVolume(qn::os::CriticalSection& lock, std::atomic<uint32_t>& member, CIoCardBoardSupport* board,
                         uint32_t (CIoCardBoardSupport::*set)(uint32_t), uint32_t volume) {
    // Held across both writes, so that two callers setting 100 and 200 at once cannot leave one
    // number in the mixer and the other on the card.
    qn::os::ScopedLock hold(lock);
    member.store(volume);
    // The board's answer is not passed on: the 1 returned below says that the mixer has the new
    // volume, also when there is no board to keep it.
    if (board != nullptr) (board->*set)(volume);
    return 1;
}

// The card's byte; 0 when there is no board or it cannot be read.
uint32_t ReadBaseVolume(qn::os::CriticalSection& lock, CIoCardBoardSupport* board,
                        uint32_t (CIoCardBoardSupport::*get)(uint32_t*), uint32_t* volume) {
    if (volume == nullptr || board == nullptr) return 0;
    qn::os::ScopedLock hold(lock);
    // Asks the card rather than the mixer's atomic copy, and turns any nonzero answer into 1.
    return (board->*get)(volume) != 0 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- frames and the mixer

uint32_t CPlayCardMainFunc::ReadOneAudioFrame(int64_t* time, void* frame) {
    return AudioCaptureReadOneFrame(0, time, frame);
}

uint32_t CPlayCardMainFunc::WriteOneAudioFrame(int64_t time, void* frame) {
    return AudioPlaybackWriteOneFrame(0, time, frame);
}

// Takes effect from the next mix or measurement, because each of those copies the level once when
// it starts.
uint32_t CPlayCardMainFunc::SetAudioReferenceLevel(float level) {
    m_csState.Enter();
    m_fAudioReferenceLevel = level;
    m_csState.Leave();
    return 1;
}

// Copies the reference level and the gain limit under the state lock and mixes after releasing it.
// One call therefore works with a single pair of settings throughout, and other users of the lock
// do not wait for the sample work. Returns 0 without mixing when samples or state is null.
uint32_t CPlayCardMainFunc::MixAudioVolume(int16_t* samples, uint32_t channelMode, AudioMixState* state,
                                           uint32_t volume, uint32_t baseVolume, uint32_t autoAdjust) {
    m_csState.Enter();
    const float reference = m_fAudioReferenceLevel;
    const float maxGain = m_fMaxAutoGain;
    m_csState.Leave();
    if (samples == nullptr || state == nullptr) return 0;
    return qn::audio::MixAudioVolume(samples, channelMode, state, volume, baseVolume, autoAdjust, reference, maxGain);
}

// Measures against the same reference level the mixer uses; AudioCaptureThread calls it for each
// frame it reads, so the lock is held just for the copy.
uint32_t CPlayCardMainFunc::MeasureAudioLevel(const int16_t* samples, int32_t* left, int32_t* right) {
    m_csState.Enter();
    const float reference = m_fAudioReferenceLevel;
    m_csState.Leave();
    return qn::audio::MeasureAudioLevel(samples, left, right, reference);
}

// ---------------------------------------------------------------- base volumes

void CPlayCardMainFunc::LoadBaseAudioVolumes() {
    // Both bytes are read before the lock is taken, so that the state lock is not held during
    // these board reads; the two volumes are then stored together.
    const uint32_t media = PersistedVolume(&CIoCardBoardSupport::GetMediaBaseAudioVolumn, m_pBoard);
    const uint32_t captured = PersistedVolume(&CIoCardBoardSupport::GetCapturedStreamBaseAudioVolumn, m_pBoard);
    m_csState.Enter();
    m_nMediaBaseAudioVolume.store(media);
    m_nCapturedBaseAudioVolume.store(captured);
    m_csState.Leave();
}

uint32_t CPlayCardMainFunc::MediaSetBaseAudioVolumn(uint32_t volume) {
    return StoreBaseVolume(m_csState, m_nMediaBaseAudioVolume, m_pBoard, &CIoCardBoardSupport::SetMediaBaseAudioVolumn,
                           volume);
}

uint32_t CPlayCardMainFunc::MediaGetBaseAudioVolumn(uint32_t* volume) {
    return ReadBaseVolume(m_csState, m_pBoard, &CIoCardBoardSupport::GetMediaBaseAudioVolumn, volume);
}

uint32_t CPlayCardMainFunc::CapturedStreamSetBaseAudioVolumn(uint32_t volume) {
    return StoreBaseVolume(m_csState, m_nCapturedBaseAudioVolume, m_pBoard,
                           &CIoCardBoardSupport::SetCapturedStreamBaseAudioVolumn, volume);
}

uint32_t CPlayCardMainFunc::CapturedStreamGetBaseAudioVolumn(uint32_t* volume) {
    return ReadBaseVolume(m_csState, m_pBoard, &CIoCardBoardSupport::GetCapturedStreamBaseAudioVolumn, volume);
}

// ---------------------------------------------------------------- media audio

uint32_t CPlayCardMainFunc::MediaEnableAudioMute() { return SetUnderState(m_bMediaAudioMute, 1); }
uint32_t CPlayCardMainFunc::MediaDisableAudioMute() { return SetUnderState(m_bMediaAudioMute, 0); }
uint32_t CPlayCardMainFunc::MediaEnableAudioVolumnAutoAdjust() { return SetUnderState(m_bMediaAudioAutoAdjust, 1); }
uint32_t CPlayCardMainFunc::MediaDisableAudioVolumnAutoAdjust() { return SetUnderState(m_bMediaAudioAutoAdjust, 0); }

uint32_t CPlayCardMainFunc::MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second) {
    if (first == nullptr || second == nullptr) return 0;
    // One lock spans both copies, so a writer holding it cannot change the levels between left and
    // right.
    m_csOutputLevels.Enter();
    *first = static_cast<uint32_t>(m_nMediaOutputLevelLeft);
    *second = static_cast<uint32_t>(m_nMediaOutputLevelRight);
    m_csOutputLevels.Leave();
    return 1;
}

// Reports the output side of the captured stream; the input levels that AudioCaptureThread stores
// are separate fields under their own lock. Neither output is written if either pointer is null.
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second) {
    if (first == nullptr || second == nullptr) return 0;
    m_csOutputLevels.Enter();
    *first = static_cast<uint32_t>(m_nCapturedOutputLevelLeft);
    *second = static_cast<uint32_t>(m_nCapturedOutputLevelRight);
    m_csOutputLevels.Leave();
    return 1;
}

// ---------------------------------------------------------------- what goes out

uint32_t CPlayCardMainFunc::SetAudioPlayBackMode(uint32_t mode, uint32_t source) {
    // Modes 0 to 2 are accepted, and source counts in mode 2 alone: (1, 7) succeeds and leaves the
    // stored source as it was, while (2, 3) returns 0 and changes nothing.
    if (mode > 2) return 0;
    if (mode == 2) {
        if (source > 2) return 0;
        // Stored before the mode, so that a thread which sees the switch to mode 2 also finds the
        // source chosen for it.
        m_nAudioPlaybackSource.store(source);
    }
    m_nAudioPlaybackMode.store(mode);
    return 1;
}
