// The media-type message: the major type, subtype and format type by name,
// "Unknown" for any other; every subtype it knows by its own name; the box
// reaches the debug sink and the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/com/Catalogue.h"
#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/MediaTypeText.h"
#include "tests/support/TempDir.h"

using qn::graphs::MediaTypeText;

namespace {

// The other members stay zero, so the type owns no format block and needs no freeing.
AM_MEDIA_TYPE TypeOf(const GUID& major, const GUID& subtype, const GUID& format) {
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = subtype;
    type.formattype = format;
    return type;
}

// Finds an identifier by its textual name, or gives null when the catalogue has none.
const GUID* CatalogueEntry(const std::string& name) {
    // Iterating by reference matters: the returned pointer must point into the table, not into a
    // loop copy that is gone after the return.
    for (const qn::com::CatalogueEntry& e : qn::com::kCatalogue) {
        if (name == e.name) {
            return &e.value;
        }
    }
    return nullptr;
}

// Each part is looked up on its own, so an unknown one does not hide the other two. The whole text
// is compared, including the missing space after "Format Type :".
TEST(DXGraphMediaTypeText, NamesTheThreePartsAndUnknownForAnyOther) {
    // An identifier that matches none of the named types; it stands in for the format type in one
    // row and for the major type in another.
    const GUID other = Guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    const struct {
        AM_MEDIA_TYPE type;
        const char* text;
    } kCases[] = {
        {TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_YUY2, other), "Media Type : Audio, Subtype : YUY2, Format Type :Unknown"},
        {TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_PROGRAM, FORMAT_VideoInfo),
         "Media Type : Video, Subtype : MPEG2_PROGRAM, Format Type :VideoInfo"},
        {TypeOf(MEDIATYPE_Stream, MEDIASUBTYPE_MP3, FORMAT_WaveFormatEx),
         "Media Type : Stream, Subtype : Unknown, Format Type :WaveFormatEx"},
        {TypeOf(other, MEDIASUBTYPE_MPEG1VideoCD, FORMAT_VideoInfo2),
         "Media Type : Unknown, Subtype : MPEG1VideoCD, Format Type :Unknown"},
        {TypeOf(GUID_NULL, GUID_NULL, GUID_NULL), "Media Type : Unknown, Subtype : Unknown, Format Type :Unknown"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(MediaTypeText(c.type), c.text);
    }
}

// Ties the message to the catalogue: "RGB24" is looked up as MEDIASUBTYPE_RGB24, and the text for
// that value must say "Subtype : RGB24". A subtype mapped to its neighbour's name would fail here.
// A subtype added to the message needs its name in this list to be covered.
TEST(DXGraphMediaTypeText, EverySubtypeItKnowsIsNamedAfterItsIdentity) {
    const char* const kNames[] = {
        "MPEG2_PROGRAM",
        "MPEG2_TRANSPORT",
        "MPEG2_TRANSPORT_STRIDE",
        "MPEG1Packet",
        "MPEG1Payload",
        "MPEG1SystemStream",
        "MPEG1System",
        "MPEG1Video",
        "MPEG1VideoCD",
        "RGB1",
        "RGB4",
        "RGB8",
        "RGB565",
        "RGB555",
        "RGB24",
        "RGB32",
        "ARGB32",
        "AYUV",
        "UYVY",
        "Y411",
        "Y41P",
        "Y211",
        "YUY2",
        "YVYU",
        "YUYV",
        "PCM",
        "MPEG2_AUDIO",
        "DVD_LPCM_AUDIO",
        "DRM_Audio",
        "IEEE_FLOAT",
        "DOLBY_AC3",
        "DOLBY_AC3_SPDIF",
        "RAW_SPORT",
        "SPDIF_TAG_241h",
    };
    for (const char* name : kNames) {
        const GUID* subtype = CatalogueEntry(std::string("MEDIASUBTYPE_") + name);
        // Stops the test on a name the catalogue lacks, because the next step dereferences the
        // pointer.
        ASSERT_NE(subtype, nullptr) << name;
        EXPECT_EQ(MediaTypeText(TypeOf(MEDIATYPE_Video, *subtype, FORMAT_VideoInfo)),
                  std::string("Media Type : Video, Subtype : ") + name + ", Format Type :VideoInfo");
    }
}

TEST(DXGraphMediaTypeText, TheBoxReachesTheDebugSinkAndTheLog) {
    qn::test::TempDir folder("qn-graphs");
    ::setenv("QN_LOG_DIR", folder.path().c_str(), 1);
    CLogWriter& log = GetLogWriter();
    // Opened only after QN_LOG_DIR is set, so that the log goes to the temporary folder, which is
    // removed with the test.
    ASSERT_EQ(log.OpenNamed(L"mediatype"), 1u);

    // The capture has to be running before the box is shown, and stopping it hands back the text
    // gathered in between.
    qn::os::StartDebugCapture();
    CDXGraph graph;
    graph.ShowMediaType(TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx));
    const std::string said = qn::os::StopDebugCapture();
    const std::string text = "Media Type : Audio, Subtype : PCM, Format Type :WaveFormatEx";
    // The box is expected under the host program's title, which depends on the running test binary
    // and is therefore asked for and not written out.
    EXPECT_NE(said.find("MessageBox [" + qn::os::HostProgramTitle() + "]: " + text), std::string::npos) << said;

    // The log is read back without being closed first, so the check holds only if the line has
    // already reached the file by the time ShowMediaType returns.
    std::ifstream in(log.GetPath(), std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find(text), std::string::npos) << written.str();
    ::unsetenv("QN_LOG_DIR");
}

}  // namespace
