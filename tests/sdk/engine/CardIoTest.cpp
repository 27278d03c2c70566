// The engine's I/O level on the simulated card: the memory map, the channel
// objects by role and their life, the DMA channel by card parity, the card
// clock, the channel operations by index, the no-hardware pacing and the
// clearing of the video rings.
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/engine/CardIoFixture.h"

// Drives the engine's I/O class directly against simulated card 0 and checks results both through
// its return values and by looking into the card's registers, memory and DMA events. Tests build
// an engine on the fixture's board and DMA manager, mostly open it with first-in-system and
// first-in-process flags, run operations by channel index and close it with the matching last
// flags. Two bridge subclasses, put in place before the rig is built, make register reads fail or
// record and fault DMA transfers. Time stands still unless a test advances the manual clock, so
// expected times are exact.
QN_SIM_TEST_ENVIRONMENT("cardio", 1);

namespace {

using namespace qn::cardsim;
using qn::cardmap::Describe;
using qn::cardmap::Direction;
using qn::test::DmaTransfers;
using qn::test::kFramePeriod;

// One video frame: 720 x 576 pixels at 2 bytes each. It equals the 0x32A00 words of a video slot
// in the map below, times 4, so a frame fills its slot with no gap.
constexpr uint32_t kFrameBytes = 829440;
// Two black pixels as a little-endian word: in memory the bytes are 10 80 10 80, luma 16 and
// chroma 128.
constexpr uint32_t kBlack = 0x80108010u;

// Asks the simulator for the register instead of reading through the engine's bridge, so a bridge
// that fails or records does not affect the answer.
bool Bit(uint32_t offset, uint32_t bit) { return ((PeekFpgaRegister(0, offset) >> bit) & 1u) != 0; }
bool VideoCaptureOn() { return Bit(144, 2); }
bool AudioCaptureOn() { return Bit(16, 11); }

// The I/O level with the one setting no operation changes, for the wide layout.
class IoEngine : public CIoCardMainFunc {
public:
    // The board and DMA manager stay the rig's. An engine must therefore be gone before TearDown
    // resets the rig, which holds here because the engines are locals of the test bodies.
    IoEngine(uint32_t card, CVq8800playBoardSupport* board, CDmaManager* dma) : CIoCardMainFunc(card, board, dma) {}
    // The memory-map test calls this before Open, so that the engine opens with the layout its
    // descriptors are then compared against.
    void UseWideAudio() { m_bAudioWideSamples = 1; }
    // Not the opposite of HasNoChannels: an open that failed halfway leaves some objects, and then
    // both return false. This one looks at index 0 alone, the other counts over all indices.
    bool HasAllChannels() const {
        return GetAudioCaptureChannel(0) && GetAudioPlaybackChannel(0) && GetVideoCaptureChannel(0) &&
               GetVideoPlaybackChannel(0);
    }
    bool HasNoChannels() const { return qn::test::ChannelObjectCount(*this) == 0; }
};

class IoTest : public CardIoTest {
public:
    // The card number given here goes to the engine only. Board and DMA manager remain those of
    // simulated card 0, so an engine numbered 1 still works on card 0's registers and memory.
    std::unique_ptr<IoEngine> MakeEngine(uint32_t mode, uint32_t card = 0) {
        auto e = std::make_unique<IoEngine>(card, board, rig->dma.get());
        e->SetOpenMode(mode);
        return e;
    }
};

// ------------------------------------------------------------------ memory map

struct MapRow {
    Direction direction;
    uint32_t channel;
    bool wide;
    // Slot address and sizes are in 32-bit words, while DMA transfers use bytes: the playback ring
    // at 0x1FA400 here is byte address 0x7E9000 in the clearing test.
    ChannelDescriptor want;
};

// The rings lie end to end. Video capture at 0x65400 plus eight slots of 0x32A00 gives 0x1FA400,
// video playback; eight more give 0x38F400, audio capture. Wide audio doubles the slot to 0x2000
// words, so audio playback moves from 0x397400 to 0x39F400, while the video rows and the audio
// capture start stay put. Channel 1 repeats channel 0's layout 0x400000 words higher.
const MapRow kMap[] = {
    {Direction::VideoCapture, 0, false, {0, 0, 0x65400, 0x32A00, 0x32A00}},
    {Direction::VideoCapture, 1, false, {1, 0, 0x465400, 0x32A00, 0x32A00}},
    {Direction::VideoPlayback, 0, false, {0, 0, 0x1FA400, 0x32A00, 0x32A00}},
    {Direction::VideoPlayback, 1, false, {1, 0, 0x5FA400, 0x32A00, 0x32A00}},
    {Direction::AudioCapture, 0, false, {0, 0, 0x38F400, 0x1000, 0x780}},
    {Direction::AudioCapture, 1, false, {1, 0, 0x78F400, 0x1000, 0x780}},
    {Direction::AudioPlayback, 0, false, {0, 0, 0x397400, 0x1000, 0x780}},
    {Direction::AudioPlayback, 1, false, {1, 0, 0x797400, 0x1000, 0x780}},
    {Direction::VideoCapture, 0, true, {0, 0, 0x65400, 0x32A00, 0x32A00}},
    {Direction::VideoPlayback, 1, true, {1, 0, 0x5FA400, 0x32A00, 0x32A00}},
    {Direction::AudioCapture, 0, true, {0, 1, 0x38F400, 0x2000, 0xF00}},
    {Direction::AudioCapture, 1, true, {1, 1, 0x78F400, 0x2000, 0xF00}},
    {Direction::AudioPlayback, 0, true, {0, 1, 0x39F400, 0x2000, 0xF00}},
    {Direction::AudioPlayback, 1, true, {1, 1, 0x79F400, 0x2000, 0xF00}},
};

// Uses EXPECT throughout, so one run reports each field that differs; `where` names the row, since
// the failing line is the same for all rows.
void ExpectDescriptor(const ChannelDescriptor& got, const ChannelDescriptor& want, const std::string& where) {
    EXPECT_EQ(got.channel, want.channel) << where;
    EXPECT_EQ(got.wideSamples, want.wideSamples) << where;
    EXPECT_EQ(got.slot0Address, want.slot0Address) << where;
    EXPECT_EQ(got.slotWords, want.slotWords) << where;
    EXPECT_EQ(got.frameWords, want.frameWords) << where;
}

// Compares two sources with the same table: the card map's own Describe and the descriptor the
// open engine hands out. Channel 1 is included although the open builds no object for it, so
// descriptors must exist independently of channel objects.
TEST_F(IoTest, TheOwnersDescriptorsFollowTheCardsMemoryMapInBothAudioLayouts) {
    for (const bool wide : {false, true}) {
        auto engine = MakeEngine(1);
        if (wide) engine->UseWideAudio();
        ASSERT_EQ(engine->Open(1, 1), 1u);
        for (const MapRow& row : kMap) {
            if (row.wide != wide) continue;
            const std::string where = "direction " + std::to_string(static_cast<int>(row.direction)) + " channel " +
                                      std::to_string(row.channel) + (wide ? " wide" : "");
            ExpectDescriptor(Describe(row.direction, row.channel, row.wide), row.want, where);
            ExpectDescriptor(*engine->GetChannelDescriptor(row.direction, row.channel), row.want, where);
        }
        EXPECT_EQ(engine->Close(1, 1), 1u);
    }
}

// ------------------------------------------------------------------ roles and life

struct RoleRow {
    const char* name;
    // Arguments in the order used: mode for SetOpenMode, then the two flags for Open.
    uint32_t mode, firstInSystem, firstInProcess;
    bool built;
};

// Objects are built when the mode is 0 or 1 and the open is the first in its process. Being first
// in the system makes no difference to that, as the third row shows; modes 2 and 3 build nothing
// even when first everywhere.
const RoleRow kRoles[] = {
    {"BothFirstEverywhere", 0, 1, 1, true},
    {"OwnerFirstEverywhere", 1, 1, 1, true},
    // Admitted while an earlier owner's overlay client still holds the card.
    {"OwnerAfterAnotherProcess", 1, 0, 1, true},
    {"OwnerSecondOpenInTheProcess", 1, 1, 0, false},
    {"OverlayClient", 2, 1, 1, false},
    {"OverlayClientOfAnOwnerElsewhere", 2, 0, 1, false},
    {"NoRole", 3, 1, 1, false},
};

class IoRoles : public IoTest, public ::testing::WithParamInterface<RoleRow> {};

TEST_P(IoRoles, ChannelObjectsBelongToTheOwnerRole) {
    const RoleRow& row = GetParam();
    auto engine = MakeEngine(row.mode);
    // Open succeeds in each row, including those that build nothing, so a caller cannot tell from
    // the return value whether channels exist.
    ASSERT_EQ(engine->Open(row.firstInSystem, row.firstInProcess), 1u);
    EXPECT_EQ(engine->HasAllChannels(), row.built);
    EXPECT_EQ(engine->GetVideoPlaybackChannel(1), nullptr) << "only channel 0 gets an object";
    // Building the channels and starting capture go together: both enable bits must match `built`.
    EXPECT_EQ(VideoCaptureOn(), row.built);
    EXPECT_EQ(AudioCaptureOn(), row.built);
    if (!row.built) {
        EXPECT_TRUE(engine->HasNoChannels());
        // A value the call could not produce by chance at card time 0, so the check below shows
        // that a refused call leaves the output alone.
        int64_t time = 5;
        EXPECT_EQ(engine->GetCardTime(0, &time), 0u);
        EXPECT_EQ(time, 5);
    }
    EXPECT_EQ(engine->Close(1, 1), 1u);
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, IoRoles, ::testing::ValuesIn(kRoles),
                         [](const ::testing::TestParamInfo<RoleRow>& info) { return info.param.name; });

struct CloseRow {
    const char* name;
    uint32_t lastInSystem, lastInProcess;
    // `deleted` follows the last-in-process flag alone. Capture stops only when both flags are
    // set: the last row is last in the system, yet capture keeps running because its process still
    // has the card open.
    bool deleted, captureRunning;
};

const CloseRow kCloses[] = {
    {"LastEverywhere", 1, 1, true, false},
    // An owner that leaves while another process (a client) holds the card.
    {"LastInTheProcessOnly", 0, 1, true, true},
    {"NotTheLastInTheProcess", 0, 0, false, true},
    {"NotTheLastInTheProcessButInTheSystem", 1, 0, false, true},
};

class IoCloses : public IoTest, public ::testing::WithParamInterface<CloseRow> {};

TEST_P(IoCloses, CaptureStopsOnlyWithTheSystemsLastClose) {
    const CloseRow& row = GetParam();
    auto engine = MakeEngine(1);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    // The hardware bits are read while the engine is still alive, so they show what Close did and
    // not what its destructor does.
    EXPECT_EQ(engine->Close(row.lastInSystem, row.lastInProcess), 1u);
    EXPECT_EQ(engine->HasNoChannels(), row.deleted);
    EXPECT_EQ(VideoCaptureOn(), row.captureRunning);
    EXPECT_EQ(AudioCaptureOn(), row.captureRunning);
    // What is left goes with the engine (the sanitizer pass sees nothing leak).
}

INSTANTIATE_TEST_SUITE_P(Rows, IoCloses, ::testing::ValuesIn(kCloses),
                         [](const ::testing::TestParamInfo<CloseRow>& info) { return info.param.name; });

// The parity of the engine's card number picks the DMA channel: 0 for card 0, 1 for card 1. Both
// engines use the same simulated card, which has both DMA channels, so the events of each can be
// compared there.
TEST_F(IoTest, EvenAndOddCardsTransferOnTheirOwnDmaChannel) {
    const std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    for (const uint32_t card : {0u, 1u}) {
        auto engine = MakeEngine(1, card);
        ASSERT_EQ(engine->Open(1, 1), 1u);
        EXPECT_EQ(engine->GetAudioCaptureChannel(0)->GetDmaChannel(), card);
        EXPECT_EQ(engine->GetAudioPlaybackChannel(0)->GetDmaChannel(), card);
        EXPECT_EQ(engine->GetVideoCaptureChannel(0)->GetDmaChannel(), card);
        EXPECT_EQ(engine->GetVideoPlaybackChannel(0)->GetDmaChannel(), card);
        // Needed after the open, because a first open in the system clears the video rings with 16
        // transfers on DMA channel 1, which would otherwise be counted below.
        ClearDmaEvents(0, 0);
        ClearDmaEvents(0, 1);
        // The frame is stamped 10 or 11 frames ahead of a clock that has not moved. The cast is
        // there because the call takes a non-const buffer.
        ASSERT_EQ(engine->VideoPlaybackWriteOneFrame(0, (card + 10) * kFramePeriod, const_cast<uint8_t*>(frame.data())),
                  1u);
        EXPECT_EQ(DmaTransfers(static_cast<uint8_t>(card)), 1u);
        EXPECT_EQ(DmaTransfers(static_cast<uint8_t>(1 - card)), 0u);
        EXPECT_EQ(engine->Close(1, 1), 1u);
    }
}

// ------------------------------------------------------------------ card clock

// A bridge whose register reads can be made to fail.
class FlakyBridge : public CVq8800playPciBridge {
public:
    // A failed read returns 0 and leaves *value untouched. The switch starts off, so the rig
    // builds and opens normally and a test turns failures on afterwards.
    uint32_t ReadBar32(uint8_t bar, uint32_t offset, uint32_t* value) override {
        return failReads ? 0 : CVq8800playPciBridge::ReadBar32(bar, offset, value);
    }
    std::atomic<bool> failReads{false};
};

class IoClockTest : public IoTest {
public:
    // SetUp calls this before it builds the rig. The rig takes the bridge; the raw pointer kept
    // here is valid for the length of the test body.
    std::unique_ptr<CVq8800playPciBridge> MakeBridge() override {
        auto b = std::make_unique<FlakyBridge>();
        flaky = b.get();
        return b;
    }
    FlakyBridge* flaky = nullptr;
};

// At 25 frames a second a field is 200000 units of 100 ns, so three frames give 1200000 + 200000 =
// 1400000. In mode 0 a field is 1001/60000 s, or 166833 after truncation, giving 1366833; changing
// the mode does not move the clock.
TEST_F(IoClockTest, TheCardTimeIsOneFieldAheadOfTheOutput) {
    auto engine = MakeEngine(1);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    AdvanceFrames(3);
    int64_t time = 0;
    ASSERT_EQ(engine->GetCardTime(0, &time), 1u);
    EXPECT_EQ(time, static_cast<int64_t>(3 * kFramePeriod + 200000));
    ASSERT_EQ(board->SetVideoMode(0), 1u);  // 30000/1001 frames a second
    ASSERT_EQ(engine->GetCardTime(0, &time), 1u);
    EXPECT_EQ(time, static_cast<int64_t>(3 * kFramePeriod + 166833));

    time = 42;
    flaky->failReads = true;
    EXPECT_EQ(engine->GetCardTime(0, &time), 0u);
    EXPECT_EQ(time, 42) << "a failed read leaves the output";
    // Reads work again before index 1 is tried, so that refusal comes from the missing object and
    // not from the bridge.
    flaky->failReads = false;
    EXPECT_EQ(engine->GetCardTime(1, &time), 0u) << "no object at index 1";
    EXPECT_EQ(time, 42);
    EXPECT_EQ(engine->Close(1, 1), 1u);
}

TEST_F(IoClockTest, AFailedCaptureStartFailsTheOpenAndTheCloseStillFreesTheObjects) {
    auto engine = MakeEngine(1);
    flaky->failReads = true;  // the FPGA's read-modify-writes fail
    EXPECT_EQ(engine->Open(1, 1), 0u);
    flaky->failReads = false;
    // The rings are cleared before any object is built, so reaching this object shows that the
    // open got past the clearing and failed at the capture start.
    EXPECT_NE(engine->GetAudioCaptureChannel(0), nullptr) << "the object whose start failed is kept for the close";
    EXPECT_EQ(engine->Close(1, 1), 1u);
    EXPECT_TRUE(engine->HasNoChannels());
    EXPECT_EQ(engine->Open(1, 1), 1u) << "a retry opens cleanly";
    EXPECT_TRUE(engine->HasAllChannels());
    EXPECT_EQ(engine->Close(1, 1), 1u);
}

// ------------------------------------------------------------------ the channel operations

struct ForwardRow {
    const char* name;
    // Returns the engine's own result, 1 or 0; the index is a parameter so that one row can be
    // tried at valid and invalid indices.
    std::function<uint32_t(CIoCardMainFunc&, uint32_t index)> op;
};

// Shared by the rows: capture reads overwrite what playback writes later send, which is harmless
// as only return values are checked. An audio frame in the normal layout is 0x780 words, 7680
// bytes, and fits in the 8192.
std::vector<uint8_t> g_video(kFrameBytes, 0x33);
std::vector<uint8_t> g_audio(8192, 0x11);
uint32_t g_state = 0;
int64_t g_time = 0;
uint32_t g_raw = 0;

// Order matters. The capture reads come while the rings still hold the two frames, and the stops
// come after them; the starts follow the stops, so capture is running again when the engine
// closes.
const ForwardRow kForwards[] = {
    {"GetAudioCaptureState", [](auto& e, uint32_t i) { return e.GetAudioCaptureState(i, &g_state); }},
    {"GetAudioPlaybackState", [](auto& e, uint32_t i) { return e.GetAudioPlaybackState(i, &g_state); }},
    {"GetVideoCaptureState", [](auto& e, uint32_t i) { return e.GetVideoCaptureState(i, &g_state); }},
    {"GetVideoPlaybackState", [](auto& e, uint32_t i) { return e.GetVideoPlaybackState(i, &g_state); }},
    {"VideoCaptureReadOneFrame",
     [](auto& e, uint32_t i) { return e.VideoCaptureReadOneFrame(i, &g_time, g_video.data()); }},
    {"VideoCaptureReadOneFrame32",
     [](auto& e, uint32_t i) { return e.VideoCaptureReadOneFrame32(i, &g_raw, g_video.data()); }},
    {"AudioCaptureReadOneFrame",
     [](auto& e, uint32_t i) { return e.AudioCaptureReadOneFrame(i, &g_time, g_audio.data()); }},
    {"AudioCaptureReadOneFrame32",
     [](auto& e, uint32_t i) { return e.AudioCaptureReadOneFrame32(i, &g_raw, g_audio.data()); }},
    {"VideoPlaybackWriteOneFrame",
     [](auto& e, uint32_t i) { return e.VideoPlaybackWriteOneFrame(i, 10 * kFramePeriod, g_video.data()); }},
    {"VideoPlaybackWriteOneFrame32",
     [](auto& e, uint32_t i) { return e.VideoPlaybackWriteOneFrame32(i, 7, g_video.data()); }},
    {"AudioPlaybackWriteOneFrame",
     [](auto& e, uint32_t i) { return e.AudioPlaybackWriteOneFrame(i, 10 * kFramePeriod, g_audio.data()); }},
    {"AudioPlaybackWriteOneFrame32",
     [](auto& e, uint32_t i) { return e.AudioPlaybackWriteOneFrame32(i, 7, g_audio.data()); }},
    {"PulseAudioPlaybackRequest", [](auto& e, uint32_t i) { return e.PulseAudioPlaybackRequest(i); }},
    {"PulseVideoPlaybackRequest", [](auto& e, uint32_t i) { return e.PulseVideoPlaybackRequest(i); }},
    {"SetVideoCaptureConversion", [](auto& e, uint32_t i) { return e.SetVideoCaptureConversion(i, 0); }},
    {"SetVideoPlaybackConversion", [](auto& e, uint32_t i) { return e.SetVideoPlaybackConversion(i, 0); }},
    {"GetCardTime", [](auto& e, uint32_t i) { return e.GetCardTime(i, &g_time); }},
    {"RestartVideoPlaybackTimeStamps", [](auto& e, uint32_t i) { return e.RestartVideoPlaybackTimeStamps(i); }},
    {"RestartAudioPlaybackTimeStamps", [](auto& e, uint32_t i) { return e.RestartAudioPlaybackTimeStamps(i); }},
    {"StopAudioCapture", [](auto& e, uint32_t i) { return e.StopAudioCapture(i); }},
    {"StopVideoCapture", [](auto& e, uint32_t i) { return e.StopVideoCapture(i); }},
    {"StartAudioCapture", [](auto& e, uint32_t i) { return e.StartAudioCapture(i); }},
    {"StartVideoCapture", [](auto& e, uint32_t i) { return e.StartVideoCapture(i); }},
};

TEST_F(IoTest, ChannelOperationsReachTheObjectOfTheirIndexOnly) {
    auto engine = MakeEngine(1);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    AdvanceFrames(2);  // two frames in each capture ring, for the two reads of each
    for (const ForwardRow& row : kForwards) {
        // Cleared for each row because the index 0 call of the row before may have transferred.
        // Channel 0 is the one to watch, as this engine has card number 0.
        ClearDmaEvents(0, 0);
        EXPECT_EQ(row.op(*engine, 1), 0u) << row.name << ": no object at index 1";
        EXPECT_EQ(row.op(*engine, 8), 0u) << row.name << ": beyond the arrays";
        EXPECT_EQ(DmaTransfers(0), 0u) << row.name;
        // Comes last in the row, after the transfer count, so that a transfer seen above can only
        // stem from a refused index.
        EXPECT_EQ(row.op(*engine, 0), 1u) << row.name;
    }
    EXPECT_EQ(engine->ReservedChannelOperation(0, 1, 2, 3), 0u);
    EXPECT_EQ(engine->Reserved1(), 1u);
    EXPECT_EQ(engine->Reserved2(), 1u);
    EXPECT_EQ(engine->Reserved3(), 1u);
    EXPECT_EQ(engine->Reserved4(), 1u);
    EXPECT_EQ(engine->Reserved5(9), 1u);
    EXPECT_EQ(engine->Reserved6(9), 1u);
    EXPECT_EQ(engine->Close(1, 1), 1u);
}

TEST_F(IoTest, WithoutHardwareThePlaybackStatesPaceTheOutputThreads) {
    // Set before the open, so the open itself also has to succeed without hardware, ring clearing
    // and capture start included.
    board->SetNoHardwareMode();
    auto engine = MakeEngine(1);
    ASSERT_EQ(engine->Open(1, 1), 1u);
    for (const auto& [video, pace] : {std::pair{true, 30}, std::pair{false, 5}}) {
        uint32_t state = 9;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(video ? engine->GetVideoPlaybackState(0, &state) : engine->GetAudioPlaybackState(0, &state), 1u);
        // Checks a lower limit only, 29 ms for video and 4 ms for audio, so a busy machine cannot
        // fail it; the millisecond taken off allows for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(pace - 1));
        EXPECT_EQ(state, 0u);
    }
    int64_t time = 0;
    ASSERT_EQ(engine->GetCardTime(0, &time), 1u);
    EXPECT_EQ(time, 200000) << "the registers read 0: one field alone";
    std::vector<uint8_t> frame(kFrameBytes, 1);
    EXPECT_EQ(engine->VideoCaptureReadOneFrame(0, &time, frame.data()), 1u);
    // The read reports success but leaves the buffer's ones in place, so callers without hardware
    // get their old contents back.
    EXPECT_EQ(frame, std::vector<uint8_t>(kFrameBytes, 1)) << "nothing moved";
    EXPECT_EQ(engine->Close(1, 1), 1u);
}

// ------------------------------------------------------------------ clearing the video rings

// A bridge that records the transfers, sees whether the DMA channel's lock is
// held during the first, and fails the one numbered `failAt` (1 = the first)
// with a DMA time-out of the card.
class RecordingBridge : public CVq8800playPciBridge {
public:
    struct Transfer {
        uint32_t channel, address, bytes, direction;
    };
    uint32_t DmaTransfer(uint8_t channel, uintptr_t buffer, uint32_t address, uint32_t bytes,
                         uint32_t direction) override {
        // Recorded before it is passed on, so the failed transfer is counted too: with `failAt` 11
        // the list ends at 11 entries.
        transfers.push_back({channel, address, bytes, direction});
        // The probe tries the lock from another thread, since the thread running this transfer is
        // the one expected to hold it.
        if (transfers.size() == 1) lockedDuringFirst = !qn::test::DmaLockFree(*this, channel);
        // The fault is set just before the real call, which then meets it. With `failAt` 0 this
        // never happens, as the list holds at least one entry here.
        if (transfers.size() == failAt) InjectDmaFault(0, channel, DmaFault{DmaFaultKind::Timeout});
        return CVq8800playPciBridge::DmaTransfer(channel, buffer, address, bytes, direction);
    }
    std::vector<Transfer> transfers;
    bool lockedDuringFirst = false;
    std::size_t failAt = 0;
};

class ClearTest : public IoTest {
public:
    std::unique_ptr<CVq8800playPciBridge> MakeBridge() override {
        auto b = std::make_unique<RecordingBridge>();
        recorder = b.get();
        return b;
    }
    // Writes straight into the simulated memory, past the bridge, so soiling adds nothing to the
    // recorded transfers. No word of 0x55 bytes equals black.
    void Soil() {
        const std::vector<uint8_t> dirt(kFrameBytes, 0x55);
        for (uint32_t n = 0; n < 8; ++n) {
            WriteCardMemory(0, RingSlotAddress(FpgaRing::VideoPlayback, 0, n), dirt.data(), kFrameBytes);
            WriteCardMemory(0, RingSlotAddress(FpgaRing::VideoCapture, 0, n), dirt.data(), kFrameBytes);
        }
    }
    // Slots of both rings whose every word is black.
    uint32_t BlackSlots() {
        // Runs from 0 to 16, eight slots in each of two rings; a partly painted slot does not
        // count.
        uint32_t black = 0;
        for (const FpgaRing ring : {FpgaRing::VideoPlayback, FpgaRing::VideoCapture}) {
            for (uint32_t n = 0; n < 8; ++n) {
                std::vector<uint32_t> words(kFrameBytes / 4);
                ReadCardMemory(0, RingSlotAddress(ring, 0, n), words.data(), kFrameBytes);
                bool all = true;
                for (uint32_t w : words) all = all && w == kBlack;
                black += all ? 1 : 0;
            }
        }
        return black;
    }
    RecordingBridge* recorder = nullptr;
};

TEST_F(ClearTest, PaintsBothVideoRingsBlackPlaybackFirstOnDmaChannelOne) {
    Soil();
    auto engine = MakeEngine(1, 0);  // an even card: the clearing takes DMA channel 1 all the same
    const std::size_t pages = qn::os::PageAllocationCount();
    // Called on an engine that was never opened: the clearing needs no channel objects.
    ASSERT_EQ(engine->ClearFrameMemory(), 1u);
    ASSERT_EQ(recorder->transfers.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        const auto& t = recorder->transfers[i];
        // Byte addresses: playback starts at 0x7E9000 and capture at 0x195000, with slots 0xCA800
        // apart, the size of one frame. Transfer 9, for instance, goes to 0x195000 + 0xCA800 =
        // 0x25F800.
        const uint32_t base = i < 8 ? 0x7E9000 : 0x195000;
        EXPECT_EQ(t.address, base + (i % 8) * 0xCA800) << i;
        EXPECT_EQ(t.channel, 1u) << i;
        EXPECT_EQ(t.bytes, kFrameBytes) << i;
        EXPECT_EQ(t.direction, 0u) << i;
    }
    EXPECT_TRUE(recorder->lockedDuringFirst) << "under the lock of DMA channel 1";
    EXPECT_EQ(BlackSlots(), 16u);
    EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 1));
    EXPECT_EQ(qn::os::PageAllocationCount(), pages) << "the black frame is freed";
}

