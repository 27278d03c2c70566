#include "filters/audiorenderer/AudioFraming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qn::filters {

namespace {

constexpr std::align_val_t kBufferAlignment{16};
// A write position this far from the samples' own times is in step.
constexpr int64_t kInStep = 2000000;
// Out of step for longer than this much stream time: the position moves.
constexpr int64_t kDriftBound = 30000000;
// A write position this far from the offset it keeps to is brought back.
constexpr int64_t kFollowTolerance = 40000;
// Pairs placed between two pairs dropped or repeated in bringing it back
// (a change of pace of 0.5 %).
constexpr int64_t kAdjustSpacing = 200;

// Whole output pairs in a stream time.
int64_t PairsOfTime(int64_t time) { return time * kPairsPerFrame / kAudioFrameTime; }

// The start of the frame period of the stream's grid that `time` lies in.
int64_t GridFloor(int64_t time) {
    const int64_t q = time / kAudioFrameTime;
    return (time % kAudioFrameTime < 0 ? q - 1 : q) * kAudioFrameTime;
}

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// The value of silence in a layout's samples.
int16_t Silence(int32_t bits) { return bits == 8 ? 128 : 0; }

}  // namespace

bool ConvertibleLayout(const PcmFormat& f) {
    return (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) && f.rate > 0 &&
           f.blockAlign == f.channels * (f.bits / 8);
}

// ------------------------------------------------------------------ Resampler48k

void Resampler48k::SetFormat(const PcmFormat& format) {
    format_ = format;
    carried_ = 0;
    savedLeft_ = savedRight_ = Silence(format.bits);
    continues_ = false;
    active_ = false;
}

void Resampler48k::Restart() { continues_ = false; }

void Resampler48k::Begin(const uint8_t* data, int64_t length) {
    active_ = false;
    if (!ConvertibleLayout(format_) || data == nullptr || length <= 0) {
        return;
    }
    if (!continues_) {
        // A start: the first pair interpolates from silence.
        carried_ = 0;
        savedLeft_ = savedRight_ = Silence(format_.bits);
        continues_ = true;
    }
    data_ = data;
    frames_ = length / format_.blockAlign;
    from_ = carried_;
    made_ = 0;
    active_ = frames_ > 0;
}

double Resampler48k::Sample(int64_t frame, int channel) const {
    const int ch = format_.channels == 2 ? channel : 0;
    if (frame < 0) {
        return ch == 0 ? savedLeft_ : savedRight_;
    }
    const uint8_t* at = data_ + frame * format_.blockAlign;
    if (format_.bits == 8) {
        return at[ch];
    }
    int16_t v = 0;
    std::memcpy(&v, at + 2 * ch, sizeof v);
    return v;
}

int16_t Resampler48k::Output(double v) const {
    if (format_.bits == 8) {
        // Truncated toward zero: 0 gives -32,767, 255 gives 32,512.
        return Clamp16(std::trunc((v - 128.0) * gain_ * 256.0 + 0.5));
    }
    // Rounded to nearest, so that unchanged samples pass unchanged.
    return Clamp16(std::floor(v * gain_ + 0.5));
}

int32_t Resampler48k::Next(int16_t* out, int32_t capacity) {
    if (!active_) {
        return 0;
    }
    const double step = static_cast<double>(format_.rate) / kOutputRate;
    int32_t n = 0;
    while (n < capacity) {
        // From the sample's first position, so that no error adds up.
        const double p = from_ + static_cast<double>(made_) * step;
        if (p >= static_cast<double>(frames_)) {
            carried_ = p - static_cast<double>(frames_);
            const int64_t last = frames_ - 1;
            savedLeft_ = static_cast<int16_t>(Sample(last, 0));
            savedRight_ = static_cast<int16_t>(Sample(last, 1));
            active_ = false;
            break;
        }
        const auto i = static_cast<int64_t>(p);
        const double w = static_cast<double>(i + 1) - p;
        for (int ch = 0; ch < 2; ++ch) {
            out[2 * n + ch] = Output(Sample(i - 1, ch) * w + Sample(i, ch) * (1.0 - w));
        }
        ++made_;
        ++n;
    }
    return n;
}

