// The frame cadence: sample times in against frames out (time, flags, size
// word, rectangles, the export used), the 29.97 and 23.976 conversions
// against references written from their rules, what the picture copy leaves
// in the card frame, and the samples that send nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/filters/CadenceRig.h"

namespace {

using namespace qn::filters;
using namespace qn::filters::test;

// One period of the 25 frames-a-second output: 40 ms in units of 100 ns, the unit of all sample
// and frame times here.
constexpr int64_t F = 400000;
// It is 250 whole periods of F, so a sample starting here lies on the 40 ms grid, and expected
// times counted from it in steps of F need no rounding.
constexpr int64_t kBase = 100000000;  // the first sample's start

// What one hand-over must carry. The flags default to 0, so {time} alone stands for a frame inside
// a run.
struct Out {
    int64_t time;
    uint32_t rebase = 0;
    uint32_t end = 0;
};

// One row of the table: sample starts in feeding order, and the frames that must come out. The two
// lists may differ in length, because a rate conversion drops or adds frames.
struct CadenceCase {
    const char* name;
    CadenceSettings settings;
    std::vector<int64_t> starts;
    std::vector<Out> frames;
    ExchangePath path = ExchangePath::Render0;
};

// gtest finds this by argument-dependent lookup and prints the name for a failing case; without it
// the parameter would be shown as raw bytes.
void PrintTo(const CadenceCase& c, std::ostream* out) { *out << c.name; }

// The source rectangle covers the whole picture. The destination is the same for every size, so
// the table test can compare its left edge with 8 and its bottom with 560.
CadenceSettings Picture(int32_t width, int32_t height, int64_t frameTime, float rate) {
    CadenceSettings s;
    s.width = width;
    s.height = height;
    s.frameTime = frameTime;
    s.frameRate = rate;
    s.source = QnRect{0, 0, width, height};
    s.destination = QnRect{8, 16, 712, 560};
    return s;
}

std::vector<int64_t> Regular(int count, int64_t step, int64_t from = kBase) {
    std::vector<int64_t> v;
    for (int k = 0; k < count; ++k) v.push_back(from + k * step);
    return v;
}

// Frames at `first`, `first` + F, ... with the re-base flag on the first.
std::vector<Out> Stamped(int count, int64_t first) {
    std::vector<Out> v;
    for (int k = 0; k < count; ++k) v.push_back({first + k * F, k == 0 ? 1u : 0u});
    return v;
}

// Frames at the samples' starts and `offset`, or at the periods of the 40 ms
// grid nearest those times.
std::vector<Out> AtStarts(const std::vector<int64_t>& starts, int64_t offset = 0, bool onGrid = false) {
    std::vector<Out> v;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const int64_t t = starts[k] + offset;
        // Adding half a period before the integer division rounds to the nearest period, and a tie
        // goes up: kBase + 200000 gives 100400000 / 400000 = 251, one period after kBase, while
        // kBase + 100220 stays at 250.
        v.push_back({onGrid ? (t + F / 2) / F * F : t, k == 0 ? 1u : 0u});
    }
    return v;
}

// Ten regular samples and then four more, all later by `jump`. The first ten frames are the plain
// cadence; `after` has to name the four frames that follow, one for each shifted sample, or the
// count check fails.
CadenceCase JumpCase(const char* name, int64_t jump, std::vector<Out> after) {
    CadenceCase c{name, Picture(720, 576, F, kRate25), Regular(10, F), Stamped(10, kBase + F)};
    for (int j = 10; j < 14; ++j) c.starts.push_back(kBase + j * F + jump);
    for (const Out& o : after) c.frames.push_back(o);
    return c;
}

