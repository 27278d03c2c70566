// Files on air through the demo, end to end: a browsed file loops (the
// switch thread reopens it at each end of file), its colour reaches the
// output preview and its sound the bars, shut-down while it plays, and the
// HDMI input's capture device on air.
//
// Card time runs on the registry's manual clock, moved on one frame period at
// a time once the card's rings have taken their frames and every thread of the
// process is asleep (the decoders, renderers and the engine have done all they
// can until card time moves): a busy machine or a sanitizer makes the test
// slower, never a frame late.
#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/LiveFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadsAsleep.h"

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

// The frame numbers the output put on air, in order, kept from the start of
// the test (the card's play-out log holds the last few seconds only). Sampled
// by the pacing thread before each move of card time: the frames then waiting
// in the playback ring (committed, not yet on air) are read and their numbers
// keyed by the hash the play-out log keeps of each, so that no frame goes on
// air unread; -1 for a frame without a number.
class OnAirNumbers {
public:
    void Sample() {
        std::lock_guard<std::mutex> lock(mutex_);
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
        for (const qn::cardsim::PlayoutEntry& e : qn::cardsim::GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            if (e.cardTime100ns <= last_) continue;
            last_ = e.cardTime100ns;
            const auto it = numbers_.find(e.hash);
            played_.push_back(it == numbers_.end() ? -1 : it->second);
        }
    }
    std::vector<int> Played() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return played_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> frame_;
    std::map<uint64_t, int> numbers_;
    uint64_t last_ = 0;
    std::vector<int> played_;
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

// The played numbers for a failure message, runs shortened: "0-49 -1x3 0-12 12x2".
std::string Describe(const std::vector<int>& played) {
    std::string out;
    for (std::size_t i = 0; i < played.size();) {
        std::size_t j = i + 1;
        if (played[i] >= 0 && j < played.size() && played[j] == played[i] + 1) {
            while (j < played.size() && played[j] == played[j - 1] + 1) ++j;
            out += std::to_string(played[i]) + "-" + std::to_string(played[j - 1]);
        } else {
            while (j < played.size() && played[j] == played[i]) ++j;
            out += std::to_string(played[i]);
            if (j - i > 1) out += "x" + std::to_string(j - i);
        }
        out += ' ';
        i = j;
    }
    return out;
}

class FilePlay : public PlayoutTest {
protected:
    void SetUp() override {
        // Before the first card call: the registry keeps the manual clock.
        ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
        PlayoutTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(qn::cardsim::SharedClockOn());
        // The card has been on for ten seconds by the time the program opens it.
        ASSERT_TRUE(qn::cardsim::AdvanceSharedClock(250 * qn::test::PacedCardClock::kPeriod100ns));
        pacing_ = std::make_unique<qn::test::PacedCardClock>(
            qn::test::PacedCardClock::Settings{0,
                                               [this](uint64_t delta) {
                                                   onAir_.Sample();
                                                   qn::cardsim::AdvanceSharedClock(delta);
                                               },
                                               [] { return qn::test::OtherThreadsSettled(); },
                                               qn::test::PacedManualClock::kAnyCaptureBacklog, kPeriodBoundMs});
        pacing_->Start();
        ASSERT_TRUE(StartDemo());
    }
    void TearDown() override {
        CloseDemo();
        if (pacing_ != nullptr) pacing_->Stop();
        PlayoutTest::TearDown();
        ::unsetenv("QN_SIM_MANUAL_CLOCK");
    }
    std::string Write(const qn::test::MuxRecipe& recipe, const char* name) {
        const std::string path = files_.path() + "/" + name;
        std::string error;
        EXPECT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
        return path;
    }
    // A wait for what some seconds of card time show: its real time depends
    // on how fast the machine lets the threads run.
    static bool Await(const std::function<bool()>& done) { return WaitFor(done, kWaitMs); }
    // Chooses the file with "浏览" and puts it on air with "切换".
    void PutOnAir(const std::string& path) {
        modals_.Expect(ChooseFile(QString::fromStdString(path)));
        Click(1002);
        ASSERT_TRUE(modals_.Messages().isEmpty()) << modals_.Messages().join(QStringLiteral(" ")).toStdString();
        ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("打开"); }));
        Click(1004);
        ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1058)) == QStringLiteral("播放"); }));
    }
    // Real time one period waits for the process's threads at most, so that a
    // thread that never sleeps (one building a graph, say) cannot hold card
    // time. Short against the second for which the engine's output waits for
    // ring room and a renderer for a free frame before they give a frame up: a
    // renderer that waits for the frame the next period frees must see it.
    static constexpr uint32_t kPeriodBoundMs = 150;
    // Real-time bound of a wait for what a few seconds of card time show.
    static constexpr int kWaitMs = 60000 * qn::test::kSlowdown;

    qn::test::TempDir files_{"demo-files"};
    OnAirNumbers onAir_;
    std::unique_ptr<qn::test::PacedCardClock> pacing_;
};

TEST_F(FilePlay, ABrowsedFileLoopsOnAir) {
    const std::string path = Write(ProgramStream(true, 128, 128, 128), "numbered.mpg");
    PutOnAir(path);
    const QString started = Text(Control<QLineEdit>(1008));
    ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("空"); }))
        << "the cued file went on air";
    ASSERT_TRUE(Await([&] { return Text(Control<QLineEdit>(1008)) != started; })) << "the time code advances";
    // Twice the whole file: once, and once more after the switch thread
    // reopened it at its end.
    EXPECT_TRUE(Await([&] { return WholeRuns(onAir_.Played(), kFrames - 1) >= 2; })) << Describe(onAir_.Played());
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
