// The outside filters as the graph builders use them, through the graph
// object: one row per class id, each added under the name its builder gives
// it, fed from a file source loaded with a fixture where it takes one, and
// checked with the pin search or interface its builder relies on. The
// transport-stream graph's filters: the source's control interface and its
// output, the demultiplexer's input taking that output, and "Video Render"
// answering the video renderer's interface (here the test renderer serves its
// class id, as it serves the kit's).
#include <gtest/gtest.h>

#include <cstddef>

#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/os/Os.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/platform/graph/ToyFilters.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using qn::test::MediaFixture;
using namespace qn::graphs::test;

namespace {

// Each row of the table adds one filter class to a fresh graph under its builder's name, and the
// row's check then picks the steps that try it. Filters checked for their output pins are first
// given a file, either by loading it themselves or through a connected source. Decoders are
// instead wired between an upstream pin and a renderer, and the remaining checks need no media
// file, only an interface or a bare connection. The order is fixed: add the filter, compare the
// graph's names while it stands alone, feed it, run the check, close the graph. A separate test
// covers the one converter that has to be drawn in between two other filters.
enum class Check {
    MainVideoMpeg2,   // a demultiplexer: main video of FORMAT_MPEG2Video with its sequence extension, and audio
    VideoAndAudio,    // free outputs of both major types
    SubpictureVideo,  // more than one free video output (the sub-picture streams)
    AudioOutputs,     // free outputs of the audio major type
    DecodesVideo,     // the upstream video pin into it, its output into the video renderer
    DecodesAudio,     // the upstream audio pin into it, its output into the audio renderer
    DecoderControl,   // IQuarnelVideoDecoder as the builders set it up
    NoDecoderControl,
    FileSink,         // IFileSinkFilter
    SourceControl,    // ITsSourceControl, and an output of a transport stream
    TransportInput,   // an input that takes the TS source's output
    RendererControl,  // IQuarnelVideoRenderer
};

// One case of the table. The first four fields are given by each row; the defaults of the rest
// mean a program stream read by the plain file source with no splitter after it.
struct Row {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores only.
    const char* name;
    const CLSID* clsid;
    const wchar_t* graphName;
    Check check;
    // Rows whose check reads no file, such as the encoders and the transport-stream filters, keep
    // this default without using it.
    MediaFixture fixture = MediaFixture::Mpeg2Program420;
    // Where its input comes from: a self-loading source of this class, or the
    // file source followed by this splitter (null: the file source alone).
    const CLSID* source = nullptr;
    // Set where a decoder needs an elementary stream that the file source alone cannot offer. A
    // row that names a splitter but no source passes nullptr for the source to reach this field.
    const CLSID* splitter = nullptr;
};

// A class may have several rows when several things are asked of it: both MPEG video decoders have
// one row for decoding and one for their control interface. As an example of the input fields, the
// Ac3Filter row names a container source and no splitter, so its audio pin is taken straight from
// that source, while the CanopusDvDecoder row takes its video pin from the AVI splitter behind the
// file source.
const Row kRows[] = {
    {"ElecardDemultiplexer", &CLSID_ElecardMpegDemultiplexer, L"Elecard MPEG Demultiplexer", Check::MainVideoMpeg2},
    {"MpegSplitter", &CLSID_MpegSplitter, L"MPEG-Splitter", Check::MainVideoMpeg2},
    {"QuarnelDemultiplexer", &CLSID_QuarnelMpegDemultiplexer, L"Quarnel MPEG Demultiplexer", Check::VideoAndAudio,
     MediaFixture::Mpeg1System},
    {"VobDemux", &CLSID_QuarnelVobDemux, L"Quarnel Vob Demux", Check::SubpictureVideo, MediaFixture::VobSubpicture},
    {"MxfDemuxer", &CLSID_MxfDemuxer, L"MXF Demuxer", Check::VideoAndAudio, MediaFixture::Mxf},
    {"FlvSplitter", &CLSID_FlvSplitter, L"FLV Splitter", Check::VideoAndAudio, MediaFixture::Flv},
    {"RealMediaSource", &CLSID_RealMediaSource, L"RealMedia Source", Check::VideoAndAudio, MediaFixture::RealMedia,
     &CLSID_RealMediaSource},
    {"ContainerSource", &CLSID_ContainerSource, L"AsyncReader", Check::VideoAndAudio, MediaFixture::Mp4,
     &CLSID_ContainerSource},
    {"StreamParser", &CLSID_MainConceptStreamParser, L"MainConcept Stream Parser", Check::AudioOutputs,
     MediaFixture::Mp2},
    {"MpegVideoDecoder", &CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder", Check::DecodesVideo,
     MediaFixture::Mpeg2Program420, nullptr, &CLSID_MpegSplitter},
    {"MpegVideoDecoderControl", &CLSID_QuarnelMpegVideoDecoder, L"Mpeg Video Decoder", Check::DecoderControl},
    {"MpegVideoDecoder422", &CLSID_QuarnelMpegVideoDecoder422, L"Quarnel MPEG Video Decoder", Check::DecodesVideo,
     MediaFixture::Mpeg2Program422, nullptr, &CLSID_MpegSplitter},
    {"MpegVideoDecoder422Control", &CLSID_QuarnelMpegVideoDecoder422, L"Quarnel MPEG Video Decoder",
     Check::NoDecoderControl},
    {"H264Decoder", &CLSID_H264Decoder, L"H264 Decoder", Check::DecodesVideo, MediaFixture::Mp4,
     &CLSID_ContainerSource},
    {"CanopusDvDecoder", &CLSID_CanopusDvDecoder, L"CanopusDv Video Decoder", Check::DecodesVideo, MediaFixture::AviDv,
     nullptr, &CLSID_AviSplitter},
    {"RealVideoDecoder", &CLSID_RealVideoDecoder, L"RealVideo Decoder", Check::DecodesVideo, MediaFixture::RealMedia,
     &CLSID_RealMediaSource},
    {"Ac3Filter", &CLSID_Ac3Filter, L"AC3 Filter", Check::DecodesAudio, MediaFixture::Matroska, &CLSID_ContainerSource},
    {"ElecardAudioDecoder", &CLSID_ElecardAudioDecoder, L"Elecard Audio Decoder", Check::DecodesAudio,
     MediaFixture::Mpeg2Program420, nullptr, &CLSID_MpegSplitter},
    {"AacDecoder", &CLSID_CoreAacAudioDecoder, L"CoreAACAudio Decoder", Check::DecodesAudio, MediaFixture::Mp4,
     &CLSID_ContainerSource},
    {"RealAudioDecoder", &CLSID_RealAudioDecoder, L"RMAudio Decoder", Check::DecodesAudio, MediaFixture::RealMedia,
     &CLSID_RealMediaSource},
    {"FallbackAudioDecoder", &CLSID_FfdsAudioDecoder, L"FFDSAudio Decoder", Check::DecodesAudio, MediaFixture::Flv,
     nullptr, &CLSID_FlvSplitter},
    {"EncoderBelow720", &CLSID_MainConceptMpegEncoder, L"MainConcept Mpeg Encoder", Check::FileSink},
    {"Encoder720AndMore", &CLSID_HonestTechMpegEncoder, L"HonestTech Mpeg Encoder", Check::FileSink},
    {"TsSource", &CLSID_TsSource, L"TS Source", Check::SourceControl},
    {"TsDemultiplexer", &CLSID_TsDemultiplexer, L"Demux", Check::TransportInput},
    {"TsVideoRenderer", &CLSID_TsVideoRenderer, L"Video Render", Check::RendererControl},
};

// Tells whether a media type carries an MPEG-2 sequence header followed by a sequence extension.
// An MPEG-1 style header without the extension gives false, even inside an MPEG-2 format block.
bool HasSequenceExtension(const AM_MEDIA_TYPE& type) {
    // The size test covers the fields in front of dwSequenceHeader, so cbSequenceHeader can be
    // read below; an empty format block is turned away here as well.
    if (type.formattype != FORMAT_MPEG2Video || type.cbFormat < offsetof(MPEG2VIDEOINFO, dwSequenceHeader)) {
        return false;
    }
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(type.pbFormat);
    const uint8_t* seq = type.pbFormat + offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    const size_t n = info->cbSequenceHeader;
    // The header bytes must open with the sequence header start code 00 00 01 B3.
    if (n < 8 || seq[0] != 0 || seq[1] != 0 || seq[2] != 1 || seq[3] != 0xB3) {
        return false;
    }
    // The scan starts behind the first start code and stops while five bytes are still left to
    // read. With n = 8 it does not run at all; with n = 9 it looks once, at bytes 4 to 8.
    for (size_t i = 4; i + 4 < n; ++i) {
        // B5 starts any extension; the upper half of the next byte says which one. 0x14 gives 1,
        // the sequence extension, while 0x23 gives 2 and the scan goes on.
        if (seq[i] == 0 && seq[i + 1] == 0 && seq[i + 2] == 1 && seq[i + 3] == 0xB5 && (seq[i + 4] >> 4) == 1) {
            return true;
        }
    }
    return false;
}

// The result code of the search is dropped: callers test the pointer, which is empty when no free
// output of that major type was found.
ComPtr<IPin> FreePinOf(IBaseFilter* filter, const GUID& major) {
    ComPtr<IPin> pin;
    CDXGraph::FindFreePinOfMajorType(filter, PINDIR_OUTPUT, &major, pin.Put());
    return pin;
}

// The filter the row's input comes from, added to the graph: a source loaded
// with the fixture, and its splitter when the row names one.
ComPtr<IBaseFilter> Upstream(CFilterGraph& graph, const Row& row) {
    const std::wstring path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(row.fixture));
    // Without a source class of its own, the row is read by the plain file source.
    const CLSID& sourceClass = row.source != nullptr ? *row.source : CLSID_AsyncReader;
    ComPtr<IBaseFilter> source;
    // The checks here are EXPECTs because an ASSERT can only leave a function that returns void. A
    // missing file interface is reported by the empty result below, which the callers assert on.
    EXPECT_EQ(graph.AddFilterByCLSID(sourceClass, L"AsyncReader", source.Put()), S_OK);
    ComPtr<IFileSourceFilter> file;
    EXPECT_EQ(source.As(&file), S_OK);
    if (!file) {
        return nullptr;
    }
    // The file is loaded before anything is connected, since what a file source can offer depends
    // on its file.
    EXPECT_EQ(file->Load(path.c_str(), nullptr), S_OK);
    if (row.splitter == nullptr) {
        return source;
    }
    // From here on the splitter stands for the whole input: it is returned in place of the source,
    // so that callers search its pins for the video or audio stream.
    ComPtr<IBaseFilter> splitter;
    EXPECT_EQ(graph.AddFilterByCLSID(*row.splitter, L"Splitter", splitter.Put()), S_OK);
    EXPECT_EQ(graph.ConnectFilters(source.Get(), splitter.Get()), S_OK);
    return splitter;
}

