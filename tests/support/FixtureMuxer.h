// Writes a small media file through libavformat and libavcodec from a recipe:
// numbered video frames (FrameCode.h), tone audio and DVD sub-pictures.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

namespace qn::test {

using CodecOptions = std::vector<std::pair<std::string, std::string>>;

struct VideoRecipe {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string encoder;  // encoder by name when the codec's default is not wanted
    int width = 352;
    int height = 288;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int gop = 12;
    int maxBFrames = 0;
    long bitRate = 0;       // 0: the encoder's default
    unsigned codecTag = 0;  // container FOURCC, 0: the muxer's choice
    CodecOptions options;
    // A moving textured picture behind the number instead of flat grey, so
    // that the coded stream costs a decoder about what camera video does
    // (benchmarks).
    bool moving = false;
};

struct AudioRecipe {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string encoder;
    int sampleRate = 48000;
    int channels = 2;
    long bitRate = 0;
};

struct MuxRecipe {
    std::string muxer;  // libavformat's short name
    double seconds = 3.0;
    int frameRate = 25;
    int frameRateBase = 1;  // frames a second = frameRate / frameRateBase (30000 / 1001: 29.97)
    bool hasVideo = false;
    VideoRecipe video;
    std::vector<AudioRecipe> audio;
    // DVD sub-pictures shown at 0.5 s, 1.5 s, ... for 0.8 s each.
    bool subpictures = false;
    CodecOptions muxerOptions;
};

// Writes the file; false with a message in `error` when FFmpeg refuses.
bool WriteMuxRecipe(const MuxRecipe& recipe, const std::string& path, std::string* error);

}  // namespace qn::test
