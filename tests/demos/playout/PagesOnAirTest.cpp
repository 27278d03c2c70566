// The file and capture pages end to end, with files on air through the
// graphs on the simulated card: a DVE destination window seen in the played
// frames, in and out points that bound the frames played, and the output
// recorded to WMV and MPG files through the capture page; a wide file
// letterboxed with the ratio adjustment.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <cstdlib>

#include "tests/demos/playout/FilesOnAir.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/Slowdown.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Whether `played` holds a stretch that starts within a few frames of
// `first`, rises (a frame may repeat, or be dropped on a busy machine) and
// reaches `last` nearly, without a frame outside first..last.
bool HoldsRun(const std::vector<int>& played, int first, int last) {
    constexpr int kSlack = 5;
    int previous = -1;
    for (int n : played) {
        if (n < 0) continue;  // a frame that went by unread
        if (previous < 0) {
            if (n >= first && n <= first + kSlack) previous = n;
        } else if (n >= previous && n <= last) {
            previous = n;
            if (n >= last - kSlack) return true;
        } else {
            previous = n >= first && n <= first + kSlack ? n : -1;
        }
    }
    return false;
}

class PagesOnAir : public FilePlay {};

TEST_F(PagesOnAir, TheDveDestinationHoldsThePictureAndTheRestIsBackground) {
    // BT.601 red: Y 81.
    PutOnAir(Write(ProgramStream(false, 81, 90, 240), "red.mpg"));
    const int dest[4] = {1032, 1029, 1030, 1031};
    const char* window[4] = {"180", "144", "360", "288"};
    for (int i = 0; i < 4; ++i) OnAirControl<QLineEdit>(dest[i])->setText(QString::fromUtf8(window[i]));
    EXPECT_EQ(CallsOf([&] { OnAirControl<QPushButton>(1025)->click(); }),
              (CallList{"Quarnel_MediaEnablePlaybackDve(0)", "Quarnel_MediaSetDveSourceWindow(0, 0, 720, 576, 0)",
                        "Quarnel_MediaSetDveDestWindow(180, 144, 360, 288, 0)"}));
    OnAirFrames& onAir = onAir_;
    std::vector<uint8_t> frame;
    const auto red = [](int y) { return std::abs(y - 81) <= 8; };
    EXPECT_TRUE(WaitFor(
        [&] {
            frame = onAir.Newest();
            if (frame.empty()) return false;
            for (auto [x, y] : {std::pair{184, 148}, std::pair{360, 288}, std::pair{535, 427}}) {
                if (!red(Luma(frame, x, y))) return false;
            }
            for (auto [x, y] : {std::pair{20, 20}, std::pair{170, 288}, std::pair{360, 134}, std::pair{550, 288},
                                std::pair{360, 440}, std::pair{700, 560}}) {
                if (red(Luma(frame, x, y))) return false;
            }
            return true;
        },
        20000 * qn::test::kSlowdown))
        << (frame.empty() ? std::string("no frame")
                          : "inside " + std::to_string(Luma(frame, 360, 288)) + ", outside " +
                                std::to_string(Luma(frame, 20, 20)));
}

TEST_F(PagesOnAir, InAndOutPointsBoundTheFramesPlayed) {
    qn::test::MuxRecipe recipe = ProgramStream(true, 128, 128, 128);
    recipe.seconds = 4;  // frames 0-99
    PutOnAir(Write(recipe, "numbered.mpg"));
    const int in[4] = {1066, 1068, 1069, 1070};
    const int out[4] = {1071, 1072, 1073, 1074};
    OnAirControl<QLineEdit>(in[2])->setText(QStringLiteral("01"));
    OnAirControl<QLineEdit>(out[2])->setText(QStringLiteral("02"));
    OnAirFrames& onAir = onAir_;
    onAir.Sample();
    const std::size_t before = onAir.Played().size();
    EXPECT_EQ(CallsOf([&] { OnAirControl<QPushButton>(1075)->click(); }), CallList{"Quarnel_MediaSeek(256, 512, 0)"});
    std::vector<int> played;
    EXPECT_TRUE(WaitFor(
        [&] {
            onAir.Sample();
            const std::vector<int> all = onAir.Played();
            played.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
            return HoldsRun(played, 25, 49);
        },
        30000 * qn::test::kSlowdown))
        << "frames 25-49 after the seek";
    // Nothing of the file beyond the out point went on air before the run.
    const auto run = std::find(played.begin(), played.end(), 25);
    EXPECT_TRUE(std::none_of(run, played.end(), [](int n) { return n >= 50; }));
}

