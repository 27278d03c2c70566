/*
 * Makes the fixtures, condenses the played frame numbers for checks and messages, and runs the
 * demo while simulated card time moves. SetUp turns the manual clock on and starts the pacing
 * before the demo; each paced step samples the frames on air and then advances the clock. TearDown
 * closes the demo while card time still moves, then stops the pacing.
 */
#include "tests/demos/playout/FilesOnAir.h"

#include <QLabel>

#include <cstdlib>

#include "platform/cardsim/SharedClock.h"
#include "tests/support/FrameCode.h"
#include "tests/support/ThreadsAsleep.h"

namespace qn::demo::playout::test {

qn::test::MuxRecipe ProgramStream(bool numbered, uint8_t y, uint8_t u, uint8_t v, int width, int height) {
    qn::test::MuxRecipe m = qn::test::OutputProgramStream(kFixtureFrames, y);
    m.video.width = width;
    m.video.height = height;
    m.video.numbered = numbered;
    m.video.fillU = u;
    m.video.fillV = v;
    return m;
}

int OnAirFrames::Number(const uint8_t* frame) {
    return qn::test::ReadFrameNumber(frame, kOnAirWidth * 2, 2, kOnAirWidth, kOnAirHeight);
}

std::string Describe(const std::vector<int>& played) {
    std::string out;
    for (std::size_t i = 0; i < played.size();) {
        std::size_t j = i + 1;
        // Unread frames (-1) are kept out of rising runs, or -1 followed by 0 would look like one.
        // For 0 1 2 -1 -1 2 the text is "0-2 -1x2 2 ".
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

int WholeRuns(const std::vector<int>& played, int last) {
    int runs = 0, next = 0;
    for (int n : played) {
        // `next` is the number awaited. With `last` 2, the frames 0 1 1 2 count one run, while 0 2
        // breaks off.
        if (n == next) {
            if (++next > last) {
                ++runs;
                next = 0;
            }
        } else if (n == 0) {
            // A 0 in mid-run is the first frame of a new run, so 1 is awaited next.
            next = 1;
        } else if (n != next - 1) {
            next = 0;  // a gap or a jump breaks the run (a repeated frame does not)
        }
    }
    return runs;
}

void FilePlay::SetUp() {
    // Before the first card call: the registry keeps the manual clock.
    ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
    PlayoutTest::SetUp();
    // A fatal failure in the base returns from the base's SetUp alone.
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

void FilePlay::TearDown() {
    CloseDemo();
    // Null if SetUp gave up before creating it.
    if (pacing_ != nullptr) pacing_->Stop();
    PlayoutTest::TearDown();
    ::unsetenv("QN_SIM_MANUAL_CLOCK");
}

std::string FilePlay::Write(const qn::test::MuxRecipe& recipe, const char* name) {
    const std::string path = files_.path() + "/" + name;
    std::string error;
    // ASSERT_TRUE needs a function returning void, so a failed write is reported and the path
    // still returned.
    EXPECT_TRUE(qn::test::WriteMuxRecipe(recipe, path, &error)) << error;
    return path;
}

void FilePlay::PutOnAir(const std::string& path) {
    // Queued before the click, because the modal dialog opens inside it.
    modals_.Expect(ChooseFile(QString::fromStdString(path)));
    Click(1002);
    ASSERT_TRUE(modals_.Messages().isEmpty()) << modals_.Messages().join(QStringLiteral(" ")).toStdString();
    // The file must be cued before the switch can put it on air.
    ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1065)) == QStringLiteral("打开"); }));
    Click(1004);
    ASSERT_TRUE(Await([&] { return Text(Control<QLabel>(1058)) == QStringLiteral("播放"); }));
}

}  // namespace qn::demo::playout::test
