// The video channel objects on the simulated card: writes into the playback
// ring (what reaches the slot, its time, the play-out, the DMA and the log),
// reads out of the capture ring, and the BGRA conversions on the way.
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "sdk/engine/VideoChannels.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/engine/CardIoFixture.h"

// Runs a playback and a capture channel against a simulated card and checks each call from both
// sides: the result, time stamp and log lines the channel gives, and the slot bytes, ring
// counters, registers and DMA transfers found on the card. A table of write cases goes through one
// test body, which repeats a refused frame after the cause is lifted and then follows it to the
// play-out log. Capture tests start the channel, let the card's clock advance by whole frames and
// then read. Expected pictures are made with the imaging library's own conversions.
QN_SIM_TEST_ENVIRONMENT("videochannels", 1);

namespace {

using namespace qn::cardsim;
using qn::cardmap::Describe;
using qn::cardmap::Direction;
using qn::test::CardBytes;
using qn::test::DmaTransfers;
using qn::test::kFramePeriod;
using qn::test::LogTail;

constexpr uint32_t kFrameBytes = 829440;
constexpr uint32_t kBgraBytes = 720 * 576 * 4;
// Ten frame periods, 4000000 in units of 100 ns, which leaves room for earlier stamps that are
// still above 0.
constexpr int64_t kT0 = 10 * static_cast<int64_t>(kFramePeriod);

std::vector<uint8_t> Pattern(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> v(bytes);
    // The same seed gives the same bytes, so a test can rebuild a frame to compare it, and frames
    // of different seeds can be told apart. The unsigned arithmetic wraps at 32 bits, which is
    // well defined.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// A BGRA picture whose rows differ (so that their order shows), alpha 255.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> p(kBgraBytes);
    for (uint32_t y = 0; y < 576; ++y) {
        for (uint32_t x = 0; x < 720; ++x) {
            uint8_t* px = &p[(y * 720 + x) * 4];
            // The bytes wrap at 256, so rows 256 apart are alike, but a row y and its mirror row
            // 575 - y are an odd number of rows apart and therefore differ. A flipped picture
            // shows in each row.
            px[0] = static_cast<uint8_t>(y);
            px[1] = static_cast<uint8_t>(x);
            px[2] = static_cast<uint8_t>(x + 3 * y);
            px[3] = 255;
        }
    }
    return p;
}

std::vector<uint8_t> FlipRows(const std::vector<uint8_t>& image, uint32_t rowBytes) {
    std::vector<uint8_t> out(image.size());
    const uint32_t rows = static_cast<uint32_t>(image.size() / rowBytes);
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(&out[r * rowBytes], &image[(rows - 1 - r) * rowBytes], rowBytes);
    return out;
}

// The conversions with the processor variant the channels use (variants may differ by one).
std::vector<uint8_t> ToYuyv(const std::vector<uint8_t>& bgra) {
    qn::imaging::SelectProcessorVariant();
    std::vector<uint8_t> out(kFrameBytes);
    qn::imaging::BgraToYuyv(bgra.data(), 2880, out.data(), 1440, 720, 576);
    return out;
}

std::vector<uint8_t> ToBgra(const std::vector<uint8_t>& yuyv) {
    qn::imaging::SelectProcessorVariant();
    std::vector<uint8_t> out(kBgraBytes);
    qn::imaging::YuyvToBgra(yuyv.data(), 1440, out.data(), 2880, 720, 576, 255);
    return out;
}

// Members are public: the table's steps reach them.
class VideoChannelTest : public CardIoTest {
public:
    void SetUp() override {
        CardIoTest::SetUp();
        // Needs the board that the base SetUp prepares; TearDown goes the other way and drops the
        // channels before the base cleans up.
        playback = std::make_unique<CVideoPlaybackChannel>(board);
        playback->SetDescriptor(Describe(Direction::VideoPlayback, 0, false));
        capture = std::make_unique<CVideoCaptureChannel>(board);
        capture->SetDescriptor(Describe(Direction::VideoCapture, 0, false));
    }
    void TearDown() override {
        playback.reset();
        capture.reset();
        CardIoTest::TearDown();
    }

