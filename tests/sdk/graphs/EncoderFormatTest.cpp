// The encoder format of the recording graph's writer: without a writer, with
// one that is not connected or has no stream configuration, and with a toy
// writer that answers IAMStreamConfig in either video format block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/graph/DeviceInterfaces.h"
#include "platform/graph/Renderer.h"
#include "tests/sdk/graphs/RecordingGraphSupport.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Checks how the recording graph writes rate, frame time and aspect into its writer's format.
// ToyWriter keeps one media type: GetFormat hands out a copy, SetFormat replaces it, and the test
// reads it back through Format. The tests put the toy in the graph's writer slot through access
// and call SetEncoderFormat. The count in sets tells a refused change from one that was written.
constexpr CLSID kToyWriterClass = Guid("{7A41C2E3-5B6D-4E8F-9A0B-1C2D3E4F5A61}");

// A writer whose format the test sets and reads: it takes any video.
class ToyWriter final : public CBaseRenderer, public IAMStreamConfig {
public:
    explicit ToyWriter(bool secondHeader) : CBaseRenderer(kToyWriterClass, L"toy writer", nullptr, &made_) {
        format_.majortype = MEDIATYPE_Video;
        format_.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
        if (secondHeader) {
            format_.SetFormatType(&FORMAT_VideoInfo2);
            auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(format_.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
            // Zeroed so that a field nobody writes reads as 0 later. The width of 720 is the one
            // value set beforehand, and it has to survive a format change.
            std::memset(info, 0, sizeof(*info));
            info->bmiHeader.biWidth = 720;
        } else {
            format_.SetFormatType(&FORMAT_VideoInfo);
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format_.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
            std::memset(info, 0, sizeof(*info));
            info->bmiHeader.biWidth = 720;
        }
    }
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // The stream configuration is the one interface added here; every other request goes on to
        // the base renderer.
        if (riid == IID_IAMStreamConfig) {
            return GetInterface(static_cast<IAMStreamConfig*>(this), object);
        }
        return CBaseRenderer::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->majortype == MEDIATYPE_Video ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++sets;
        // The assignment copies the format block too, so the caller keeps and frees its own media
        // type.
        format_ = *type;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override {
        std::lock_guard<std::mutex> hold(lock_);
        *type = CreateMediaType(&format_);
        // The caller owns the copy and must free it with DeleteMediaType.
        return *type != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) override { return E_NOTIMPL; }

    template <class Header>
    Header Format() {
        std::lock_guard<std::mutex> hold(lock_);
        // Header must be the type that the constructor chose, since the block is cast without a
        // check. It is returned by value, so the copy is made while the lock is held.
        return *reinterpret_cast<const Header*>(format_.Format());
    }

    int sets = 0;

private:
    HRESULT made_ = S_OK;
    std::mutex lock_;
    CMediaType format_;
};

RecorderConfiguration Configuration(uint32_t kbits, uint32_t aspect) {
    RecorderConfiguration c{};
    c.recorderType = 1;
    c.bitRate = kbits;
    c.aspect = aspect;
    return c;
}

using EncoderFormat = RecorderGraph;

TEST_F(EncoderFormat, WithoutAWriterThereIsNothingToSet) {
    // Having no writer counts as success, unlike a writer that cannot be set, which gives 0 in the
    // next test.
    EXPECT_EQ(graph.SetEncoderFormat(Configuration(2000, 1), 0, 0), 1);
}

TEST_F(EncoderFormat, AWriterWithoutConnectedInputOrStreamConfigurationFails) {
    ComPtr<ToyWriter> toy(new ToyWriter(true));
    ASSERT_EQ(graph.AddFilter(toy.Get(), L"toy writer"), S_OK);
    access.writer() = ComPtr<IBaseFilter>(toy.Get());
    // The toy does answer IAMStreamConfig, but its input is not connected. That is enough to fail
    // before SetFormat is reached.
    EXPECT_EQ(graph.SetEncoderFormat(Configuration(2000, 1), 0, 0), 0);
    EXPECT_EQ(toy->sets, 0);
    // The writer slot holds its own reference, so it is cleared as well as the graph entry before
    // a real writer is opened.
    access.writer().Reset();
    ASSERT_EQ(graph.RemoveFilter(toy.Get()), 1);

    // The MPEG encoder records with settings of its own: no stream configuration.
    ASSERT_EQ(Open("one.mpg", CFilterGraph::kWriterMpeg), 1);
    EXPECT_EQ(graph.SetEncoderFormat(Configuration(2000, 1), 0, 0), 0);
}

TEST_F(EncoderFormat, TheFormatGetsTheRateTheFrameTimeAndTheAspect) {
    struct Case {
        bool secondHeader;
        uint32_t kbits;
        uint32_t aspect;
        BOOL result;
        DWORD bitRate;  // 0: unchanged
        DWORD aspectX;
        DWORD aspectY;
    };
    // The rate is multiplied by 1,000: 2000 gives 2000000. The largest that fits is 4294967,
    // giving 4294967000 against a limit of 4294967295; one more gives 4294968000 and is refused.
    // Aspect 1 becomes 4:3 and aspect 2 becomes 16:9.
    const Case cases[] = {
        {true, 2000, 1, 1, 2000000, 4, 3},
        {true, 8000, 2, 1, 8000000, 16, 9},
        {true, 4294967, 1, 1, 4294967000u, 4, 3},
        // kbit/s x 1,000 beyond the 32-bit field: nothing is set.
        {true, 4294968, 1, 0, 0, 0, 0},
        {false, 6000, 2, 1, 6000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kbits);
        // The push sources of an opening of no writer kind, and the toy in the writer's place.
        ASSERT_EQ(graph.RecorderClose(), 1);
        // The opening reports failure, yet it leaves the video push source in place, and the
        // connection below relies on that.
        EXPECT_EQ(Open("x.out", 4), 0);
        ComPtr<ToyWriter> toy(new ToyWriter(c.secondHeader));
        ASSERT_EQ(graph.AddFilter(toy.Get(), L"toy writer"), S_OK);
        access.writer() = ComPtr<IBaseFilter>(toy.Get());
        // Needed before the call under test, because a writer without a connected input is
        // refused.
        ASSERT_EQ(graph.ConnectFiltersByMajorType(access.videoPushSource().Get(), toy.Get(), MEDIATYPE_Video), S_OK);

        EXPECT_EQ(graph.SetEncoderFormat(Configuration(c.kbits, c.aspect), 7, 9), c.result);
        EXPECT_EQ(toy->sets, c.result ? 1 : 0);
        if (c.secondHeader) {
            const auto info = toy->Format<VIDEOINFOHEADER2>();
            EXPECT_EQ(info.dwBitRate, c.bitRate);
            // The field counts units of 100 ns, so 400000 is 40 ms, or 25 frames a second. A
            // refused rate leaves the frame time at 0 as well: the format is changed as a whole or
            // not at all.
            EXPECT_EQ(info.AvgTimePerFrame, c.result ? 400000 : 0);
            EXPECT_EQ(info.dwPictAspectRatioX, c.aspectX);
            EXPECT_EQ(info.dwPictAspectRatioY, c.aspectY);
            EXPECT_EQ(info.bmiHeader.biWidth, 720);
        } else {
            // VIDEOINFOHEADER has no aspect fields, so the aspect asked for is dropped without
            // failing the call, and the row's zeros are not compared.
            const auto info = toy->Format<VIDEOINFOHEADER>();
            EXPECT_EQ(info.dwBitRate, c.bitRate);
            EXPECT_EQ(info.AvgTimePerFrame, 400000);
            EXPECT_EQ(info.bmiHeader.biWidth, 720);
        }
    }
}

}  // namespace
