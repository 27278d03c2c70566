// Writes a small media file through libavformat and libavcodec from a recipe:
// numbered (or one-colour) video frames (FrameCode.h), a tone for each audio
// stream and DVD sub-pictures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FrameCode.h"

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
    // The picture's colour (Y, Cb, Cr; mid grey by default) and whether the
    // frame number is painted over it.
    uint8_t fillY = 128, fillU = 128, fillV = 128;
    bool numbered = true;
    // A moving textured picture behind the number instead of the flat colour,
    // so that the coded stream costs a decoder about what camera video does
    // (benchmarks).
    bool moving = false;
    // Above 0: a still checkerboard of black and white squares of that side
    // (from the top left corner, black first) in place of the flat luma, so
    // that a change of the detail anywhere in the picture shows; 8 fills whole
    // coding blocks, which lossy coding keeps nearly exact.
    int checker = 0;
    int id = 0;  // the container's stream id (a transport stream's PID); 0: the muxer's choice
    // Above 0: a flash, the whole picture white, every `flashEvery` frames
    // from the first, and black between (no number painted).
    int flashEvery = 0;
};

struct AudioRecipe {
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string encoder;
    int sampleRate = 48000;
    int channels = 2;
    long bitRate = 0;
    int toneHz = kToneHz;  // the tone of this stream
    int id = 0;            // as the video's
    // Where the sound lies: from `startSeconds` of the file's time for
    // `seconds` of it (0: to the file's end).
    double startSeconds = 0.0;
    double seconds = 0.0;
    // Above 0: silence, with a burst of the tone this long stamped at each
    // whole second of the file's time (from the tone's zero crossing).
    int beepMs = 0;
    // The data runs this fraction ahead of its stamps (negative: behind): a
    // second of stamps holds sampleRate x (1 + drift) samples.
    double drift = 0.0;
};

// A program of a transport stream: its number and the indices of its
// streams (the video first, then the audio streams in their order).
struct ProgramRecipe {
    int number = 1;
    std::vector<int> streams;
};

struct MuxRecipe {
    std::string muxer;  // libavformat's short name
    double seconds = 3.0;
    int frameRate = 25;
    int frameRateBase = 1;  // frames a second = frameRate / frameRateBase (30000 / 1001: 29.97)
    bool hasVideo = false;
    VideoRecipe video;
    std::vector<AudioRecipe> audio;
    // DVD sub-pictures shown at 0.5 s, 1.5 s, ... for 0.8 s each, in
    // `subpictureStreams` streams: the first one's box in the middle of the
    // lower quarter, the others' at the left, above it.
    bool subpictures = false;
    int subpictureStreams = 1;
    CodecOptions muxerOptions;
    // Programs of a transport stream (none: the muxer's one program).
    std::vector<ProgramRecipe> programs;
};

// The luma of pixel (x, y) of a checkerboard of squares of side `side`.
inline uint8_t CheckerLuma(int x, int y, int side) { return ((x / side + y / side) & 1) != 0 ? 235 : 16; }

// Files in the output's size and rate (720 x 576, 25 frames a second),
// `frames` numbered pictures of luma `fillY` with a tone: an MPEG-2 program
// stream ("vob", MPEG-1 layer II sound) and an MP4 file (MPEG-4, AAC).
MuxRecipe OutputProgramStream(int frames, uint8_t fillY, int toneHz = kToneHz);
MuxRecipe OutputMp4(int frames, uint8_t fillY, int toneHz = kToneHz);

// A transport stream of two programs: program kTwoProgramFirst with MPEG-2
// video (`frames` numbered pictures of the size given) and MPEG-1 layer II
// sound, program kTwoProgramSecond with a second sound stream (a tone an
// octave higher), each stream on its PID below.
inline constexpr int kTwoProgramFirst = 1;
inline constexpr int kTwoProgramSecond = 2;
inline constexpr int kTwoProgramVideoPid = 0x100;
inline constexpr int kTwoProgramFirstAudioPid = 0x101;
inline constexpr int kTwoProgramSecondAudioPid = 0x201;
MuxRecipe TwoProgramTransportStream(int frames, int width, int height);

// Writes the file; false with a message in `error` when FFmpeg refuses.
bool WriteMuxRecipe(const MuxRecipe& recipe, const std::string& path, std::string* error);

}  // namespace qn::test