    RingCounters Ring(FpgaRing ring) { return GetRingCounters(0, ring, 0); }
    // Reads the card's memory directly and not through a channel, so a check of a slot does not
    // lean on the code being tested.
    std::vector<uint8_t> Slot(FpgaRing ring, uint32_t slot, uint32_t bytes = kFrameBytes) {
        return CardBytes(RingSlotAddress(ring, 0, slot), bytes);
    }
    // The next captured frame's slot, filled with `content` in place of the card's picture.
    void CaptureOne(const std::vector<uint8_t>& content) {
        // The slot at the read index is the oldest unread one, so this replaces the new frame only
        // if the ring was empty before. The bytes must be in place before the channel reads, as
        // the read hands that slot back to the card.
        capture->Start();
        AdvanceFrames(1);
        WriteCardMemory(0, RingSlotAddress(FpgaRing::VideoCapture, 0, Ring(FpgaRing::VideoCapture).readIndex),
                        content.data(), kFrameBytes);
    }

    std::unique_ptr<CVideoPlaybackChannel> playback;
    std::unique_ptr<CVideoCaptureChannel> capture;
    // Keeps the DMA lock taken from a case's before step until its clear step; null in the other
    // cases.
    std::unique_ptr<qn::test::DmaLockHolder> holder;
};

// ------------------------------------------------------------------ the write table

struct WriteCase {
    const char* name;
    std::function<void(VideoChannelTest&)> before;  // earlier writes, faults
    int64_t time;
    uint32_t result;
    bool transfers;  // a DMA transfer was started
    bool commits;    // the slot went to the card
    std::vector<const char*> lines;
    std::vector<const char*> absent;
    std::function<void(VideoChannelTest&)> clear;  // lifts the condition: the same frame then goes through
    std::vector<const char*> retryLines;
};

void WriteEarlier(VideoChannelTest& t, int64_t time) {
    const auto frame = Pattern(kFrameBytes, 99);
    ASSERT_EQ(t.playback->WriteOneFrameToBuffer(time, frame.data()), 1u);
}

// A transfer and a commit are told apart: an equal stamp returns 1 with neither, while a DMA fault
// starts a transfer, leaves the write index where it was and returns 0. The cases that return 0
// supply a clear step, even an empty one, because the test then writes the same frame again.
const WriteCase kWriteCases[] = {
    {"FirstWriteLogsTheSpacing",
     [](VideoChannelTest&) {},
     kT0,
     1,
     true,
     true,
     {"V uiPlaybackBufferWrite TimeStamp! rtFrameTimeStamp= 4000000.000000  m_rtLastFrameTimeStamp = 0.000000",
      "V Wirte Dma Interrupt!!! "},
     {"@@@@@@V"},
     nullptr,
     {}},
    {"FramesOneFrameApartLogNothing",
     [](VideoChannelTest& t) { WriteEarlier(t, kT0 - kFramePeriod); },
     kT0,
     1,
     true,
     true,
     {"V Wirte Dma Interrupt!!! "},
     {"TimeStamp!", "@@@@@@V", "<="},
     nullptr,
     {}},
    {"AnEqualStampCountsAsWritten",
     [](VideoChannelTest& t) { WriteEarlier(t, kT0); },
     kT0,
     1,
     false,
     false,
     {"rtFrameTimeStamp <= m_rtLastFrameTimeStamp! rtFrameTimeStamp= 4000000.000000  m_rtLastFrameTimeStamp = "
      "4000000.000000"},
     {"Wirte Dma"},
     nullptr,
     {}},
    {"AFullRingRefusesUntilAFramePlays",
     [](VideoChannelTest& t) {
         // The earlier write puts a frame in the ring that can play. Advancing one frame in the
         // clear step ends the full state, and the refused frame then goes in.
         WriteEarlier(t, kT0 - kFramePeriod);
         SetStuckFull(0, FpgaRing::VideoPlayback, 0, 1);
     },
     kT0,
     0,
     false,
     false,
     {"VideoPlaybackBufferFull!!!! "},
     {"Wirte Dma"},
     [](VideoChannelTest& t) { t.AdvanceFrames(1); },
     {}},
    {"ADmaTimeOutLeavesTheSlot",
     [](VideoChannelTest&) { InjectDmaFault(0, 0, DmaFault{DmaFaultKind::Timeout}); },
     kT0,
     0,
     true,
     false,
     {"V Wirte Dma Fail!!! "},
     {"V Wirte Dma Interrupt"},
     [](VideoChannelTest&) {},
     {}},
    {"ALostDmaDoneLeavesTheSlot",
     [](VideoChannelTest&) { InjectDmaFault(0, 0, DmaFault{DmaFaultKind::LostDone}); },
     kT0,
     0,
     true,
     false,
     {"V Wirte Dma Interrupt!!! ", "V Canot get dma interrupt!!! "},
     {},
     [](VideoChannelTest&) {},
     // The retry fills the slot that the failed write found: a real repeat.
     {"@@@@@@V  uiPlaybackBufferWriteNo Err  0"}},
    {"AStampRestartTakesAnEarlierTime",
     [](VideoChannelTest& t) {
         // This stamp, 4800000, is later than the case's 4000000. Without the restart the write
         // would meet the rule for stamps that are not newer and be skipped; the restart puts the
         // last stamp back to 0.
         WriteEarlier(t, kT0 + 2 * kFramePeriod);
         t.playback->RestartTimeStamps();
     },
     kT0,
     1,
     true,
     true,
     {"rtFrameTimeStamp= 4000000.000000  m_rtLastFrameTimeStamp = 0.000000"},
     {"<="},
     nullptr,
     {}},
    {"ALockHeldElsewhereMeansNoTransfer",
     [](VideoChannelTest& t) {
         t.holder = std::make_unique<qn::test::DmaLockHolder>(t.Bridge(), 0);
         // Keeps the wait for the held lock short, since the write has to time out before it can
         // return 0.
         t.playback->SetDmaLockTimeout(30);
     },
     kT0,
     0,
     false,
     false,
     {"V lock Dma fial!!! "},
     {"Wirte Dma"},
     [](VideoChannelTest& t) { t.holder.reset(); },
     {}},
};

class VideoWrite : public VideoChannelTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(VideoWrite, ReachesTheCardAsItShould) {
    const WriteCase& c = GetParam();
    c.before(*this);
    const auto frame = Pattern(kFrameBytes, 7);
    // Taken after the before step, so that an earlier write counts as the starting state. The DMA
    // events are cleared for the same reason: its transfer must not pass for one of this write.
    const RingCounters before = Ring(FpgaRing::VideoPlayback);
    const int64_t stampBefore = playback->GetLastFrameTimeStamp();
    ClearDmaEvents(0, 0);
    {
        // Opened after the before step, because the first write of a channel logs its time stamp,
        // and some cases expect no such line.
        const LogTail log;
        EXPECT_EQ(playback->WriteOneFrameToBuffer(c.time, frame.data()), c.result);
        for (const char* line : c.lines) EXPECT_EQ(log.Count(line), 1u) << line;
        for (const char* line : c.absent) EXPECT_FALSE(log.Has(line)) << line;
    }
    EXPECT_EQ(DmaTransfers(0) != 0, c.transfers);
    const RingCounters after = Ring(FpgaRing::VideoPlayback);
    // The ring has 8 slots, so the index after 7 is 0.
    EXPECT_EQ(after.writeIndex, c.commits ? (before.writeIndex + 1) % 8 : before.writeIndex);
    // In the case with the lock held elsewhere the holder still has it here, so it can't be free.
    if (!holder) {
        EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 0));
    }
    uint32_t slot = before.writeIndex;
    if (c.result == 0) {
        EXPECT_EQ(playback->GetLastFrameTimeStamp(), stampBefore);
        ASSERT_TRUE(c.clear != nullptr);
        c.clear(*this);
        const LogTail log;
        EXPECT_EQ(playback->WriteOneFrameToBuffer(c.time, frame.data()), 1u) << "the same frame later";
        for (const char* line : c.retryLines) EXPECT_TRUE(log.Has(line)) << line;
        // A successful retry advances the index by one from where the refused write left it. 99 is
        // no slot of an 8-slot ring and marks a failure.
        slot = Ring(FpgaRing::VideoPlayback).writeIndex == (before.writeIndex + 1) % 8 ? before.writeIndex : 99;
        ASSERT_NE(slot, 99u) << "the retry filled the slot";
    }
    if (c.commits || c.result == 0) {
        EXPECT_EQ(Slot(FpgaRing::VideoPlayback, slot), frame);
        EXPECT_EQ(playback->GetLastFrameTimeStamp(), c.time);
        // On air once its time has come, with the time it was written with.
        clock_->Set(clock_->Now100ns() + static_cast<uint64_t>(c.time) + 4 * kFramePeriod);
        bool played = false;
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            // The log can also hold the frame of an earlier write, so an entry counts only if both
            // its slot and its picture match.
            if (e.slot == slot && e.hash == HashCardFrame(frame.data(), kFrameBytes)) {
                played = true;
                // The card keeps time in units of 10 us: 4000000 units of 100 ns become 40000.
                EXPECT_EQ(e.presentationTime, static_cast<uint64_t>(c.time) / 100);
            }
        }
        EXPECT_TRUE(played);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoWrite, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The value goes to the register as given, 123456, and is not divided by 100 as the 64-bit time
