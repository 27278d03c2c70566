// The neutral description of one elementary stream, from which the filters
// build their media types and the decoders open: what the container says about
// the stream, without any of FFmpeg's structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avfilters/core/MediaTime.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

struct AVCodecParameters;
struct AVStream;

namespace qn::av {

enum class StreamKind { Video, Audio, Subpicture };

struct StreamFormat {
    StreamKind kind = StreamKind::Video;
    AVCodecID codec = AV_CODEC_ID_NONE;
    // The container's own codec tag as it stands (a FOURCC, a WAVE format tag,
    // a transport stream type, or 0).
    uint32_t containerTag = 0;
    // A FOURCC for the stream: the container's when it is one, else the usual
    // AVI FOURCC of the codec; 0 when there is none.
    uint32_t fourcc = 0;
    // Audio: the WAVE format tag (1 PCM, 0x50 MPEG, 0x55 MP3, 0xFF AAC,
    // 0x2000 AC-3, 0x161 WMA 2, ...), 0 when the codec has none.
    uint16_t formatTag = 0;
    int64_t bitRate = 0;
    std::vector<uint8_t> extradata;

    // Video.
    int width = 0;
    int height = 0;
    AVRational frameRate{0, 1};                   // 0/1 when the container does not say
    AVRational pictureAspect{0, 1};               // display aspect ratio, reduced
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;  // raw video, or what the decoder gives
    int bitsPerCodedSample = 0;
    // MPEG-1/2 video: the sequence header with its extensions, and the chroma
    // format of the sequence extension (1 4:2:0, 2 4:2:2, 3 4:4:4; 0 none).
    std::vector<uint8_t> sequenceHeader;
    int chromaFormat = 0;
    int profile = -99;  // FFmpeg's profile and level numbers, -99 unknown
    int level = -99;

    // Audio.
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;  // of the coded samples (PCM), 0 when not fixed
    int blockAlign = 0;

    // One picture's duration from the frame rate; 0 when unknown.
    MediaTime FrameDuration() const;
    // FFmpeg's name of the codec.
    std::string CodecName() const;
};

// The description of a demultiplexed stream.
StreamFormat DescribeStream(const AVStream& stream);

// Codec parameters for a decoder opened from a description (the inverse of
// DescribeStream for everything a decoder needs). Null when out of memory.
AVCodecParameters* ToCodecParameters(const StreamFormat& format);

// "ABCD" for a FOURCC whose four characters are printable, else empty.
std::string FourccText(uint32_t fourcc);

}  // namespace qn::av
