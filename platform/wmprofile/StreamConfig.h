// The stream configuration object of the profiles, and the values it holds.
//
// A profile keeps its streams as values: it reads a stream handed to it
// through the stream's interfaces (so any implementation may be added) and
// hands out a new object for each request.
#pragma once

#include <string>

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

struct StreamValues {
    GUID type = GUID_NULL;  // the major type
    WORD number = 0;
    std::wstring name;
    DWORD bitrate = 0;
    DWORD bufferWindow = 0;
    LCID language = 0;
    DWORD codecIndex = 0;
    DWORD formatIndex = 0;
    BOOL vbr = FALSE;
    VIDEO_VBR_MODE vbrMode = VBR_OFF;
    DWORD vbrQuality = 0;
    DWORD peakBitrate = 0;
    DWORD peakBufferWindow = 0;
    CMediaType mediaType;
    // Video only.
    LONGLONG keyFrameSpacing = 0;
    DWORD quality = 0;
};

// The longest stream name (its length must fit the name protocol's WORD).
inline constexpr size_t kMaxStreamName = 0xFFFE;
inline constexpr WORD kMaxStreamNumber = 63;

// A new object holding `values`; one reference for the caller.
HRESULT CreateStreamConfig(const StreamValues& values, IWMStreamConfig** config);

// Everything a stream tells through IWMStreamConfig and, when it answers
// them, IWMMediaProps and IWMVideoMediaProps.
HRESULT ReadStreamValues(IWMStreamConfig* config, StreamValues* values);
// The same of stream `index` of a profile.
HRESULT ReadProfileStream(IWMProfile* profile, DWORD index, StreamValues* values);

}  // namespace qn::wm