class OutsideFilters : public ::testing::TestWithParam<Row> {};

TEST_P(OutsideFilters, ServeWhatTheirBuildersRelyOn) {
    const Row& row = GetParam();
    // An ASSERT that fails inside the lambda leaves only the lambda, which ends the row because
    // nothing follows it in the test body.
    OnThread([&row] {
        // Declared before every interface pointer of the row, so those references are dropped
        // before the graph object is destroyed.
        CFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        ComPtr<IBaseFilter> filter;
        const HRESULT added = graph.AddFilterByCLSID(*row.clsid, row.graphName, filter.Put());
        ASSERT_EQ(added, S_OK);
        // Compared before any source or renderer is added: the list must hold exactly this one
        // name, which shows that the filter kept it and brought no other filter along.
        EXPECT_EQ(FilterNames(graph), std::vector<std::wstring>{row.graphName});

        // The class ids are compared by value. The RealMediaSource and ContainerSource rows name
        // themselves as source and load the file directly; the AacDecoder row also names the
        // container source but is not one, so it gets its input later.
        const bool isSource = row.source != nullptr && *row.source == *row.clsid;
        if (isSource) {
            ComPtr<IFileSourceFilter> file;
            ASSERT_EQ(filter.As(&file), S_OK) << "sources offer IFileSourceFilter";
            const std::wstring path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(row.fixture));
            ASSERT_EQ(file->Load(path.c_str(), nullptr), S_OK);
        }
        // These checks look at output pins, so the filter needs its input first. The decoder
        // checks build their own input in the switch, because they must choose which upstream pin
        // to connect.
        const bool feeds = row.check == Check::MainVideoMpeg2 || row.check == Check::VideoAndAudio ||
                           row.check == Check::SubpictureVideo || row.check == Check::AudioOutputs;
        if (feeds && !isSource) {
            ComPtr<IBaseFilter> source = Upstream(graph, row);
            ASSERT_TRUE(source);
            // Asserted, because the pin searches below would say nothing useful about a filter
            // that has no input.
            ASSERT_EQ(graph.ConnectFilters(source.Get(), filter.Get()), S_OK);
        }

        switch (row.check) {
            case Check::MainVideoMpeg2: {
                ComPtr<IPin> video;
                ASSERT_EQ(CDXGraph::FindMainVideoPin(filter.Get(), video.Put()), S_OK);
                ComPtr<IEnumMediaTypes> types;
                ASSERT_EQ(video->EnumMediaTypes(types.Put()), S_OK);
                AM_MEDIA_TYPE* type = nullptr;
                // Only the first type the pin offers is looked at, so the type with the sequence
                // extension has to come first.
                ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
                // An EXPECT, so that a failure still reaches the release of the type. The
                // enumerator hands over both the structure and its format block, and the caller
                // has to free them.
                EXPECT_TRUE(HasSequenceExtension(*type));
                DeleteMediaType(type);
                EXPECT_TRUE(FreePinOf(filter.Get(), MEDIATYPE_Audio));
                break;
            }
            case Check::VideoAndAudio:
                EXPECT_TRUE(FreePinOf(filter.Get(), MEDIATYPE_Video));
                EXPECT_TRUE(FreePinOf(filter.Get(), MEDIATYPE_Audio));
                break;
            case Check::SubpictureVideo: {
                // One video-major pin per sub-picture stream of the file.
                int count = 0;
                CMediaType type;
                // Plain pointers, as the search fills an array; each pin it returns carries a
                // reference that this case must give back.
                IPin* pins[CDXGraph::kPinListCapacity] = {};
                ASSERT_EQ(CDXGraph::CollectFreePinsOfMajorTypeEx(filter.Get(), PINDIR_OUTPUT, MEDIATYPE_Video, &type,
                                                                 &count, pins, CDXGraph::kPinListCapacity),
                          S_OK);
                // This and the next check are EXPECTs, so the loop that releases the pins runs
                // even when one of them fails.
                EXPECT_EQ(count, qn::test::MediaFixtureInfo(row.fixture).subpictureStreams);
                EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_DVD_SUBPICTURE);
                for (int i = 0; i < count; ++i) pins[i]->Release();
                break;
            }
            case Check::AudioOutputs:
                EXPECT_TRUE(FreePinOf(filter.Get(), MEDIATYPE_Audio));
                break;
            case Check::DecodesVideo:
            // Both kinds share one path: take a pin of the upstream filter, connect it to the
            // decoder, then connect the decoder to the matching renderer.
            case Check::DecodesAudio: {
                const bool video = row.check == Check::DecodesVideo;
                ComPtr<IBaseFilter> upstream = Upstream(graph, row);
                ASSERT_TRUE(upstream);
                ComPtr<IPin> out;
                if (video) {
                    // Video goes through the main video search rather than the first free pin, as
                    // an upstream filter can have more than one video output. Audio takes the free
                    // pin that is found.
                    ASSERT_EQ(CDXGraph::FindMainVideoPin(upstream.Get(), out.Put()), S_OK);
                } else {
                    out = FreePinOf(upstream.Get(), MEDIATYPE_Audio);
                    ASSERT_TRUE(out);
                }
                // The input side is connected before the output side, because a decoder's output
                // format normally follows from the input type it has accepted.
                EXPECT_EQ(graph.ConnectPinToFilter(out.Get(), filter.Get()), S_OK);
                ComPtr<IBaseFilter> renderer;
                // The renderer joins only after the input is connected, so it cannot be picked as
                // a target for the upstream pin.
                ASSERT_EQ(graph.AddFilterByCLSID(video ? CLSID_QuarnelVideoRenderer : CLSID_QuarnelAudioRenderer,
                                                 L"renderer", renderer.Put()),
                          S_OK);
                EXPECT_EQ(graph.ConnectFilters(filter.Get(), renderer.Get()), S_OK);
                break;
            }
            // The calls are made on a decoder with no pin connected, so it has to accept its
            // settings before it has seen any stream.
            case Check::DecoderControl: {
                ComPtr<IQuarnelVideoDecoder> control;
                ASSERT_EQ(filter.As(&control), S_OK);
                EXPECT_EQ(control->SetBrightness(0.0f), S_OK);
                EXPECT_EQ(control->SetContrast(1.0f), S_OK);
                EXPECT_EQ(control->SetHue(0.0f), S_OK);
                EXPECT_EQ(control->SetSaturation(1.0f), S_OK);
                EXPECT_EQ(control->SetSwitchA(1), S_OK);
                EXPECT_EQ(control->SetSwitchB(1), S_OK);
                EXPECT_EQ(control->SetSwitchC(1), S_OK);
                EXPECT_EQ(control->SetDecoding(1), S_OK);
                break;
            }
            case Check::NoDecoderControl: {
                ComPtr<IQuarnelVideoDecoder> control;
                // The exact code is compared, so a query that fails for another reason does not
                // pass as a missing interface.
                EXPECT_EQ(filter.As(&control), E_NOINTERFACE);
                break;
            }
            // Only the interface is asked for; no file name is set and nothing is encoded.
            case Check::FileSink: {
                ComPtr<IFileSinkFilter> sink;
                EXPECT_EQ(filter.As(&sink), S_OK);
                break;
            }
            case Check::SourceControl: {
                ComPtr<ITsSourceControl> control;
                ASSERT_EQ(filter.As(&control), S_OK);
                // One accepted and one refused value for each setting: card 0 but not 16, and 188
                // bytes, the length of an MPEG transport packet, but not 187.
                EXPECT_EQ(control->SetCardIndex(0), S_OK);
                EXPECT_EQ(control->SetCardIndex(16), E_INVALIDARG);
                EXPECT_EQ(control->SetPacketSize(188), S_OK);
                EXPECT_EQ(control->SetPacketSize(187), E_INVALIDARG);
                EXPECT_EQ(control->SetLogWriter(nullptr), S_OK);
                // Starts at a value other than the expected 0, so a call that reports success
                // without writing the status is noticed.
                LONG status = -1;
                EXPECT_EQ(control->GetStatus(&status), S_OK);
                EXPECT_EQ(status, 0) << "not running";
                EXPECT_TRUE(FreePinOf(filter.Get(), MEDIATYPE_Stream));
                break;
            }
            case Check::TransportInput: {
                ComPtr<IBaseFilter> source;
                // The real source class is used rather than a file, and it is connected without
                // being started, so this checks that the two agree on a type and not that data
                // flows.
                ASSERT_EQ(graph.AddFilterByCLSID(CLSID_TsSource, L"TS Source", source.Put()), S_OK);
                EXPECT_EQ(graph.ConnectFilters(source.Get(), filter.Get()), S_OK);
                EXPECT_FALSE(FreePinOf(filter.Get(), MEDIATYPE_Video)) << "no pins before a stream arrives";
                break;
            }
            case Check::RendererControl: {
                ComPtr<IQuarnelVideoRenderer> control;
                EXPECT_EQ(filter.As(&control), S_OK);
                break;
            }
        }
        // Reached by every check that did not stop at an ASSERT, since each case only breaks out
        // of the switch.
        graph.Close();
    });
}

