/*
 * Builds the container and encoder settings for three kinds of recording. Each function starts
 * from the struct's defaults and overrides some fields; those left alone, such as the zero width
 * and height of the AVI and MPEG settings, keep their default meaning.
 */
#include "platform/avfilters/core/WriterSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/macros.h>
}

namespace qn::av {

namespace {

// MPEG-2 level numbers as libavcodec takes them.
constexpr int kMpeg2HighLevel = 4;
constexpr int kMpeg2MainLevel = 8;
constexpr int kMpeg2MainProfile = 4;
constexpr int kHighLevelFromLines = 720;

}  // namespace

WriterSettings AviWriterSettings() {
    WriterSettings s;
    s.container = "avi";
    s.video.codec = AV_CODEC_ID_RAWVIDEO;
    s.video.pixelFormat = AV_PIX_FMT_YUYV422;
    s.video.codecTag = MKTAG('Y', 'U', 'Y', '2');
    // Raw pictures do not refer to one another, so each is its own group.
    s.video.gop = 1;
    s.audio.codec = AV_CODEC_ID_PCM_S16LE;
    return s;
}

WriterSettings MpegProgramWriterSettings(int height) {
    WriterSettings s;
    s.container = "dvd";
    s.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    s.video.pixelFormat = AV_PIX_FMT_YUV420P;
    s.video.gop = 12;
    s.video.maxBFrames = 2;
    s.video.profile = kMpeg2MainProfile;
    // 720 lines already count as high level, while 576 stay at main level. Rates are in bits a
    // second and the buffers in bits: 1835008 bits are 224 KiB.
    if (height >= kHighLevelFromLines) {
        s.video.level = kMpeg2HighLevel;
        s.video.bitRate = 15000000;
        s.video.maxRate = 20000000;
        s.video.bufferSize = 9781248;
    } else {
        s.video.level = kMpeg2MainLevel;
        s.video.bitRate = 6000000;
        s.video.maxRate = 9000000;
        s.video.bufferSize = 1835008;
    }
    s.audio.codec = AV_CODEC_ID_MP2;
    s.audio.bitRate = 224000;
    return s;
}

WriterSettings AsfWriterSettings(const AsfProfileSettings& profile) {
    WriterSettings s;
    s.container = "asf";
    s.video.codec = AV_CODEC_ID_WMV2;
    s.video.pixelFormat = AV_PIX_FMT_YUV420P;
    s.video.width = profile.width;
    s.video.height = profile.height;
    s.video.bitRate = profile.videoBitRate;
    // A spacing of zero or less falls back to 200 frames, the profile's own default.
    s.video.gop = profile.keyFrameSpacing > 0 ? profile.keyFrameSpacing : 200;
    s.video.constantQuality = profile.constantQuality;
    s.video.quality = profile.quality;
    s.audio.codec = AV_CODEC_ID_WMAV2;
    s.audio.bitRate = profile.audioBitRate;
    return s;
}

}  // namespace qn::av
