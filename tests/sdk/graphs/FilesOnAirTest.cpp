// Files on air end to end: through the library's exports on the simulated
// card, with the kit's renderers and the system filters registered in a
// registry of the test's own. An MPEG-2 program stream (A) plays and an MP4
// file (B) cued behind it follows at its end; each picture carries its number
// and its file's mark and each file a tone of its own, read back from what the
// card played out.
//
// Card time runs on the shared manual clock and moves one period at a time
// once every thread of the process is asleep (the decoders, renderers and the
// engine have done all they can until card time moves): a busy machine or a
// sanitizer makes the tests slower, never a frame late. So every picture of a
// file goes on air, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/SharedClock.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "platform/os/Os.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/LogFolder.h"
#include "tests/support/OnAirRecord.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadsAsleep.h"
#include "tests/support/ProcessThreads.h"

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;

class ManualClockCards final : public qn::test::SimulatedCardEnvironment {
public:
    ManualClockCards() : SimulatedCardEnvironment("filesonair", 1) {}
    void SetUp() override {
        ::setenv("QN_SIM_MANUAL_CLOCK", "1", 1);
        SimulatedCardEnvironment::SetUp();
    }
};
[[maybe_unused]] ::testing::Environment* const kCards = ::testing::AddGlobalTestEnvironment(new ManualClockCards);
[[maybe_unused]] ::testing::Environment* const kModules =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(
        QN_REGSVR, {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE}));

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFramesA = 75;
constexpr int kFramesB = 50;
// Real time one period waits for the process's threads at most, so that a
// thread that never sleeps (one building a graph, say) cannot hold card time;
// under a sanitizer a decoder on a busy machine needs longer than 150 ms for a
// picture.
constexpr uint32_t kPeriodBoundMs = qn::test::kSlowdown > 1 ? 600 : 150;
// The output threads are waited for until they have taken their period's
// frames, however long a busy machine keeps them from running: card time moved
// on before then has two periods due at the output's next tick, and the first
// one's picture is dropped as late. Only a hang takes this long.
constexpr uint32_t kOutputBoundMs = 20000 * qn::test::kSlowdown;
// Card time stands still between the pacing's steps for up to the output's
// bound and however long a busy machine keeps the pacing from running: the engine's
// waits for the card's periods (a renderer's for a free record, the output's
// for room in the ring, the switch's) must not take this card for one that
// no longer runs, as they would after a second.
constexpr uint32_t kClockStillWaitMs = 60000 * qn::test::kSlowdown;
// The luma of each file's picture below its number.
constexpr uint8_t kLumaA = 80;
constexpr uint8_t kLumaB = 176;
constexpr uint8_t kLumaDevice = 128;  // the synthetic capture device's
constexpr char kDropLine[] = "VideoMedia frame Dropped!";

qn::test::MuxRecipe ProgramStreamA() { return qn::test::OutputProgramStream(kFramesA, kLumaA, 1000); }

qn::test::MuxRecipe Mp4B() { return qn::test::OutputMp4(kFramesB, kLumaB, 2000); }

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A picture on air: which file ('A', 'B'; 'D' the capture device; '?') and its number (-1: none).
struct Picture {
    char file = '?';
    int number = -1;
    bool operator==(const Picture&) const = default;
};
std::string Name(const Picture& p) { return std::string(1, p.file) + std::to_string(p.number); }

// The file and number of a YUYV 720 x 576 frame: the number over the top half,
// the file's luma below it.
Picture ReadPicture(const uint8_t* frame) {
    Picture p;
    p.number = qn::test::ReadFrameNumber(frame, kWidth * 2, 2, kWidth, kHeight);
    const int y = frame[(kHeight * 3 / 4) * kWidth * 2 + kWidth];
    if (std::abs(y - kLumaA) < 24) p.file = 'A';
    if (std::abs(y - kLumaB) < 24) p.file = 'B';
    if (std::abs(y - kLumaDevice) < 24) p.file = 'D';
    return p;
}

// The pictures of one file in order, `first` to `last`.
std::vector<Picture> Pictures(char file, int first, int last) {
    std::vector<Picture> out;
    for (int n = first; n <= last; ++n) out.push_back(Picture{file, n});
    return out;
}

// The frames a packed time code names at 25 frames a second.
uint32_t Frames(uint32_t packed) {
    return ((packed >> 24) * 3600 + (packed >> 16 & 0xFF) * 60 + (packed >> 8 & 0xFF)) * 25 + (packed & 0xFF);
}

