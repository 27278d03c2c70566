// What the card's renderers accept, for the renderers that stand in for them
// in tests: YUY2 pictures described by VideoInfo or VideoInfo2, and 16-bit PCM.
#pragma once

#include <cstring>

#include "platform/com/MediaFormats.h"
#include "platform/com/MediaType.h"

namespace qn::graphs::test {

// The picture header of a YUY2 type, or null for any other type.
inline const BITMAPINFOHEADER* Yuy2Header(const CMediaType* type) {
    if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_YUY2) {
        return nullptr;
    }
    if (*type->FormatType() == FORMAT_VideoInfo2 && type->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type->Format())->bmiHeader;
    }
    if (*type->FormatType() == FORMAT_VideoInfo && type->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
    }
    return nullptr;
}

// The wave format of a 16-bit PCM type; false for any other type.
inline bool Pcm16Format(const CMediaType* type, WAVEFORMATEX* format) {
    if (*type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM ||
        type->FormatLength() < sizeof(WAVEFORMATEX)) {
        return false;
    }
    std::memcpy(format, type->Format(), sizeof(*format));
    return format->wBitsPerSample == 16;
}

}  // namespace qn::graphs::test