TEST_F(PagesOnAir, WithTheRatioAdjustedAWideFileIsLetterboxed) {
    auto* ratio = OnAirControl<QCheckBox>(1117);
    EXPECT_EQ(CallsOf([&] { ratio->click(); }), CallList{"Quarnel_MediaEnableWindowRatioAutoAdjust(0)"});
    PutOnAir(Write(ProgramStream(false, 81, 90, 240, 1024, 576), "wide.mpg"));
    OnAirFrames& onAir = onAir_;
    std::vector<uint8_t> frame;
    const auto red = [&](int y) { return std::abs(Luma(frame, 360, y) - 81) <= 8; };
    int top = -1, bottom = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            frame = onAir.Newest();
            if (frame.empty() || !red(288)) return false;
            for (top = 288; top > 0 && red(top - 1);) --top;
            for (bottom = 288; bottom < kOnAirHeight - 1 && red(bottom + 1);) ++bottom;
            // A 16:9 picture in the 4:3 frame: bands of background above and
            // below (the kit fits it to a window of the picture's ratio and
            // cuts six lines at its top and bottom: rows 84-476 on air).
            return top >= 70 && top <= 90 && kOnAirHeight - 1 - bottom >= 70 && kOnAirHeight - 1 - bottom <= 110;
        },
        20000 * qn::test::kSlowdown))
        << "picture rows " << top << "-" << bottom;
    if (!frame.empty()) {
        EXPECT_FALSE(red(0)) << "row 0 is background";
    }
}

struct Recording {
    friend void PrintTo(const Recording& r, std::ostream* os) { *os << r.file; }
    int type;  // position in the file-type list
    const char* file;
};

class PagesRecording : public PagesOnAir, public ::testing::WithParamInterface<Recording> {};

TEST_P(PagesRecording, TheOutputIsRecordedInOrder) {
    qn::test::MuxRecipe recipe = ProgramStream(true, 128, 128, 128);
    recipe.seconds = 8;  // no loop while recording
    PutOnAir(Write(recipe, "numbered.mpg"));
    // Once the file's pictures move on air.
    OnAirFrames& onAir = onAir_;
    ASSERT_TRUE(WaitFor(
        [&] {
            onAir.Sample();
            const std::vector<int> played = onAir.Played();
            return !played.empty() && played.back() >= 3;
        },
        20000 * qn::test::kSlowdown));
    CapturePage* page = View()->Capture();
    page->StopTimer();  // the test ticks it
    CaptureControl<QComboBox>(1149)->setCurrentIndex(GetParam().type);
    CaptureControl<QPushButton>(1139)->click();
    const std::string path = files_.path() + "/" + GetParam().file;
    modals_.Expect(ChooseFile(QString::fromStdString(path)));
    CaptureControl<QPushButton>(1141)->click();
    ASSERT_TRUE(modals_.Messages().isEmpty()) << modals_.Messages().join(QStringLiteral(" ")).toStdString();
    ASSERT_TRUE(page->RecorderOpened());
    CaptureControl<QPushButton>(1142)->click();
    auto* length = CaptureControl<QLabel>(1159);
    EXPECT_TRUE(WaitFor(
        [&] {
            page->Tick();
            return Text(length) >= QStringLiteral("00:00:02:00");
        },
        30000 * qn::test::kSlowdown))
        << Text(length).toStdString();
    CaptureControl<QPushButton>(1143)->click();
    EXPECT_FALSE(page->RecorderOpened());
    // The length stays as it was after the stop.
    const QString last = Text(length);
    const std::size_t polls = recorder_.Journal().Count("Quarnel_RecorderGetCurrentFileLength(");
    page->Tick();
    EXPECT_EQ(Text(length), last);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_RecorderGetCurrentFileLength("), polls);

    const qn::test::MediaInspection file = qn::test::InspectMedia(path);
    ASSERT_TRUE(file.opened) << file.error;
    const qn::test::InspectedStream* video = file.First("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, 576);
    // About 2 s of the output; a sanitizer build on a busy machine drops some.
    EXPECT_GE(video->frames, qn::test::kSlowdown > 1 ? 15 : 35);
    EXPECT_LE(video->frames, 70);
    std::vector<int> numbers;
    for (int n : video->numbers) {
        if (n >= 0) numbers.push_back(n);
    }
    EXPECT_GE(numbers.size(), video->numbers.size() * 9 / 10) << "frames of the fixture";
    std::string shown;
    for (int n : video->numbers) shown += std::to_string(n) + " ";
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "in order: " << shown;
    // On a busy machine the output may hold a frame the file had not ready
    // in time; the recording holds what went on air, so only the order and
    // the file's advance are certain.
    ASSERT_FALSE(numbers.empty());
    EXPECT_GT(numbers.back(), numbers.front()) << shown;
}

INSTANTIATE_TEST_SUITE_P(Files, PagesRecording,
                         ::testing::Values(Recording{2, "output.wmv"}, Recording{0, "output.mpg"}),
                         [](const ::testing::TestParamInfo<Recording>& info) {
                             return info.param.type == 2 ? std::string("Wmv") : std::string("Mpg");
                         });

}  // namespace
}  // namespace qn::demo::playout::test