// A played-out audio frame (the card's sample pairs of one period, left
// channel): its tone from the zero crossings, and its level in dBFS.
struct Sound {
    double hz = 0.0;
    double db = -120.0;
};
Sound SoundOf(const std::vector<uint32_t>& pairs) {
    Sound s;
    if (pairs.empty()) return s;
    int crossings = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const int16_t left = static_cast<int16_t>(pairs[i] & 0xFFFF);
        if (i > 0 && (static_cast<int16_t>(pairs[i - 1] & 0xFFFF) < 0) != (left < 0)) ++crossings;
        sum += static_cast<double>(left) * left;
    }
    s.hz = crossings / 2.0 / 0.04;  // one period of 40 ms
    s.db = 10.0 * std::log10(sum / static_cast<double>(pairs.size()) / (32768.0 * 32768.0) + 1e-12);
    return s;
}

// Waits (bounded) for the end-of-file event.
bool WaitEvent(QnHandle event) {
    return qn::os::WaitForSingleObject(event, 60000 * qn::test::kSlowdown) == qn::os::WaitResult::Signaled;
}

// The drop lines the library has written into its logs so far.
uint32_t DropLines() { return qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(), kDropLine, ".log"); }

class FilesOnAir : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new qn::test::TempDir("filesonair");
        std::string error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(ProgramStreamA(), PathA(), &error)) << error;
        ASSERT_TRUE(qn::test::WriteMuxRecipe(Mp4B(), PathB(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string PathA() { return folder_->path() + "/A.mpg"; }
    static std::string PathB() { return folder_->path() + "/B.mp4"; }

    explicit FilesOnAir(uint32_t openMode = QN_OPEN_OWNER) : openMode_(openMode) {}
    void SetUp() override {
        ASSERT_TRUE(SharedClockOn());
        // The thread sanitizer's runtime starts a thread of its own when the
        // process makes its first one: that one is made before the count.
        std::thread([] {}).join();
        threadsBefore_ = Threads();
        objectsBefore_ = NamedObjects();
        pagesBefore_ = qn::os::PageAllocationCount();
        dropsBefore_ = DropLines();
        ASSERT_EQ(Quarnel_OpenCard(openMode_, 0), 1u);
        opened_ = true;
        CVq8800playSdkApi* const api = qn::api::FindOpenedApi(0);
        ASSERT_NE(api, nullptr);
        api->GetEngine()->SetClockStillWait(kClockStillWaitMs);
    }
    void TearDown() override {
        pacing_.Stop();
        if (opened_) Quarnel_CloseCard(0);
    }
    // This process's threads.
    // The names of this process's threads, for a failure message.
    static std::string ThreadNames() {
        std::string names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            std::ifstream in(it->path() / "comm");
            std::string name;
            std::getline(in, name);
            names += it->path().filename().string() + ":" + name + " ";
        }
        return names;
    }
    static std::size_t Threads() { return qn::test::ProcessThreads(); }
    // The named objects of this namespace.
    static std::set<std::string> NamedObjects() {
        std::set<std::string> names;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(qn::os::ObjectDirectory(), ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        return names;
    }

    // The pictures the card put on air, one a period, in order.
    std::vector<Picture> OnAir() const { return onAir_.Labels(Picture{}); }

    // Media playback with the end-of-file event and the card's input off; `path` cued and switched on air.
    void PlayOnAir(const std::string& path, QnHandle* event) {
        ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(L"filesonair-eof", event, 0), 1u);
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        ASSERT_EQ(Quarnel_DisableCapturedStreamPlayback(0), 1u);
        if ((openMode_ & QN_OPEN_NO_HARDWARE) == 0) pacing_.Start();
        ASSERT_EQ(Quarnel_MediaNextOpen(Wide(path).c_str(), 0), 1u);
        // 1; or 0 on a machine so slow that one of the switch's bounds of
        // real time ran out (seen only on two cores under the thread
        // sanitizer with a spinning thread per core): then the graphs must
        // still have changed places, and the checks of what went on air hold.
        if (Quarnel_MediaSwitch(0) != 1u) {
            MediaFileInformation info{};
            ASSERT_EQ(Quarnel_MediaGetFileInformation(&info, 0), 1u);
            ASSERT_EQ(info.width, static_cast<uint32_t>(kWidth)) << "the switch gave 0 and no file is on air";
        }
    }
    // How card time moved (a period moved on the bound may find the threads
    // that feed the output not through) and what the output counted.
    std::string Pacing() const {
        std::string text = "periods " + std::to_string(pacing_.periods()) + ", " + std::to_string(pacing_.stalls()) +
                           " of them moved on the bound";
        CVq8800playSdkApi* const api = qn::api::FindOpenedApi(0);
        if (api == nullptr || api->GetEngine() == nullptr) return text;
        const CPlayCardMainFunc::VideoOutputCounters c = api->GetEngine()->GetVideoOutputCounters();
        return text + "; output: media frames dropped " + std::to_string(c.mediaDropped) + ", writes given up " +
               std::to_string(c.writesAbandoned) + ", clock restarts " + std::to_string(c.resyncs) + " (" +
               std::to_string(c.resyncsAdopted) + " the audio thread's)";
    }
    // Waits (bounded) until `done` holds for the pictures on air.
    bool WaitOnAir(const std::function<bool(const std::vector<Picture>&)>& done) const {
        const auto end = Clock::now() + std::chrono::seconds(60 * qn::test::kSlowdown);
        while (Clock::now() < end) {
            if (done(OnAir())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool WaitOnAir(const Picture& picture) const {
        return WaitOnAir([&](const std::vector<Picture>& seen) {
            return std::find(seen.begin(), seen.end(), picture) != seen.end();
        });
    }
    // Waits (bounded) until `periods` more pictures have gone on air.
    bool WaitPeriods(std::size_t periods) const {
        const std::size_t target = onAir_.size() + periods;
        return WaitOnAir([&](const std::vector<Picture>& seen) { return seen.size() >= target; });
    }
    static std::string Text(const std::vector<Picture>& seen) {
        std::string text;
        for (std::size_t i = 0; i < seen.size();) {
            std::size_t j = i + 1;
            while (j < seen.size() && seen[j] == seen[i]) ++j;
            text += Name(seen[i]);
            if (j - i > 1) text += "x" + std::to_string(j - i);
            text += ' ';
            i = j;
        }
        return text;
    }
    // `seen` from `from` on with the repeats of `held` right after its first
    // showing folded into it.
    static std::vector<Picture> FoldHeld(const std::vector<Picture>& seen, std::size_t from, const Picture& held) {
        std::vector<Picture> out;
        for (std::size_t i = from; i < seen.size(); ++i) {
            if (seen[i] == held && !out.empty() && out.back() == held) continue;
            out.push_back(seen[i]);
        }
        return out;
    }

    const uint32_t openMode_;
    bool opened_ = false;
    std::size_t threadsBefore_ = 0;
    std::set<std::string> objectsBefore_;
    std::size_t pagesBefore_ = 0;
    uint32_t dropsBefore_ = 0;
    // Every picture and the sound on air since the pacing began.
    qn::test::OnAirRecord<Picture> onAir_{&ReadPicture, true};
    // Card time: a period once the output has taken a frame of each kind and
    // every thread is asleep, with the pictures waiting in the ring read just
    // before it moves on.
    qn::test::PacedCardClock pacing_{qn::test::PacedCardClock::Settings{0,
                                                                        [this](uint64_t delta) {
                                                                            onAir_.Sample();
                                                                            AdvanceSharedClock(delta);
                                                                        },
                                                                        [] { return qn::test::OtherThreadsSettled(); },
                                                                        qn::test::PacedManualClock::kAnyCaptureBacklog,
                                                                        kPeriodBoundMs, kOutputBoundMs}};
    static qn::test::TempDir* folder_;
};
qn::test::TempDir* FilesOnAir::folder_ = nullptr;

}  // namespace

// A on air, B cued, automatic switching on: A's pictures each once in order,
// then B's each once. A's last one may stay on air until B's first is due:
// the switch at A's end comes from the engine's monitor, which looks every
// 40 ms of real time (a period on a card), while card time here moves as fast
// as the threads it waits for, so that A's queue may have run short by then;
// 1 kHz under A, 2 kHz under B at one level; the event at each end, once.
TEST_F(FilesOnAir, TheCuedFileFollowsAtTheEndOfTheFileOnAir) {
    ASSERT_EQ(Quarnel_MediaEnableAutoSwitch(0), 1u);
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOnAir(PathA(), &event));
    ASSERT_EQ(Quarnel_MediaNextOpen(Wide(PathB()).c_str(), 0), 1u);
    // A's end: the event, with B not yet through.
    ASSERT_TRUE(WaitEvent(event)) << Text(OnAir());
    std::vector<Picture> seen = OnAir();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), Picture{'B', kFramesB - 1}), seen.end()) << Text(seen);
    // B's end: the event again, and no more after it.
    ASSERT_TRUE(WaitEvent(event)) << Text(OnAir());
    ASSERT_TRUE(WaitOnAir(Picture{'B', kFramesB - 1})) << Text(OnAir());
    ASSERT_TRUE(WaitPeriods(25)) << Text(OnAir());
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 0), qn::os::WaitResult::Timeout);
    pacing_.Stop();
    onAir_.SampleSound();
    Quarnel_CloseEndOfFilePlaybackEvent(event, 0);

    seen = OnAir();
    SCOPED_TRACE(Text(seen));
    const auto firstA = std::find_if(seen.begin(), seen.end(), [](const Picture& p) { return p.file == 'A'; });
    ASSERT_NE(firstA, seen.end());
    for (auto it = seen.begin(); it != firstA; ++it) EXPECT_NE(it->file, 'B') << "B before A";
    // From A's first picture to B's last one.
    const auto lastB = std::find(firstA, seen.end(), Picture{'B', kFramesB - 1});
    ASSERT_NE(lastB, seen.end());
    std::vector<Picture> expected = Pictures('A', 0, kFramesA - 1);
    const std::vector<Picture> b = Pictures('B', 0, kFramesB - 1);
    expected.insert(expected.end(), b.begin(), b.end());
    const std::vector<Picture> played(firstA, lastB + 1);
    EXPECT_EQ(Text(FoldHeld(played, 0, Picture{'A', kFramesA - 1})), Text(expected));
    // After B's end: B's last picture stays, nothing of A comes back.
    for (auto it = lastB; it != seen.end(); ++it) EXPECT_NE(it->file, 'A') << "A after B's end";
    EXPECT_EQ(DropLines(), dropsBefore_) << "the output dropped a media frame";

    // The sound on air in the periods of each file's pictures (away from its
    // ends): 1 kHz under A, 2 kHz under B, at one level.
    std::map<uint64_t, Picture> at;
    for (const auto& e : onAir_.Entries()) {
        if (e.label) at[e.cardTime100ns] = *e.label;
    }
    std::map<char, std::vector<Sound>> sounds;
    for (const auto& [time, pairs] : onAir_.Sound()) {
        const auto it = at.find(time);
        if (it == at.end() || (it->second.file != 'A' && it->second.file != 'B')) continue;
        const int last = it->second.file == 'A' ? kFramesA - 1 : kFramesB - 1;
        if (it->second.number < 5 || it->second.number > last - 5) continue;
        sounds[it->second.file].push_back(SoundOf(pairs));
    }
    // Where card time moved on the pacing's real-time bound (the process had
    // not settled: a machine too slow for the output) a period or two may go
    // out without their sound, never with the other file's.
    const std::map<char, double> tones{{'A', 1000.0}, {'B', 2000.0}};
    std::vector<double> levels;
    uint64_t silent = 0;
    for (const auto& [file, hz] : tones) {
        const std::vector<Sound>& s = sounds[file];
        EXPECT_GE(s.size(), static_cast<std::size_t>(file == 'A' ? kFramesA - 12 : kFramesB - 12)) << file;
        for (const Sound& x : s) {
            if (x.db < -40.0) {
                ++silent;
                continue;
            }
            EXPECT_NEAR(x.hz, hz, hz * 0.03) << file;
            levels.push_back(x.db);
        }
    }
    EXPECT_LE(silent, 3u) << "periods without sound";
    if (silent > 0) {
        EXPECT_GT(pacing_.stalls(), 0u) << "periods without sound although the output was ahead";
    }
    ASSERT_FALSE(levels.empty());
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*high - *low, 0.5) << "levels from " << *low << " to " << *high << " dBFS";
}

