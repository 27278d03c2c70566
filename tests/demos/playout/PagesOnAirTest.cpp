// The file and capture pages end to end, with files on air through the
// graphs on the simulated card: a DVE destination window seen in the played
// frames, the mosaic shown and cleared, in and out points that bound the
// frames played, a wide file letterboxed with the ratio adjustment, the
// background picture around the file's and the live input's windows, and the
// output recorded to WMV and MPG files through the capture page at both sizes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/demos/playout/FilesOnAir.h"
#include "tests/demos/tga/TgaWriter.h"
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

// The mosaic of the page's default rectangle (x 50, y 50, 150 x 100,
// granularity 30): cells 10 pixels wide (the cell side of 11 made even for the
// pixel pairs) and 11 lines high from its top left corner.
constexpr int kMosaicLeft = 50, kMosaicTop = 50, kMosaicRight = 200, kMosaicBottom = 150;
constexpr int kCellWidth = 10, kCellHeight = 11;
constexpr int kSquare = 8;  // the fixture's checkerboard

bool InMosaic(int x, int y) { return x >= kMosaicLeft && x < kMosaicRight && y >= kMosaicTop && y < kMosaicBottom; }

// What a played frame shows of the checkerboard and of the mosaic over it.
struct CheckerView {
    int offInside = 0;   // pixels of the rectangle whose luma is not the checkerboard's
    int offOutside = 0;  // the same outside the rectangle
    int cells = 0;
    int mixedCells = 0;  // mosaic cells whose pixels are not all of one luma
    int darkCells = 0, brightCells = 0;
    std::string Text() const {
        return "off the checkerboard inside " + std::to_string(offInside) + ", outside " + std::to_string(offOutside) +
               "; of " + std::to_string(cells) + " mosaic cells mixed " + std::to_string(mixedCells) + ", dark " +
               std::to_string(darkCells) + ", bright " + std::to_string(brightCells);
    }
    bool Pattern() const { return offInside == 0 && offOutside == 0; }
    // Cells of one luma each, dark or bright as the picture under them (some
    // of each), and the picture around them untouched.
    bool Mosaic() const {
        return offOutside == 0 && darkCells > 0 && brightCells > 0 && darkCells + brightCells == cells;
    }
};

CheckerView ViewChecker(const std::vector<uint8_t>& frame) {
    CheckerView v;
    for (int y = 0; y < kOnAirHeight; ++y) {
        for (int x = 0; x < kOnAirWidth; ++x) {
            if (std::abs(Luma(frame, x, y) - qn::test::CheckerLuma(x, y, kSquare)) > 40) {
                ++(InMosaic(x, y) ? v.offInside : v.offOutside);
            }
        }
    }
    for (int top = kMosaicTop; top < kMosaicBottom; top += kCellHeight) {
        for (int left = kMosaicLeft; left < kMosaicRight; left += kCellWidth) {
            ++v.cells;
            const int luma = Luma(frame, left, top);
            bool uniform = true;
            for (int y = top; y < std::min(top + kCellHeight, kMosaicBottom); ++y) {
                for (int x = left; x < std::min(left + kCellWidth, kMosaicRight); ++x)
                    uniform &= Luma(frame, x, y) == luma;
            }
            if (!uniform) {
                ++v.mixedCells;
            } else if (luma < 56) {
                ++v.darkCells;
            } else if (luma > 195) {
                ++v.brightCells;
            }
        }
    }
    return v;
}

