// The recorder front's settings and the still snapshot: the configuration
// checks of the encoder (bit rates by output height, in 64 bits; the formats;
// the aspect pairs) and what a refusal leaves stored; the recorded length as a
// time code; the snapshot request; and bitmap snapshots written by the engine,
// with their failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "sdk/engine/MainFunc.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/SimTestEnv.h"

// Drives the engine's recorder calls against a fake media graph factory and a test board, and
// judges each by its return value and by what it leaves behind: calls in the fakes' journal,
// stored words, a pending request, log lines or files. An engine must be open before its recorder
// settings are tested, so the tests assert opened() first. A snapshot has two steps, a request
// that keeps the file name and a write that makes the bitmap; the tests call both directly instead
// of waiting for an output thread. The tests that write files share a fixture with a folder for
// each test, so counting its entries reveals stray files.
QN_SIM_TEST_ENVIRONMENT("recfront", 1);

namespace {

using qn::test::EngineTestBoard;
using qn::test::FakeMediaGraphFactory;
using qn::test::LogTail;
using qn::test::TestEngine;

// An engine opened on fakes, ready for one test or one table row. The constructor cannot use
// ASSERT macros, so it keeps the result of Open and each test must check opened() itself. The
// member order matters: engine_ takes the address of board_, so the board has to be built before
// it and destroyed after it.
class RecorderEngine {
public:
    RecorderEngine() {
        engine_.SetOpenMode(1);
        opened_ = engine_.Open(1, 1) == 1;
    }
    bool opened() const { return opened_; }
    TestEngine& engine() { return engine_; }
    FakeMediaGraphFactory& graphs() { return graphs_; }

private:
    FakeMediaGraphFactory graphs_;
    EngineTestBoard board_;
    qn::test::EngineWithoutOutput engine_{&board_, 0};
    bool opened_ = false;
};

// Compares all the bytes of the record, so a refusal that altered just one word is noticed. This
// works only while the struct has no padding, because padding bytes would be compared too.
bool SameWords(const RecorderConfiguration& a, const RecorderConfiguration& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One row: a record, the output height it meets, the expected return value and the one call
// expected to get through. The second word is in kbit/s and reaches the encoder times 1000, so
// 15000 becomes 15000000. For type 3 the last three words 5, 480, 640 reach the manager as 5 640
// 480, with the last two swapped.
struct ConfigCase {
    const char* name;
    RecorderConfiguration record;
    int32_t outputHeight;
    uint32_t result;
    const char* call;  // what the encoder or the manager is given; empty: nothing
};

TEST(RecorderConfig, TheEncoderGetsOnlyAcceptedRecordsAndARefusalKeepsTheStoredOnes) {
    const ConfigCase cases[] = {
        {"bit rate 0", {1, 0, 0, 1, 0, 0, 0}, 576, 0, ""},
        {"15 Mbit/s at 576 lines", {1, 15000, 0, 1, 0, 0, 0}, 576, 1, "encoder.SetConfig 15000000 0 4.0 3.0"},
        {"15.001 Mbit/s at 576 lines", {1, 15001, 0, 1, 0, 0, 0}, 576, 0, ""},
        {"60 Mbit/s at 720 lines", {1, 60000, 0, 1, 0, 0, 0}, 720, 1, "encoder.SetConfig 60000000 0 4.0 3.0"},
        {"60.001 Mbit/s at 720 lines", {1, 60001, 0, 1, 0, 0, 0}, 720, 0, ""},
        {"4,295,000 kbit/s, which wraps to 32,704 bit/s in 32 bits", {1, 4295000, 0, 1, 0, 0, 0}, 720, 0, ""},
        {"format 1", {1, 8000, 1, 1, 0, 0, 0}, 576, 1, "encoder.SetConfig 8000000 4 4.0 3.0"},
        {"format 2", {1, 8000, 2, 1, 0, 0, 0}, 576, 0, ""},
        {"aspect 2", {1, 8000, 0, 2, 0, 0, 0}, 576, 1, "encoder.SetConfig 8000000 0 16.0 9.0"},
        {"an unknown aspect", {1, 8000, 0, 7, 0, 0, 0}, 576, 1, "encoder.SetConfig 8000000 0 4.0 3.0"},
        {"no recorder", {2, 0, 9, 9, 0, 0, 0}, 576, 1, ""},
        {"a recording graph", {3, 8000, 0, 1, 5, 480, 640}, 576, 1, "manager.RecorderConfig 8000000 5 640 480 0"},
        {"type 0", {0, 8000, 0, 1, 0, 0, 0}, 576, 0, ""},
        {"type 4", {4, 8000, 0, 1, 0, 0, 0}, 576, 0, ""},
        {"type 0xFFFFFFFF", {0xFFFFFFFFu, 8000, 0, 1, 0, 0, 0}, 576, 0, ""},
    };
    // Differs from the record of every row, so the final comparison can tell a kept record from a
    // replaced one. Its type 2 is accepted without a call to the encoder or the manager.
    const RecorderConfiguration stored{2, 1, 0, 1, 2, 3, 4};
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderEngine recorder;
        ASSERT_TRUE(recorder.opened());
        TestEngine& e = recorder.engine();
        // The height selects the bit rate limit: 15,000 kbit/s is the highest accepted at 576
        // lines, 60,000 at 720.
        e.SetOutputSizeForTest(FrameSize{c.outputHeight == 720 ? 1280 : 720, c.outputHeight});
        RecorderConfiguration before = stored;
        ASSERT_EQ(e.RecorderConfig(0, 0, &before, 1, L""), 1u);
        // Drops the calls made by the open and by storing the first record, so that the journal
        // holds only what the tested record causes.
        recorder.graphs().journal.Clear();

        RecorderConfiguration record = c.record;
        EXPECT_EQ(e.RecorderConfig(0, 0, &record, 1, L""), c.result);
        const std::vector<std::string> calls = qn::test::CallsBesidesPolls(recorder.graphs().journal);
        // An empty call text has to become an empty list; a list holding one empty string would
        // never match a silent journal.
        EXPECT_EQ(calls, c.call[0] != '\0' ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_TRUE(SameWords(e.RecorderWords(), c.result != 0 ? c.record : stored))
            << "stored only when accepted; type now " << e.RecorderWords().recorderType;
    }
}

// All three calls are refused, so the type 1 read at the end can only come from the open. The last
// one is a valid graph record that the fake manager is told to turn down, which shows that type 3
// is stored only after the manager agrees.
TEST(RecorderConfig, RefusesANullRecordAnotherChannelAndWhatTheRecorderRefuses) {
    RecorderEngine recorder;
    ASSERT_TRUE(recorder.opened());
    TestEngine& e = recorder.engine();
    EXPECT_EQ(e.RecorderConfig(0, 0, nullptr, 1, L""), 0u);
    RecorderConfiguration record{1, 8000, 0, 1, 0, 0, 0};
    EXPECT_EQ(e.RecorderConfig(0, 1, &record, 1, L""), 0u) << "the recorder has one channel";
    recorder.graphs().lastManager->recorderConfigResult = 0;
    RecorderConfiguration graph{3, 8000, 0, 1, 5, 480, 640};
    EXPECT_EQ(e.RecorderConfig(0, 0, &graph, 1, L""), 0u);
    EXPECT_EQ(e.RecorderWords().recorderType, 1u) << "the type of the open stays";
}

// Times count 10,000,000 to the second and 400,000 to the frame, 25 frames a second. For
// 37255000000 that is 3,725 s, or 1 h 2 min 5 s, and the remaining 5,000,000 give 12.5 frames, cut
// to 12. Negative times give zero in all four fields.
TEST(RecorderFileLength, TheRecordedTimeAsHoursMinutesSecondsAndFrames) {
    struct Case {
        int64_t time;
        MediaTimeCode length;
    };
    const Case cases[] = {
        {37255000000, {1, 2, 5, 12}},  // 3,725.5 s
        {36000000000, {1, 0, 0, 0}},   // one hour
        {3599 * 10000000LL + 9600000, {0, 59, 59, 24}},
        {399999, {0, 0, 0, 0}},  // just under one frame
        {400000, {0, 0, 0, 1}},
        {0, {0, 0, 0, 0}},
        {-400000, {0, 0, 0, 0}},  // before the first recorded frame
    };
    RecorderEngine recorder;
    ASSERT_TRUE(recorder.opened());
    TestEngine& e = recorder.engine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        e.SetRecorderTime(c.time);
        // Starts at nines so that a zero in the result proves the field was written, not just left
        // alone.
        MediaTimeCode length{9, 9, 9, 9};
        ASSERT_EQ(e.RecorderGetCurrentFileLength(0, 0, &length, 0, L""), 1u);
        EXPECT_EQ(length.hours, c.length.hours);
        EXPECT_EQ(length.minutes, c.length.minutes);
        EXPECT_EQ(length.seconds, c.length.seconds);
        EXPECT_EQ(length.frames, c.length.frames);
    }
    EXPECT_EQ(e.RecorderGetCurrentFileLength(0, 0, nullptr, 0, L""), 0u);
}

TEST(RecorderSnapshot, ARequestNeedsANameAndTheOutputThread) {
    RecorderEngine recorder;
    ASSERT_TRUE(recorder.opened());
    TestEngine& e = recorder.engine();
    EXPECT_EQ(e.RecorderPlaybackFrameToFile(L""), 0u);
    // A refused name must leave no request behind.
    EXPECT_FALSE(e.SaveFrameRequest());
    EXPECT_EQ(e.RecorderPlaybackFrameToFile(L"/tmp/still.bmp"), 1u);
    EXPECT_EQ(e.SaveFrameRequest(), std::wstring(L"/tmp/still.bmp"));

    FakeMediaGraphFactory graphs;
    EngineTestBoard board;
    TestEngine unopened(&board, 1);
    EXPECT_EQ(unopened.RecorderPlaybackFrameToFile(L"/tmp/still.bmp"), 0u) << "no output thread takes it";
}

// Gives an empty vector when the file cannot be opened, so a missing file shows up as a wrong size
// in the caller's check.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies instead of casting, since the header fields at 18 and 22 are not aligned to four bytes.
// The value is read in the host's byte order, and nothing checks the range, so the caller must
// assert the size first.
int32_t Read32(const std::vector<uint8_t>& bytes, std::size_t at) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Gives each test its own folder, named after the test, plus an opened engine. The folder starts
// empty and is removed with its contents afterwards, so the entry counts depend on the running
// test alone.
class SnapshotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(qn::test::SimulatedCardEnvironment::Folder()) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(recorder_.opened());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::wstring Wide(const std::filesystem::path& path) const { return path.wstring(); }
    // Counts direct entries only, whatever their kind; the contents of a subfolder do not count.
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }

    std::filesystem::path folder_;
    RecorderEngine recorder_;
};