// The file on air tells its information, and its time code rises to its duration.
TEST_F(FilesOnAir, TheFileOnAirGivesItsInformationAndItsTimeCodeReachesItsDuration) {
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOnAir(PathA(), &event));
    MediaFileInformation info{};
    ASSERT_EQ(Quarnel_MediaGetFileInformation(&info, 0), 1u);
    const uint32_t duration = Frames(info.duration);
    EXPECT_NEAR(duration, kFramesA, 1);
    EXPECT_EQ(info.width, 720u);
    EXPECT_EQ(info.height, 576u);
    EXPECT_FLOAT_EQ(info.framesPerSecond, 25.0f);
    EXPECT_FLOAT_EQ(info.frameTime, 400000.0f);
    EXPECT_EQ(info.streamKind, 121u);
    EXPECT_EQ(info.fileKind, 11u);
    EXPECT_EQ(info.dvdAudioStreams, 1u);
    EXPECT_EQ(info.dvdSubPictureStreams, 0u);

    ASSERT_TRUE(WaitOnAir(Picture{'A', kFramesA - 1})) << Text(OnAir());
    uint32_t packed = 0;
    const auto end = Clock::now() + std::chrono::seconds(10 * qn::test::kSlowdown);
    while (Clock::now() < end && Quarnel_MediaGetTimeCode(&packed, 0) == 1 && Frames(packed) + 1 < duration) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NEAR(Frames(packed), duration, 1);
    EXPECT_TRUE(WaitEvent(event));
    Quarnel_CloseEndOfFilePlaybackEvent(event, 0);
}

