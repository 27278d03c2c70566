// Paths handed to Quarnel_MediaNextOpen that are not a good media file,
// through the exports on the simulated card with the kit's renderers and the
// system filters registered: a FIFO (which no one writes), a folder, a
// device, a link to a FIFO, an empty file, random bytes, a cut MP4, and a
// file deleted or replaced while it is cued. Each open answers at once (0,
// or 1 for a file that plays what it holds), and the card then opens and
// plays a good file; a bad path cued over a good file leaves the good one
// cued.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/LogFolder.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What a call may take at most: its failure would be a wait without end.
constexpr auto kAtOnce = std::chrono::seconds(5);

uint32_t Frames(PackedTimeCode packed) {
    return ((packed >> 24) * 3600 + (packed >> 16 & 0xFF) * 60 + (packed >> 8 & 0xFF)) * 25 + (packed & 0xFF);
}

// The on-air time code in frames, once it has passed `frames` (at most 5 s);
// what it reached.
uint32_t WaitForOnAir(uint32_t frames) {
    const auto until = Clock::now() + kAtOnce;
    PackedTimeCode t = 0;
    while (Clock::now() < until) {
        Quarnel_MediaGetTimeCode(&t, 0);
        if (Frames(t) > frames) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Frames(t);
}

class MediaPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(L"media paths end of file", &endOfFile_, 0), 1u);
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
    }
    void TearDown() override {
        Quarnel_CloseEndOfFilePlaybackEvent(endOfFile_, 0);
        Quarnel_CloseCard(0);
    }
    std::string File(const std::string& name) const { return dir_.path() + "/" + name; }
    void WriteClip(const std::string& path, int frames) const {
        std::string error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(qn::test::OutputProgramStream(frames, 80), path, &error)) << error;
    }
    // "empty.mpg", "random.mpg" (`bytes` of them from `seed`) and "cut.mp4",
    // an MP4 cut in half.
    void WriteFilesOfNoMedia(unsigned seed, size_t bytes) const {
        std::ofstream(File("empty.mpg")).flush();
        std::mt19937 random(seed);
        std::vector<char> data(bytes);
        for (char& b : data) b = static_cast<char>(random());
        std::ofstream(File("random.mpg"), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        std::string error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(qn::test::OutputMp4(50, 176), File("cut.mp4"), &error)) << error;
        fs::resize_file(File("cut.mp4"), fs::file_size(File("cut.mp4")) / 2);
    }
    // Opens `path` as the cued file, timed.
    uint32_t Open(const std::string& path) {
        const auto begin = Clock::now();
        const uint32_t result = Quarnel_MediaNextOpen(qn::os::Utf8ToWide(path).c_str(), 0);
        EXPECT_LT(Clock::now() - begin, kAtOnce) << path;
        return result;
    }
    // Puts the cued file on air and plays it, timed.
    void SwitchAndPlay() {
        const auto begin = Clock::now();
        Quarnel_MediaSwitch(0);
        Quarnel_MediaPlay(0);
        EXPECT_LT(Clock::now() - begin, kAtOnce);
    }

    void ExpectCuedClipPlaysAfter(bool deleted);

    qn::test::TempDir dir_{"qn-mediapaths"};
    QnHandle endOfFile_ = 0;
};

TEST_F(MediaPaths, WhatIsNoMediaFileGivesZeroAtOnceAndAGoodFilePlaysAfter) {
    const std::string fifo = File("x.mpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(File("folder.mpg"));
    fs::create_symlink(fifo, File("link.mpg"));
    ASSERT_NO_FATAL_FAILURE(WriteFilesOfNoMedia(66, 256 * 1024));
    struct Row {
        const char* name;
        std::string path;
        bool refused;  // by the file source, with a line in the log
    };
    const Row rows[] = {
        {"a FIFO no one writes", fifo, true},           {"a folder", File("folder.mpg"), true},
        {"a device (read only)", "/dev/zero", true},    {"a symbolic link to a FIFO", File("link.mpg"), true},
        {"an empty file", File("empty.mpg"), false},    {"random bytes", File("random.mpg"), false},
        {"an MP4 cut in half", File("cut.mp4"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string named = "\"" + r.path + "\"";
        const uint32_t before = qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(), named, ".log");
        const uint32_t opened = Open(r.path);
        if (r.refused) {
            EXPECT_EQ(opened, 0u);
            EXPECT_GT(qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(), named, ".log"), before)
                << "a log line names it";
        }
        if (opened == 1) SwitchAndPlay();
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "nothing touched the FIFO";

    const std::string good = File("good.mpg");
    WriteClip(good, 100);
    ASSERT_EQ(Open(good), 1u);
    SwitchAndPlay();
    EXPECT_GT(WaitForOnAir(10), 10u) << "the good file plays";
}

// An operator who mistypes the next item keeps the item cued before it: each
// bad name is refused before the cued graph is emptied, and the switch puts
// the good file on air.
TEST_F(MediaPaths, ABadPathCuedOverAGoodFileLeavesTheGoodFileCued) {
    const std::string good = File("good.mpg");
    WriteClip(good, 100);
    fs::create_directory(File("folder.mpg"));
    ASSERT_NO_FATAL_FAILURE(WriteFilesOfNoMedia(65, 64 * 1024));
    std::string longName(5000, 'n');
    longName.append(".mpg");
    ASSERT_EQ(Open(good), 1u);
    const struct {
        const char* name;
        std::string path;
    } bad[] = {
        {"missing", File("missing.mpg")},
        {"a folder", File("folder.mpg")},
        {"empty", File("empty.mpg")},
        {"random bytes", File("random.mpg")},
        {"an MP4 cut in half", File("cut.mp4")},
        {"a name of 5,000 characters", File(longName)},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Open(b.path), 0u);
        uint32_t cued = 0;
        EXPECT_EQ(Quarnel_MediaNextGetStatus(&cued, 0), 1u);
        EXPECT_EQ(cued, 1u) << "the good file stays cued";
    }
    const auto begin = Clock::now();
    EXPECT_EQ(Quarnel_MediaSwitch(0), 1u);
    Quarnel_MediaPlay(0);
    EXPECT_LT(Clock::now() - begin, kAtOnce);
    EXPECT_GT(WaitForOnAir(10), 10u) << "the good file plays";
}

// A clip cued and then deleted, or replaced by a file that is no media file,
// before it goes on air: it plays what it held. Each case on a card of its
// own, so that the time code read after the switch is none of an earlier
// clip's.
void MediaPaths::ExpectCuedClipPlaysAfter(bool deleted) {
    const std::string cued = File(deleted ? "gone.mpg" : "swapped.mpg");
    WriteClip(cued, 100);
    ASSERT_EQ(Open(cued), 1u);
    if (deleted) {
        fs::remove(cued);
    } else {
        std::ofstream(cued + ".new", std::ios::binary) << "not a media file";
        fs::rename(cued + ".new", cued);
    }
    SwitchAndPlay();
    EXPECT_GT(WaitForOnAir(10), 10u) << "the cued file plays what it held";
}

TEST_F(MediaPaths, AFileDeletedWhileCuedPlaysWhatItHolds) { ExpectCuedClipPlaysAfter(true); }

TEST_F(MediaPaths, AFileReplacedWhileCuedPlaysWhatItHolds) { ExpectCuedClipPlaysAfter(false); }

}  // namespace
