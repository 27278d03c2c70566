// Files put on air through the playout demo for its end-to-end tests: MPEG-2
// program stream fixtures made at test time, the frames the output put on
// air read back from the simulated card, and a fixture that chooses a file
// with "浏览" and switches it on air.
//
// Card time runs on the registry's manual clock, moved on one frame period at
// a time once the card's rings have taken their frames and every thread of the
// process is asleep (the decoders, renderers and the engine have done all they
// can until card time moves): a busy machine or a sanitizer makes the tests
// slower, never a frame late.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/OnAirRecord.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {

inline constexpr int kOnAirWidth = 720;
inline constexpr int kOnAirHeight = 576;
inline constexpr int kFixtureFrames = 50;  // 2 s at 25 frames a second

// An MPEG-2 program stream of `width` x `height` (the output's size by
// default), with a tone; numbered frames or a plain colour.
qn::test::MuxRecipe ProgramStream(bool numbered, uint8_t y, uint8_t u, uint8_t v, int width = kOnAirWidth,
                                  int height = kOnAirHeight);

// The frames the output put on air by their numbers, kept from the start of
// the test (OnAirRecord.h): sampled before each move of card time, no frame
// goes on air unread.
class OnAirFrames {
public:
    // Reads the frames waiting in the ring now and takes in the log's new entries.
    void Sample() { record_.Sample(); }
    // The frame number of each frame on air, in order (-1: not read, or no number).
    std::vector<int> Played() const { return record_.Labels(-1); }
    // The newest frame waiting in the ring (YUYV, 720 x 576); empty when none waits.
    std::vector<uint8_t> Newest() { return qn::test::NewestWaitingFrame(); }

private:
    static int Number(const uint8_t* frame);
    qn::test::OnAirRecord<int> record_{&Number};
};

// How many times the whole run 0, 1, ..., last appears in order, frame after frame.
int WholeRuns(const std::vector<int>& played, int last);

// The played numbers for a failure message, runs shortened: "0-49 -1x3 0-12 12x2".
std::string Describe(const std::vector<int>& played);

// The luma of pixel (x, y) of a YUYV 720 x 576 frame.
inline int Luma(const std::vector<uint8_t>& frame, int x, int y) {
    return frame[static_cast<std::size_t>(y) * kOnAirWidth * 2 + static_cast<std::size_t>(x) * 2];
}

class FilePlay : public PlayoutTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The fixture written into the test's folder.
    std::string Write(const qn::test::MuxRecipe& recipe, const char* name);
    // Chooses the file with "浏览" and puts it on air with "切换".
    void PutOnAir(const std::string& path);
    // A wait for what some seconds of card time show: its real time depends
    // on how fast the machine lets the threads run.
    static bool Await(const std::function<bool()>& done) { return WaitFor(done, kWaitMs); }

    // Real time one period waits for the process's threads at most, so that a
    // thread that never sleeps (one building a graph, say) cannot hold card
    // time. Short against the second for which the engine's output waits for
    // ring room and a renderer for a free frame before they give a frame up: a
    // renderer that waits for the frame the next period frees must see it.
    static constexpr uint32_t kPeriodBoundMs = 150;
    // Real-time bound of a wait for what a few seconds of card time show.
    static constexpr int kWaitMs = 60000 * qn::test::kSlowdown;

    qn::test::TempDir files_{"demo-files"};
    OnAirFrames onAir_;
    std::unique_ptr<qn::test::PacedCardClock> pacing_;
};

}  // namespace qn::demo::playout::test
