// The MPEG encoders: their own file sink, writing an MPEG program stream
// ("dvd" format) of MPEG-2 video (4:2:0, GOP 12, two B frames) and MP2 audio
// at 224 kbit/s. Two classes: the one for pictures below 720 lines encodes
// at main level, the one from 720 lines up at high level (a picture too
// large for main level is encoded at high level by either).
#pragma once

#include "platform/avfilters/recording/EncodingSink.h"

namespace qn::rec {

class MpegEncoder final : public EncodingSink {
public:
    // The class for pictures from 720 lines up when `highLevel`.
    explicit MpegEncoder(bool highLevel);

protected:
    HRESULT Settings(const std::optional<VideoInput>& video, const std::optional<AudioInput>& audio,
                     av::WriterSettings* settings) override;

private:
    bool highLevel_;
};

}  // namespace qn::rec
