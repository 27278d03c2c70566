/*
 * Drives an FFmpeg decoder context: packets are copied in, frames are taken out, and failures are
 * counted in errors_. OpenCodec has to succeed before anything is sent. Sending may force frames
 * out of the decoder; they wait in ready_, which NextFrame empties before it asks the decoder
 * again, so frames keep their order. After SendEnd, packets are refused until Flush.
 */
#include "platform/avfilters/core/DecoderBase.h"

#include <cstring>

#include "platform/avfilters/core/AvError.h"
#include "platform/avfilters/core/AvLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace qn::av {

void FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

DecoderBase::~DecoderBase() { avcodec_free_context(&context_); }

bool DecoderBase::OpenCodec(const StreamFormat& format, int threads, std::string* error) {
    RouteAvLog();
    format_ = format;
    context_ = NewContext(threads, error);
    threads_ = threads;
    return context_ != nullptr;
}

// Builds an opened context from format_, so OpenCodec and UseThreads set the decoder up alike. The
// caller owns the result; each failure frees what was made and returns null with a text.
AVCodecContext* DecoderBase::NewContext(int threads, std::string* error) const {
    const AVCodec* codec = avcodec_find_decoder(format_.codec);
    if (codec == nullptr) {
        *error = "no decoder for " + format_.CodecName();
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVCodecParameters* p = ToCodecParameters(format_);
    if (context == nullptr || p == nullptr) {
        // Either allocation may have failed; both free functions accept a null pointer behind
        // their argument.
        avcodec_parameters_free(&p);
        avcodec_free_context(&context);
        *error = "out of memory";
        return nullptr;
    }
    int rc = avcodec_parameters_to_context(context, p);
    avcodec_parameters_free(&p);
    if (rc < 0) {
        avcodec_free_context(&context);
        *error = AvErrorText(rc);
        return nullptr;
    }
    // Set before avcodec_open2, since the thread count cannot be changed on an open context;
    // UseThreads therefore makes a new one.
    context->pkt_timebase = kMediaTimeBase;
    context->thread_count = threads;
    rc = avcodec_open2(context, codec, nullptr);
    if (rc < 0) {
        avcodec_free_context(&context);
        *error = std::string("decoder ") + codec->name + ": " + AvErrorText(rc);
        return nullptr;
    }
    return context;
}

bool DecoderBase::UseThreads(int threads) {
    if (threads == threads_) {
        return true;
    }
    // A context that was sent something holds decoding state a new one would lack, so the count
    // changes just before the first send.
    if (fed_ || context_ == nullptr) {
        return false;
    }
    std::string error;
    AVCodecContext* context = NewContext(threads, &error);
    if (context == nullptr) {
        return false;
    }
    // The old context goes only once the new one is open, so a failed change leaves the decoder
    // usable.
    avcodec_free_context(&context_);
    context_ = context;
    threads_ = threads;
    return true;
}

int DecoderBase::SendPacket(const PacketView* view) {
    // A null packet tells FFmpeg that the stream has ended and starts draining.
    AVPacket* packet = nullptr;
    if (view != nullptr) {
        packet = av_packet_alloc();
        // The packet gets its own padded buffer, so the caller's bytes are needed just during this
        // call.
        if (packet == nullptr || av_new_packet(packet, static_cast<int>(view->size)) < 0) {
            av_packet_free(&packet);
            return AVERROR(ENOMEM);
        }
        if (view->size > 0) {
            std::memcpy(packet->data, view->data, view->size);
        }
        packet->pts = FromMediaTime(view->start, kMediaTimeBase);
        packet->dts = FromMediaTime(view->decodeTime, kMediaTimeBase);
        // Start 100 and stop 140 give a duration of 40; without a usable pair it stays 0, which
        // FFmpeg reads as unknown.
        if (view->start != kNoTime && view->stop != kNoTime && view->stop > view->start) {
            packet->duration = view->stop - view->start;
        }
        if (view->keyFrame) {
            packet->flags |= AV_PKT_FLAG_KEY;
        }
    }
    int rc = 0;
    fed_ = true;
    for (;;) {
        rc = avcodec_send_packet(context_, packet);
        if (rc != AVERROR(EAGAIN)) {
            break;
        }
        // The decoder holds output to be taken before it accepts more.
        AvFramePtr frame(av_frame_alloc());
        const int got = frame ? avcodec_receive_frame(context_, frame.get()) : AVERROR(ENOMEM);
        if (got < 0) {
            break;
        }
        ready_.push_back(std::move(frame));
    }
    av_packet_free(&packet);
    return rc;
}

bool DecoderBase::Send(const PacketView& packet) {
    // The size is later narrowed to int and av_new_packet adds padding to it, so anything that
    // would overflow is refused here.
    if (ended_ || packet.size > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        ++errors_;
        return false;
    }
    // The stop can only move earlier here: with a stop of 500, a sound end of 400 replaces it and
    // 600 does not.
    if (packet.soundEnd != kNoTime && (windowStop_ == kNoTime || packet.soundEnd < windowStop_)) {
        windowStop_ = packet.soundEnd;  // the rest of the stream is padding
    }
    const int rc = SendPacket(&packet);
    if (rc < 0) {
        ++errors_;
        return false;
    }
    return true;
}

void DecoderBase::SendEnd() {
    if (!ended_) {
        ended_ = true;
        SendPacket(nullptr);
    }
}

void DecoderBase::Flush() {
    // Frames still queued belong to the position before the flush and would otherwise come out
    // ahead of the new ones.
    ready_.clear();
    avcodec_flush_buffers(context_);
    ended_ = false;
    OnFlush();
}

void DecoderBase::SetWindow(MediaTime start, MediaTime stop) {
    windowStart_ = start;
    windowStop_ = stop;
}

AvFramePtr DecoderBase::NextFrame() {
    if (!ready_.empty()) {
        AvFramePtr frame = std::move(ready_.front());
        ready_.pop_front();
        return frame;
    }
    AvFramePtr frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    const int rc = avcodec_receive_frame(context_, frame.get());
    // Neither code is a failure: the decoder needs more input or is drained. The caller sees null
    // in both cases, as for a real error, which also raises errors_.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
        return nullptr;
    }
    if (rc < 0) {
        ++errors_;
        return nullptr;
    }
    // A damaged frame is counted but still handed out.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        ++errors_;
    }
    return frame;
}

MediaTime DecoderBase::FrameTime(const AVFrame& frame) {
    // The timestamp is in units of pkt_timebase, which NewContext set to the media time base, so
    // it needs no rescaling.
    return frame.best_effort_timestamp == AV_NOPTS_VALUE ? kNoTime : frame.best_effort_timestamp;
}

}  // namespace qn::av