std::vector<CadenceCase> Cases() {
    std::vector<CadenceCase> cases;
    cases.push_back({"Regular25", Picture(720, 576, F, kRate25), Regular(6, F), Stamped(6, kBase + F)});
    // Off the 40 ms grid: at the period nearest the frame's time, the grid's
    // next one from half a period on.
    cases.push_back({"OffTheGridGoesToTheNearestPeriod", Picture(720, 576, F, kRate25), Regular(3, F, kBase + 100220),
                     Stamped(3, kBase + F)});
    cases.push_back({"HalfAPeriodOffGoesToTheNextPeriod", Picture(720, 576, F, kRate25), Regular(3, F, kBase + F / 2),
                     Stamped(3, kBase + 2 * F)});
    // After the jump of 300 ms: two irregular steps keep the cadence, the
    // third finds the regular start 260 ms away from it and takes it: its
    // picture goes a frame after its own time, as the first one did (on the
    // grid: 8.5 periods on, the next period).
    const int64_t jumped = kBase + 12 * F + 3000000;
    // In periods after kBase: the jump is 7.5, so the third shifted sample starts at 19.5. One
    // period later is 20.5, and the tie goes up to 21, which is jumped + F + F / 2. The stamps
    // thus leap from 12 to 21 here.
    cases.push_back(JumpCase("AJumpBeyondFiveFramesResynchronises", 3000000,
                             {{kBase + 11 * F}, {kBase + 12 * F}, {jumped + F + F / 2}, {jumped + 2 * F + F / 2}}));
    // The samples move by 5 whole periods, yet the stamps run on from 11 to 14 periods after kBase
    // as if there had been no gap.
    cases.push_back(JumpCase("ASmallJumpKeepsTheCadence", 2000000,
                             {{kBase + 11 * F}, {kBase + 12 * F}, {kBase + 13 * F}, {kBase + 14 * F}}));
    {
        // One frame more than samples: the 25th sample has to send two, because by then the slower
        // source has fallen a whole output period behind. The24SecondFrameIsTheSecondBlend checks
        // the pictures of these two.
        CadenceCase c{"Rate24SendsTwentyFiveForTwentyFour", Picture(720, 576, kFrameTime24, kRate24),
                      Regular(25, kFrameTime24), Stamped(26, kBase + F)};
        cases.push_back(c);
    }
    {
        // The first of the seven samples only fills a field and sends nothing; the six after it
        // send five frames, stamped F apart with no hole where a picture gave none.
        CadenceCase c{"FieldConversionSendsFiveOfSix", Picture(720, 480, kFrameTime2997, kRate2997),
                      Regular(7, kFrameTime2997), Stamped(5, kBase + F)};
        cases.push_back(c);
    }
    {
        // Unconverted, four samples give four frames. Their starts lie about 0, 333667, 667334 and
        // 1001001 after kBase, and rounding puts them on periods 0, 1, 2 and 3, so no two stamps
        // coincide.
        const auto starts = Regular(4, kFrameTime2997);
        cases.push_back({"WiderThan720IsNotConverted", Picture(800, 480, kFrameTime2997, kRate2997), starts,
                         AtStarts(starts, 0, true)});
    }
    {
        CadenceSettings s = Picture(720, 480, kFrameTime2997, kRate2997);
        // The format code is the one thing that differs from FieldConversionSendsFiveOfSix, so it
        // alone must turn the conversion off.
        s.sourceFormat = 71;
        const auto starts = Regular(4, kFrameTime2997);
        cases.push_back({"Code71PassesTheTimes", s, starts, AtStarts(starts, 0, true)});
    }
    {
        CadenceSettings s = Picture(720, 480, kFrameTime2997, kRate2997);
        s.videoStandard = 0;
        const auto starts = Regular(4, kFrameTime2997);
        // Off the 25 frames-a-second output: off the grid too.
        cases.push_back({"Standard0StepsByTheFrameTime", s, starts, AtStarts(starts, kFrameTime2997)});
    }
    {
        CadenceSettings s = Picture(720, 576, F, kRate25);
        // On this path the stamps count from timeBase and the samples' own starts do not show in
        // them: the samples begin at kBase, but the first frame is due one period after
        // 5000000000.
        s.outputPath = 2;
        s.timeBase = 5000000000;
        cases.push_back(
            {"Path2StartsAtTheTimeBase", s, Regular(3, F), Stamped(3, 5000000000 + F), ExchangePath::RenderCapture});
        // The capture path keeps its times off the grid.
        s.timeBase = 5000000123;
        // Both the time base and the sample starts are off the grid here. Only the 123 of the time
        // base may appear in the stamps; rounding would remove it, and use of the starts would
        // bring in the 100220.
        CadenceCase c{"Path2KeepsTimesOffTheGrid", s, Regular(3, F, kBase + 100220), Stamped(3, 5000000123 + F),
                      ExchangePath::RenderCapture};
        cases.push_back(c);
    }
    // Both channel numbers must lead to the same export, with the stamps of the regular cadence.
    for (int32_t channel : {1, 2}) {
        CadenceSettings s = Picture(352, 288, F, kRate25);
        s.channel = channel;
        cases.push_back({channel == 1 ? "Channel1GoesToRender1" : "Channel2GoesToRender1", s, Regular(2, F),
                         Stamped(2, kBase + F), ExchangePath::Render1});
    }
    return cases;
}

