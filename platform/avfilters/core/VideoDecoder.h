// A video decoder whose pictures come out as packed YUY2 (Y0 U Y1 V) at the
// stream's size, with the picture adjustments applied. Any codec libavcodec
// decodes goes in; libswscale converts and, when a picture's size changes in
// the stream, scales it to the output size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/avfilters/core/DecoderBase.h"
#include "platform/avfilters/core/PictureAdjustments.h"

struct SwsContext;

namespace qn::av {

struct PictureInfo {
    MediaTime start = kNoTime;  // media time, as the packets carried it
    MediaTime stop = kNoTime;
    bool keyFrame = false;
    bool interlaced = false;
    bool topFieldFirst = false;
};

// The largest width and height taken from a stream description.
constexpr int kMaxPictureSide = 8192;

class VideoDecoder final : public DecoderBase {
public:
    // `threads` 0 lets FFmpeg choose. Null with a message in `error` for a
    // description without a usable size or a codec that cannot be decoded.
    static std::unique_ptr<VideoDecoder> Open(const StreamFormat& format, std::string* error, int threads = 0);
    ~VideoDecoder() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::ptrdiff_t Stride() const { return static_cast<std::ptrdiff_t>(width_) * 2; }
    size_t PictureBytes() const { return static_cast<size_t>(Stride()) * height_; }
    MediaTime FrameDuration() const { return frameDuration_; }

    // The next picture into `yuy2` (`stride` bytes a row, at least Stride());
    // false when no picture is ready (send more, or the stream is drained).
    bool Receive(uint8_t* yuy2, std::ptrdiff_t stride, PictureInfo* info);

    PictureAdjustments& Adjustments() { return adjustments_; }

private:
    VideoDecoder() = default;
    void OnFlush() override { last_ = kNoTime; }
    bool Convert(const AVFrame& frame, uint8_t* yuy2, std::ptrdiff_t stride);

    int width_ = 0;
    int height_ = 0;
    MediaTime frameDuration_ = 0;
    MediaTime last_ = kNoTime;  // the last picture's time
    SwsContext* scaler_ = nullptr;
    PictureAdjustments adjustments_;
};

}  // namespace qn::av
