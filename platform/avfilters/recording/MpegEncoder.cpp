/*
 * Supplies the shared encoding sink with a class id, pin names and audio rate, then picks the line
 * count for its program stream settings from the connected picture.
 */
#include "platform/avfilters/recording/MpegEncoder.h"

#include <algorithm>

#include "platform/avfilters/core/WriterSettings.h"

namespace qn::rec {

namespace {

constexpr int kHighLevelLines = 720;
constexpr int kMainLevelMaxWidth = 720;
constexpr int kMainLevelMaxHeight = 576;
constexpr int kMpegAudioRate = 48000;

}  // namespace

MpegEncoder::MpegEncoder(bool highLevel)
    : EncodingSink(L"MPEG encoder", highLevel ? CLSID_HonestTechMpegEncoder : CLSID_MainConceptMpegEncoder, L"Video",
                   L"Audio", kMpegAudioRate),
      highLevel_(highLevel) {}

HRESULT MpegEncoder::Settings(const std::optional<VideoInput>& video, const std::optional<AudioInput>&,
                              av::WriterSettings* settings) {
    int lines = highLevel_ ? kHighLevelLines : 0;
    if (video) {
        const bool tooLarge = video->format.width > kMainLevelMaxWidth || video->format.height > kMainLevelMaxHeight;
        // On the lower class 720x480 gives 480 lines, 1280x480 is too wide and gives 720, and
        // 1920x1080 gives 1080. Without video, the starting value stands.
        lines = std::max(lines, tooLarge ? std::max(kHighLevelLines, video->format.height) : video->format.height);
    }
    *settings = av::MpegProgramWriterSettings(lines);
    return S_OK;
}

}  // namespace qn::rec
