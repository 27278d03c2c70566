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
#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

using qn::cardsim::FpgaRing;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 50;  // 2 s at 25 frames a second

// An MPEG-2 program stream at the output's size, with a tone.
qn::test::MuxRecipe ProgramStream(bool numbered, uint8_t y, uint8_t u, uint8_t v) {
    qn::test::MuxRecipe m;
    m.muxer = "vob";
    m.seconds = kFrames / 25.0;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = kWidth;
    m.video.height = kHeight;
    m.video.bitRate = 6000000;
    m.video.numbered = numbered;
    m.video.fillY = y;
    m.video.fillU = u;
    m.video.fillV = v;
    qn::test::AudioRecipe a;
    a.codec = AV_CODEC_ID_MP2;
    a.bitRate = 224000;
    m.audio.push_back(a);
    return m;
}

// The frame numbers the output put on air, in order. Frames are read while
// they wait in the playback ring (committed, not yet on air), keyed by the
// hash the play-out log keeps of each; -1 for a frame without a number.
class OnAirNumbers {
public:
    void Sample() {
        const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(0, FpgaRing::VideoPlayback, 0);
        const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
        frame_.resize(bytes);
        for (uint32_t i = 0; i < c.count; ++i) {
            const uint32_t slot = (c.readIndex + i) % qn::cardsim::detail::kRingSlotCount;
            if (!qn::cardsim::ReadCardMemory(0, qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, slot),
                                             frame_.data(), bytes)) {
                continue;
            }
            const uint64_t hash = qn::cardsim::HashCardFrame(frame_.data(), bytes);
            numbers_.emplace(hash, qn::test::ReadFrameNumber(frame_.data(), kWidth * 2, 2, kWidth, kHeight));
        }
    }
    std::vector<int> Played() const {
        std::vector<int> out;
        for (const qn::cardsim::PlayoutEntry& e : qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            const auto it = numbers_.find(e.hash);
            out.push_back(it == numbers_.end() ? -1 : it->second);
        }
        return out;
    }

private:
    std::vector<uint8_t> frame_;
    std::map<uint64_t, int> numbers_;
};

// How many times the whole run 0, 1, ..., last appears in order, frame after frame.
int WholeRuns(const std::vector<int>& played, int last) {
    int runs = 0, next = 0;
    for (int n : played) {
        if (n == next) {
            if (++next > last) {
                ++runs;
                next = 0;
            }
        } else if (n == 0) {
            next = 1;
        } else if (n != next - 1) {
            next = 0;  // a gap or a jump breaks the run (a repeated frame does not)
        }
    }
    return runs;
}

class FilePlay : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    std::string Write(const qn::test::MuxRecipe& recipe, const char* name) {
        const std::string path = files_.path() + "/" + name;
        std::string error;
        EXPECT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
        return path;
    }
    // Chooses the file with "浏览" and puts it on air with "切换".
    void PutOnAir(const std::string& path) {
        modals_.Expect(ChooseFile(QString::fromStdString(path)));
        Click(1002);
        ASSERT_TRUE(modals_.Messages().isEmpty()) << modals_.Messages().join(QStringLiteral(" ")).toStdString();
        ASSERT_TRUE(WaitFor([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("打开"); }));
        Click(1004);
        ASSERT_TRUE(WaitFor([&] { return Text(Control<QLabel>(1058)) == QStringLiteral("播放"); }));
    }
    qn::test::TempDir files_{"demo-files"};
};

TEST_F(FilePlay, ABrowsedFileLoopsOnAir) {
    const std::string path = Write(ProgramStream(true, 128, 128, 128), "numbered.mpg");
    OnAirNumbers onAir;
    PutOnAir(path);
    const QString started = Text(Control<QLineEdit>(1008));
    ASSERT_TRUE(WaitFor([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("空"); }))
        << "the cued file went on air";
    ASSERT_TRUE(WaitFor([&] { return Text(Control<QLineEdit>(1008)) != started; })) << "the time code advances";
    // Twice the whole file: once, and once more after the switch thread
    // reopened it at its end.
    EXPECT_TRUE(WaitFor(
        [&] {
            onAir.Sample();
            return WholeRuns(onAir.Played(), kFrames - 1) >= 2;
        },
        30000));
    EXPECT_GE(recorder_.Journal().Count("Quarnel_MediaNextOpen("), 2u) << "the thread's reopen";
}

TEST_F(FilePlay, TheFilesColourInTheOutputPreview) {
    // BT.601 red: Y 81, Cb 90, Cr 240.
    const std::string path = Write(ProgramStream(false, 81, 90, 240), "red.mpg");
    PutOnAir(path);
    PreviewWidget* output = View()->Preview(1005);
    EXPECT_TRUE(WaitFor([&] {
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
        EXPECT_TRUE(WaitFor([&] {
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
    EXPECT_LT(clock.elapsed(), 2000);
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
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<qn::cardsim::PlayoutEntry> log =
                qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
            int fresh = 0;
            for (std::size_t i = 1; i < log.size(); ++i) {
                uint32_t mark = 0;
                std::memcpy(&mark, log[i].head.data(), sizeof mark);
                fresh = mark != kCardInputMark && log[i].hash != log[i - 1].hash ? fresh + 1 : 0;
            }
            return fresh >= 25;
        },
        20000));
}

}  // namespace
}  // namespace qn::demo::playout::test
