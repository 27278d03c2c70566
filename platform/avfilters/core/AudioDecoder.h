// An audio decoder whose sound comes out as interleaved signed 16-bit PCM at
// the stream's sample rate, in mono or stereo: streams of more than two
// channels (5.1 AC-3) are mixed down to stereo by libswresample.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/avfilters/core/DecoderBase.h"

struct SwrContext;

namespace qn::av {

struct AudioBlockInfo {
    MediaTime start = kNoTime;
    MediaTime stop = kNoTime;
    int samples = 0;             // per channel
    bool discontinuity = false;  // does not follow the previous block
};

class AudioDecoder final : public DecoderBase {
public:
    static std::unique_ptr<AudioDecoder> Open(const StreamFormat& format, std::string* error, int threads = 1);
    ~AudioDecoder() override;

    int SampleRate() const { return rate_; }
    int Channels() const { return channels_; }
    int BlockAlign() const { return channels_ * 2; }

    // The next block into `pcm` (replacing its contents); false when none is
    // ready (send more, or the stream is drained).
    bool Receive(std::vector<int16_t>* pcm, AudioBlockInfo* info);

private:
    AudioDecoder() = default;
    void OnFlush() override;
    bool Convert(const AVFrame& frame, std::vector<int16_t>* pcm);

    int rate_ = 0;
    int channels_ = 0;
    SwrContext* resampler_ = nullptr;
    int inRate_ = 0;
    int inFormat_ = -1;
    int inChannels_ = 0;
    uint64_t inMask_ = 0;
    MediaTime next_ = kNoTime;  // where the next block continues
};

}  // namespace qn::av
