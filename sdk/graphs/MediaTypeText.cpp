// The media-type message: names of the major types, subtypes and format types
// it knows, and the message box that shows them.
#include "sdk/graphs/MediaTypeText.h"

#include "platform/com/Catalogue.h"
#include "platform/os/Os.h"
#include "sdk/graphs/DXGraph.h"

namespace {

// Builds a one-line description of a media type and shows it in a message box. MediaTypeText looks
// up three GUIDs in three fixed tables through NameOf, and ShowMediaType passes the finished
// string to the box. The tables hold pointers to GUIDs and string literals, so a lookup copies no
// GUID.
struct Named {
    const GUID* id;
    const char* name;
};

// clang-format off
#define QN_NAMED_SUBTYPE(name) Named{&MEDIASUBTYPE_##name, #name}
// Tested in this order.
const Named kSubtypes[] = {
    QN_NAMED_SUBTYPE(MPEG2_PROGRAM), QN_NAMED_SUBTYPE(MPEG2_TRANSPORT), QN_NAMED_SUBTYPE(MPEG2_TRANSPORT_STRIDE),
    QN_NAMED_SUBTYPE(MPEG1Packet), QN_NAMED_SUBTYPE(MPEG1Payload), QN_NAMED_SUBTYPE(MPEG1SystemStream),
    QN_NAMED_SUBTYPE(MPEG1System), QN_NAMED_SUBTYPE(MPEG1Video), QN_NAMED_SUBTYPE(MPEG1VideoCD),
    QN_NAMED_SUBTYPE(RGB1), QN_NAMED_SUBTYPE(RGB4), QN_NAMED_SUBTYPE(RGB8), QN_NAMED_SUBTYPE(RGB565),
    QN_NAMED_SUBTYPE(RGB555), QN_NAMED_SUBTYPE(RGB24), QN_NAMED_SUBTYPE(RGB32), QN_NAMED_SUBTYPE(ARGB32),
    QN_NAMED_SUBTYPE(AYUV), QN_NAMED_SUBTYPE(UYVY), QN_NAMED_SUBTYPE(Y411), QN_NAMED_SUBTYPE(Y41P),
    QN_NAMED_SUBTYPE(Y211), QN_NAMED_SUBTYPE(YUY2), QN_NAMED_SUBTYPE(YVYU), QN_NAMED_SUBTYPE(YUYV),
    QN_NAMED_SUBTYPE(PCM), QN_NAMED_SUBTYPE(MPEG2_AUDIO), QN_NAMED_SUBTYPE(DVD_LPCM_AUDIO),
    QN_NAMED_SUBTYPE(DRM_Audio), QN_NAMED_SUBTYPE(IEEE_FLOAT), QN_NAMED_SUBTYPE(DOLBY_AC3),
    QN_NAMED_SUBTYPE(DOLBY_AC3_SPDIF), QN_NAMED_SUBTYPE(RAW_SPORT), QN_NAMED_SUBTYPE(SPDIF_TAG_241h),
};
#undef QN_NAMED_SUBTYPE
// clang-format on

const Named kMajorTypes[] = {
    {&MEDIATYPE_Video, "Video"},
    {&MEDIATYPE_Audio, "Audio"},
    {&MEDIATYPE_Stream, "Stream"},
};

// Only these two have names here: a type with FORMAT_VideoInfo2 prints as "Unknown".
const Named kFormatTypes[] = {
    {&FORMAT_VideoInfo, "VideoInfo"},
    {&FORMAT_WaveFormatEx, "WaveFormatEx"},
};

// N is deduced from the array, so a row added to a table is searched with no count to update. The
// result is never null, so the caller can append it unchecked.
template <std::size_t N>
const char* NameOf(const Named (&table)[N], const GUID& id) {
    for (const Named& n : table) {
        // Compares GUID values, not addresses: the caller's id is a member of its own media type.
        if (*n.id == id) {
            return n.name;
        }
    }
    return "Unknown";
}

}  // namespace

namespace qn::graphs {

std::string MediaTypeText(const AM_MEDIA_TYPE& type) {
    // The leading std::string makes each + join text, as two plain char pointers cannot be added.
    return std::string("Media Type : ") + NameOf(kMajorTypes, type.majortype) +
           ", Subtype : " + NameOf(kSubtypes, type.subtype) + ", Format Type :" + NameOf(kFormatTypes, type.formattype);
}

}  // namespace qn::graphs

void CDXGraph::ShowMediaType(const AM_MEDIA_TYPE& type) {
    // A box of the program, as the framework's own message boxes are.
    qn::os::MessageBox(qn::graphs::MediaTypeText(type), qn::os::HostProgramTitle());
}
