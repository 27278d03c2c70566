// The previews and bars the kit draws into the view's widgets, and the
// switches that change what goes on air or to the log, with the simulated
// card's live input (a black picture with a grey line that moves each frame,
// and a ramp of sound) passed through to the output.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>

#include "platform/cardsim/InspectionFpga.h"
#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

using qn::cardsim::FpgaRing;

int Green(QRgb p) { return qGreen(p); }

// Rows of the picture whose middle pixel is lit (the input's grey line).
int LitRows(const QImage& picture) {
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y) rows += Green(picture.pixel(picture.width() / 2, y)) > 60 ? 1 : 0;
    return rows;
}

// Whether a bar picture shows a lit segment (green, yellow or red at full strength).
bool HasLitSegment(const QImage& bar) {
    for (int y = 0; y < bar.height(); ++y) {
        for (int x = 0; x < bar.width(); ++x) {
            const QRgb p = bar.pixel(x, y) & 0xFFFFFFu;
            if (p == 0x66CC00u || p == 0xCCAD00u || p == 0xCC0000u) return true;
        }
    }
    return false;
}

class Previews : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    PreviewWidget* Widget(int id) { return View()->Preview(id); }
    // Waits for `count` further pictures of a widget.
    bool MorePresents(int id, uint64_t count) {
        const uint64_t start = Widget(id)->Presents();
        return WaitFor([&] { return Widget(id)->Presents() >= start + count; });
    }
    // Waits until a picture of the widget satisfies `test`.
    bool PictureWhere(int id, const std::function<bool(const QImage&)>& test) {
        return WaitFor([&] {
            const QImage p = Widget(id)->Picture();
            return !p.isNull() && test(p);
        });
    }
    // The newest card time of the output's play-out log.
    uint64_t NewestOnAir() {
        const std::vector<qn::cardsim::PlayoutEntry> log = qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
        return log.empty() ? 0 : log.back().cardTime100ns;
    }
};

TEST_F(Previews, OutputPreviewShowsTheLiveInputAndTheInputPreviewWhenAskedFor) {
    ASSERT_TRUE(MorePresents(1005, 2));
    const QImage output = Widget(1005)->Picture();
    EXPECT_EQ(output.size(), Widget(1005)->size()) << "the whole client area";
    EXPECT_TRUE(PictureWhere(1005, [](const QImage& p) {
        const int lit = LitRows(p);
        return lit >= 1 && lit <= 4;
    })) << "black with the input's line";
    EXPECT_EQ(Widget(1006)->Presents(), 0u) << "the input preview is off at first";
    Click(1078);
    ASSERT_TRUE(MorePresents(1006, 2));
    EXPECT_TRUE(PictureWhere(1006, [](const QImage& p) {
        const int lit = LitRows(p);
        return lit >= 1 && lit <= 4;
    }));
    // The line moves: the live input, not a still.
    const QImage first = Widget(1006)->Picture();
    EXPECT_TRUE(PictureWhere(1006, [&](const QImage& p) { return p != first; }));
    Click(1078);
    Click(1077);
    const uint64_t output0 = Widget(1005)->Presents();
    const uint64_t input0 = Widget(1006)->Presents();
    // The bars go on with each pass of the preview thread.
    ASSERT_TRUE(MorePresents(1098, 5));
    EXPECT_LE(Widget(1005)->Presents(), output0 + 1) << "a pass begun before the switch may still end";
    EXPECT_LE(Widget(1006)->Presents(), input0 + 1);
}

TEST_F(Previews, TheLiveSoundLightsTheBarsUntilTheyGoIntoThePicture) {
    for (int id : {1098, 1099, 1100, 1101}) {
        EXPECT_TRUE(PictureWhere(id, HasLitSegment)) << id;
        EXPECT_EQ(Widget(id)->Picture().size(), Widget(id)->size()) << id;
    }
    Click(1097);
    // Passes begun before the click may still present once.
    ASSERT_TRUE(MorePresents(1005, 2));
    const uint64_t left = Widget(1098)->Presents(), right = Widget(1099)->Presents();
    ASSERT_TRUE(MorePresents(1005, 10));
    EXPECT_EQ(Widget(1098)->Presents(), left);
    EXPECT_EQ(Widget(1099)->Presents(), right);
    EXPECT_TRUE(MorePresents(1100, 2)) << "the input's bars go on";
    // The left bar now lies over the output picture, near its left edge.
    EXPECT_TRUE(PictureWhere(1005, [](const QImage& p) {
        for (int y = p.height() / 2; y < p.height(); ++y) {
            for (int x = 4; x < 20; ++x) {
                const QRgb c = p.pixel(x, y);
                if (qGreen(c) > 100 && qBlue(c) < 60 && qRed(c) < qGreen(c)) return true;
            }
        }
        return false;
    }));
}

TEST_F(Previews, SafeMarginsAreDrawnIntoTheOutputPreview) {
    // The margin's left edge lies 7% into the previewed picture.
    const auto edgeRows = [](const QImage& p) {
        int rows = 0;
        for (int y = 40; y < 240; ++y) {
            int best = 0;
            for (int x = 14; x <= 32; ++x) best = std::max(best, Green(p.pixel(x, y)));
            rows += best > 60 ? 1 : 0;
        }
        return rows;
    };
    ASSERT_TRUE(MorePresents(1005, 2));
    EXPECT_LE(edgeRows(Widget(1005)->Picture()), 4);
    Click(1114);
    EXPECT_TRUE(PictureWhere(1005, [&](const QImage& p) { return edgeRows(p) >= 190; }));
    Click(1114);
    EXPECT_TRUE(PictureWhere(1005, [&](const QImage& p) { return edgeRows(p) <= 4; }));
}

TEST_F(Previews, CardOutputSwitchStopsAndResumesThePlayout) {
    ASSERT_TRUE(WaitFor([&] { return NewestOnAir() > 0; }));
    Click(1081);
    EXPECT_FALSE(Control<QCheckBox>(1081)->isChecked());
    // Once what was written has gone on air, nothing more is.
    uint64_t newest = NewestOnAir();
    const bool stopped = WaitFor(
        [&] {
            const uint64_t now = NewestOnAir();
            if (now != newest) {
                newest = now;
                return false;
            }
            // Unchanged over a fifth of a second: at least five frame periods.
            qn::os::Sleep(200);
            return NewestOnAir() == newest;
        },
        10000);
    EXPECT_TRUE(stopped);
    Click(1081);
    EXPECT_TRUE(WaitFor([&] { return NewestOnAir() > newest; })) << "on air again";
}

TEST_F(Previews, LogSettingSendsTheNextLinesToTheNamedFile) {
    Control<QLineEdit>(1026)->setText(QStringLiteral("demolog"));
    Click(1027);
    const QDir logs(QString::fromStdString(folder_ + "/Logfile"));
    const auto named = [&] { return logs.entryInfoList({QStringLiteral("demolog_*.log")}, QDir::Files); };
    CloseDemo();  // the card's close writes to the log
    ASSERT_EQ(named().size(), 1) << logs.entryList().join(QStringLiteral(" ")).toStdString();
    EXPECT_GT(named().front().size(), 0);
}

}  // namespace
}  // namespace qn::demo::playout::test