// A seek of the file on air to 1 s .. 2 s: after the pictures the output had
// already taken, A's pictures from 25 on, each once in order, up to 50 at
// most; then its end, the last of them kept on air.
TEST_F(FilesOnAir, ASeekOfTheFileOnAirPlaysItsRangeInOrder) {
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOnAir(PathA(), &event));
    ASSERT_TRUE(WaitOnAir(Picture{'A', 10})) << Text(OnAir());
    const std::size_t before = onAir_.size();
    ASSERT_EQ(Quarnel_MediaSeek(0x00000100u, 0x00000200u, 0), 1u);
    ASSERT_TRUE(WaitEvent(event)) << Text(OnAir());
    ASSERT_TRUE(WaitOnAir(Picture{'A', 25})) << Text(OnAir());
    ASSERT_TRUE(WaitPeriods(40)) << Text(OnAir());
    pacing_.Stop();
    Quarnel_CloseEndOfFilePlaybackEvent(event, 0);

    const std::vector<Picture> seen = OnAir();
    SCOPED_TRACE(Text(seen) + "; " + Pacing());
    ASSERT_GT(before, 0u);
    ASSERT_EQ(seen[before - 1].file, 'A');
    // The pictures already taken: on from the one on air at the seek, each
    // once, the last of them held until the range's first is due.
    std::size_t i = before;
    while (i < seen.size() && seen[i] == Picture{'A', seen[i - 1].number + 1}) ++i;
    // At most the card's ring, the exchange's records and the output's lead.
    EXPECT_LE(i - before, 24u) << "only the pictures already taken come before the range";
    while (i < seen.size() && seen[i] == seen[i - 1]) ++i;
    // Then the range, each once, and its last picture held.
    ASSERT_LT(i, seen.size());
    const std::vector<Picture> range(seen.begin() + static_cast<std::ptrdiff_t>(i), seen.end());
    ASSERT_EQ(range.front(), (Picture{'A', 25}));
    const int last = range.back().number;
    EXPECT_GE(last, 49) << "the range plays to its end";
    EXPECT_LE(last, 50) << "and stops there";
    EXPECT_EQ(Text(FoldHeld(range, 0, range.back())), Text(Pictures('A', 25, last)));
    EXPECT_EQ(DropLines(), dropsBefore_) << "the output dropped a media frame";
}

