// The stream builders: the codec table's indices, the types and rate control
// they give a stream, and the arguments they refuse.
#include <gtest/gtest.h>

#include "tests/platform/wmprofile/RecordingProfileFixture.h"

namespace qn::wm::test {
namespace {

// Calls the stream builders directly on a fresh empty profile for each test and reads the outcome
// back through the stream's getters and its media type. The manager is made while the fixture is
// constructed, before SetUp asks it for the profile. If that request fails, the assertion in SetUp
// keeps the test body from running.
class StreamBuildersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(manager_->CreateEmptyProfile(WMT_VER_9_0, profile_.Put()), S_OK); }

    // GetMediaType fills a plain structure whose format block has to be freed here. The CMediaType
    // makes its own copy of that block first, so the result stays valid after FreeMediaType.
    // Callers must keep the returned object in a local for as long as they use a pointer from
    // Format().
    static CMediaType TypeOf(IWMStreamConfig* stream) {
        ComPtr<IWMMediaProps> props;
        EXPECT_EQ(ComPtr<IWMStreamConfig>(stream).As(&props), S_OK);
        AM_MEDIA_TYPE type{};
        EXPECT_EQ(props->GetMediaType(&type), S_OK);
        CMediaType copy(type);
        FreeMediaType(type);
        return copy;
    }

    ComPtr<IWMProfileManager> manager_ = NewManager();
    ComPtr<IWMProfile> profile_;
};

// Video rows leave format at 0, which is also what the test expects GetCodec to report for a video
// stream.
struct IndexCase {
    bool video;
    DWORD codec;
    DWORD format;  // audio only
    HRESULT result;
};

