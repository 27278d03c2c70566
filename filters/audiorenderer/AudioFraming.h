// What the audio renderer does with the PCM of each sample it keeps: the
// conversion to 48 kHz stereo 16-bit by linear interpolation (ResampleTo48k),
// the placing of the converted pairs on a grid of 40 ms frames of 1,920 pairs
// (CutIntoFrames), and the hand-over of each completed frame in a free card
// frame with its time, volume level and channel mode (DeliverAudioFrame).
//
// Free of COM: it takes a plain view of the sample and a copy of the
// renderer's settings, and reaches the card through the exchange table. It
// runs on the streaming thread only.
//
// Frames lie on the stream's own 40 ms grid (stream times that are multiples
// of 400,000), the grid the video renderer puts its pictures on, and go to the
// card stamped a period after their stream time, as the pictures do (each a
// frame after its own time): a picture and its sound leave in the same frame
// period whatever the time base of the card clock. Positions are counted in
// output pairs from the grid's origin, so every pair produced lands in exactly
// one place and frame times rise by 400,000 a frame; a stream time (pairs x
// 400,000 / 1,920) is formed only where one is sent or compared. A sample that
// converts to more pairs than the conversion buffer holds is converted and
// framed a buffer at a time.
//
// The sound follows the samples' own times: a write position that drifts from
// them (data that runs ahead of its stamps or behind them) is brought back a
// pair at a time, one surplus pair dropped or the last pair played once more
// in every few hundred; one that has stayed far off them for seconds is moved
// onto them at once, by dropping the surplus pairs or by moving the frames on
// by whole periods. Frame times never go back and no frame carries a gap.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/common/ExchangeTable.h"

namespace qn::filters {

inline constexpr int32_t kOutputRate = 48000;
inline constexpr int32_t kPairsPerFrame = 1920;
inline constexpr uint32_t kAudioFrameBytes = kPairsPerFrame * 4;  // 7,680
inline constexpr int64_t kAudioFrameTime = 400000;
// A frame's stamp on the card: its stream time and one period.
inline constexpr int64_t kHandOverDelay = kAudioFrameTime;
// The conversion buffer: 2,000,000 bytes of stereo 16-bit pairs.
inline constexpr int32_t kResampledPairs = 500000;

// The PCM layout of the connected type.
struct PcmFormat {
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    int32_t blockAlign = 0;
};

// True for the layouts the conversion handles: 8 or 16 bits, one or two
// channels, a rate above 0 and whole blocks of channels x bytes.
bool ConvertibleLayout(const PcmFormat& format);

// The renderer's settings, copied once per sample.
struct FramingSettings {
    uint32_t card = 0;
    int32_t channel = 0;  // 0: Render0, other: Render1
    uint32_t volume = 255;
    uint32_t channelMode = 0;
};

// The sample as the framing sees it.
struct AudioSample {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t start = 0;
    int64_t end = 0;
};

// What the framing asks of its renderer.
class FramingHost {
public:
    // The graph is stopping or flushing: a frame not yet handed over is dropped.
    virtual bool StopRequested() = 0;

protected:
    ~FramingHost() = default;
};

// The conversion to 48 kHz stereo 16-bit, resumable inside a sample: Begin
// takes a sample's data, each Next converts up to a buffer of pairs from
// where the last one stopped, and the last Next carries the position and the
// last input samples into the next sample.
class Resampler48k {
public:
    void SetFormat(const PcmFormat& format);
    // The next data does not continue the last: the carried position and the
    // saved left sample start again from 0.
    void Restart();
    // Gain applied to every value (1.0 in this kit).
    void SetGain(double gain) { gain_ = gain; }

    void Begin(const uint8_t* data, int64_t length);
    // Converts up to `capacity` pairs into `out` (left, right); 0 once the
    // sample's data is used up (or its layout is not handled).
    int32_t Next(int16_t* out, int32_t capacity);

    double CarriedPosition() const { return carried_; }

private:
    double Sample(int64_t frame, int channel) const;
    int16_t Output(double v) const;

