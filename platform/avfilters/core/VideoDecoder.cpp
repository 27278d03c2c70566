/*
 * Turns decoded frames into timed YUY2 pictures of one fixed size. Open checks the stream
 * description and settles the output size and picture duration; Receive then pulls frames from the
 * base class until one lies inside the window, has it converted, adjusts it in place and reports
 * its times. The scaler context and the last picture's time carry over between calls, so each
 * result depends on the pictures before it.
 */
#include "platform/avfilters/core/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace qn::av {

namespace {

constexpr MediaTime kDefaultFrameDuration = 400000;  // 25 frames a second

}  // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const StreamFormat& format, std::string* error, int threads) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    if (format.kind != StreamKind::Video) {
        *error = "not a video stream";
        return nullptr;
    }
    if (format.width <= 0 || format.height <= 0 || format.width > kMaxPictureSide || format.height > kMaxPictureSide) {
        *error = "no usable picture size";
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> d(new VideoDecoder());
    if (!d->OpenCodec(format, threads, error)) {
        return nullptr;
    }
    // YUY2 pairs pixels: an odd width loses its last column.
    d->width_ = format.width & ~1;
    d->height_ = format.height;
    // A width of 1 passes the range check above but rounds down to 0 here, while 721 becomes 720.
    if (d->width_ == 0) {
        *error = "no usable picture size";
        return nullptr;
    }
    d->frameDuration_ = format.FrameDuration() > 0 ? format.FrameDuration() : kDefaultFrameDuration;
    return d;
}

VideoDecoder::~VideoDecoder() { sws_freeContext(scaler_); }

bool VideoDecoder::Convert(const AVFrame& frame, uint8_t* yuy2, std::ptrdiff_t stride) {
    // The cached context is reused while the parameters match and replaced when they change, so a
    // new size or pixel format in mid-stream needs no other handling.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width_,
                                   height_, AV_PIX_FMT_YUYV422, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) {
        return false;
    }
    uint8_t* planes[4] = {yuy2, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(stride), 0, 0, 0};
    // sws_scale returns the rows written; fewer than the full height counts as a failure.
    return sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides) == height_;
}

bool VideoDecoder::Receive(uint8_t* yuy2, std::ptrdiff_t stride, PictureInfo* info) {
    if (yuy2 == nullptr || stride < Stride()) {
        return false;
    }
    for (;;) {
        AvFramePtr frame = NextFrame();
        if (!frame) {
            return false;
        }
        // Pictures without a time, or with one that does not move on, follow
        // the last picture at the frame rate.
        MediaTime start = FrameTime(*frame);
        // With the last picture at 800000 and a duration of 400000, another one stamped 800000
        // moves to 1200000.
        if (start == kNoTime || (last_ != kNoTime && start <= last_)) {
            start = last_ == kNoTime ? 0 : last_ + frameDuration_;
        }
        // Kept before the window test, so dropped pictures still advance the time that untimed
        // ones continue from.
        last_ = start;
        if (Before(start) || After(start)) {
            continue;
        }
        if (frame->width <= 0 || frame->height <= 0 || !Convert(*frame, yuy2, stride)) {
            ++errors_;
            continue;
        }
        adjustments_.Apply(yuy2, stride, width_, height_);
        if (info != nullptr) {
            info->start = start;
            info->stop = start + frameDuration_;
            info->keyFrame = frame->key_frame != 0;
            info->interlaced = frame->interlaced_frame != 0;
            info->topFieldFirst = frame->top_field_first != 0;
        }
        return true;
    }
}

}  // namespace qn::av
