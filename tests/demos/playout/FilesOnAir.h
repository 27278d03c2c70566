// Files put on air through the playout demo for its end-to-end tests: MPEG-2
// program stream fixtures made at test time, the frames the output put on
// air read back from the simulated card, and a fixture that chooses a file
// with "浏览" and switches it on air.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {

inline constexpr int kOnAirWidth = 720;
inline constexpr int kOnAirHeight = 576;
inline constexpr int kFixtureFrames = 50;  // 2 s at 25 frames a second

// An MPEG-2 program stream of `width` x `height` (the output's size by
// default), with a tone; numbered frames or a plain colour.
qn::test::MuxRecipe ProgramStream(bool numbered, uint8_t y, uint8_t u, uint8_t v, int width = kOnAirWidth,
                                  int height = kOnAirHeight);

// The frames the output put on air. Frames are read while they wait in the
// playback ring (committed, not yet on air), keyed by the hash the play-out
// log keeps of each.
class OnAirFrames {
public:
    // Reads the frames waiting in the ring now.
    void Sample();
    // The frame number of each frame on air, in order (-1: not read, or no number).
    std::vector<int> Played() const;
    // The newest frame waiting in the ring (YUYV, 720 x 576); empty when none waits.
    std::vector<uint8_t> Newest();

private:
    std::vector<uint8_t> frame_;
    std::map<uint64_t, int> numbers_;
};

// How many times the whole run 0, 1, ..., last appears in order, frame after frame.
int WholeRuns(const std::vector<int>& played, int last);

// The luma of pixel (x, y) of a YUYV 720 x 576 frame.
inline int Luma(const std::vector<uint8_t>& frame, int x, int y) {
    return frame[static_cast<std::size_t>(y) * kOnAirWidth * 2 + static_cast<std::size_t>(x) * 2];
}

class FilePlay : public PlayoutTest {
protected:
    void SetUp() override;
    // The fixture written into the test's folder.
    std::string Write(const qn::test::MuxRecipe& recipe, const char* name);
    // Chooses the file with "浏览" and puts it on air with "切换".
    void PutOnAir(const std::string& path);

    qn::test::TempDir files_{"demo-files"};
};

}  // namespace qn::demo::playout::test