class CadenceCases : public ::testing::TestWithParam<CadenceCase> {};

// Runs one row on a new rig, so no cadence history carries over from another row. The samples are
// fed first and the recorded hand-overs are compared afterwards.
TEST_P(CadenceCases, SampleTimesGiveTheseFrames) {
    const CadenceCase& c = GetParam();
    CadenceRig rig;
    rig.settings = c.settings;
    // A card number other than 0, so that a card lost on the way to the export shows up in the
    // check of got[k].card.
    rig.settings.card = 3;
    rig.cadence.StartStreaming();
    for (std::size_t k = 0; k < c.starts.size(); ++k) ASSERT_EQ(rig.Feed(int(k), c.starts[k]), S_OK);
    const std::vector<HandOver> got = rig.script.HandOvers();
    // This must be an ASSERT: the loop below indexes c.frames by the position in `got`.
    ASSERT_EQ(got.size(), c.frames.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        const MediaFrame& r = got[k].record;
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(r.time, c.frames[k].time);
        EXPECT_EQ(r.rebase, c.frames[k].rebase);
        EXPECT_EQ(r.end, c.frames[k].end);
        EXPECT_EQ(got[k].path, c.path);
        EXPECT_EQ(got[k].card, 3u);
        // 720 x 576 x 2. The size word is the same in all rows, also for the 352x288 and 800x480
        // pictures; the picture's own size travels in sourceWidth and sourceHeight.
        EXPECT_EQ(r.size, 829440u);
        // Not the frame's own sample but the first one of the run, repeated in all its frames.
        EXPECT_EQ(r.firstSampleTime, c.starts[0]);
        EXPECT_EQ(r.sourceWidth, c.settings.width);
        EXPECT_EQ(r.sourceHeight, c.settings.height);
        EXPECT_EQ(r.source.right, c.settings.source.right);
        EXPECT_EQ(r.source.bottom, c.settings.source.bottom);
        EXPECT_EQ(r.destination.left, 8);
        EXPECT_EQ(r.destination.bottom, 560);
        EXPECT_EQ(r.volume, 0u);
        EXPECT_EQ(r.channelMode, 0u);
    }
    EXPECT_EQ(rig.cadence.LastHandOverTime(), c.frames.back().time);
}

INSTANTIATE_TEST_SUITE_P(Table, CadenceCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CadenceCase>& info) {
                             // gtest needs test names that are unique and hold only letters,
                             // digits and underscores, so a new row in Cases() must be named that
                             // way.
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------------ picture copy

TEST(FrameCadence, TheWholePictureLandsAtItsOwnWidthAndNothingBeyond) {
    CadenceRig rig;
    // A line has 852 bytes, which is no multiple of 16. The picture is still expected as one run
    // of 204480 bytes, without padding between its lines.
    rig.settings = Picture(426, 240, F, kRate25);
    rig.cadence.StartStreaming();
    ASSERT_EQ(rig.Feed(4, kBase), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t> picture = NumberedPicture(4, 426, 240);
    // The script records 64 bytes past the picture. Checking the length first keeps the
    // comparisons below inside the recorded bytes.
    ASSERT_EQ(got[0].bytes.size(), picture.size() + 64);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), got[0].bytes.begin()));
    EXPECT_TRUE(std::all_of(got[0].bytes.begin() + picture.size(), got[0].bytes.end(),
                            [](uint8_t b) { return b == kFrameCanary; }));
}

TEST(FrameCadence, CopyMode0PutsThePictureOneLineDownAndLeavesTheFirstLine) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.settings.copyMode = 0;
    rig.cadence.StartStreaming();
    ASSERT_EQ(rig.Feed(2, kBase), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 1u);
    const std::vector<uint8_t>& b = got[0].bytes;
    // 720 pixels of 2 bytes.
    constexpr std::size_t kLine = 1440;
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + kLine, [](uint8_t v) { return v == kFrameCanary; }));
    for (int k = 1; k < 576; ++k) ASSERT_EQ(b[k * kLine + 5], LineValue(2, k - 1)) << "line " << k;
}

// ------------------------------------------------------------------ conversions

