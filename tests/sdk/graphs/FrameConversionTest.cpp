// The recorder's conversions without FFmpeg: packed 4:2:2 pictures into planes
// (every byte where it belongs; the 4:2:0 chroma the truncated mean of a row
// pair, with padded rows), and the audio frames cut into slices (three frames
// give five slices with the stamps of the frames their last parts come from,
// the samples unbroken; a stop in the middle of a slice drops it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "imaging/core/WidePaths.h"
#include "sdk/graphs/recorder/FrameConversion.h"

namespace {

using qn::recorder::AudioSlicer;
using qn::recorder::PlanarPicture;

// A packed picture whose bytes tell where they came from.
std::vector<uint8_t> Packed(int width, int height) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 1440);
    return frame;
}

struct Planes {
    Planes(int width, int height, int chromaRows, int pad) {
        const int lines[3] = {width + pad, width / 2 + pad, width / 2 + pad};
        const int rows[3] = {height, chromaRows, chromaRows};
        for (int i = 0; i < 3; ++i) {
            data[i].assign(static_cast<size_t>(lines[i]) * rows[i], 0xEE);
            picture.plane[i] = data[i].data();
            picture.lineSize[i] = lines[i];
        }
    }
    uint8_t At(int plane, int x, int y) const {
        return data[plane][static_cast<size_t>(y) * picture.lineSize[plane] + x];
    }
    std::vector<uint8_t> data[3];
    PlanarPicture picture;
};

// Each case in the plain and 128-bit forms and (where the processor has AVX2)
// the 256-bit form, which must give the same bytes.
TEST(FrameConversion, PackedPixelsSplitIntoExactPlanesOf422And420WithAnyLineSize) {
    struct Case {
        int width, height, pad;
        bool wide = false;
    };
    std::vector<Case> cases;
    for (const bool wide : {false, true}) {
        // 720 and 134 end on a step moved back over the one before, 131 on a pixel without a pair.
        for (const Case c : {Case{720, 576, 0}, Case{720, 576, 48}, Case{16, 6, 5}, Case{134, 4, 7}, Case{131, 4, 2},
                             Case{64, 2, 0}}) {
            cases.push_back({c.width, c.height, c.pad, wide});
        }
    }
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pad " << c.pad << (c.wide ? " wide" : ""));
        qn::imaging::ForceWidePaths(c.wide ? 1 : 0);
        const std::vector<uint8_t> frame = Packed(c.width, c.height);
        const auto packed = [&](int x, int y, int offset) {
            return frame[static_cast<size_t>(y) * c.width * 2 + static_cast<size_t>(x) * 2 + offset];
        };
        Planes p422(c.width, c.height, c.height, c.pad);
        qn::recorder::YuyvToPlanar422(frame.data(), c.width, c.height, p422.picture);
        Planes p420(c.width, c.height, c.height / 2, c.pad);
        qn::recorder::YuyvToPlanar420(frame.data(), c.width, c.height, p420.picture);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                wrong += p422.At(0, x, y) != packed(x, y, 0);
                wrong += p420.At(0, x, y) != packed(x, y, 0);
            }
            for (int x = 0; x < c.width / 2; ++x) {
                wrong += p422.At(1, x, y) != packed(2 * x, y, 1);
                wrong += p422.At(2, x, y) != packed(2 * x + 1, y, 1);
                if (y % 2 == 0) {
                    wrong += p420.At(1, x, y / 2) != ((packed(2 * x, y, 1) + packed(2 * x, y + 1, 1)) >> 1);
                    wrong += p420.At(2, x, y / 2) != ((packed(2 * x + 1, y, 1) + packed(2 * x + 1, y + 1, 1)) >> 1);
                }
            }
            // The padding past each row stays untouched.
            for (int x = c.width; x < c.width + c.pad; ++x) wrong += p422.At(0, x, y) != 0xEE;
        }
        EXPECT_EQ(wrong, 0);
    }
    qn::imaging::ForceWidePaths(-1);
}