TEST_F(SnapshotFolder, AFullFrameIsWrittenTopDownAsItsBgraPixels) {
    std::vector<uint32_t> pixels(720 * 576);
    // The factor is odd and there are fewer than 2^24 pixels, so each gets a different colour even
    // though the product wraps. A shifted pixel or a swapped row therefore fails the comparison
    // below.
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | (i * 40503u & 0xFFFFFF);
    const std::filesystem::path file = folder_ / "still.bmp";
    ASSERT_EQ(recorder_.engine().SaveFrameAsBitmap(Wide(file), pixels.data(), 720, 576), 1u);
    const std::vector<uint8_t> bytes = ReadFile(file);
    // 54 header bytes plus 720 * 576 * 4 = 1,658,880 pixel bytes. This is an ASSERT because the
    // reads below would run past the end of a shorter file.
    ASSERT_EQ(bytes.size(), 1658934u);
    EXPECT_EQ(Read32(bytes, 18), 720);
    EXPECT_EQ(Read32(bytes, 22), -576) << "rows top-down";
    EXPECT_EQ(std::memcmp(bytes.data() + 54, pixels.data(), pixels.size() * 4), 0);
    EXPECT_EQ(Entries(), 1u) << "no temporary file left";
}

// What a snapshot may replace: the request is refused at once for every name
// but a new file and a regular file that may be written, and afterwards
// nothing but those two has changed on disk.
TEST_F(SnapshotFolder, OnlyANewFileOrAWritableRegularFileTakesTheSnapshot) {
    namespace fs = std::filesystem;
    // Eleven bytes, which cannot be mistaken for the 70 bytes of a 2 by 2 snapshot.
    const std::string old = "old picture";
    const auto make = [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << old; };
    make(folder_ / "regular.bmp");
    make(folder_ / "readonly.bmp");
    // Mode 0444: nobody keeps a write bit, the owner included.
    fs::permissions(folder_ / "readonly.bmp", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    make(folder_ / "target.bmp");
    // The link points at a writable regular file, so the refusal must come from the link itself
    // and not from its target.
    fs::create_symlink(folder_ / "target.bmp", folder_ / "link.bmp");
    ASSERT_EQ(::mkfifo((folder_ / "fifo.bmp").c_str(), 0600), 0);
    fs::create_directory(folder_ / "folder.bmp");
    // A device node can be made only with the right to (root, outside a confined container).
    const bool device = ::mknod((folder_ / "device.bmp").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

    struct Row {
        const char* name;
        fs::path path;
        uint32_t result;
    };
    const Row rows[] = {
        {"a new file", folder_ / "new.bmp", 1},
        {"an existing regular file", folder_ / "regular.bmp", 1},
        {"a read-only file", folder_ / "readonly.bmp", 0},
        {"a FIFO", folder_ / "fifo.bmp", 0},
        {"a device node", folder_ / "device.bmp", 0},
        {"a folder", folder_ / "folder.bmp", 0},
        {"a symbolic link to a regular file", folder_ / "link.bmp", 0},
        {"a name of 4,096 characters", folder_ / std::string(4096, 'n'), 0},
        {"a name too long for one folder entry", folder_ / (std::string(256, 'n') + ".bmp"), 0},
        {"a missing folder", folder_ / "missing" / "still.bmp", 0},
        {"a path ending in a slash", fs::path(folder_.string() + "/"), 0},
    };
    TestEngine& e = recorder_.engine();
    const uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without the node this path would be just another new file and would be accepted, against
        // the row's 0.
        if (r.path.filename() == "device.bmp" && !device) continue;
        const LogTail log;
        EXPECT_EQ(e.RecorderPlaybackFrameToFile(Wide(r.path)), r.result);
        // Counted before the write below, so only the request's own log line is measured.
        EXPECT_EQ(log.Count("RecorderPlaybackFrameToFile refused"), r.result == 0 ? 1u : 0u) << log.Text();
        // The output thread's write of a request, and what a write meets that
        // was not asked for first.
        EXPECT_EQ(e.SaveFrameAsBitmap(Wide(r.path), pixels, 2, 2), r.result);
    }
    // 54 header bytes plus 2 * 2 * 4 pixel bytes.
    EXPECT_EQ(ReadFile(folder_ / "new.bmp").size(), 70u);
    EXPECT_EQ(ReadFile(folder_ / "regular.bmp").size(), 70u);
    const auto unchanged = [&](const char* name) {
        const std::vector<uint8_t> bytes = ReadFile(folder_ / name);
        return std::string(bytes.begin(), bytes.end()) == old;
    };
    EXPECT_TRUE(unchanged("readonly.bmp"));
    EXPECT_TRUE(unchanged("target.bmp")) << "the link's target";
    // Still a link: the snapshot was neither written through it nor moved into its place.
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.bmp"));
    EXPECT_TRUE(fs::is_fifo(folder_ / "fifo.bmp"));
    EXPECT_TRUE(fs::is_directory(folder_ / "folder.bmp"));
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.bmp"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(folder_ / "device.bmp"));
    }
    // Six entries are made above (three regular files, the link, the FIFO and the folder); new.bmp
    // makes seven, the device node eight.
    EXPECT_EQ(Entries(), device ? 8u : 7u) << "nothing else, no temporary file";
}

// Each case has one fault only; the row without pixels uses a path that could be written. Zero
// entries afterwards means that no partial file stays behind and that the missing folder is not
// created on the way.
TEST_F(SnapshotFolder, AFailedSnapshotGivesZeroAndOneLogLineAndWritesNoFile) {
    const uint32_t pixels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    struct Case {
        const char* name;
        std::wstring path;
        const void* pixels;
    };
    const Case cases[] = {
        {"a missing folder", Wide(folder_ / "missing" / "still.bmp"), pixels},
        {"an empty name", L"", pixels},
        {"no pixels", Wide(folder_ / "still.bmp"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogTail log;
        EXPECT_EQ(recorder_.engine().SaveFrameAsBitmap(c.path, c.pixels, 2, 2), 0u);
        EXPECT_EQ(log.Count("SaveFrameAsBitmap"), 1u) << log.Text();
        EXPECT_EQ(Entries(), 0u);
    }
}

}  // namespace