// The 352x240 frame blend from its rules: clocks, weight and the blend of
// each line's value.
TEST(FrameCadence, The2997BlendWeighsThePreviousPictureByTheClockDistance) {
    CadenceRig rig;
    rig.settings = Picture(352, 240, kFrameTime2997, kRate2997);
    rig.cadence.StartStreaming();
    // The two clocks of the conversion, both one period on at the start: `source` moves with each
    // picture after the first, `output` only when a frame is sent.
    int64_t source = kFrameTime2997;
    int64_t output = F;
    std::vector<std::pair<int, int>> blends;  // (frame, weight) of each blended frame
    for (int f = 0; f < 13; ++f) {
        ASSERT_EQ(rig.Feed(f, kBase + f * kFrameTime2997), S_OK);
        // The first picture is sent unblended, as there is none before it, and moves neither
        // clock.
        if (f == 0) continue;
        if (source >= output) {
            // Picture 1 sends nothing, as about 333667 is less than 400000. Picture 2 brings the
            // source clock to about 667334, which is 267334 past the output clock, so picture 1
            // gets the weight 267334 x 255 / 333667 = 204 and picture 2 the remaining 51.
            blends.emplace_back(f, static_cast<int>((source - output) * 255 / kFrameTime2997));
            output += F;
        }
        source += kFrameTime2997;
    }
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), blends.size() + 1);
    EXPECT_EQ(got[0].bytes[352 * 2 * 7], LineValue(0, 7)) << "the first picture goes as it is";
    for (std::size_t i = 0; i < blends.size(); ++i) {
        const auto [f, w] = blends[i];
        for (int k : {0, 1, 119, 239}) {
            // The weights add up to 255 but the sum is divided by 256, so two lines of 200 give
            // 199. The reference has to lose that level too.
            const int want = (LineValue(f - 1, k) * w + LineValue(f, k) * (255 - w)) / 256;
            EXPECT_EQ(got[i + 1].bytes[std::size_t(k) * 704 + 3], want) << "frame " << f << " line " << k;
        }
        // Blend i is frame i + 1, because the unblended first picture went out at kBase + F. The
        // stamps stay F apart even where a picture sent nothing.
        EXPECT_EQ(got[i + 1].record.time, kBase + int64_t(i + 2) * F);
    }
}

// The field conversion from its rules, one value per line.
class FieldReference {
public:
    // With topFirst the even lines form the first field of a frame and the odd lines the second;
    // without it the roles are swapped.
    FieldReference(int lines, bool topFirst) : lines_(lines), topFirst_(topFirst) {}

    // The frame the picture completes, if any.
    std::optional<std::vector<int>> Feed(const std::vector<int>& current) {
        if (first_) {
            // The first picture becomes the first field of the first frame as it is, which matches
            // phase_ starting at 1. It must also be kept as previous_, since the next picture's
            // first field is a mixed one and would otherwise index an empty vector.
            first_ = false;
            (topFirst_ ? top_ : bottom_) = current;
            previous_ = current;
            return std::nullopt;
        }
        // True when the field due at output_ falls in the half source period after the current
        // picture's clock. Such a field is made from the current picture alone.
        auto own = [&] { return source_ < output_ && output_ < source_ + 166833; };
        bool framed = false;
        // phase_ is 1 for the first field of a frame and 2 for the second; 3 - phase_ swaps them.
        // It turns before each field that is built, so first and second fields alternate across
        // pictures.
        phase_ = 3 - phase_;
        if (own()) {
            // The field is due in the half period before the current picture, so it mixes the
            // previous picture with the current one. For the first such field, 200000 lies between
            // about 166833 and 333667.
            framed = Build(current, false) || framed;
        } else if (source_ - 166834 < output_ && output_ < source_) {
            framed = Build(current, true) || framed;
        }
        // Half of F, as two fields make one output frame.
        output_ += 200000;
        // A source period of about 333667 can hold two field times. After the first mixed field at
        // 200000 the next is due at 400000, between 333667 and 500500, so the same picture
        // supplies it. When the next time lies beyond the window, it waits for the next picture.
        if (own()) {
            phase_ = 3 - phase_;
            framed = Build(current, false) || framed;
            output_ += 200000;
        }
        source_ += kFrameTime2997;
        previous_ = current;
        // At most one frame comes from a picture: phase_ turns between the two builds, so only one
        // of them can be the second field that weaves.
        if (!framed) return std::nullopt;
        return woven_;
    }

private:
    std::vector<int> Bob(const std::vector<int>& x, bool evenField) const {
        std::vector<int> r = x;
        for (int k = 1; k + 1 < lines_; ++k) {
            if ((k % 2 == 0) != evenField) r[k] = (x[k - 1] + x[k + 1] + 1) / 2;
        }
        return r;
    }
    void Blend(std::vector<int>& into, const std::vector<int>& a, const std::vector<int>& b, bool oddLines) const {
        // Writes only the lines of one field. The weights 127 and 128 add up to 255 of 256, so two
        // values of 200 give 51000 / 256 = 199.
        for (int k = oddLines ? 1 : 0; k < lines_; k += 2) into[k] = (a[k] * 127 + b[k] * 128) / 256;
    }
    // Builds the field phase_ names and returns true if that completes a frame. `other` is the
    // picture the field starts from: the previous one when mixed, else the current one.
    bool Build(const std::vector<int>& current, bool mixed) {
        const std::vector<int>& other = mixed ? previous_ : current;
        if (phase_ == 2) {
            const std::vector<int> work = Bob(current, topFirst_);
            // For the second field, the other picture's own lines are blended with lines
            // interpolated from the current picture's first field.
            Blend(topFirst_ ? bottom_ : top_, other, work, topFirst_);
            woven_.assign(lines_, 0);
            for (int k = 0; k < lines_; ++k) woven_[k] = k % 2 == 0 ? top_[k] : bottom_[k];
            return true;
        }
        const std::vector<int> work = Bob(other, !topFirst_);
        // For the first field it is the other way round: lines interpolated from the other
        // picture's second field are blended with the current picture's own lines.
        Blend(topFirst_ ? top_ : bottom_, work, current, !topFirst_);
        return false;
    }

