// YUY2 carries pixels in pairs: a picture of an odd width decodes to the even
// width below it, and the output type, the sample size and the bytes of each
// picture agree on that width.
#include <gtest/gtest.h>

#include "tests/platform/avfilters/PlaybackHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/TempDir.h"

namespace qn::av::test {
namespace {

// Writes a one-second MPEG-2 clip for each odd width, opens it through the demultiplexer and
// connects the video decoder. It first walks the types on the decoder's output pins while nothing
// is connected there, then plays the clip into a test sink and looks at what arrived. Both halves
// compare against the same two numbers, the even width and the byte count of one picture.
TEST(OddWidth, AnOddWidthDecodesToTheEvenWidthBelowItInTypeSizeAndStride) {
    qn::test::TempDir folder("qn-odd-width");
    const struct {
        int width;
        int height;
    } sizes[] = {{721, 576}, {353, 288}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        qn::test::MuxRecipe recipe;
        recipe.muxer = "vob";
        recipe.seconds = 1.0;
        recipe.hasVideo = true;
        recipe.video.codec = AV_CODEC_ID_MPEG2VIDEO;
        recipe.video.width = size.width;
        recipe.video.height = size.height;
        recipe.video.bitRate = 4000000;
        const std::string path = folder.path() + "/odd" + std::to_string(size.width) + ".mpg";
        std::string error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;

        SourceChain chain = OpenThrough(CLSID_ElecardMpegDemultiplexer, path);
        ASSERT_EQ(chain.connected, S_OK);
        ComPtr<IBaseFilter> decoder = Create(CLSID_QuarnelMpegVideoDecoder);
        ASSERT_EQ(Connect(PinsOf(chain.demux.Get(), PINDIR_OUTPUT)[0].pin.Get(),
                          PinsOf(decoder.Get(), PINDIR_INPUT)[0].pin.Get()),
                  S_OK);
        // Clearing the lowest bit turns 721 into 720 and 353 into 352. At two bytes a pixel the
        // pictures take 720 x 2 x 576 = 829440 and 352 x 2 x 288 = 202752 bytes.
        const int even = size.width & ~1;
        const LONG picture = even * 2 * size.height;
        // Both types the decoder offers (with and without the picture aspect).
        int offered = 0;
        for (const PinView& out : PinsOf(decoder.Get(), PINDIR_OUTPUT)) {
            ComPtr<IEnumMediaTypes> types;
            ASSERT_EQ(out.pin->EnumMediaTypes(types.Put()), S_OK);
            AM_MEDIA_TYPE* t = nullptr;
            while (types->Next(1, &t, nullptr) == S_OK) {
                // The copy has its own format block, so the enumerated type can be freed at once
                // while Format() stays valid below.
                const CMediaType type(*t);
                DeleteMediaType(t);
                ++offered;
                ASSERT_EQ(*type.Subtype(), MEDIASUBTYPE_YUY2);
                // The bitmap header lies at a different offset in the two structures, so the
                // format type has to pick the cast.
                const bool two = *type.FormatType() == FORMAT_VideoInfo2;
                const BITMAPINFOHEADER& bmi = two ? reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format())->bmiHeader
                                                  : reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader;
                const RECT source = two ? reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format())->rcSource
                                        : reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->rcSource;
                EXPECT_EQ(bmi.biWidth, even);
                EXPECT_EQ(bmi.biHeight, size.height);
                EXPECT_EQ(static_cast<LONG>(bmi.biSizeImage), picture);
                EXPECT_EQ(static_cast<LONG>(type.GetSampleSize()), picture);
                EXPECT_EQ(source.right, even);
            }
        }
        // Also catches an enumeration that yields nothing, which would skip the checks in the
        // loop.
        EXPECT_EQ(offered, 2);

        // A new harness for each size; its destructor stops the filters and disconnects their pins
        // before the next clip is opened.
        Harness h;
        h.Add(chain.source.Get());
        h.Add(chain.demux.Get());
        h.Add(decoder.Get());
        ComPtr<Sink> sink;
        // Attach takes over the reference that Make has already counted.
        sink.Attach(Sink::Make(true));
        h.Add(sink->Filter());
        ASSERT_EQ(ConnectFirst(decoder.Get(), sink->Filter()), S_OK);
        ASSERT_EQ(h.Pause(), S_OK);
        ASSERT_EQ(h.Run(), S_OK);
        // There is one sink, so one completion event ends the wait.
        ASSERT_TRUE(h.WaitComplete(1));
        h.Stop();
        const Sink::Record r = sink->Snapshot();
        EXPECT_EQ(r.width, even);
        EXPECT_EQ(r.sampleSize, picture);
        // Each picture is its height in rows of width x 2 bytes, the numbers
        // in its top rows readable at that stride.
        EXPECT_EQ(r.firstLength, picture);
        EXPECT_EQ(static_cast<int>(r.numbers.size()), 25);
        // The sink reads each number at a stride of twice the width from the type, so rows padded
        // to another length would garble them.
        EXPECT_TRUE(qn::test::RisesByOne(r.numbers));
    }
}

}  // namespace
}  // namespace qn::av::test