TEST(FrameConversion, ChromaOfRowsHolding10And13Averages11) {
    constexpr int kWidth = 8;
    std::vector<uint8_t> frame(kWidth * 2 * 2);
    for (int x = 0; x < kWidth; ++x) {
        frame[2 * x + 1] = 10;               // row 0
        frame[kWidth * 2 + 2 * x + 1] = 13;  // row 1
    }
    Planes p(kWidth, 2, 1, 3);
    qn::recorder::YuyvToPlanar420(frame.data(), kWidth, 2, p.picture);
    for (int x = 0; x < kWidth / 2; ++x) {
        EXPECT_EQ(p.At(1, x, 0), 11);
        EXPECT_EQ(p.At(2, x, 0), 11);
    }
}

// Frames of a queue stand-in: pair i of frame k holds k * 1920 + i on both
// channels. A frame given back is written over at once, as the engine's
// writer may do with a free record.
class Frames : public qn::recorder::AudioFrameSource {
public:
    explicit Frames(int count) {
        for (int k = 0; k < count; ++k) {
            samples_.emplace_back(AudioSlicer::kFramePairs * 2);
            for (uint32_t i = 0; i < AudioSlicer::kFramePairs; ++i) {
                samples_.back()[2 * i] = samples_.back()[2 * i + 1] = static_cast<int16_t>(k * 1920 + i);
            }
            MediaFrame f{};
            f.data = samples_.back().data();
            f.time = k + 1;
            queued_.push_back(f);
        }
    }
    bool Take(MediaFrame* frame) override {
        if (queued_.empty()) return false;
        *frame = queued_.front();
        queued_.pop_front();
        taken_.push_back(*frame);
        return true;
    }
    void GiveBack(const MediaFrame& frame) override {
        ASSERT_FALSE(taken_.empty());
        EXPECT_EQ(frame.data, taken_.front().data) << "the frame taken goes back";
        taken_.pop_front();
        std::fill_n(static_cast<int16_t*>(frame.data), AudioSlicer::kFramePairs * 2, int16_t{-1});
        ++released;
    }
    int released = 0;
    // Frames taken and not given back.
    size_t Held() const { return taken_.size(); }

private:
    std::deque<std::vector<int16_t>> samples_;
    std::deque<MediaFrame> queued_;
    std::deque<MediaFrame> taken_;
};

TEST(AudioSlices, ThreeFramesGiveFiveSlicesStampedByWhereTheirLastPartComesFrom) {
    Frames frames(3);
    AudioSlicer slicer;
    std::vector<int16_t> slice(AudioSlicer::kSlicePairs * 2);
    const int64_t stamps[5] = {1, 2, 2, 3, 3};
    const uint32_t remainders[5] = {768, 1536, 384, 1152, 0};
    // Each frame goes back as soon as its samples are copied.
    const int released[5] = {1, 2, 2, 3, 3};
    int next = 0;
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        int64_t time = -1;
        ASSERT_TRUE(slicer.GetAudioFrame(frames, slice.data(), &time));
        EXPECT_EQ(time, stamps[s]);
        EXPECT_EQ(slicer.Remainder(), remainders[s]);
        EXPECT_EQ(frames.released, released[s]);
        EXPECT_EQ(frames.Held(), 0u) << "no frame is held between slices";
        int broken = 0;
        for (uint32_t i = 0; i < AudioSlicer::kSlicePairs; ++i, ++next) {
            broken += slice[2 * i] != static_cast<int16_t>(next) || slice[2 * i + 1] != static_cast<int16_t>(next);
        }
        EXPECT_EQ(broken, 0) << "the samples run on from slice to slice";
    }
    int64_t time = 0;
    EXPECT_FALSE(slicer.GetAudioFrame(frames, slice.data(), &time)) << "no frame left";
}

TEST(AudioSlices, AStopInTheMiddleOfASliceDropsItAndTheNextStartsOnAWholeFrame) {
    Frames frames(2);
    AudioSlicer slicer;
    std::vector<int16_t> slice(AudioSlicer::kSlicePairs * 2);
    int64_t time = 0;
    ASSERT_TRUE(slicer.GetAudioFrame(frames, slice.data(), &time));
    ASSERT_TRUE(slicer.GetAudioFrame(frames, slice.data(), &time));
    ASSERT_TRUE(slicer.GetAudioFrame(frames, slice.data(), &time));
    EXPECT_EQ(slicer.Remainder(), 384u);
    EXPECT_FALSE(slicer.GetAudioFrame(frames, slice.data(), &time)) << "the second frame's end, then no third";
    EXPECT_EQ(frames.released, 2);
    EXPECT_EQ(slicer.Remainder(), 0u);
}

}  // namespace