// is. The second write with the same stamp returns 1 without a transfer, yet the 64-bit stamp
// stays 0: the two kinds of write don't see each other's duplicates.
TEST_F(VideoChannelTest, TheRawTimeWriteKeepsItsOwnStampUnscaled) {
    const auto frame = Pattern(kFrameBytes, 3);
    EXPECT_EQ(playback->WriteOneFrameToBuffer32(123456, frame.data()), 1u);
    EXPECT_EQ(PeekFpgaRegister(0, 188), 123456u);
    EXPECT_EQ(Slot(FpgaRing::VideoPlayback, 0), frame);
    ClearDmaEvents(0, 0);
    EXPECT_EQ(playback->WriteOneFrameToBuffer32(123456, frame.data()), 1u);
    EXPECT_EQ(DmaTransfers(0), 0u);
    EXPECT_EQ(playback->GetLastFrameTimeStamp(), 0) << "the 64-bit stamp is a separate one";
}

// Writing and reading back make two DMA transfers but fill one slot, so the ring count is 1. The
// first write logs its distance from the stamp 0; the second, one frame period later, logs no time
// stamp line.
TEST_F(VideoChannelTest, TheVerifyingWriteReadsTheSlotBack) {
    const auto frame = Pattern(kFrameBytes, 5);
    {
        const LogTail log;
        EXPECT_EQ(playback->WriteOneFrameToBufferVerified(kT0, frame.data()), 1u);
        EXPECT_TRUE(
            log.Has("uiPlaybackBufferWrite TimeStamp!!!!  rtFrameTimeStamp= 4000000  m_rtLastFrameTimeStamp = 0"));
        EXPECT_FALSE(log.Has("read!=write"));
    }
    EXPECT_EQ(DmaTransfers(0), 2u) << "there and back";
    EXPECT_EQ(Slot(FpgaRing::VideoPlayback, 0), frame);
    EXPECT_EQ(Ring(FpgaRing::VideoPlayback).count, 1u);
    const LogTail log;
    EXPECT_EQ(playback->WriteOneFrameToBufferVerified(kT0 + kFramePeriod, frame.data()), 1u);
    EXPECT_FALSE(log.Has("TimeStamp"));
}

