// The codecs and formats that recording profiles may name, by the indices a
// profile's streams carry: every one is recorded with FFmpeg's Windows Media
// encoders (wmv2 for video, wmav2 for audio). Audio formats are constant bit
// rate in one pass; a video entry takes its size, rate and bit rate from the
// stream.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Types.h"

namespace qn::wm {

struct CodecFormat {
    GUID kind;  // MEDIATYPE_Audio or MEDIATYPE_Video
    DWORD codecIndex;
    DWORD formatIndex;
    GUID subtype;
    // Audio only.
    DWORD bitrate;
    DWORD sampleRate;
    WORD channels;
};

// The entry at those indices, or null: a stream the recording cannot make.
const CodecFormat* FindCodecFormat(const GUID& kind, DWORD codecIndex, DWORD formatIndex);

}  // namespace qn::wm