TEST_F(ClearTest, AFailedTransferEndsItWithTheLockFreeAndARetryClears) {
    Soil();
    auto engine = MakeEngine(1);
    const std::size_t pages = qn::os::PageAllocationCount();
    recorder->failAt = 11;  // the third slot of the capture ring
    EXPECT_EQ(engine->ClearFrameMemory(), 0u);
    EXPECT_EQ(recorder->transfers.size(), 11u) << "nothing after the failed transfer";
    // Eight playback slots and the first two capture slots were painted; the slot of the failed
    // transfer keeps its dirt.
    EXPECT_EQ(BlackSlots(), 10u);
    EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 1));
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    recorder->failAt = 0;
    EXPECT_EQ(engine->ClearFrameMemory(), 1u);
    EXPECT_EQ(BlackSlots(), 16u);
}

// The first open in the system clears the rings: a faulted transfer fails the
// open with the lock free, and the retry after the close clears them all. An
// open that is not the first in the system leaves the rings as they are.
TEST_F(ClearTest, TheFirstOpenClearsAndAFaultedTransferFailsIt) {
    // Without dirt, the black count after the retry would not show that the open painted the
    // rings.
    Soil();
    auto engine = MakeEngine(1);
    recorder->failAt = 5;
    EXPECT_EQ(engine->Open(1, 1), 0u);
    EXPECT_EQ(recorder->transfers.size(), 5u);
    EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 1));
    EXPECT_TRUE(engine->HasNoChannels()) << "the open ended at the clearing";
    // A failed open is still paired with a close, which succeeds though there are no objects to
    // delete.
    EXPECT_EQ(engine->Close(1, 1), 1u);

    recorder->failAt = 0;
    ASSERT_EQ(engine->Open(1, 1), 1u);
    EXPECT_EQ(BlackSlots(), 16u);
    EXPECT_EQ(engine->Close(1, 1), 1u);

    // Soiled again because the rings are black by now, and untouched rings would look the same as
    // cleared ones. Capture runs after the next open, but the clock stands still, so no captured
    // frame covers the dirt either.
    Soil();
    recorder->transfers.clear();
    auto later = MakeEngine(1);
    ASSERT_EQ(later->Open(0, 1), 1u);
    EXPECT_TRUE(recorder->transfers.empty());
    EXPECT_EQ(BlackSlots(), 0u);
    EXPECT_EQ(later->Close(1, 1), 1u);
}

TEST_F(ClearTest, ALockHeldElsewhereFailsItWithoutATransfer) {
    auto engine = MakeEngine(1);
    engine->SetDmaLockTimeout(30);
    // Its constructor returns only once the other thread has the lock, so the attempt below cannot
    // win a race for it. It is declared after the engine and thus releases the lock first, before
    // the rig and its bridge go.
    qn::test::DmaLockHolder holder(Bridge(), 1);
    EXPECT_EQ(engine->ClearFrameMemory(), 0u);
    EXPECT_TRUE(recorder->transfers.empty());
}

}  // namespace
