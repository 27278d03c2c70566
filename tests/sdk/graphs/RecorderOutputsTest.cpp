// The files the two recorders write (recorder type 1, the FFmpeg recorder,
// and type 3, the recording graph with the push sources and the ASF writer),
// through the exports on the simulated card with the kit's modules
// registered: a name that is no new or regular file is refused at once and
// left as it was; a start that cannot write the file leaves an existing one
// as it was; and a disk that fills up (a file-size limit in a helper process)
// ends the recording with one log line, its length where the file stopped,
// a stop that answers as usual and a file that reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/LogFolder.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

QN_SIM_TEST_ENVIRONMENT("outpaths", 1);

namespace {

[[maybe_unused]] ::testing::Environment* const kModules =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(
        QN_REGSVR, {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE, QN_PUSH_SOURCE_MODULE}));

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kAtOnce = std::chrono::seconds(5);

struct Kind {
    const char* name;
    uint32_t type;
    const char* extension;
};
constexpr Kind kKinds[] = {{"the FFmpeg recorder", 1, ".mpg"}, {"the recording graph", 3, ".wmv"}};

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t LogCount(const std::string& text) {
    return qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(), text, ".log");
}

class RecorderOutputs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u); }
    void TearDown() override { Quarnel_CloseCard(0); }
    static void Use(const Kind& kind) {
        RecorderConfiguration config{kind.type, kind.type == 1 ? 4200u : 2000u, 0, 1, 50, 576, 720};
        ASSERT_EQ(Quarnel_RecorderConfig(&config, 0), 1u);
    }
    // Opening and starting a recording into `path`: both refused at once,
    // with a log line that names it.
    static void ExpectRefused(const std::string& path) {
        const std::string named = "\"" + path + "\"";
        const uint32_t lines = LogCount(named);
        const auto begin = Clock::now();
        EXPECT_EQ(Quarnel_RecorderOpen(qn::os::Utf8ToWide(path).c_str(), 2, 0), 0u);
        EXPECT_EQ(Quarnel_RecorderStart(2, 0), 0u);
        EXPECT_LT(Clock::now() - begin, kAtOnce);
        EXPECT_GT(LogCount(named), lines) << "a log line names it";
    }
    size_t Entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) ++n;
        return n;
    }

    qn::test::TempDir dir_{"qn-recout"};
};

TEST_F(RecorderOutputs, AFifoAndALinkAreRefusedAtOnceAndLeftAsTheyWere) {
    const fs::path folder = dir_.path();
    const std::string old = "not a recording";
    std::ofstream(folder / "target.mpg", std::ios::binary) << old;
    fs::create_symlink(folder / "target.mpg", folder / "link.mpg");
    ASSERT_EQ(::mkfifo((folder / "fifo.mpg").c_str(), 0600), 0);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        Use(k);
        for (const char* name : {"fifo.mpg", "link.mpg"}) {
            SCOPED_TRACE(name);
            ExpectRefused((folder / name).string());
        }
    }
    EXPECT_TRUE(fs::is_fifo(folder / "fifo.mpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.mpg"));
    EXPECT_EQ(Contents(folder / "target.mpg"), old) << "the link's target";
    EXPECT_EQ(Entries(), 3u) << "nothing made beside them (no profile, no temporary file)";
}

TEST_F(RecorderOutputs, ADeviceNodeIsRefusedAtOnceAndLeftAsItWas) {
    const fs::path device = fs::path(dir_.path()) / "device.mpg";
    // The numbers of the null device, on a node of the test's own.
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here (mknod: " << std::strerror(errno) << ")";
    }
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        Use(k);
        ExpectRefused(device.string());
    }
    EXPECT_TRUE(fs::is_character_file(device));
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(Entries(), 1u);
}

// ------------------------------------------------------------------ under a file-size limit

// The helper's run: every line it printed, and the numbers it gave after a word.
struct ProbeRun {
    int exit = -1;
    std::string output;
    // The recorded length it printed with the first size of `size` bytes (-1: none).
    int64_t LengthAtSize(int64_t size) const {
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string w, s;
            int64_t length = 0, bytes = 0;
            if (words >> w >> length >> s >> bytes && w == "length" && bytes == size) return length;
        }
        return -1;
    }
    int64_t Last(const std::string& word) const {
        std::istringstream lines(output);
        std::string line;
        int64_t value = -1;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string w;
            int64_t v = 0;
            if (words >> w >> v && w == word) value = v;
        }
        return value;
    }
};