    PcmFormat format_;
    double gain_ = 1.0;
    // Carried from the last sample.
    double carried_ = 0;
    int16_t savedLeft_ = 0;
    int16_t savedRight_ = 0;
    bool continues_ = false;
    // The sample under way.
    const uint8_t* data_ = nullptr;
    int64_t frames_ = 0;
    double from_ = 0;   // position of the first pair of this sample
    int64_t made_ = 0;  // pairs made from this sample so far
    bool active_ = false;
};

class AudioFraming {
public:
    AudioFraming(const ExchangeTable& exchange, FramingHost& host);
    bool Allocated() const { return resampled_ != nullptr && staging_ != nullptr; }

    Resampler48k& Resampler() { return resampler_; }

    // The first sample after a start: the grid is the stream's from the
    // frame period the sample's start lies in, the frame is silent up to the
    // start, the first start is the sample's start, the conversion starts
    // again, and the next frame sent carries the re-base flag.
    void Restart(int64_t start);
    // Drift control for a regular stream (its regular start, the time of the
    // sample about to be framed). A write position in step (within 200 ms of
    // the samples' times) keeps to the offset from them it had at the first
    // regular sample after the start (none for a stream whose first sample
    // starts it), within 4 ms, by dropping or repeating single pairs. One
    // that has stayed more than 200 ms off the samples' own times over 3 s of
    // stream is moved once onto them: data ahead loses its surplus pairs at
    // once, data behind has its frames moved on by the nearest whole number
    // of periods, the rest a pair at a time.
    void FollowRegularStart(int64_t regularStart);
    // ResampleTo48k and the framing of the result, a buffer at a time.
    void CutIntoFrames(const AudioSample& sample, const FramingSettings& settings);
    // The end of the stream: the frame being filled goes out as it is,
    // silent after the last pair (no sample will complete it).
    void EndStream(const FramingSettings& settings);

    // The stream time up to which audio has been placed.
    int64_t WritePosition() const;
    int64_t FrameStart() const;
    bool StagingPending() const { return pending_; }
    // Pairs still to be dropped (below 0) or repeated (above 0) to keep to the samples' times.
    int64_t PendingAdjustment() const { return adjust_ - skip_; }

private:
    struct AlignedFree {
        void operator()(int16_t* p) const;
    };
    using Buffer = std::unique_ptr<int16_t[], AlignedFree>;

    int64_t TimeOfPairs(int64_t pairs) const;
    // Where the next pair lands once the pending drops and repeats are made.
    int64_t AimedPosition() const;
    // The drift move onto the samples' time `time`.
    void MoveOnto(int64_t time);
    // Places `count` pairs, making the pending drops and repeats on the way.
    void Place(const int16_t* pairs, int64_t count, const FramingSettings& settings);
    // Places `count` pairs on the grid from the write position.
    void PlaceRun(const int16_t* pairs, int64_t count, const FramingSettings& settings);
    void SendStaged(const FramingSettings& settings);
    // Sends 1,920 pairs as the frame of stream time `time`.
    void DeliverAudioFrame(const int16_t* pairs, int64_t time, const FramingSettings& settings);

    const ExchangeTable& exchange_;
    FramingHost& host_;
    Resampler48k resampler_;
    Buffer resampled_;
    Buffer staging_;
    MediaFrame record_{};
    int64_t origin_ = 0;       // stream time of pair 0 of the grid
    int64_t written_ = 0;      // pairs placed since the origin
    int64_t stagedFrame_ = 0;  // the grid frame the staging buffer holds
    bool pending_ = false;
    // Drift control.
    int64_t anchor_ = 0;
    bool latched_ = false;
    int64_t reference_ = 0;  // the offset from the samples' times kept to
    bool referenced_ = false;
    int64_t skip_ = 0;         // input pairs to drop at once
    int64_t adjust_ = 0;       // pairs to repeat (above 0) or drop (below 0), one at a time
    int64_t sinceAdjust_ = 0;  // pairs placed since the last one
    int16_t lastPair_[2] = {};
};

}  // namespace qn::filters
