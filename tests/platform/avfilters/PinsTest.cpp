// The module's classes, the file source's probe, and the pins each
// demultiplexer class shows for each kind of file: order, ids and types.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Runtime.h"

#include "platform/com/Registry.h"
#include "platform/com/ServerRegistration.h"
#include "tests/platform/avfilters/PlaybackHarness.h"

namespace qn::av::test {
namespace {

using qn::test::MediaFixture;
using qn::test::MediaFixturePath;

// Works upward from COM registration to pins: class creation and merits, then the file source's
// view of a file's container, then the pins that demultiplexers and file-loading sources offer.
// Tables pair a fixture with its expected subtypes, and the shared harness functions build the
// chain for a row and list its pins. Subpicture pins also depend on values in the current user's
// registry, so that test writes them before it counts. No Harness object owns the chains built
// here, so the tests disconnect both ends themselves. Pin order is checked because callers pick
// pins by index.
TEST(AvFilters, BuiltClassesAreServedAndTheOthersAreNot) {
    for (const GUID* clsid : {&CLSID_AsyncReader,
                              &CLSID_AviSplitter,
                              &CLSID_Mpeg1StreamSplitter,
                              &CLSID_WaveParser,
                              &CLSID_MainConceptStreamParser,
                              &CLSID_MxfDemuxer,
                              &CLSID_FlvSplitter,
                              &CLSID_QuarnelMpegDemultiplexer,
                              &CLSID_QuarnelVobDemux,
                              &CLSID_ElecardMpegDemultiplexer,
                              &CLSID_MpegSplitter,
                              &CLSID_AsfReader,
                              &CLSID_RealMediaSource,
                              &CLSID_ContainerSource,
                              &CLSID_QuarnelMpegVideoDecoder,
                              &CLSID_QuarnelMpegVideoDecoder422,
                              &CLSID_DvVideoDecoder,
                              &CLSID_CanopusDvDecoder,
                              &CLSID_AviDecompressor,
                              &CLSID_H264Decoder,
                              &CLSID_RealVideoDecoder,
                              &CLSID_YuvTransform,
                              &CLSID_DMOWrapperFilter,
                              &CLSID_Ac3Filter,
                              &CLSID_ElecardAudioDecoder,
                              &CLSID_CoreAacAudioDecoder,
                              &CLSID_RealAudioDecoder,
                              &CLSID_FfdsAudioDecoder,
                              &CLSID_AudioRenderer,
                              &CLSID_AviMux,
                              &CLSID_FileWriter,
                              &CLSID_MainConceptMpegEncoder,
                              &CLSID_HonestTechMpegEncoder,
                              &CLSID_AsfWriter,
                              &CLSID_TsSource,
                              &CLSID_TsDemultiplexer}) {
        // Starts as a failure, so S_OK below must have been written by Create.
        HRESULT hr = E_FAIL;
        EXPECT_TRUE(Create(*clsid, &hr)) << qn::com::GuidToUtf8(*clsid);
        EXPECT_EQ(hr, S_OK);
    }
    // "Video Render" is the kit's video renderer, whose module this registry
    // lacks: it is not made either.
    for (const GUID* clsid : {&CLSID_TsVideoRenderer, &CLSID_RealMediaSplitter}) {
        // Starts as success, for the opposite reason: the error has to come from the call.
        HRESULT hr = S_OK;
        EXPECT_FALSE(Create(*clsid, &hr));
        EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    }

    std::vector<qn::com::RegisteredFilter> filters;
    ASSERT_EQ(qn::com::ReadRegisteredFilters(&filters), S_OK);
    // Gives 0 for a class that is not registered. That equals neither MERIT_NORMAL nor
    // MERIT_DO_NOT_USE, so a missing class fails the comparisons below instead of passing by
    // chance.
    auto merit = [&](const GUID& clsid) -> DWORD {
        for (const auto& f : filters) {
            if (f.clsid == clsid) {
                return f.merit;
            }
        }
        return 0;
    };
    EXPECT_EQ(merit(CLSID_H264Decoder), MERIT_NORMAL);
    EXPECT_EQ(merit(CLSID_FfdsAudioDecoder), MERIT_NORMAL);
    EXPECT_EQ(merit(CLSID_AudioRenderer), MERIT_NORMAL);
    EXPECT_EQ(merit(CLSID_ElecardMpegDemultiplexer), MERIT_DO_NOT_USE);
    // Both bounds matter. Above MERIT_DO_NOT_USE the filter may be tried in automatic connection,
    // and below MERIT_NORMAL it comes after the ordinary decoders. The lower bound also rejects
    // the 0 of an unregistered class, which the upper one alone would let through.
    EXPECT_GT(merit(CLSID_YuvTransform), MERIT_DO_NOT_USE);
    EXPECT_LT(merit(CLSID_YuvTransform), MERIT_NORMAL);

    // The three spellings cover a missing dot, a leading dot and upper case, which must all lead
    // to the same source.
    for (const wchar_t* ext : {L"asf", L".WMA", L"wmv"}) {
        CLSID source{};
        EXPECT_EQ(qn::com::FindExtensionSource(ext, &source), S_OK);
        EXPECT_EQ(source, CLSID_AsfReader);
    }
}

// One file and the subtype expected for it. GUID_NULL marks a container the source does not name:
// the load still succeeds and the single output pin still appears.
struct ProbeCase {
    MediaFixture fixture;
    GUID subtype;
};

TEST(FileSource, ReportsTheContainerOfTheFirstBytes) {
    const ProbeCase cases[] = {
        {MediaFixture::Mpeg2Program420, MEDIASUBTYPE_MPEG2_PROGRAM},
        {MediaFixture::Mpeg1System, MEDIASUBTYPE_MPEG1System},
        {MediaFixture::Mpeg1Video, MEDIASUBTYPE_MPEG1Video},
        {MediaFixture::Mp4, MEDIASUBTYPE_MP4},
        {MediaFixture::Transport, MEDIASUBTYPE_MPEG2_TRANSPORT},
        {MediaFixture::AviDv, MEDIASUBTYPE_Avi},
        {MediaFixture::Wav, MEDIASUBTYPE_WAVE},
        {MediaFixture::Matroska, GUID_NULL},
    };
    for (const ProbeCase& c : cases) {
        const std::string path = MediaFixturePath(c.fixture);
        ComPtr<IBaseFilter> source = Create(CLSID_AsyncReader);
        ComPtr<IFileSourceFilter> file;
        ASSERT_EQ(source->QueryInterface(QN_IID_PPV_ARGS(file.Put())), S_OK);
        ASSERT_EQ(file->Load(qn::os::Utf8ToWide(path).c_str(), nullptr), S_OK);
        LPOLESTR name = nullptr;
        AM_MEDIA_TYPE type{};
        ASSERT_EQ(file->GetCurFile(&name, &type), S_OK);
        EXPECT_EQ(std::wstring(name), qn::os::Utf8ToWide(path));
        EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
        EXPECT_EQ(type.subtype, c.subtype) << path;
        // Both results belong to the caller. FreeMediaType releases the format block inside the
        // local variable, whereas DeleteMediaType would also try to free the structure itself.
        CoTaskMemFree(name);
        FreeMediaType(type);
        auto outs = PinsOf(source.Get(), PINDIR_OUTPUT);
        ASSERT_EQ(outs.size(), 1u);
        // The pin has to offer the same subtype that GetCurFile reported, since a demultiplexer
        // sees only the pin.
        EXPECT_EQ(*outs[0].type.Subtype(), c.subtype);
    }

    ComPtr<IBaseFilter> source = Create(CLSID_AsyncReader);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(source->QueryInterface(QN_IID_PPV_ARGS(file.Put())), S_OK);
    // The code is the Win32 "file not found" error, 2, wrapped as an HRESULT of facility 7.
    EXPECT_EQ(file->Load(L"/nonexistent/clip.mpg", nullptr), QnResult(0x80070002u));
    LPOLESTR name = nullptr;
    // After a failed load there is no current file: the call must fail, leave name null, and the
    // source must show no output pin to connect.
    EXPECT_TRUE(FAILED(file->GetCurFile(&name, nullptr)));
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(PinsOf(source.Get(), PINDIR_OUTPUT).empty());
}

// Reads the chroma format out of the sequence header carried in a pin's type. It gives -1 when the
// type is not MPEG-2 video or is too short for the fixed fields, 0 when no sequence extension is
// found, and otherwise the two-bit code, where 1 is 4:2:0 and 2 is 4:2:2.
int ChromaOf(const CMediaType& type) {
    if (*type.FormatType() != FORMAT_MPEG2Video || type.FormatLength() < offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        return -1;
    }
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.Format());
    // The header bytes trail the structure, starting at its last member, so the offset of that
    // member is used and not the structure's size.
    const uint8_t* seq = type.Format() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    const size_t n = info->cbSequenceHeader;
    // The sequence extension: 00 00 01 B5 with extension id 1, chroma in bits 2..1 of its second byte.
    for (size_t i = 0; i + 6 <= n; ++i) {
        // Start code B5 opens other extensions too, so the id in the upper four bits must be 1 as
        // well.
        if (seq[i] == 0 && seq[i + 1] == 0 && seq[i + 2] == 1 && seq[i + 3] == 0xB5 && (seq[i + 4] >> 4) == 1) {
            // A second byte of 0x82 gives 0x41 & 3 = 1, and 0x84 gives 0x42 & 3 = 2.
            return (seq[i + 5] >> 1) & 3;
        }
    }
    return 0;
}

// The length of subtypes is also the expected number of pins. A list of ids must be empty or just
// as long, because the same index runs through both.
struct PinCase {
    MediaFixture fixture;
    const GUID* demux;
    std::vector<GUID> subtypes;     // of the pins in order
    std::vector<std::wstring> ids;  // empty: not checked
    int chroma;                     // of the first pin's MPEG2VIDEOINFO, -1 none
};

TEST(Demultiplexer, ShowsPinsInOrderWithIdsAndTypes) {
    const GUID mp2 = MEDIASUBTYPE_MPEG2_AUDIO;
    const PinCase cases[] = {
        {MediaFixture::Mpeg2Program420,
         &CLSID_ElecardMpegDemultiplexer,
         {MEDIASUBTYPE_MPEG2_VIDEO, mp2},
         {L"000001E0", L"000001C0"},
         1},
        {MediaFixture::Mpeg2Program422, &CLSID_MpegSplitter, {MEDIASUBTYPE_MPEG2_VIDEO, mp2}, {}, 2},
        {MediaFixture::Mpeg1System,
         &CLSID_QuarnelMpegDemultiplexer,
         {MEDIASUBTYPE_MPEG1Video, MEDIASUBTYPE_MPEG1AudioPayload},
         {L"000001E0", L"000001C0"},
         -1},
        {MediaFixture::AviMpeg4, &CLSID_AviSplitter, {FourccGuid("XVID"), MEDIASUBTYPE_MP3}, {}, -1},
        {MediaFixture::AviDv, &CLSID_AviSplitter, {FourccGuid("dvsd"), MEDIASUBTYPE_PCM}, {}, -1},
        {MediaFixture::Wav, &CLSID_WaveParser, {MEDIASUBTYPE_PCM}, {}, -1},
        {MediaFixture::Mp2, &CLSID_Mpeg1StreamSplitter, {MEDIASUBTYPE_MPEG1AudioPayload}, {}, -1},
        {MediaFixture::Mxf, &CLSID_MxfDemuxer, {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_PCM}, {}, 1},
        {MediaFixture::VobSubpicture,
         &CLSID_QuarnelMpegDemultiplexer,
         {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_DOLBY_AC3},
         {},
         1},
    };
    for (const PinCase& c : cases) {
        SourceChain chain = OpenThrough(*c.demux, MediaFixturePath(c.fixture));
        ASSERT_EQ(chain.connected, S_OK) << qn::test::MediaFixtureInfo(c.fixture).name;
        auto outs = PinsOf(chain.demux.Get(), PINDIR_OUTPUT);
        // Asserted before the loop, which would otherwise index past the expected lists when a
        // demultiplexer shows extra pins.
        ASSERT_EQ(outs.size(), c.subtypes.size()) << qn::test::MediaFixtureInfo(c.fixture).name;
        for (size_t i = 0; i < outs.size(); ++i) {
            EXPECT_EQ(*outs[i].type.Subtype(), c.subtypes[i]) << qn::test::MediaFixtureInfo(c.fixture).name << " " << i;
            if (!c.ids.empty()) {
                EXPECT_EQ(outs[i].id, c.ids[i]);
            }
        }
        // A chroma of -1 skips the check; it is not compared with the -1 that ChromaOf can return.
        if (c.chroma >= 0) {
            EXPECT_EQ(ChromaOf(outs[0].type), c.chroma);
        }
        // Pins can be disconnected only while their filter is stopped.
        chain.source->Stop();
        auto ins = PinsOf(chain.demux.Get(), PINDIR_INPUT);
        // Disconnect acts on the pin it is called on, so each end needs its own call. Losing its
        // input must also make the demultiplexer drop the output pins it built for that file.
        ins[0].pin->Disconnect();
        PinsOf(chain.source.Get(), PINDIR_OUTPUT)[0].pin->Disconnect();
        EXPECT_TRUE(PinsOf(chain.demux.Get(), PINDIR_OUTPUT).empty());
    }
}

TEST(Demultiplexer, SourcesLoadTheirFile) {
    struct Case {
        MediaFixture fixture;
        const GUID* clsid;
        std::vector<GUID> subtypes;
    };
    const Case cases[] = {
        {MediaFixture::Wmv, &CLSID_AsfReader, {FourccGuid("WMV2"), MEDIASUBTYPE_WMAUDIO2}},
        {MediaFixture::Wma, &CLSID_AsfReader, {MEDIASUBTYPE_WMAUDIO2}},
        {MediaFixture::RealMedia, &CLSID_RealMediaSource, {MEDIASUBTYPE_RV20, MEDIASUBTYPE_DNET}},
        {MediaFixture::Mp4, &CLSID_ContainerSource, {FourccGuid("avc1"), MEDIASUBTYPE_AAC}},
        {MediaFixture::Matroska, &CLSID_ContainerSource, {FourccGuid("H264"), MEDIASUBTYPE_DOLBY_AC3}},
    };
    for (const Case& c : cases) {
        HRESULT hr = E_FAIL;
        ComPtr<IBaseFilter> source = LoadSource(*c.clsid, MediaFixturePath(c.fixture), &hr);
        // Asserted first because LoadSource gives a null filter when loading fails.
        ASSERT_EQ(hr, S_OK) << qn::test::MediaFixtureInfo(c.fixture).name;
        auto outs = PinsOf(source.Get(), PINDIR_OUTPUT);
        ASSERT_EQ(outs.size(), c.subtypes.size()) << qn::test::MediaFixtureInfo(c.fixture).name;
        for (size_t i = 0; i < outs.size(); ++i) {
            EXPECT_EQ(*outs[i].type.Subtype(), c.subtypes[i]) << qn::test::MediaFixtureInfo(c.fixture).name;
        }
        // These classes open the file themselves, so no input pin may appear.
        EXPECT_TRUE(PinsOf(source.Get(), PINDIR_INPUT).empty());
    }
    HRESULT hr = S_OK;
    // The class itself can be created, so the error seen here comes from Load and not from Create.
    EXPECT_FALSE(LoadSource(CLSID_AsfReader, "/nonexistent/clip.wmv", &hr));
    EXPECT_EQ(hr, QnResult(0x80070002u));
}

TEST(Demultiplexer, TwentyAudioStreamsGetTwentyPinsInIdOrder) {
    SourceChain chain =
        OpenThrough(CLSID_ElecardMpegDemultiplexer, MediaFixturePath(MediaFixture::ProgramStream20Audio));
    ASSERT_EQ(chain.connected, S_OK);
    auto outs = PinsOf(chain.demux.Get(), PINDIR_OUTPUT);
    // One video pin and twenty audio pins.
    ASSERT_EQ(outs.size(), 21u);
    EXPECT_EQ(*outs[0].type.Type(), MEDIATYPE_Video);
    for (size_t i = 1; i < outs.size(); ++i) {
        EXPECT_EQ(*outs[i].type.Type(), MEDIATYPE_Audio);
        // The first audio pin follows the video pin, which leads the list whatever its id, so
        // comparison starts with the second audio pin.
        if (i > 1) {
            // Ids are compared as text, which matches numeric order for hex numbers of equal width
            // such as 000001C0 and 000001C1. The strict comparison also rejects a repeated id.
            EXPECT_LT(outs[i - 1].id, outs[i].id);
        }
    }
    PinsOf(chain.demux.Get(), PINDIR_INPUT)[0].pin->Disconnect();
    PinsOf(chain.source.Get(), PINDIR_OUTPUT)[0].pin->Disconnect();
}

// Creates the key if needed and stores the value as a DWORD. The function returns void because
// ASSERT macros require it, and a failed one leaves only this function, not the calling test.
void SetSubpictureSetting(const wchar_t* path, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, L"Subpicture support", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Builds a new chain on each call, so the demultiplexer meets the registry values as they stand at
// that moment. It returns a number, which rules out ASSERT macros, hence the EXPECT checks.
int SubpicturePins(REFCLSID demux) {
    SourceChain chain = OpenThrough(demux, MediaFixturePath(MediaFixture::VobSubpicture));
    EXPECT_EQ(chain.connected, S_OK);
    int count = 0;
    for (const PinView& p : PinsOf(chain.demux.Get(), PINDIR_OUTPUT)) {
        if (*p.type.Subtype() == MEDIASUBTYPE_DVD_SUBPICTURE) {
            ++count;
            EXPECT_EQ(*p.type.Type(), MEDIATYPE_Video);
        }
    }
    PinsOf(chain.demux.Get(), PINDIR_INPUT)[0].pin->Disconnect();
    PinsOf(chain.source.Get(), PINDIR_OUTPUT)[0].pin->Disconnect();
    return count;
}

TEST(Demultiplexer, SubpicturePinsFollowEachClassRule) {
    // The key ends in the name of the running program, cut from argv[0] after its last slash.
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is used.
    const std::wstring elecard = L"Software\\Elecard\\Elecard MPEG Demultiplexer\\" +
                                 qn::os::Utf8ToWide(::testing::internal::GetArgvs()[0].substr(
                                     ::testing::internal::GetArgvs()[0].rfind('/') + 1));
    const wchar_t* mainConcept = L"Software\\MainConcept\\MainConcept MPEG Demultiplexes\\Default";
    // Both values are written first, so settings left by an earlier run cannot change the counts.
    SetSubpictureSetting(elecard.c_str(), 0);
    SetSubpictureSetting(mainConcept, 0);
    EXPECT_EQ(SubpicturePins(CLSID_ElecardMpegDemultiplexer), 0);
    SetSubpictureSetting(elecard.c_str(), 1);
    EXPECT_EQ(SubpicturePins(CLSID_ElecardMpegDemultiplexer), 1);
    // The Elecard value is 1 here and the other still 0, which shows that this class does not
    // follow the Elecard key.
    EXPECT_EQ(SubpicturePins(CLSID_MpegSplitter), 0);
    SetSubpictureSetting(mainConcept, 1);
    EXPECT_EQ(SubpicturePins(CLSID_MpegSplitter), 1);
    // Switching back to 0 shows that the value counts at each opening and is not kept from the
    // first one.
    SetSubpictureSetting(elecard.c_str(), 0);
    EXPECT_EQ(SubpicturePins(CLSID_ElecardMpegDemultiplexer), 0);
    // The MainConcept value is still 1 here, and this class shows no subpicture pin in spite of
    // it.
    EXPECT_EQ(SubpicturePins(CLSID_QuarnelMpegDemultiplexer), 0);

    SourceChain vob = OpenThrough(CLSID_QuarnelVobDemux, MediaFixturePath(MediaFixture::VobSubpicture));
    ASSERT_EQ(vob.connected, S_OK);
    auto outs = PinsOf(vob.demux.Get(), PINDIR_OUTPUT);
    // The same file gives video and audio pins through other classes; this one shows the
    // subpicture stream alone.
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(*outs[0].type.Subtype(), MEDIASUBTYPE_DVD_SUBPICTURE);
    PinsOf(vob.demux.Get(), PINDIR_INPUT)[0].pin->Disconnect();
    PinsOf(vob.source.Get(), PINDIR_OUTPUT)[0].pin->Disconnect();
}

}  // namespace
}  // namespace qn::av::test
