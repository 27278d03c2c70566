// Files on air through the demo, end to end: a browsed file loops (the
// switch thread reopens it at each end of file), its colour reaches the
// output preview and its sound the bars, shut-down while it plays, and the
// HDMI input's capture device on air.
#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/LiveFpga.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/demos/playout/FilesOnAir.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

using qn::cardsim::FpgaRing;

TEST_F(FilePlay, ABrowsedFileLoopsOnAir) {
    const std::string path = Write(ProgramStream(true, 128, 128, 128), "numbered.mpg");
    PutOnAir(path);
    const QString started = Text(Control<QLineEdit>(1008));
    ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("空"); }))
        << "the cued file went on air";
    ASSERT_TRUE(Await([&] { return Text(Control<QLineEdit>(1008)) != started; })) << "the time code advances";
    // Twice the whole file: once, and once more after the switch thread
    // reopened it at its end.
    EXPECT_TRUE(Await([&] { return WholeRuns(onAir_.Played(), kFixtureFrames - 1) >= 2; }))
        << Describe(onAir_.Played());
    EXPECT_GE(recorder_.Journal().Count("Quarnel_MediaNextOpen("), 2u) << "the thread's reopen";
}

TEST_F(FilePlay, TheFilesColourInTheOutputPreview) {
    // BT.601 red: Y 81, Cb 90, Cr 240.
    const std::string path = Write(ProgramStream(false, 81, 90, 240), "red.mpg");
    PutOnAir(path);
    PreviewWidget* output = View()->Preview(1005);
    EXPECT_TRUE(Await([&] {
        const QImage p = output->Picture();
        if (p.isNull()) return false;
        const QRgb c = p.pixel(p.width() / 3, p.height() * 2 / 3);
        return std::abs(qRed(c) - 255) <= 12 && qGreen(c) <= 12 && qBlue(c) <= 12;
    })) << "BGRA red within rounding";
}

TEST_F(FilePlay, TheFilesToneLightsTheOutputBars) {
    // Only played sound to the output.
    View()->Audio()->findChild<QComboBox*>(QStringLiteral("id1125"))->setCurrentIndex(1);
    View()->Audio()->findChild<QComboBox*>(QStringLiteral("id1126"))->setCurrentIndex(1);
    PutOnAir(Write(ProgramStream(true, 128, 128, 128), "tone.mpg"));
    for (int id : {1098, 1099}) {
        EXPECT_TRUE(Await([&] {
            const QImage bar = View()->Preview(id)->Picture();
            for (int y = 0; y < bar.height(); ++y)
                if ((bar.pixel(bar.width() / 2, y) & 0xFFFFFFu) == 0x66CC00u) return true;
            return false;
        })) << id;
    }
}

TEST_F(FilePlay, ShutdownWhilePlaying) {
    PutOnAir(Write(ProgramStream(true, 128, 128, 128), "playing.mpg"));
    recorder_.Journal().Add("-- close");
    QElapsedTimer clock;
    clock.start();
    Window()->close();
    EXPECT_LT(clock.elapsed(), 2000 * qn::test::kSlowdown);
    const std::vector<std::string> all = recorder_.Journal().Calls();
    const auto mark = std::find(all.begin(), all.end(), "-- close");
    EXPECT_EQ(
        std::count_if(mark, all.end(), [](const std::string& c) { return c.rfind("Quarnel_MediaNextOpen(", 0) == 0; }),
        0);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseEndOfFilePlaybackEvent("), 1u);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard("), 1u);
    EXPECT_FALSE(View()->Switcher().Running());
}

TEST_F(FilePlay, TheHdmiCaptureDeviceGoesOnAir) {
    qn::graph::SyntheticDeviceSettings device;
    device.friendlyName = L"PCIe HD Capture Device";
    device.width = 1280;
    device.height = 720;
    ASSERT_EQ(qn::graph::RegisterSyntheticDevice(device), S_OK);
    SystemControl<QAbstractButton>(1103)->click();
    // The device's frames replace the card's own input on air: each one a
    // new 720 x 576 picture, none with the card input's frame counter.
    constexpr uint32_t kCardInputMark = 0x51464D43u;
    EXPECT_TRUE(Await([&] {
        const std::vector<qn::cardsim::PlayoutEntry> log = qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
        int fresh = 0;
        for (std::size_t i = 1; i < log.size(); ++i) {
            uint32_t mark = 0;
            std::memcpy(&mark, log[i].head.data(), sizeof mark);
            fresh = mark != kCardInputMark && log[i].hash != log[i - 1].hash ? fresh + 1 : 0;
        }
        return fresh >= 25;
    }));
}

}  // namespace
}  // namespace qn::demo::playout::test
