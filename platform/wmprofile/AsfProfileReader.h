// What the ASF writer records for a profile: the writer settings of the
// FFmpeg core (wmv2 video at the profile's size, bit rate, key-frame spacing
// and rate control; wmav2 audio), read through the profile's interfaces only.
#pragma once

#include <string>

#include "platform/avfilters/core/WriterSettings.h"
#include "platform/wmprofile/ProfileInterfaces.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace qn::wm {

struct AsfRecording {
    WORD videoStream = 0;  // the streams' numbers in the profile
    WORD audioStream = 0;
    AVRational frameRate{25, 1};  // of the profile's video
    int sampleRate = 48000;       // of its audio
    int channels = 2;
    av::WriterSettings settings;
};

// The recording of a profile of one video and one audio stream, both of the
// codec table. NS_E_INCOMPATIBLE_PROFILE, with the reason in `*why` when it
// is given, for a profile with any other stream, a second stream of a kind,
// a missing one, or a stream whose type or rate control cannot be made; the
// failing result of a profile call as it came.
HRESULT ReadAsfRecording(IWMProfile* profile, AsfRecording* recording, std::string* why = nullptr);

}  // namespace qn::wm