// The card closed while A plays and B is cued: the close ends within its
// bound and leaves no thread, named object or page allocation of the card
// behind.
TEST_F(FilesOnAir, ClosingTheCardWhileAFilePlaysLeavesNothingBehind) {
    ASSERT_EQ(Quarnel_MediaEnableAutoSwitch(0), 1u);
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOnAir(PathA(), &event));
    ASSERT_EQ(Quarnel_MediaNextOpen(Wide(PathB()).c_str(), 0), 1u);
    ASSERT_TRUE(WaitOnAir(Picture{'A', 20})) << Text(OnAir());
    ASSERT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(event, 0), 1u);
    const auto start = Clock::now();
    ASSERT_EQ(Quarnel_CloseCard(0), 1u);
    opened_ = false;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    pacing_.Stop();
    const auto end = Clock::now() + std::chrono::seconds(10 * qn::test::kSlowdown);
    while (Clock::now() < end && (Threads() != threadsBefore_ || NamedObjects() != objectsBefore_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Threads(), threadsBefore_) << "threads now: " << ThreadNames();
    EXPECT_EQ(NamedObjects(), objectsBefore_);
    EXPECT_EQ(qn::os::PageAllocationCount(), pagesBefore_);
}

// Media off, the capture device on air: source 10 builds its graph and the
// device's numbered pictures go on air in order; source 11 (1920 x 1080)
// builds it again, and the rebuilt graph's pictures, scaled to the output,
// go on air in order too.
TEST_F(FilesOnAir, TheCaptureDevicesPicturesGoOnAirInOrder) {
    qn::graph::SyntheticDeviceSettings device;
    device.friendlyName = L"PCIe HD Capture Device";
    ASSERT_EQ(qn::graph::RegisterSyntheticDevice(device), S_OK);
    ASSERT_EQ(Quarnel_DisableMediaFilePlayback(0), 1u);
    ASSERT_EQ(Quarnel_EnableCapturedStreamPlayback(0), 1u);
    pacing_.Start();
    // The device's numbers on air from `from` on, a picture held on air once.
    // (The old graph's last picture stays on air while the graph is rebuilt.)
    const auto numbers = [&](std::size_t from) {
        std::vector<int> out;
        const std::vector<Picture> seen = OnAir();
        for (std::size_t i = from; i < seen.size(); ++i) {
            if (seen[i].file != 'D' || seen[i].number < 0) continue;
            if (out.empty() || out.back() != seen[i].number) out.push_back(seen[i].number);
        }
        return out;
    };
    const auto waitFor = [&](std::size_t from, const std::function<bool(const std::vector<int>&)>& done) {
        const auto end = Clock::now() + std::chrono::seconds(60 * qn::test::kSlowdown);
        while (Clock::now() < end && !done(numbers(from))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return numbers(from);
    };
    const std::size_t start = onAir_.size();
    ASSERT_EQ(Quarnel_SetVideoSourceEx(10, device.friendlyName.c_str(), 0), 1u);
    const std::vector<int> first = waitFor(start, [](const std::vector<int>& n) { return n.size() >= 25; });
    // A live source: where the machine keeps the capture graph from taking a
    // picture within its period the output shows the last one again and the
    // device's next picture comes late and is left out, so only the order is
    // held to, not each picture once.
    const auto rising = [](const std::vector<int>& n) {
        return std::adjacent_find(n.begin(), n.end(), std::greater_equal<int>()) == n.end();
    };
    {
        SCOPED_TRACE(Text(OnAir()));
        ASSERT_GE(first.size(), 25u);
        EXPECT_TRUE(rising(first));
    }

    // Source 11 asks the same device for 1920 x 1080: the graph is built
    // again, and its pictures (numbered from 0 again) go on air.
    const std::size_t rebuilt = onAir_.size();
    ASSERT_EQ(Quarnel_SetVideoSourceEx(11, device.friendlyName.c_str(), 0), 1u);
    const auto restarted = [](const std::vector<int>& n) {
        const auto back = std::is_sorted_until(n.begin(), n.end());
        return std::vector<int>(back, n.end());
    };
    const std::vector<int> second =
        restarted(waitFor(rebuilt, [&](const std::vector<int>& n) { return restarted(n).size() >= 25; }));
    pacing_.Stop();
    SCOPED_TRACE(Text(OnAir()));
    ASSERT_GE(second.size(), 25u) << "the rebuilt graph's pictures on air";
    EXPECT_TRUE(rising(second));
    EXPECT_LT(second.front(), 25);
    EXPECT_EQ(qn::graph::RemoveVideoInputDevices(), S_OK);
}

// Without the card (open mode 0x8001) a file plays on the graph clock into the
// renderers and ends: the end-of-file event comes once.
class FilesWithoutTheCard : public FilesOnAir {
protected:
    FilesWithoutTheCard() : FilesOnAir(QN_OPEN_OWNER | QN_OPEN_NO_HARDWARE) {}
};

TEST_F(FilesWithoutTheCard, AFilePlaysToItsEndAndTheEventComesOnce) {
    QnHandle event = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOnAir(PathA(), &event));
    ASSERT_TRUE(WaitEvent(event));
    uint32_t packed = 0;
    ASSERT_EQ(Quarnel_MediaGetTimeCode(&packed, 0), 1u);
    EXPECT_NEAR(Frames(packed), kFramesA, 1);
    EXPECT_EQ(qn::os::WaitForSingleObject(event, 1000), qn::os::WaitResult::Timeout);
    EXPECT_EQ(Quarnel_CloseEndOfFilePlaybackEvent(event, 0), 1u);
}