    int lines_;
    bool topFirst_;
    bool first_ = true;
    int64_t source_ = kFrameTime2997;
    int64_t output_ = 200000;
    int phase_ = 1;
    // These initialisers read lines_, so lines_ has to stay declared above them.
    std::vector<int> top_ = std::vector<int>(lines_, 0);
    std::vector<int> bottom_ = std::vector<int>(lines_, 0);
    std::vector<int> previous_;
    std::vector<int> woven_;
};

// The parameter is the copy mode, which decides both which field comes first and whether the frame
// lands one line down.
class FieldConversion : public ::testing::TestWithParam<int32_t> {};

TEST_P(FieldConversion, EachWovenLineComesFromTheFieldTheRulesName) {
    const int32_t copyMode = GetParam();
    constexpr int kLines = 480;
    CadenceRig rig;
    rig.settings = Picture(720, kLines, kFrameTime2997, kRate2997);
    rig.settings.copyMode = copyMode;
    rig.cadence.StartStreaming();
    FieldReference reference(kLines, copyMode != 0);
    std::vector<std::vector<int>> want;
    for (int f = 0; f < 13; ++f) {
        ASSERT_EQ(rig.Feed(f, kBase + f * kFrameTime2997), S_OK);
        std::vector<int> lines(kLines);
        for (int k = 0; k < kLines; ++k) lines[k] = LineValue(f, k);
        // The reference is fed in step with the rig; a picture that completes no frame adds
        // nothing, so want[i] lines up with hand-over i.
        if (auto frame = reference.Feed(lines)) want.push_back(*frame);
    }
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.size(), 10u) << "twelve pictures after the first send ten frames";
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Copy mode 0 lands the frame one line down.
        const int shift = copyMode == 0 ? 1 : 0;
        for (int k = 0; k + shift < kLines; ++k) {
            ASSERT_EQ(got[i].bytes[std::size_t(k + shift) * 1440 + 9], want[i][k]) << "frame " << i << " line " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CopyModes, FieldConversion, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("BottomFieldFirst") : std::string("TopFieldFirst");
                         });

