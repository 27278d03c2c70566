// The audio channel objects: each binds one direction of one card channel to
// its ring of eight audio slots in the card's memory. The playback object
// writes the engine's 40 ms output frames (1,920 stereo 16-bit pairs at
// 48 kHz, the left sample in the low half of each 32-bit pair) into the audio
// playback ring; the capture object reads captured frames out of the audio
// capture ring and hands them on as 40 ms frames at 48 kHz.
//
// The card's audio runs at 52,734.375 Hz (27 MHz / 512), so the objects resample
// every frame between the two rates with one linear-interpolation resampler
// that carries its fractional position and the last input pair from frame to
// frame, and they follow the card's eight-frame cycle: eight 40 ms frames of
// card audio are exactly 16,875 pairs, the frame of phase n holding pairs
// floor(n x 2,109.375) .. floor((n + 1) x 2,109.375) - 1.
//
// Like the video objects, one ring slot moves per call by DMA under the
// system-wide lock of the object's bridge DMA channel, held from before the
// slot number is read until after the slot is handed over. The playback object
// is used by the audio output thread only, the capture object by the audio
// capture thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/engine/CardChannel.h"
#include "sdk/engine/CardMemoryMap.h"

class CIoCardBoardSupport;

namespace qn::channels {

inline constexpr float kEngineAudioRate = 48000.0f;
inline constexpr float kCardAudioRate = 52734.375f;
inline constexpr uint32_t kEngineFramePairs = 1920;

// Resamples `sourceCount` stereo pairs at `sourceRate` into `destination` at
// `destinationRate` (at most `capacity` pairs). Each output pair is the source
// linearly interpolated one pair behind the position, the pair before the
// first being the previous frame's last (`lastLeft`, `lastRight`), so frames
// chain without a seam. The position (in source pairs) and the last pair carry
// to the next call; `outputCount` receives the pairs made. Weights and values
// are single precision, the step and position double; a value is stored as
// value + 0.5 truncated toward zero. 0, changing nothing, for a source count of
// 0 or a rate of 0.
uint32_t Resample(const uint32_t* source, float sourceRate, uint32_t sourceCount, uint32_t* destination,
                  float destinationRate, uint32_t capacity, uint32_t* outputCount, float* position, int32_t* lastLeft,
                  int32_t* lastRight);

// Pairs of a card audio frame of phase 0..7 (2,110 for phases 2, 5 and 7, else 2,109).
constexpr uint32_t CardPairsOfPhase(uint32_t phase) {
    return phase % 8 == 2 || phase % 8 == 5 || phase % 8 == 7 ? 2110 : 2109;
}

// Where, in source pairs, the first card pair of the playback slot of phase
// 0..7 lies in the engine's 48 kHz frame of that phase. Card pair k of the
// eight-frame cycle samples the cycle's source at (k + 15/16) source steps:
// the slot of each phase then gets exactly its CardPairsOfPhase pairs, all
// inside its own frame, and a frame depends on no earlier frame but for the
// last pair it interpolates from.
float PlaybackFrameStart(uint32_t phase);

}  // namespace qn::channels

// What both audio directions add to the ring binding: the layout of the ring
// and the resampler's state, which carries from one frame to the next.
class CAudioCardChannel : public CCardChannel {
public:
    // Ring set-up from all five values of the descriptor.
    void SetDescriptor(const ChannelDescriptor& descriptor);
    float GetResamplePosition() const { return m_fResamplePosition; }

protected:
    CAudioCardChannel(CIoCardBoardSupport* board, uint32_t slot0Address);
    ~CAudioCardChannel() = default;

    // Resamples `count` pairs at `sourceRate` into `destination` at the other rate.
    void Resample(const uint32_t* source, float sourceRate, uint32_t count, uint32_t* destination,
                  float destinationRate);

    uint32_t m_bWideSamples = 0;
    uint32_t m_nFrameWords = qn::cardmap::kAudioFrameWords;
    float m_fResamplePosition = 0.0f;
    int32_t m_nLastLeft = 0;
    int32_t m_nLastRight = 0;
};

class CAudioPlaybackChannel : public CAudioCardChannel {
public:
    explicit CAudioPlaybackChannel(CIoCardBoardSupport* board);

    uint32_t IsBufferFull();
    uint32_t IsBufferEmpty();
    uint32_t PulseRequest();
    // 1 ring empty, else 2 ring full, else 0.
    uint32_t GetState(uint32_t* state) { return RingState(state, IsBufferEmpty(), IsBufferFull()); }

    // Writes one frame of 1,920 pairs into the ring's next slot (resampled to
    // the card's clock when `resample` is set) and hands it to the card. The
    // stored time is the frame's time advanced by one field, so a frame counts
    // as written (1, nothing transferred) unless its time lies more than one
    // field beyond the previous frame's. The 64-bit write tells the card the
    // frame's phase in the eight-frame cycle.
    uint32_t WriteOneFrameToBuffer(int64_t time, const void* frame, uint32_t resample);
    uint32_t WriteOneFrameToBuffer32(uint32_t time, const void* frame, uint32_t resample);
    // Forgets the last committed time stamps (a resynchronised output clock).
    void RestartTimeStamps();

    int64_t GetLastFrameTimeStamp() const { return m_rtLastFrameTimeStamp; }

private:
    // The write of both variants: `raw` takes rawTime (the 32-bit write), else time.
    uint32_t Write(int64_t time, uint32_t rawTime, bool raw, const void* frame, uint32_t resample);

    int32_t m_nVideoMode = 1;  // 0: the field added is 166,833; otherwise 200,000
    uint32_t m_uiLastFrameTimeStamp = 0;
    int64_t m_rtLastFrameTimeStamp = 0;
    // A whole slot of the wide layout; each transfer sends one slot of it.
    std::unique_ptr<uint32_t[]> m_pWorkBuffer;
};

class CAudioCaptureChannel : public CAudioCardChannel {
public:
    explicit CAudioCaptureChannel(CIoCardBoardSupport* board);

    uint32_t Start();
    uint32_t Stop();
    uint32_t IsBufferFull();
    uint32_t IsBufferEmpty();
    uint32_t GetState(uint32_t* state) { return RingState(state, IsBufferEmpty(), IsBufferFull()); }

    // Reads the oldest captured slot and its capture time, releases the slot to
    // the card and produces one frame of 1,920 pairs at 48 kHz (resampled from
    // the slot's phase when `resample` is set). An empty ring gives 0 without a
    // transfer; so does a card that does not acknowledge the read request within
    // one field (the request is lowered; frame, time and resampler are left as
    // they were). A failed transfer gives 0 but still produces the frame from
    // what the read buffer held.
    uint32_t ReadOneFrameFromBuffer(int64_t* time, void* frame, uint32_t resample);
    uint32_t ReadOneFrameFromBuffer32(uint32_t* time, void* frame, uint32_t resample);

private:
    // The read of both variants: the slot's time in 100 ns into `time` when it
    // is given, else the raw time register into `rawTime`.
    uint32_t Read(int64_t* time, uint32_t* rawTime, void* frame, uint32_t resample);

    std::unique_ptr<uint32_t[]> m_pReadBuffer;      // one slot, filled by each transfer
    std::unique_ptr<uint32_t[]> m_pResampleBuffer;  // the resampled frame
};