// ------------------------------------------------------------------ AudioFraming

void AudioFraming::AlignedFree::operator()(int16_t* p) const { ::operator delete[](p, kBufferAlignment); }

namespace {

int16_t* AllocatePairs(int64_t pairs) {
    auto* p = static_cast<int16_t*>(::operator new[](std::size_t(pairs) * 4, kBufferAlignment, std::nothrow));
    if (p != nullptr) {
        std::memset(p, 0, std::size_t(pairs) * 4);
    }
    return p;
}

}  // namespace

AudioFraming::AudioFraming(const ExchangeTable& exchange, FramingHost& host)
    : exchange_(exchange),
      host_(host),
      resampled_(AllocatePairs(kResampledPairs)),
      staging_(AllocatePairs(kPairsPerFrame)) {
    record_.size = kAudioFrameBytes;
}

int64_t AudioFraming::TimeOfPairs(int64_t pairs) const { return origin_ + pairs * kAudioFrameTime / kPairsPerFrame; }

int64_t AudioFraming::WritePosition() const { return TimeOfPairs(written_); }

int64_t AudioFraming::FrameStart() const { return origin_ + (written_ / kPairsPerFrame) * kAudioFrameTime; }

int64_t AudioFraming::AimedPosition() const { return TimeOfPairs(written_ + adjust_ - skip_); }

void AudioFraming::Restart(int64_t start) {
    origin_ = GridFloor(start);
    // Silence up to the start: the staging buffer is clear.
    written_ = PairsOfTime(start - origin_);
    stagedFrame_ = 0;
    pending_ = false;
    if (staging_) {
        std::memset(staging_.get(), 0, kAudioFrameBytes);
    }
    anchor_ = start;
    latched_ = false;
    reference_ = 0;
    referenced_ = false;
    skip_ = 0;
    adjust_ = 0;
    sinceAdjust_ = kAdjustSpacing;
    lastPair_[0] = lastPair_[1] = 0;
    record_.rebase = 1;
    record_.end = 0;
    record_.firstSampleTime = start;
    resampler_.Restart();
}

void AudioFraming::FollowRegularStart(int64_t regularStart) {
    const int64_t p = AimedPosition();
    if (!referenced_) {
        reference_ = p - regularStart;
        referenced_ = true;
    }
    if (p < regularStart - kInStep || p >= regularStart + kInStep) {
        const int64_t apart = regularStart > anchor_ ? regularStart - anchor_ : anchor_ - regularStart;
        if (apart > kDriftBound && !latched_) {
            latched_ = true;
            MoveOnto(regularStart);
        }
        return;
    }
    latched_ = false;
    anchor_ = regularStart;
    const int64_t off = p - regularStart - reference_;
    if (off > kFollowTolerance || off < -kFollowTolerance) {
        adjust_ -= PairsOfTime(off);
    }
}

void AudioFraming::MoveOnto(int64_t time) {
    skip_ = 0;
    adjust_ = 0;
    reference_ = 0;
    const int64_t p = WritePosition();
    if (time < p) {
        // Data ahead of its times: the surplus pairs go.
        skip_ = PairsOfTime(p - time);
        return;
    }
    // Times ahead of the data: the frames move on by whole periods (nothing
    // is sent for the periods between), and the rest is made up a pair at a time.
    const int64_t periods = (time - p + kAudioFrameTime / 2) / kAudioFrameTime;
    origin_ += periods * kAudioFrameTime;
    adjust_ = PairsOfTime(time - WritePosition());
}

void AudioFraming::CutIntoFrames(const AudioSample& sample, const FramingSettings& settings) {
    if (!Allocated()) {
        return;
    }
    resampler_.Begin(sample.data, sample.length);
    for (;;) {
        const int32_t n = resampler_.Next(resampled_.get(), kResampledPairs);
        if (n == 0) {
            break;
        }
        Place(resampled_.get(), n, settings);
    }
}