TEST(FrameCadence, The24SecondFrameIsTheSecondBlend) {
    CadenceRig rig;
    rig.settings = Picture(352, 288, kFrameTime24, kRate24);
    rig.cadence.StartStreaming();
    for (int f = 0; f < 25; ++f) ASSERT_EQ(rig.Feed(f, kBase + f * kFrameTime24), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 26u);
    // Sample 24: source clock 24 x 417,082, output clock 24 x F before the
    // first blend, F more before the second.
    const int64_t source = 24 * kFrameTime24;
    // The previous picture's weights are 409968 x 255 / 417082 = 250 for the first blend and 9968
    // x 255 / 417082 = 6 for the second, so the first frame is nearly picture 23 and the second
    // nearly picture 24.
    const int w1 = static_cast<int>((source - 24 * F) * 255 / kFrameTime24);
    const int w2 = static_cast<int>((source - 25 * F) * 255 / kFrameTime24);
    for (int i : {0, 1}) {
        const int w = i == 0 ? w1 : w2;
        // Samples 0 to 23 send one frame each, so sample 24 owns frames 24 and 25. Both blend the
        // same two pictures and differ only in the weight.
        EXPECT_EQ(got[24 + i].bytes[704 * 5], (LineValue(23, 5) * w + LineValue(24, 5) * (255 - w)) / 256);
    }
    EXPECT_EQ(got[25].record.time - got[24].record.time, F);
}

// ------------------------------------------------------------------ nothing sent

TEST(FrameCadence, AZeroLengthSampleChangesNothing) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.rules.SetStreamDuration(1);  // every sample with a payload is late
    rig.cadence.StartStreaming();
    ASSERT_EQ(rig.Feed(0, kBase), S_OK);
    PictureSample empty;
    std::vector<uint8_t> bytes(16);
    empty.data = bytes.data();
    empty.timed = true;
    // Fifty periods ahead: if one of the ten empty samples counted, it would disturb the cadence
    // and the next stamp would not be kBase + 2 * F.
    empty.start = kBase + 50 * F;
    for (int k = 0; k < 10; ++k) ASSERT_EQ(rig.cadence.RenderPicture(&empty, rig.settings), S_OK);
    ASSERT_EQ(rig.Feed(1, kBase + F), S_OK);
    EXPECT_EQ(rig.cadence.RenderPicture(nullptr, rig.settings), E_POINTER);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].record.time, kBase + 2 * F);
    // Only the two real pictures are counted as late, and only they asked for a frame.
    EXPECT_EQ(rig.rules.LateCount(), 2u);
    EXPECT_EQ(rig.script.Lends(), 2);
}

TEST(FrameCadence, NoFreeFrameDropsThePictureAndTheNextGoesNormally) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.cadence.StartStreaming();
    // The next request for a frame is answered with 0. The drop is not an error for the caller, so
    // Feed still returns S_OK.
    rig.script.Withhold(1);
    EXPECT_EQ(rig.Feed(0, kBase), S_OK);
    EXPECT_EQ(rig.script.Count(), 0u);
    ASSERT_EQ(rig.Feed(1, kBase + F), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 1u);
    // Still the first frame of the run: re-based, stamped from its own start.
    EXPECT_EQ(got[0].record.rebase, 1u);
    EXPECT_EQ(got[0].record.time, kBase + 2 * F);
    EXPECT_EQ(got[0].bytes[100], LineValue(1, 0));
}

TEST(FrameCadence, ShortOrOversizedPicturesAreDropped) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.cadence.StartStreaming();
    const std::vector<uint8_t> picture = NumberedPicture(0, 720, 576);
    // One byte less than the picture size the settings call for.
    PictureSample shortSample{picture.data(), int64_t(picture.size()) - 1, true, kBase, kBase + F};
    EXPECT_EQ(rig.cadence.RenderPicture(&shortSample, rig.settings), S_OK);
    CadenceSettings huge = rig.settings;
    huge.width = 3840;
    huge.height = 2160;
    // The buffer is as large as 3840x2160 needs, so this sample is not short; it can be dropped
    // for its size alone.
    std::vector<uint8_t> big(std::size_t(3840) * 2 * 2160);
    PictureSample bigSample{big.data(), int64_t(big.size()), true, kBase, kBase + F};
    EXPECT_EQ(rig.cadence.RenderPicture(&bigSample, huge), S_OK);
    // Both were turned down before a frame was asked for, so no lent frame is left without a
    // hand-over.
    EXPECT_EQ(rig.script.Lends(), 0);
    ASSERT_EQ(rig.Feed(1, kBase + F), S_OK);
    EXPECT_EQ(rig.script.Count(), 1u);
}