// ------------------------------------------------------------------ capture reads

TEST_F(VideoChannelTest, AnEmptyRingGivesNothingWithoutATransfer) {
    auto frame = Pattern(kFrameBytes, 1);
    const auto before = frame;
    int64_t time = -1;
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 0u);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(DmaTransfers(0), 0u);
}

TEST_F(VideoChannelTest, CapturedFramesArriveInOrderWithTheirTimes) {
    ASSERT_EQ(capture->Start(), 1u);
    AdvanceFrames(2);
    // The counter starts at 0 and the times at one period: frame 0 carries 400000 and frame 1
    // carries 800000.
    for (uint32_t n = 0; n < 2; ++n) {
        std::vector<uint32_t> frame(kFrameBytes / 4);
        int64_t time = 0;
        ASSERT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 1u);
        EXPECT_EQ(frame[0], 0x51464D43u) << "the card's counter-encoded picture";
        EXPECT_EQ(frame[1], n) << "its frame counter";
        // Stamped at the frame period it was captured in (card units of 10 us, given in 100 ns).
        EXPECT_EQ(time, static_cast<int64_t>((n + 1) * kFramePeriod));
    }
    EXPECT_EQ(Ring(FpgaRing::VideoCapture).count, 0u) << "both slots went back to the card";
    EXPECT_EQ((PeekFpgaRegister(0, 16) >> 5) & 1u, 0u) << "the read request is lowered";
}

// A card that does not answer must not hang the read or cost a frame. The read gives up without
// touching the caller's time or buffer, lowers its request, frees the lock and leaves the slot
// queued, so the same frame can be read once the card answers again.
TEST_F(VideoChannelTest, AnUnansweredReadEndsWithinAFieldAndFreesTheLock) {
    capture->Start();
    AdvanceFrames(1);
    SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, true);
    auto frame = Pattern(kFrameBytes, 2);
    const auto before = frame;
    int64_t time = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(time, 7);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(DmaTransfers(0), 0u);
    EXPECT_EQ(Ring(FpgaRing::VideoCapture).count, 1u) << "the slot stays for a later read";
    EXPECT_EQ((PeekFpgaRegister(0, 16) >> 5) & 1u, 0u) << "the read request is lowered";
    EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 0));
    SetNeverAcknowledge(0, FpgaRing::VideoCapture, 0, false);
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 1u);
}

