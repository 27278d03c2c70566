/*
 * Turns decoded audio frames into interleaved 16-bit samples at the stream's declared rate, in one
 * or two channels, with a start and stop time for each block. Open checks the format before it
 * opens the codec. Receive then pulls frames, has Convert resample them, places each block on a
 * running time line and trims it to the window. The time line (next_) and the resampler carry over
 * from block to block, so OnFlush drops both.
 */
#include "platform/avfilters/core/AudioDecoder.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace qn::av {

namespace {

// Blocks whose time lies this close to where the last one ended continue it
// sample for sample (time stamps rounded to the millisecond stay within it);
// one further off takes its own time, so that the sound of a stream whose
// data drifts from its stamps keeps to them within this much.
constexpr MediaTime kJoinTolerance = 20000;  // 2 ms
constexpr int kMaxSampleRate = 768000;

}  // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const StreamFormat& format, std::string* error, int threads) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    if (format.kind != StreamKind::Audio) {
        *error = "not an audio stream";
        return nullptr;
    }
    if (format.sampleRate <= 0 || format.sampleRate > kMaxSampleRate) {
        *error = "no usable sample rate";
        return nullptr;
    }
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    if (!d->OpenCodec(format, threads, error)) {
        return nullptr;
    }
    d->rate_ = format.sampleRate;
    // Mono stays mono; any other count becomes stereo, so a 5.1 stream is mixed down.
    d->channels_ = format.channels == 1 ? 1 : 2;
    return d;
}

AudioDecoder::~AudioDecoder() { swr_free(&resampler_); }

void AudioDecoder::OnFlush() {
    next_ = kNoTime;
    swr_free(&resampler_);
    inFormat_ = -1;
}

bool AudioDecoder::Convert(const AVFrame& frame, std::vector<int16_t>* pcm) {
    const uint64_t mask = frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0;
    // The resampler is kept while the input stays the same, since it can hold samples between
    // calls. A change of rate, format, channel count or layout in mid-stream builds a new one.
    if (resampler_ == nullptr || frame.sample_rate != inRate_ || frame.format != inFormat_ ||
        frame.ch_layout.nb_channels != inChannels_ || mask != inMask_) {
        swr_free(&resampler_);
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels_);
        AVChannelLayout in{};
        // av_channel_layout_check returns 0 for an invalid layout. Such a layout, or one without
        // an order, is replaced by the default for its channel count.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame.ch_layout) == 0) {
            av_channel_layout_default(&in, frame.ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&in, &frame.ch_layout);
        }
        const int rc = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                           static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0 || resampler_ == nullptr) {
            return false;
        }
        // A mix-down keeps its level below clipping.
        av_opt_set_double(resampler_, "rematrix_maxval", 1.0, 0);
        if (swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return false;
        }
        inRate_ = frame.sample_rate;
        inFormat_ = frame.format;
        inChannels_ = frame.ch_layout.nb_channels;
        inMask_ = mask;
    }
    // An upper bound that includes samples held back by the resampler; the buffer is cut to the
    // true count after the conversion.
    const int room = swr_get_out_samples(resampler_, frame.nb_samples);
    if (room < 0) {
        return false;
    }
    pcm->resize(static_cast<size_t>(room) * channels_);
    auto* out = reinterpret_cast<uint8_t*>(pcm->data());
    const int n =
        swr_convert(resampler_, &out, room, const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (n < 0) {
        return false;
    }
    pcm->resize(static_cast<size_t>(n) * channels_);
    return true;
}

bool AudioDecoder::Receive(std::vector<int16_t>* pcm, AudioBlockInfo* info) {
    if (pcm == nullptr) {
        return false;
    }
    for (;;) {
        AvFramePtr frame = NextFrame();
        if (!frame) {
            return false;
        }
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
            continue;
        }
        if (!Convert(*frame, pcm)) {
            ++errors_;
            continue;
        }
        if (pcm->empty()) {
            continue;
        }
        MediaTime start = FrameTime(*frame);
        bool discontinuity = false;
        // For example, 1024 samples at 48000 Hz from 0 end at 213333. A next block stamped 210000
        // lies within the tolerance and starts at 213333, which avoids a gap or overlap.
        if (next_ != kNoTime && (start == kNoTime || std::llabs(start - next_) <= kJoinTolerance)) {
            start = next_;
        } else {
            discontinuity = true;
            if (start == kNoTime) {
                start = 0;
            }
        }
        auto samples = static_cast<int64_t>(pcm->size() / channels_);
        const auto toTime = [&](int64_t n) { return n * kUnitsPerSecond / rate_; };
        // Set before trimming, so blocks dropped outside the window still move the time line on.
        next_ = start + toTime(samples);
        // Trim to the window, to the sample: the first sample kept lies at or
        // after the window's start.
        int64_t skip = 0;
        if (Before(start)) {
            // Rounds up: at 48000 Hz, 1000 units before the window are 4.8 samples, so 5 are
            // skipped.
            skip = std::min<int64_t>(samples, ((windowStart_ - start) * rate_ + kUnitsPerSecond - 1) / kUnitsPerSecond);
        }
        int64_t keep = samples - skip;
        if (windowStop_ != kNoTime) {
            const MediaTime from = start + toTime(skip);
            if (from >= windowStop_) {
                keep = 0;
            } else {
                // To the nearest sample: times are 100-ns units, finer than samples.
                keep = std::min<int64_t>(keep, ((windowStop_ - from) * rate_ + kUnitsPerSecond / 2) / kUnitsPerSecond);
            }
        }
        if (keep <= 0) {
            continue;
        }
        // Samples are interleaved, so both counts are multiplied by the channels.
        if (skip > 0 || keep < samples - skip) {
            pcm->erase(pcm->begin(), pcm->begin() + skip * channels_);
            pcm->resize(static_cast<size_t>(keep) * channels_);
        }
        if (info != nullptr) {
            info->start = start + toTime(skip);
            info->stop = info->start + toTime(keep);
            info->samples = static_cast<int>(keep);
            info->discontinuity = discontinuity;
        }
        return true;
    }
}

}  // namespace qn::av
