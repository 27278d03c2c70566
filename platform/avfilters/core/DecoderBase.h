// What the video and audio decoders share: a libavcodec decoder opened from a
// stream description, packets in, frames out, a window of media time outside
// which decoded output is dropped, and an error count.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/avfilters/core/MediaTime.h"
#include "platform/avfilters/core/Packet.h"
#include "platform/avfilters/core/StreamFormat.h"

struct AVCodecContext;
struct AVFrame;

namespace qn::av {

struct FrameDeleter {
    void operator()(AVFrame* frame) const;
};
using AvFramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

class DecoderBase {
public:
    virtual ~DecoderBase();
    DecoderBase(const DecoderBase&) = delete;
    DecoderBase& operator=(const DecoderBase&) = delete;

    const StreamFormat& Format() const { return format_; }

    // Feeds one packet. False when the decoder refused it (counted in Errors;
    // the stream goes on with the next one). A packet's sound end closes the
    // window there.
    bool Send(const PacketView& packet);
    // No more packets: the frames still held come out of Receive.
    void SendEnd();
    // Drops everything held (after a seek); decoding goes on with the next key frame.
    void Flush();
    // Output outside [start, stop) is decoded and dropped (kNoTime: open end).
    void SetWindow(MediaTime start, MediaTime stop);
    int Errors() const { return errors_; }
    // Runs the decoder on `threads` FFmpeg threads from now on. Only a decoder
    // that has not been fed yet changes (it is opened again); false, with the
    // decoder as it was, when it has been fed or cannot be opened so.
    bool UseThreads(int threads);
    int Threads() const { return threads_; }

protected:
    DecoderBase() = default;
    // Opens the decoder for `format`; false with a message in `error`.
    bool OpenCodec(const StreamFormat& format, int threads, std::string* error);
    // A codec context for `format_` opened on `threads` threads, or null.
    AVCodecContext* NewContext(int threads, std::string* error) const;
    // The next decoded frame, or null when the decoder wants more input.
    AvFramePtr NextFrame();
    // The frame's presentation time in media time, or kNoTime.
    static MediaTime FrameTime(const AVFrame& frame);
    bool Before(MediaTime time) const { return windowStart_ != kNoTime && time != kNoTime && time < windowStart_; }
    bool After(MediaTime time) const { return windowStop_ != kNoTime && time != kNoTime && time >= windowStop_; }
    virtual void OnFlush() {}

    StreamFormat format_;
    AVCodecContext* context_ = nullptr;
    int threads_ = 0;
    bool fed_ = false;  // a packet or the end has gone to the codec
    int errors_ = 0;
    MediaTime windowStart_ = kNoTime;
    MediaTime windowStop_ = kNoTime;

private:
    int SendPacket(const PacketView* packet);
    std::deque<AvFramePtr> ready_;
    bool ended_ = false;
};

}  // namespace qn::av
