// What the recording writers make of their YUY2 and PCM inputs: the container
// and the encoders, with the settings of each writer (AVI with raw streams,
// the MPEG program stream of the MPEG encoders, ASF with Windows Media 8
// video and Windows Media Audio 2).
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace qn::av {

struct VideoEncoding {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;  // what the encoder is fed
    int width = 0;                                   // 0: the input's size
    int height = 0;
    int64_t bitRate = 0;
    int64_t maxRate = 0;
    int bufferSize = 0;  // rate-control buffer, bits
    int gop = 12;
    int maxBFrames = 0;
    int profile = -99;  // FFmpeg's numbers, -99 the encoder's choice
    int level = -99;
    bool constantQuality = false;
    int quality = 0;  // 0..100 when constantQuality
    uint32_t codecTag = 0;
};

struct AudioEncoding {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t bitRate = 0;
};

struct WriterSettings {
    std::string container;  // libavformat's muxer name
    VideoEncoding video;
    AudioEncoding audio;
};

// AVI: raw YUY2 video and 16-bit PCM.
WriterSettings AviWriterSettings();

// MPEG program stream ("dvd" format): MPEG-2 video 4:2:0, GOP 12 with two B
// frames, at high level from 720 lines up; MP2 audio at 224 kbit/s.
WriterSettings MpegProgramWriterSettings(int height);

struct AsfProfileSettings {
    int width = 360;
    int height = 288;
    int64_t videoBitRate = 4200000;
    int keyFrameSpacing = 200;     // frames
    bool constantQuality = false;  // variable bit rate at a quality
    int quality = 0;               // 0..100
    int64_t audioBitRate = 128000;
};

// ASF: Windows Media 8 video scaled to the profile's size, Windows Media
// Audio 2.
WriterSettings AsfWriterSettings(const AsfProfileSettings& profile);

}  // namespace qn::av