TEST_F(PagesOnAir, TheMosaicShowsInItsRectangleAndClears) {
    qn::test::MuxRecipe recipe = ProgramStream(false, 128, 128, 128);
    recipe.video.checker = kSquare;  // detail in every cell of the mosaic
    PutOnAir(Write(recipe, "checker.mpg"));
    OnAirFrames& onAir = onAir_;
    std::vector<uint8_t> frame;
    CheckerView seen;
    const auto shows = [&](bool (CheckerView::*what)() const) {
        return WaitFor(
            [&] {
                frame = onAir.Newest();
                if (frame.empty()) return false;
                seen = ViewChecker(frame);
                return (seen.*what)();
            },
            20000 * qn::test::kSlowdown);
    };
    ASSERT_TRUE(shows(&CheckerView::Pattern)) << "the file on air: " << seen.Text();

    EXPECT_EQ(CallsOf([&] { OnAirControl<QPushButton>(1082)->click(); }),
              CallList{"Quarnel_MediaSetMosaicRectangles(out, 1, 0)"});
    EXPECT_TRUE(shows(&CheckerView::Mosaic)) << "with the mosaic: " << seen.Text();

    EXPECT_EQ(CallsOf([&] { OnAirControl<QPushButton>(1118)->click(); }),
              CallList{"Quarnel_MediaSetMosaicRectangles(null, 0, 0)"});
    EXPECT_TRUE(shows(&CheckerView::Pattern)) << "after clearing: " << seen.Text();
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

// A background picture: a bright band over its top quarter, mid grey below
// (stored bottom row first, as most TGA files are).
struct Background {
    friend void PrintTo(const Background& b, std::ostream* os) { *os << b.width << "x" << b.height; }
    int width, height;
};

class PagesBackground : public PagesOnAir, public ::testing::WithParamInterface<Background> {
protected:
    std::string WriteTga() {
        const Background b = GetParam();
        std::vector<uint32_t> picture(static_cast<std::size_t>(b.width) * b.height, 0xFF909090u);
        std::fill(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(b.width) * (b.height / 4),
                  0xFFFFFFFFu);
        const std::vector<uint8_t> bytes = qn::demo::tga::test::EncodeTga(
            qn::demo::tga::test::TgaLayout{}, static_cast<uint32_t>(b.width), static_cast<uint32_t>(b.height), picture);
        const std::string path = files_.path() + "/background.tga";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

// The file and the live input in windows of their own (the on-air page's and
// the capture page's DVE): with the live input's DVE on, the kit lays the
// background under them (with the input shown whole, the input covers it).
TEST_P(PagesBackground, ThePictureIsSeenAroundTheWindowsTopRowFirstAndCentred) {
    PutOnAir(Write(ProgramStream(false, 81, 90, 240), "red.mpg"));
    const int fileDest[4] = {1032, 1029, 1030, 1031}, inputDest[4] = {1054, 1051, 1052, 1053};
    const char* fileWindow[4] = {"540", "432", "180", "144"};
    const char* inputWindow[4] = {"0", "0", "180", "144"};
    for (int i = 0; i < 4; ++i) {
        OnAirControl<QLineEdit>(fileDest[i])->setText(QString::fromUtf8(fileWindow[i]));
        CaptureControl<QLineEdit>(inputDest[i])->setText(QString::fromUtf8(inputWindow[i]));
    }
    OnAirControl<QPushButton>(1025)->click();
    EXPECT_EQ(CallsOf([&] { CaptureControl<QPushButton>(1055)->click(); }),
              (CallList{"Quarnel_CapturedStreamEnablePlaybackDve(0)",
                        "Quarnel_CapturedStreamSetDveSourceWindow(0, 0, 720, 576, 0)",
                        "Quarnel_CapturedStreamSetDveDestWindow(0, 0, 180, 144, 0)"}));
    modals_.Expect(ChooseFile(QString::fromStdString(WriteTga())));
    EXPECT_EQ(CallsOf([&] { OnAirControl<QPushButton>(1062)->click(); }),
              CallList{"Quarnel_MediaSetBackgroundPicture(in, 0)"});
    ASSERT_EQ(modals_.Pending(), 0u);

    // The picture centred in the frame, the rest black.
    const Background b = GetParam();
    const int left = (kOnAirWidth - b.width) / 2, top = (kOnAirHeight - b.height) / 2;
    enum Shade { kDark, kGrey, kBright, kOther };
    const auto shade = [](int luma) {
        return luma < 40 ? kDark : luma > 200 ? kBright : luma > 100 && luma < 180 ? kGrey : kOther;
    };
    const auto expected = [&](int x, int y) {
        if (x < left || x >= left + b.width || y < top || y >= top + b.height) return kDark;
        return y - top < b.height / 4 ? kBright : kGrey;
    };
    const auto inWindow = [](int x, int y) { return (x < 180 && y < 144) || (x >= 540 && y >= 432); };
    OnAirFrames& onAir = onAir_;
    std::vector<uint8_t> frame;
    int wrong = 0, firstX = -1, firstY = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            frame = onAir.Newest();
            if (frame.empty()) return false;
            wrong = 0;
            for (int y = 0; y < kOnAirHeight; ++y) {
                for (int x = 0; x < kOnAirWidth; ++x) {
                    if (inWindow(x, y) || shade(Luma(frame, x, y)) == expected(x, y)) continue;
                    if (wrong++ == 0) firstX = x, firstY = y;
                }
            }
            // The file's window over the background.
            return wrong == 0 && std::abs(Luma(frame, 630, 504) - 81) <= 8;
        },
        20000 * qn::test::kSlowdown))
        << wrong << " pixels of the background wrong, the first at " << firstX << ", " << firstY << " (luma "
        << (frame.empty() ? -1 : Luma(frame, std::max(firstX, 0), std::max(firstY, 0))) << ")";
}

INSTANTIATE_TEST_SUITE_P(Pictures, PagesBackground, ::testing::Values(Background{720, 576}, Background{360, 288}),
                         [](const ::testing::TestParamInfo<Background>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct Recording {
    friend void PrintTo(const Recording& r, std::ostream* os) { *os << r.file << (r.half ? " 360X288" : ""); }
    int type;  // position in the file-type list
    const char* file;
    bool half;          // "360X288" chosen in place of "720X576"
    int width, height;  // the pictures recorded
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
    CCaptureDlg* page = View()->Capture();
    page->StopTimer();  // the test ticks it
    CaptureControl<QComboBox>(1149)->setCurrentIndex(GetParam().type);
    CaptureControl<QRadioButton>(GetParam().half ? 1025 : 1024)->click();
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
    EXPECT_EQ(video->width, GetParam().width);
    EXPECT_EQ(video->height, GetParam().height);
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

// The recording graph (WMV) records at the size configured; the FFmpeg
// recorder (MPG) always at the output's size, the configured size being the
// recording graph's only.
INSTANTIATE_TEST_SUITE_P(
    Files, PagesRecording,
    ::testing::Values(Recording{2, "output.wmv", false, 720, 576}, Recording{0, "output.mpg", false, 720, 576},
                      Recording{2, "half.wmv", true, 360, 288}, Recording{0, "half.mpg", true, 720, 576}),
    [](const ::testing::TestParamInfo<Recording>& info) {
        return std::string(info.param.type == 2 ? "Wmv" : "Mpg") + (info.param.half ? "360X288" : "");
    });

}  // namespace
}  // namespace qn::demo::playout::test