// A frame the picture cannot be copied into (no memory behind it) is not
// handed back with stale contents.
TEST(FrameCadence, AFrameThePictureCannotGoIntoIsNotHandedOver) {
    struct NoMemory final : ExchangeScript {
        uint32_t GetVideoFrameBuffer(ExchangePath, MediaFrame* out, uint32_t) override {
            *out = MediaFrame{};
            // Reports success although the record has no data pointer, so the cadence goes on to
            // its copy step and has to notice there.
            return 1;
        }
        uint32_t RenderOneVideoFrame(ExchangePath, MediaFrame, uint32_t) override { return ++handed, 1u; }
        int handed = 0;
    } script;
    // Declared after `script`, so it is destroyed before the object it refers to.
    ScopedScript scoped(script);
    StreamEndRules rules;
    CountingHost host;
    FrameCadence cadence(ScriptedExchange(), rules, host);
    const CadenceSettings s = Picture(720, 576, F, kRate25);
    const std::vector<uint8_t> picture = NumberedPicture(0, 720, 576);
    cadence.StartStreaming();
    // The plain and the shifted copy must each report the failure.
    for (int32_t copyMode : {1, 0}) {
        CadenceSettings t = s;
        t.copyMode = copyMode;
        PictureSample sample{picture.data(), int64_t(picture.size()), true, kBase, kBase + F};
        EXPECT_EQ(cadence.RenderPicture(&sample, t), S_OK);
    }
    EXPECT_EQ(script.handed, 0);
}

TEST(FrameCadence, OutputPath0DeliversNothing) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.settings.outputPath = 0;
    rig.cadence.StartStreaming();
    for (int f = 0; f < 3; ++f) ASSERT_EQ(rig.Feed(f, kBase + f * F), S_OK);
    EXPECT_EQ(rig.script.Lends(), 0);
}

TEST(FrameCadence, AStopRequestDropsThePictureBeforeItWaitsForAFrame) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.cadence.StartStreaming();
    rig.host.stop = true;
    ASSERT_EQ(rig.Feed(0, kBase), S_OK);
    EXPECT_EQ(rig.script.Lends(), 0);
}

// ------------------------------------------------------------------ streaming marks

TEST(FrameCadence, APausedFirstSampleIsStampedZeroAndARestartCarriesTheFlags) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    // Called before StartStreaming, so the sample that follows belongs to no run: its frame has
    // time 0 and neither flag.
    rig.cadence.FirstSampleInPause();
    ASSERT_EQ(rig.Feed(0, kBase), S_OK);
    rig.cadence.StartStreaming();
    ASSERT_EQ(rig.Feed(0, kBase), S_OK);
    ASSERT_EQ(rig.Feed(1, kBase + F), S_OK);
    rig.cadence.StopStreaming();
    EXPECT_FALSE(rig.cadence.Streaming());
    rig.cadence.StartStreaming();
    EXPECT_TRUE(rig.cadence.Streaming());
    ASSERT_EQ(rig.Feed(7, kBase + 7 * F), S_OK);
    ASSERT_EQ(rig.Feed(8, kBase + 8 * F), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 5u);
    // By sample: the paused one; the same picture again as the start of the run, re-based; the
    // next on the cadence; the first after the restart, one period after its own start at 7 F,
    // with both flags; and a plain one.
    const Out want[] = {{0, 0, 0}, {kBase + F, 1, 0}, {kBase + 2 * F, 0, 0}, {kBase + 8 * F, 1, 1}, {kBase + 9 * F}};
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].record.time, want[k].time) << k;
        EXPECT_EQ(got[k].record.rebase, want[k].rebase) << k;
        EXPECT_EQ(got[k].record.end, want[k].end) << k;
    }
    EXPECT_EQ(got[3].record.firstSampleTime, kBase + 7 * F);
}

TEST(FrameCadence, ARateChangeRestartsTheHistory) {
    CadenceRig rig;
    rig.settings = Picture(720, 576, F, kRate25);
    rig.cadence.StartStreaming();
    ASSERT_EQ(rig.Feed(0, kBase), S_OK);
    ASSERT_EQ(rig.Feed(1, kBase + F), S_OK);
    // The next sample is 8 periods after the last. Right after such a gap JumpCase still expects
    // the old cadence; with the history dropped, the frame is stamped one period after its own
    // start.
    rig.cadence.RateChanged();
    ASSERT_EQ(rig.Feed(2, kBase + 9 * F), S_OK);
    const auto got = rig.script.HandOvers();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].record.time, kBase + 10 * F);
    EXPECT_EQ(got[2].record.rebase, 0u) << "a rate change is no new start";
    // The run goes on: its first sample time outlives the rate change, unlike after the stop and
    // start in the test above.
    EXPECT_EQ(got[2].record.firstSampleTime, kBase);
}

}  // namespace
