#include "platform/wmprofile/CodecTable.h"

#include "platform/com/Catalogue.h"

namespace qn::wm {

namespace {

// Two audio entries describe one format: the indices that each generation of
// the system's codec list gave 48 kHz stereo at 128 kbit/s.
constexpr CodecFormat kCodecFormats[] = {
    {MEDIATYPE_Audio, 0, 18, MEDIASUBTYPE_WMAUDIO2, 128000, 48000, 2},
    {MEDIATYPE_Audio, 2, 21, MEDIASUBTYPE_WMAUDIO2, 128000, 48000, 2},
    {MEDIATYPE_Video, 4, 0, MEDIASUBTYPE_WMV2, 0, 0, 0},
};

}  // namespace

const CodecFormat* FindCodecFormat(const GUID& kind, DWORD codecIndex, DWORD formatIndex) {
    for (const CodecFormat& f : kCodecFormats) {
        if (f.kind == kind && f.codecIndex == codecIndex && f.formatIndex == formatIndex) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace qn::wm