TEST_F(VideoChannelTest, ALockHeldElsewhereMeansNoRead) {
    capture->Start();
    AdvanceFrames(1);
    capture->SetDmaLockTimeout(30);
    // A local object, so the lock is released at the end of the test body, before TearDown
    // destroys the channels.
    qn::test::DmaLockHolder holder(Bridge(), 0);
    std::vector<uint8_t> frame(kFrameBytes);
    int64_t time = 0;
    const LogTail log;
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 0u);
    EXPECT_TRUE(log.Has("V lock Dma fial!!! "));
    EXPECT_EQ(DmaTransfers(0), 0u);
    EXPECT_EQ((PeekFpgaRegister(0, 16) >> 5) & 1u, 0u) << "no request was raised";
}

// ------------------------------------------------------------------ conversions

TEST_F(VideoChannelTest, BgraFramesReachTheCardUprightInBothRowOrders) {
    const auto picture = Picture();
    const auto expected = ToYuyv(picture);
    ASSERT_EQ(playback->SetConversion(1), 1u);
    ASSERT_EQ(playback->WriteOneFrameToBuffer(kT0, picture.data()), 1u);
    EXPECT_EQ(Slot(FpgaRing::VideoPlayback, 0), expected) << "top-down rows";
    ASSERT_EQ(playback->SetConversion(2), 1u);
    // The time has to move on by a frame: with kT0 again the write would count as already done,
    // return 1 and leave slot 1 unfilled.
    ASSERT_EQ(playback->WriteOneFrameToBuffer(kT0 + kFramePeriod, FlipRows(picture, 2880).data()), 1u);
    EXPECT_EQ(Slot(FpgaRing::VideoPlayback, 1), expected) << "bottom-up rows";
}

TEST_F(VideoChannelTest, CapturedFramesComeBackAsOpaqueBgraInTheRowOrderAsked) {
    const auto card = Pattern(kFrameBytes, 11);
    std::vector<uint8_t> frame(kBgraBytes);
    int64_t time = 0;
    ASSERT_EQ(capture->SetConversion(1), 1u);
    CaptureOne(card);
    ASSERT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 1u);
    EXPECT_EQ(frame, ToBgra(card));
    ASSERT_EQ(capture->SetConversion(2), 1u);
    // The first read emptied the ring, so the same card bytes go into the newly captured slot and
    // the two results differ in row order alone.
    CaptureOne(card);
    ASSERT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 1u);
    EXPECT_EQ(frame, FlipRows(ToBgra(card), 2880)) << "rows reversed";
    for (uint32_t i = 3; i < kBgraBytes; i += 4) ASSERT_EQ(frame[i], 255) << i;
}

void* NoFrame(std::size_t) { return nullptr; }

TEST_F(VideoChannelTest, AConversionWithoutItsBuffersIsRefusedAndTheModeStays) {
    const auto picture = Picture();
    ASSERT_EQ(playback->SetConversion(1), 1u);
    // The hook is set on the class and not on one channel, so both channels fail to get their
    // buffers while it is in place. A refused SetConversion must leave the old mode and its
    // buffers working, which the write and the read further down confirm.
    CVideoConversion::SetFrameAllocatorForTesting(&NoFrame);
    EXPECT_EQ(playback->SetConversion(2), 0u);
    EXPECT_EQ(capture->SetConversion(1), 0u);
    CVideoConversion::SetFrameAllocatorForTesting(nullptr);
    // Starts at a value that is not a mode used here, so the check fails unless GetConversion
    // fills it in.
    uint32_t mode = 9;
    ASSERT_EQ(playback->GetConversion(&mode), 1u);
    EXPECT_EQ(mode, 1u);
    ASSERT_EQ(playback->WriteOneFrameToBuffer(kT0, picture.data()), 1u);
    EXPECT_EQ(Slot(FpgaRing::VideoPlayback, 0), ToYuyv(picture)) << "still converted as before";
    // The capture object kept mode 0: the card's frame arrives unconverted.
    const auto card = Pattern(kFrameBytes, 12);
    CaptureOne(card);
    // Sized for the card's own format, 829440 bytes, as mode 0 delivers the frame without widening
    // it to BGRA.
    std::vector<uint8_t> frame(kFrameBytes);
    int64_t time = 0;
    ASSERT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data()), 1u);
    EXPECT_EQ(frame, card);
}

}  // namespace
