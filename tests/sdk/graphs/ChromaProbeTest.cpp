// The chroma probe on scripted demultiplexers: the chroma format of the
// sequence extension on the free video outputs, the last pin with one
// deciding; no MPEG-2 format, a header without its start-code prefix, and a
// header length that claims more than the format block holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/com/Runtime.h"
#include "sdk/graphs/FilterGraph.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// A sequence header (12 bytes) followed by a sequence extension whose two
// bytes after 00 00 01 B5 are `first` and `second`.
std::vector<uint8_t> HeaderWithExtension(uint8_t first, uint8_t second) {
    return {0x00, 0x00, 0x01, 0xB3, 0x0B, 0x00, 0x90, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
            0x00, 0x00, 0x01, 0xB5, first, second, 0x00, 0x01, 0x00, 0x00};
}

// MPEG-2 video whose format block holds `bytes` after the header and says
// `claimed` sequence-header bytes (the count of `bytes` when negative).
CMediaType Mpeg2Type(const std::vector<uint8_t>& bytes, long claimed = -1) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    type.SetFormatType(&FORMAT_MPEG2Video);
    const size_t size = Mpeg2VideoInfoSize(bytes.size());
    BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(size));
    std::memset(block, 0, size);
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    info->cbSequenceHeader = claimed < 0 ? static_cast<DWORD>(bytes.size()) : static_cast<DWORD>(claimed);
    if (!bytes.empty()) {
        std::memcpy(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), bytes.data(), bytes.size());
    }
    return type;
}

CMediaType PlainVideo() {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    return type;
}

int32_t Probe(std::vector<PinScript> pins) {
    ComPtr<ScriptedFilter> filter;
    filter.Attach(ScriptedFilter::Create(std::move(pins)));
    return CFilterGraph::ProbeMpegChromaFormat(filter->Filter());
}

PinScript Output(const std::wstring& name, std::vector<CMediaType> types) {
    PinScript p;
    p.name = name;
    p.types = std::move(types);
    return p;
}

TEST(ChromaProbe, ReadsTheChromaFormatOfTheSequenceExtension) {
    struct Case {
        const char* name;
        std::vector<PinScript> pins;
        int32_t expected;
    };
    CMediaType audio(&MEDIATYPE_Audio);
    const Case cases[] = {
        {"4:2:2", {Output(L"Video", {Mpeg2Type(HeaderWithExtension(0x14, 0x84))})}, 2},
        {"4:2:0", {Output(L"Video", {Mpeg2Type(HeaderWithExtension(0x14, 0x82))})}, 1},
        {"4:2:0, low delay", {Output(L"Video", {Mpeg2Type(HeaderWithExtension(0x14, 0x8A))})}, 1},
        {"no MPEG-2 format", {Output(L"Video", {PlainVideo()}), Output(L"Audio", {audio})}, 0},
        {"no extension", {Output(L"Video", {Mpeg2Type({0x00, 0x00, 0x01, 0xB3, 0x0B, 0x00})})}, 0},
        {"the last pin with an extension decides",
         {Output(L"A", {Mpeg2Type(HeaderWithExtension(0x14, 0x84))}),
          Output(L"B", {Mpeg2Type(HeaderWithExtension(0x14, 0x82))}), Output(L"C", {PlainVideo()})},
         1},
        {"only the first video type of a pin counts",
         {Output(L"V", {audio, PlainVideo(), Mpeg2Type(HeaderWithExtension(0x14, 0x84))})},
         0},
        {"no prefix", {Output(L"Video", {Mpeg2Type({0x00, 0x01, 0x01, 0xB3})})}, VFW_E_TYPE_NOT_ACCEPTED},
        {"a header of two bytes", {Output(L"Video", {Mpeg2Type({0x00, 0x00})})}, VFW_E_TYPE_NOT_ACCEPTED},
        {"a header of no bytes", {Output(L"Video", {Mpeg2Type({})})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Probe(c.pins), c.expected);
    }
}

TEST(ChromaProbe, StaysInsideTheFormatBlock) {
    // 200 bytes of block after the header, 4,000 claimed: the search ends at
    // the block's end (the sanitizer build would see a read past it).
    std::vector<uint8_t> bytes(200, 0x00);
    bytes[2] = 0x01;
    bytes[3] = 0xB3;
    EXPECT_EQ(Probe({Output(L"Video", {Mpeg2Type(bytes, 4000)})}), 0);
    // The extension at the block's very end is still read.
    std::vector<uint8_t> tail(bytes);
    const std::vector<uint8_t> extension = {0x00, 0x00, 0x01, 0xB5, 0x14, 0x84};
    std::copy(extension.begin(), extension.end(), tail.end() - 6);
    EXPECT_EQ(Probe({Output(L"Video", {Mpeg2Type(tail, 4000)})}), 2);
    // A claimed length of two bytes has no room for the prefix.
    EXPECT_EQ(Probe({Output(L"Video", {Mpeg2Type(HeaderWithExtension(0x14, 0x84), 2)})}), VFW_E_TYPE_NOT_ACCEPTED);
    // A block shorter than the MPEG-2 header carries no sequence header.
    CMediaType cut = Mpeg2Type(HeaderWithExtension(0x14, 0x84));
    cut.cbFormat = 100;
    EXPECT_EQ(Probe({Output(L"Video", {cut})}), 0);
}

TEST(ChromaProbe, PassesInputPinsAndEndsAtAFailedListing) {
    PinScript input = Output(L"In", {Mpeg2Type(HeaderWithExtension(0x14, 0x84))});
    input.direction = PINDIR_INPUT;
    EXPECT_EQ(Probe({input}), 0);
    PinScript failing = Output(L"Broken", {});
    failing.typesFail = true;
    // A listing that fails ends the walk with what was found before it.
    EXPECT_EQ(Probe({Output(L"A", {Mpeg2Type(HeaderWithExtension(0x14, 0x84))}), failing,
                     Output(L"B", {Mpeg2Type(HeaderWithExtension(0x14, 0x82))})}),
              2);
    EXPECT_EQ(CFilterGraph::ProbeMpegChromaFormat(nullptr), E_POINTER);
}

}  // namespace