void AudioFraming::EndStream(const FramingSettings& settings) {
    if (Allocated()) {
        SendStaged(settings);
    }
}

void AudioFraming::Place(const int16_t* pairs, int64_t count, const FramingSettings& settings) {
    while (count > 0) {
        if (skip_ > 0) {
            const int64_t n = std::min(skip_, count);
            skip_ -= n;
            pairs += 2 * n;
            count -= n;
            continue;
        }
        if (adjust_ != 0 && sinceAdjust_ >= kAdjustSpacing) {
            sinceAdjust_ = 0;
            if (adjust_ < 0) {
                ++adjust_;  // one surplus pair dropped
                pairs += 2;
                --count;
            } else {
                --adjust_;  // the last pair once more
                const int16_t again[2] = {lastPair_[0], lastPair_[1]};
                PlaceRun(again, 1, settings);
            }
            continue;
        }
        const int64_t n = adjust_ == 0 ? count : std::min(count, kAdjustSpacing - sinceAdjust_);
        PlaceRun(pairs, n, settings);
        sinceAdjust_ = std::min(sinceAdjust_ + n, kAdjustSpacing);
        pairs += 2 * n;
        count -= n;
    }
}

void AudioFraming::PlaceRun(const int16_t* pairs, int64_t count, const FramingSettings& settings) {
    if (count > 0) {
        lastPair_[0] = pairs[2 * (count - 1)];
        lastPair_[1] = pairs[2 * (count - 1) + 1];
    }
    while (count > 0) {
        const int64_t frame = written_ / kPairsPerFrame;
        const int64_t offset = written_ % kPairsPerFrame;
        if (pending_ && frame != stagedFrame_) {
            SendStaged(settings);
        }
        if (offset == 0 && count >= kPairsPerFrame && !pending_) {
            // A whole frame straight from the conversion buffer.
            DeliverAudioFrame(pairs, origin_ + frame * kAudioFrameTime, settings);
            pairs += 2 * kPairsPerFrame;
            count -= kPairsPerFrame;
            written_ += kPairsPerFrame;
            continue;
        }
        const int64_t take = std::min<int64_t>(count, kPairsPerFrame - offset);
        std::memcpy(staging_.get() + 2 * offset, pairs, std::size_t(take) * 4);
        pending_ = true;
        stagedFrame_ = frame;
        pairs += 2 * take;
        count -= take;
        written_ += take;
        if (offset + take == kPairsPerFrame) {
            SendStaged(settings);
        }
    }
}

void AudioFraming::SendStaged(const FramingSettings& settings) {
    if (!pending_) {
        return;
    }
    DeliverAudioFrame(staging_.get(), origin_ + stagedFrame_ * kAudioFrameTime, settings);
    std::memset(staging_.get(), 0, kAudioFrameBytes);
    pending_ = false;
}

void AudioFraming::DeliverAudioFrame(const int16_t* pairs, int64_t time, const FramingSettings& s) {
    if (host_.StopRequested()) {
        return;  // lost: the graph is stopping or flushing
    }
    uint32_t (*get)(MediaFrame*, uint32_t) =
        s.channel == 0 ? exchange_.render0GetAudioFrameBuffer : exchange_.render1GetAudioFrameBuffer;
    uint32_t (*render)(MediaFrame, uint32_t) =
        s.channel == 0 ? exchange_.render0RenderOneAudioFrame : exchange_.render1RenderOneAudioFrame;
    MediaFrame frame{};
    if (get(&frame, s.card) == 0 || frame.data == nullptr) {
        return;  // no free frame: this frame's audio is lost
    }
    std::memcpy(frame.data, pairs, kAudioFrameBytes);
    record_.data = frame.data;
    record_.size = kAudioFrameBytes;
    record_.time = time + kHandOverDelay;
    record_.volume = s.volume;
    record_.channelMode = s.channelMode;
    render(record_, s.card);
    record_.rebase = 0;
    record_.end = 0;
}

}  // namespace qn::filters