ProbeRun RunProbe(const Kind& kind, const std::string& path, uint64_t limit, const char* mode) {
    qn::test::Subprocess probe(QN_RECORDER_LIMIT_PROBE, {std::to_string(kind.type), path, std::to_string(limit), mode});
    ProbeRun run;
    run.output = probe.ReadAll(120000);
    run.exit = probe.Wait(30000);
    return run;
}

TEST(RecorderOnAFullDisk, TheRecordingStopsWithOneLineWhereTheFileStoppedAndTheStopAnswers) {
    qn::test::TempDir dir("qn-recfull");
    struct Row {
        Kind kind;
        uint64_t limit;
        const char* line;  // the recorder's line, before the file's name
    };
    const Row rows[] = {
        {kKinds[0], 256 << 10, "FFmpegEncoderPro: writing "},
        {kKinds[1], 64 << 10, "Recording writer: writing "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind.name);
        const std::string path = dir.path() + "/full" + r.kind.extension;
        const ProbeRun run = RunProbe(r.kind, path, r.limit, "record");
        SCOPED_TRACE(run.output);
        ASSERT_EQ(run.exit, 0);
        EXPECT_EQ(run.output.find("no failure"), std::string::npos) << "the failure was logged";
        EXPECT_EQ(run.Last("stop"), 1) << "the stop answers as usual";
        const int64_t length = run.Last("length");
        EXPECT_GT(length, 0);
        EXPECT_EQ(run.Last("after"), length) << "the stop keeps the length";
        const auto size = static_cast<int64_t>(fs::file_size(path));
        EXPECT_LE(size, static_cast<int64_t>(r.limit));
        // Up to the file's end the length went with the output; then it
        // stopped, no later than where it was when the file stopped growing.
        const int64_t lengthAtEnd = run.LengthAtSize(size);
        EXPECT_GE(lengthAtEnd, 0);
        EXPECT_LE(length, lengthAtEnd) << "the length stays where the file stopped";
        const std::string failure = r.line + ("\"" + path + "\" failed: File too large");
        EXPECT_EQ(LogCount(failure), 1u);
        // After the line the output writes no more frames for a recorder
        // that takes none: no drop line at every period. A writer that the
        // recorder had already left without a free record when it gave up
        // (a recorder behind by the whole pool on a slow machine) may still
        // drop that backlog once, before the taps go off.
        for (const auto& log : fs::recursive_directory_iterator(qn::test::SimulatedCardEnvironment::Folder())) {
            const std::string text = Contents(log.path());
            const std::size_t at = text.find(failure);
            if (at == std::string::npos) continue;
            for (const char* drop : {"no VideoFreeBuffer", "no AudioFreeBuffer"}) {
                uint32_t after = 0;
                for (std::size_t d = text.find(drop, at); d != std::string::npos; d = text.find(drop, d + 1)) ++after;
                EXPECT_LE(after, 1u) << drop << " in " << log.path();
            }
        }

        const qn::test::MediaInspection file = qn::test::InspectMedia(path);
        ASSERT_TRUE(file.opened) << file.error;
        const qn::test::InspectedStream* v = file.First("video");
        ASSERT_NE(v, nullptr);
        EXPECT_GT(v->frames, 0);
        // The length runs on card time (from the output's lead of eight
        // frames), so it holds every picture in the file and those the
        // writer did not get to.
        EXPECT_LE(v->frames, length) << "pictures in the file against the recorded length";
    }
}

TEST(RecorderOnAFullDisk, AStartThatCannotWriteLeavesAnExistingFileAsItWas) {
    qn::test::TempDir dir("qn-recstart");
    const std::string path = dir.path() + "/kept.wmv";
    const std::string old(1000, 'k');
    std::ofstream(path, std::ios::binary) << old;
    // Less than the writer's header (809 bytes).
    const ProbeRun run = RunProbe(kKinds[1], path, 512, "start");
    SCOPED_TRACE(run.output);
    ASSERT_EQ(run.exit, 0);
    EXPECT_EQ(run.Last("open"), 1);
    EXPECT_EQ(run.Last("start"), 0);
    EXPECT_EQ(Contents(path), old);
    for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "a file left behind: " << e.path();
    }
}

}  // namespace