// Codec and format are accepted only as a matching pair: audio codec 0 goes with 18 and codec 2
// with 21, while the swapped pairs are refused. Audio and video indices are separate, so 4 is
// valid for video but not for audio, and 0 the other way round.
TEST_F(StreamBuildersTest, CodecIndicesOfTheTable) {
    for (const IndexCase& c : {
             IndexCase{false, 0, 18, S_OK},
             IndexCase{false, 2, 21, S_OK},
             IndexCase{false, 0, 21, NS_E_CODEC_UNAVAILABLE},
             IndexCase{false, 2, 18, NS_E_CODEC_UNAVAILABLE},
             IndexCase{false, 4, 0, NS_E_CODEC_UNAVAILABLE},
             IndexCase{true, 4, 0, S_OK},
             IndexCase{true, 0, 0, NS_E_CODEC_UNAVAILABLE},
             IndexCase{true, 5, 0, NS_E_CODEC_UNAVAILABLE},
         }) {
        SCOPED_TRACE(testing::Message() << (c.video ? "video" : "audio") << " codec " << c.codec << " format "
                                        << c.format);
        ComPtr<IWMStreamConfig> stream;
        const HRESULT hr =
            c.video ? CreateVideoStream(stream.Put(), nullptr, profile_.Get(), c.codec, 4200000, kBufferWindow, 360,
                                        288, 25, 30, 8, FALSE, VBR_OFF, 0, 0, 0, kChinese)
                    : CreateAudioStream(stream.Put(), nullptr, profile_.Get(), kBufferWindow, c.codec, c.format, FALSE,
                                        1, kChinese);
        EXPECT_EQ(hr, c.result);
        // A refused call must leave the out pointer empty, and the rest of the loop body relies on
        // that to skip the row.
        EXPECT_EQ(stream.Get() != nullptr, c.result == S_OK);
        if (!stream) {
            continue;
        }
        const CMediaType type = TypeOf(stream.Get());
        // No row uses 99, so a getter that returns S_OK without writing its outputs fails the
        // comparisons below.
        DWORD codec = 99;
        DWORD format = 99;
        ASSERT_EQ(stream->GetCodec(&codec, &format), S_OK);
        EXPECT_EQ(codec, c.codec);
        EXPECT_EQ(format, c.format);
        if (c.video) {
            EXPECT_EQ(type.majortype, MEDIATYPE_Video);
            EXPECT_EQ(type.subtype, MEDIASUBTYPE_WMV2);
            ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
        } else {
            EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
            EXPECT_EQ(type.subtype, MEDIASUBTYPE_WMAUDIO2);
            ASSERT_EQ(type.formattype, FORMAT_WaveFormatEx);
            // The cast is valid only because the format type was asserted just before. That ASSERT
            // ends the whole test, not just this row.
            const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
            EXPECT_EQ(wave->nSamplesPerSec, 48000u);
            EXPECT_EQ(wave->nChannels, 2);
        }
    }
    // Nothing reached the profile: the caller adds the streams.
    DWORD count = 9;
    ASSERT_EQ(profile_->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(StreamBuildersTest, VideoStreamCarriesItsSettings) {
    ComPtr<IWMStreamConfig> stream;
    ASSERT_EQ(CreateVideoStream(stream.Put(), nullptr, profile_.Get(), 4, 4200000, kBufferWindow, 352, 240, 30, 30, 8,
                                TRUE, VBR_QUALITYBASED, 80, 10000000, 0, kChinese),
              S_OK);
    const CMediaType type = TypeOf(stream.Get());
    ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    EXPECT_EQ(info->bmiHeader.biWidth, 352);
    EXPECT_EQ(info->bmiHeader.biHeight, 240);
    // Frame time is in units of 100 ns: 10,000,000 / 30 is 333,333.3, and the fraction is dropped.
    EXPECT_EQ(info->AvgTimePerFrame, 333333);
    EXPECT_EQ(info->dwBitRate, 4200000u);
    EXPECT_EQ(info->bmiHeader.biCompression, Fourcc("WMV2"));

    DWORD value = 0;
    LCID language = 0;
    ASSERT_EQ(stream->GetBufferWindow(&value), S_OK);
    EXPECT_EQ(value, kBufferWindow);
    ASSERT_EQ(stream->GetLanguage(&language), S_OK);
    EXPECT_EQ(language, 2052u);
    BOOL vbr = FALSE;
    VIDEO_VBR_MODE mode = VBR_OFF;
    ASSERT_EQ(stream->GetVBR(&vbr, &mode, &value), S_OK);
    EXPECT_TRUE(vbr);
    EXPECT_EQ(mode, VBR_QUALITYBASED);
    EXPECT_EQ(value, 80u);
    ComPtr<IWMVideoMediaProps> video;
    ASSERT_EQ(stream.As(&video), S_OK);
    LONGLONG spacing = 0;
    ASSERT_EQ(video->GetMaxKeyFrameSpacing(&spacing), S_OK);
    // The builder takes key-frame spacing in seconds and the stream reports it in 100 ns units: 8
    // * 10,000,000 is 80,000,000.
    EXPECT_EQ(spacing, 80000000);
    // This is the picture quality of 30 passed after the frame rate, separate from the VBR quality
    // of 80 read through GetVBR.
    ASSERT_EQ(video->GetQuality(&value), S_OK);
    EXPECT_EQ(value, 30u);
}

TEST_F(StreamBuildersTest, RefusedArguments) {
    ComPtr<IWMStreamConfig> stream;
    // The fixed arguments, together with width 360, 25 frames, VBR off, quality 30 and no info
    // object, match the video row accepted in CodecIndicesOfTheTable. Each call below changes one
    // thing from that row, so the refusal can be put down to it.
    auto video = [&](DWORD width, DWORD fps, BOOL vbr, VIDEO_VBR_MODE mode, DWORD quality, IUnknown* info) {
        return CreateVideoStream(stream.Put(), info, profile_.Get(), 4, 4200000, kBufferWindow, width, 288, fps,
                                 quality, 8, vbr, mode, 0, 0, 0, kChinese);
    };
    EXPECT_EQ(video(0, 25, FALSE, VBR_OFF, 30, nullptr), E_INVALIDARG);
    EXPECT_EQ(video(360, 0, FALSE, VBR_OFF, 30, nullptr), E_INVALIDARG);
    EXPECT_EQ(video(360, 25, TRUE, VBR_OFF, 30, nullptr), E_INVALIDARG);
    EXPECT_EQ(video(360, 25, FALSE, VBR_OFF, 101, nullptr), E_INVALIDARG);
    // The profile serves here only as some non-null IUnknown; the expected code differs from the
    // one for bad values.
    EXPECT_EQ(video(360, 25, FALSE, VBR_OFF, 30, profile_.Get()), E_NOTIMPL);
    // Audio formats of the table are constant bit rate in one pass.
    EXPECT_EQ(CreateAudioStream(stream.Put(), nullptr, profile_.Get(), kBufferWindow, 0, 18, TRUE, 1, kChinese),
              NS_E_CODEC_UNAVAILABLE);
    EXPECT_EQ(CreateAudioStream(stream.Put(), nullptr, profile_.Get(), kBufferWindow, 0, 18, FALSE, 2, kChinese),
              NS_E_CODEC_UNAVAILABLE);
    EXPECT_EQ(CreateAudioStream(stream.Put(), nullptr, nullptr, kBufferWindow, 0, 18, FALSE, 1, kChinese),
              E_INVALIDARG);
    EXPECT_EQ(CreateAudioStream(nullptr, nullptr, profile_.Get(), kBufferWindow, 0, 18, FALSE, 1, kChinese), E_POINTER);
    EXPECT_FALSE(stream);
}

}  // namespace
}  // namespace qn::wm::test