// The row's name completes the test's name, which can be used to run one filter alone, as in
// FilterGraphOutsideFilters/OutsideFilters.ServeWhatTheirBuildersRelyOn/VobDemux.
INSTANTIATE_TEST_SUITE_P(FilterGraphOutsideFilters, OutsideFilters, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// "YUV Transform" in the graph is taken between a UYVY source and a renderer
// that takes only YUY2.
TEST(FilterGraphOutsideFiltersConverter, TheYuvTransformStandsBetweenUyvyAndYuy2) {
    OnThread([] {
        CFilterGraph graph(0, 0);
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        ComPtr<IBaseFilter> converter;
        // The converter is only added to the graph, never connected by hand; the connection made
        // further down has to find it there.
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_YuvTransform, L"YUV Transform", converter.Put()), S_OK);
        const CMediaType uyvy = qn::graph::test::VideoType(MEDIASUBTYPE_UYVY);
        ComPtr<ScriptedFilter> source;
        // Attach takes over the reference that Create returns instead of adding another one.
        source.Attach(ScriptedFilter::Create(Outputs({L"Out"}, {uyvy})));
        ASSERT_EQ(graph.AddFilter(source->Filter(), L"UYVY source"), S_OK);
        ComPtr<IBaseFilter> renderer;
        ASSERT_EQ(graph.AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"QNVQ8K VideoRenderer", renderer.Put()), S_OK);

        // A single call from source to renderer. As their types do not match, it can succeed only
        // with a filter in between.
        EXPECT_EQ(graph.ConnectFilters(source->Filter(), renderer.Get()), S_OK);
        ComPtr<IBaseFilter> before;
        ASSERT_EQ(CDXGraph::GetNeighbourFilter(renderer.Get(), PINDIR_INPUT, before.Put()), S_OK);
        // Walking back from the renderer's input must lead to the very object added above, not to
        // another instance of the same class.
        EXPECT_EQ(before.Get(), converter.Get());
        // The three are the source, the converter and the renderer.
        EXPECT_EQ(FilterNames(graph).size(), 3u) << "no other filter was brought in";
        graph.Close();
    });
}

}  // namespace
