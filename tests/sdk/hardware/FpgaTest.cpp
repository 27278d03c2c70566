// The FPGA object against a fake bridge: primitives, register layout, ring
// status, times, channel selection, handshakes and bounded waits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/sdk/hardware/FpgaFixture.h"

using namespace qn::fpga;

namespace {

// The initializer is the point here: a namespace-scope variable runs the call during static
// initialization, before main and therefore before the first fixture is built.
const bool kNamespaceSet = SetFpgaTestNamespace();

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a long wait cannot distort the
// measured seconds.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Gives these tests a suite name of their own while the fixture supplies the shared bridge, fpga,
// globals and Reg that the test bodies use.
class FpgaTest : public FpgaFixture {};

// ======================================================================== primitives

TEST_F(FpgaTest, WriteBitSetsClearsAndRefusesOtherValues) {
    // result is the expected return value and final the register afterwards; writes says whether
    // the bridge should see a write at all.
    struct Case {
        uint32_t initial, bit, value, result, final;
        bool writes;
    };
    // Bit 33 acts as 33 mod 32 = 1, so setting it in an empty word gives 0x00000002. Clearing bit
    // 31 of all ones gives 0x7FFFFFFF. The value must be exactly 0 or 1: 2 and 0xFFFFFFFF are
    // refused, not treated as "true".
    const Case cases[] = {
        {0x00000000, 5, 1, 1, 0x00000020, true},           {0xFFFFFFFF, 31, 0, 1, 0x7FFFFFFF, true},
        {0x00000000, 33, 1, 1, 0x00000002, true},  // bit numbers act modulo 32
        {0x00001234, 2, 2, 0, 0x00001234, false},  // refused: nothing read or written
        {0x00001234, 2, 0xFFFFFFFF, 0, 0x00001234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bit " + std::to_string(c.bit) + " value " + std::to_string(c.value));
        bridge.regs[kGeneralControl] = c.initial;
        // Cleared for each case, so the write count below covers this one call and not the earlier
        // cases.
        bridge.ClearLog();
        EXPECT_EQ(fpga->WriteBit(kGeneralControl, c.bit, c.value), c.result);
        EXPECT_EQ(Reg(kGeneralControl), c.final);
        EXPECT_EQ(bridge.WriteCount(), c.writes ? 1u : 0u);
        // A refusal must come before the read half of the read-modify-write, so the log has to be
        // empty, not just free of writes.
        if (!c.writes) {
            EXPECT_TRUE(bridge.log.empty());
        }
    }
}

// The field mask is width ones shifted left by shift. The value is shifted with it and cut to the
// mask, and the bits outside keep their old content.
TEST_F(FpgaTest, WriteFieldReplacesOnlyTheField) {
    struct Case {
        uint32_t initial, value, shift, width, final;
    };
    // Traced for value 7, shift 4, width 2: the mask is 3 << 4 = 0x30 and 7 is cut to 3, giving
    // 0x30. With shift 8 and width 32 the mask becomes 0xFFFFFF00, so the lowest byte 0x0F
    // survives. Shift 33 acts as 1, so value 1 lands in bit 1.
    const Case cases[] = {
        {0xA5A5A5A5, 0xFFFF, 0, 0, 0xA5A5A5A5},       // empty mask: written back unchanged
        {0x12345678, 0xCAFEBABE, 0, 32, 0xCAFEBABE},  // full mask
        {0x12345678, 0xCAFEBABE, 0, 40, 0xCAFEBABE},  // 32 or more: full
        {0x00000000, 7, 4, 2, 0x00000030},            // only bits 4 and 5, value masked
        {0xFFFFFFFF, 0, 4, 2, 0xFFFFFFCF},
        {0x0F0F0F0F, 0xFFFFFFFF, 8, 32, 0xFFFFFF0F},  // the mask shifted out of the word
        {0x00000000, 1, 33, 1, 0x00000002},           // shift counts act modulo 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + " width " + std::to_string(c.width));
        bridge.regs[kChannel0Control] = c.initial;
        bridge.ClearLog();
        EXPECT_EQ(fpga->WriteField(kChannel0Control, c.value, c.shift, c.width), 1u);
        // Comparing the whole list checks the count too: exactly one write per call, even for
        // width 0, where the word does not change.
        EXPECT_EQ(bridge.WritesTo(kChannel0Control), std::vector<uint32_t>{c.final});
    }
}

// maxPolls counts the polls after a first read that is made in any case, so a wait that fails
// makes maxPolls + 1 reads. A caller passing 0 still gets one look at the bit.
TEST_F(FpgaTest, WaitBitCountsAMatchOnTheLastAllowedPoll) {
    struct Case {
        const char* name;
        uint32_t setFromRead;  // the bit reads 1 from this read on (0-based); large: never
        uint32_t expected, maxPolls, result;
        size_t reads;
        bool failReads;
    };
    // With maxPolls 5 the reads are numbered 0 to 5. A bit that turns 1 at read 5 is seen by the
    // sixth and last read and counts as a match; one that turns 1 at read 6 is missed after the
    // same six reads.
    const Case cases[] = {
        {"no polls, already matching", 0, 1, 0, 1, 1, false},
        {"no polls, not matching", 100, 1, 0, 0, 1, false},
        {"match on the last allowed poll", 5, 1, 5, 1, 6, false},
        {"match one poll too late", 6, 1, 5, 0, 6, false},
        {"match on the first poll", 1, 1, 5, 1, 2, false},
        {"expected value 2 never matches", 0, 2, 3, 0, 4, false},
        {"clear bit expected, already clear", 100, 0, 3, 1, 1, false},
        {"failed reads are no match for 0", 100, 0, 3, 0, 4, true},
        {"failed reads are no match for 1", 0, 1, 3, 0, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake and a new FPGA object for each case start the read numbering at 0 and keep
        // one case's hook and failure flag out of the next.
        FakeFpgaBridge fake;
        fake.SetBitFromRead(kIic, 9, c.setFromRead);
        // A failed read delivers 0, so a wait for a clear bit would succeed by mistake if it
        // looked at the value alone. The two failing cases require the read's result to be checked
        // as well.
        fake.failAllReads = c.failReads;
        CVq8800playFpga f(&fake, &globals);
        EXPECT_EQ(f.WaitBit(kIic, 9, c.expected, c.maxPolls), c.result);
        EXPECT_EQ(fake.ReadsOf(kIic), c.reads);
    }
}

// The two halves are read one after the other, so a carry between them could join an old half to a
// new one. A pass reads the pair twice and is accepted only if both pairs agree; otherwise a new
// pass starts.
TEST_F(FpgaTest, StableReadRepeatsATornPass) {
    // The high word moves between the two halves of the first pass.
    const uint32_t highs[] = {5, 6};
    int n = 0;
    bridge.regs[kVideoPlaybackClockLow] = 100;
    // The first high read gives 5 and later ones 6. Pass one therefore sees 5 and then 6 and is
    // rejected, and pass two sees 6 twice, which gives (6 << 32) + 100.
    bridge.readHook[kVideoPlaybackClockHigh] = [&](uint32_t) { return highs[n++ == 0 ? 0 : 1]; };
    uint64_t value = 0;
    EXPECT_EQ(fpga->ReadRegister64Stable(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, &value), 1u);
    EXPECT_EQ(value, (6ull << 32) | 100);
    EXPECT_EQ(bridge.log.size(), 8u);  // two passes of low, high, low, high
}

// The repeats are bounded: a counter that changes on each read ends in result 0 and not in an
// endless loop. The output still receives the last pair, so callers must look at the result and
// not at the value.
TEST_F(FpgaTest, StableReadGivesUpOnACounterThatNeverRepeats) {
    uint32_t counter = 0;
    // The low word differs on each read, so the two pairs of a pass can never be equal.
    bridge.readHook[kVideoPlaybackClockLow] = [&](uint32_t) { return counter++; };
    uint64_t value = 0;
    const auto start = Clock::now();
    EXPECT_EQ(fpga->ReadRegister64Stable(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, &value), 0u);
    // A generous limit that proves the call ends without depending on the speed of the machine.
    EXPECT_LT(SecondsSince(start), 20.0);
    // The hook returns the counter before incrementing it, so the last value handed out is counter
    // - 1. The high word contributes 0.
    EXPECT_EQ(value, static_cast<uint64_t>(counter - 1));  // the last pair read
    int64_t time = -1;
    EXPECT_EQ(fpga->GetVideoPlaybackTime(&time, 0), 0u);  // the failure reaches the clock read
}

// Outputs are seeded with 7 so that a 0 afterwards proves the failed call overwrote them and did
// not leave stale data behind.
TEST_F(FpgaTest, FailedBridgeReadsGiveZeroAndReadModifyWriteWritesNothing) {
    bridge.regs[kGeneralControl] = 0x00000F00;
    // Only reads of this register fail. Its stored word 0x00000F00 stays in place and is compared
    // at the end to show that no writer damaged it.
    bridge.failRead.insert(kGeneralControl);
    uint32_t word = 7;
    EXPECT_EQ(fpga->ReadRegister(kGeneralControl, &word), 0u);
    EXPECT_EQ(word, 0u);
    uint32_t set = 7;
    EXPECT_EQ(fpga->ReadBit(kGeneralControl, 3, &set), 0u);
    EXPECT_EQ(set, 0u);
    uint64_t wide = 7;
    // One unreadable half is enough to fail the 64-bit read, and the output is then 0 as a whole,
    // not a half-filled value.
    EXPECT_EQ(fpga->ReadRegister64(kGeneralControl, kChannel0Control, &wide), 0u);
    EXPECT_EQ(wide, 0u);
    EXPECT_EQ(fpga->ReadRegister64Stable(kGeneralControl, kChannel0Control, &wide), 0u);
    EXPECT_EQ(wide, 0u);

    // These operations read the control word, change some bits and write it back. Carrying on with
    // the 0 of a failed read would erase bits 8 to 11 of 0x00000F00, so each of them must stop and
    // return 0 before writing. Capture start for channel 0 belongs here because its bit lies in
    // the general control register.
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> writers = {
        {"WriteBit", [&] { return fpga->WriteBit(kGeneralControl, 1, 1); }},
        {"WriteField", [&] { return fpga->WriteField(kGeneralControl, 1, 1, 1); }},
        {"SetBits", [&] { return fpga->SetBits(kGeneralControl, 2); }},
        {"pulse", [&] { return fpga->AcknowledgeFieldInterrupt(); }},
        {"capture start", [&] { return fpga->StartVideoCapture(0); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write(), 0u);
    }
    // Checked once after the loop, which covers the five writers together.
    EXPECT_EQ(bridge.WriteCount(), 0u);
    EXPECT_EQ(Reg(kGeneralControl), 0x00000F00u);
}

TEST_F(FpgaTest, FailedBridgeWritesAreReported) {
    bridge.failWrite.insert(kParameter36);
    bridge.failWrite.insert(kGeneralControl);
    EXPECT_EQ(fpga->SetParameterRegister36(5), 0u);
    // Here the read succeeds and only the write back fails, so the result has to come from the
    // write step as well.
    EXPECT_EQ(fpga->WriteBit(kGeneralControl, 1, 1), 0u);
    // The pair of 64-bit writes differs only in the low register: the first has two working halves
    // and succeeds, the second has a failing low half and must report 0.
    EXPECT_EQ(fpga->WriteRegister64(kVideoPlaybackTimeLow0, kVideoPlaybackTimeHigh0, 1), 1u);
    EXPECT_EQ(fpga->WriteRegister64(kParameter36, kVideoPlaybackTimeHigh0, 1), 0u);
}

// Once a window is set, reads, plain writes and read-modify-write go through memory in place of
// the bridge.
TEST_F(FpgaTest, RegisterWindowIsUsedWhenMapped) {
    // Register offsets are in bytes and the window is an array of 32-bit words, so offset n is
    // word n / 4. The 256 words cover offsets 0 to 1023.
    uint32_t window[256] = {};
    window[kFpgaVersion / 4] = 0x20304;
    fpga->SetRegisterWindow(window);
    uint32_t version = 0;
    EXPECT_EQ(fpga->GetFpgaVersion(&version), 1u);
    EXPECT_EQ(version, 0x20304u);
    EXPECT_EQ(fpga->SetParameterRegister40(120), 1u);
    EXPECT_EQ(window[kParameter40 / 4], 120u);
    EXPECT_EQ(fpga->WriteBit(kGeneralControl, 12, 1), 1u);
    EXPECT_EQ(window[kGeneralControl / 4], 1u << 12);
    // The bridge stays unused even for WriteBit, whose read half must also come from the window.
    EXPECT_TRUE(bridge.log.empty());
}

// ======================================================================== no hardware

TEST_F(FpgaTest, NoHardwareReadsGiveZeroWritesTouchNothingAndWaitsEndAtOnce) {
    // Each register used as bait holds a nonzero word. A read that reached the bridge despite the
    // mode would return something other than 0 and be noticed.
    for (auto& [offset, value] : std::map<uint32_t, uint32_t>{{kVideoCaptureStatus0, 0xE0000503},
                                                              {kVideoPlaybackStatus0, 0xE0000503},
                                                              {kFpgaVersion, 0x20304},
                                                              {kVideoPlaybackClockLow, 77},
                                                              {kIic, 0xFFFFFFFF},
                                                              {kIndirectDone, 1},
                                                              {kScratch, 0x55AA55AA}}) {
        bridge.regs[offset] = value;
    }
    uint32_t window[256];
    // A recognizable fill for the window: reading it would break the zero checks and writing it
    // would break the comparison at the end.
    for (uint32_t& w : window) w = 0xDEADBEEF;
    fpga->SetRegisterWindow(window);
    // Set after the window is mapped, so the test also shows that this mode wins over a mapped
    // window.
    fpga->SetNoHardwareMode();

    // Wraps calls with different output types behind one uint32_t output, so a single loop can
    // check them all.
    struct Read {
        const char* name;
        std::function<uint32_t(uint32_t*)> read;
        uint32_t result;
    };
    const std::vector<Read> reads = {
        {"ReadRegister", [&](uint32_t* v) { return fpga->ReadRegister(kFpgaVersion, v); }, 1},
        {"ReadBit", [&](uint32_t* v) { return fpga->ReadBit(kVideoCaptureStatus0, 31, v); }, 1},
        {"ReadRegister64",
         [&](uint32_t* v) {
             // Locals in the wrappers start at 9 so that an output left unwritten shows up as 9
             // and not as an accidental 0.
             uint64_t w = 9;
             const uint32_t r = fpga->ReadRegister64(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, &w);
             *v = static_cast<uint32_t>(w);
             return r;
         },
         1},
        {"playback clock",
         [&](uint32_t* v) {
             int64_t t = 9;
             const uint32_t r = fpga->GetVideoPlaybackTime(&t, 0);
             *v = static_cast<uint32_t>(t);
             return r;
         },
         1},
        {"frames waiting", [&](uint32_t* v) { return fpga->GetVideoCaptureFrameCount(v, 0); }, 1},
        {"free slots", [&](uint32_t* v) { return fpga->GetVideoPlaybackFreeCount(v, 0); }, 1},
        {"read index", [&](uint32_t* v) { return fpga->GetVideoCaptureReadNo(v, 0); }, 1},
        {"capture time low", [&](uint32_t* v) { return fpga->GetVideoCaptureFrameTimeLow(3, v, 0); }, 1},
        {"indirect read", [&](uint32_t* v) { return fpga->ReadIndirectRegister(5, v); }, 1},
        {"IIC SDA", [&](uint32_t* v) { return fpga->GetIicSda(v); }, 1},
        {"IIC engine byte",
         [&](uint32_t* v) {
             uint8_t b = 9;
             const uint32_t r = fpga->IicEngineReadData(&b);
             *v = b;
             return r;
         },
         1},
        {"full",
         [&](uint32_t* v) {
             *v = fpga->IsVideoCaptureBufferFull(0);
             return 1u;
         },
         1},
        {"empty",
         [&](uint32_t* v) {
             *v = fpga->IsVideoPlaybackBufferEmpty(0);
             return 1u;
         },
         1},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        // The nonzero seed separates "wrote 0" from "wrote nothing".
        uint32_t value = 0x12345678;
        EXPECT_EQ(r.read(&value), r.result);
        EXPECT_EQ(value, 0u);
    }

    // Waits: answered at once, or (a set bit expected) never.
    EXPECT_EQ(fpga->WaitBit(kIic, 9, 0, 1000), 1u);
    // Reads give 0 in this mode, so an expected 1 cannot match and the wait ends with 0 once its
    // polls are used up.
    EXPECT_EQ(fpga->WaitBit(kIic, 9, 1, 3), 0u);
    // These calls wait for or test a bit that would have to read 1, which cannot happen here. They
    // still report success, so callers can run their normal sequence without a card.
    EXPECT_EQ(fpga->RequestVideoPlayback(0), 1u);
    EXPECT_EQ(fpga->RequestAudioPlayback(1), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureReadAcknowledged(0), 1u);
    EXPECT_EQ(fpga->IsAudioCaptureReadAcknowledged(1), 1u);
    EXPECT_EQ(fpga->WaitVideoCaptureReadAcknowledged(0), 1u);
    EXPECT_EQ(fpga->StrobeIicPins(), 1u);
    EXPECT_EQ(fpga->IicEngineStart(0xA0, 0), 1u);
    // The exception among these calls: the access test reports 0, so its result cannot be used to
    // mean "the mode is working".
    EXPECT_EQ(fpga->TestRegisterAccess(), 0u);

    // Writes: succeed and touch nothing.
    uint32_t value = 1;
    EXPECT_EQ(fpga->WriteRegister(kParameter36, &value), 1u);
    EXPECT_EQ(fpga->WriteBit(kGeneralControl, 0, 1), 1u);
    EXPECT_EQ(fpga->WriteField(kGeneralControl, 3, 0, 2), 1u);
    EXPECT_EQ(fpga->SetBits(kGeneralControl, 0xFF), 1u);
    EXPECT_EQ(fpga->LoadDefaultWindow(), 1u);
    EXPECT_EQ(fpga->SetVideoPlaybackFrameTime(400000, 0), 1u);
    EXPECT_EQ(fpga->CommitVideoPlaybackFrame(0), 1u);
    EXPECT_EQ(fpga->WriteIndirectRegister(1, &value), 1u);
    EXPECT_EQ(fpga->SetIicScl(1), 1u);
    EXPECT_EQ(fpga->RefreshL3Shadow(), 1u);
    EXPECT_EQ(fpga->SetL3Clock(), 1u);

    // The empty log and the intact window together rule out both routes to a register, for the
    // reads and waits above as well as for the writes.
    EXPECT_TRUE(bridge.log.empty());
    for (uint32_t w : window) ASSERT_EQ(w, 0xDEADBEEFu);
}

// ======================================================================== register layout

TEST(FpgaLayoutTest, LayoutByClassAndPciIdentity) {
    FakeFpgaBridge bridge;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CFpga>()> make;
        uint32_t vendor, device;
        // In the order of the output arguments: general control, channel-0 control, video
        // channel-1 control, audio channel-1 control.
        uint32_t expected[4];
    };
    // The factories build the objects without global variables, which is enough here because only
    // the layout query is called on them.
    auto base = [&] { return std::make_unique<CFpga>(&bridge, nullptr); };
    auto io = [&] { return std::unique_ptr<CFpga>(new CIoCardFpga(&bridge, nullptr)); };
    auto play = [&] { return std::unique_ptr<CFpga>(new CVq8800playFpga(&bridge, nullptr)); };
    // Offsets 16 and 144 trade places only when vendor and device both match and the class is one
    // of the two derived ones. The base class keeps 16 and 144 even for the matching identity, so
    // the choice depends on the class as well as on the numbers. 512 and 768 are the same in all
    // rows.
    const Case cases[] = {
        {"io card, this card", io, 0x514E, 0x2000, {144, 16, 512, 768}},
        {"io card, other device", io, 0x514E, 0x2001, {16, 144, 512, 768}},
        {"io card, other vendor", io, 0x10B5, 0x2000, {16, 144, 512, 768}},
        {"io card, I/O model", io, 0x514E, 0x2200, {16, 144, 512, 768}},
        {"play card, this card", play, 0x514E, 0x2000, {144, 16, 512, 768}},
        {"play card, other device", play, 0x514E, 0x2210, {16, 144, 512, 768}},
        {"base, this card", base, 0x514E, 0x2000, {16, 144, 512, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = c.make();
        // Seeded with 1, which is not a valid expected offset in the table, so an output that was
        // not written fails the comparison.
        uint32_t got[4] = {1, 1, 1, 1};
        EXPECT_EQ(f->GetRegisterLayout(c.vendor, c.device, &got[0], &got[1], &got[2], &got[3]), 1u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.expected[i]) << i;
    }
}

TEST(FpgaLayoutTest, ConstructedLayoutAndRolesFollowTheLayout) {
    FakeFpgaBridge bridge;
    // The mutexes are created before the FPGA objects use the globals and released at the end,
    // after the last register operation.
    CVq8800playGlobalVars globals(0);
    globals.SetName("QuarnelVq8800play");
    globals.CreateMutexes();
    CFpga base(&bridge, &globals);
    CIoCardFpga io(&bridge, &globals);
    CVq8800playFpga play(&bridge, &globals);
    // A new object starts with the layout of its class, before any PCI identity is asked for. The
    // I/O card class therefore starts at 16 although it can report 144 for a matching card, while
    // the play class starts at 144 directly.
    EXPECT_EQ(base.GetGeneralControlOffset(), 16u);
    EXPECT_EQ(base.GetChannel0ControlOffset(), 144u);
    EXPECT_EQ(io.GetGeneralControlOffset(), 16u);
    EXPECT_EQ(play.GetGeneralControlOffset(), 144u);
    EXPECT_EQ(play.GetChannel0ControlOffset(), 16u);
    EXPECT_EQ(play.GetVideoChannel1ControlOffset(), 512u);
    EXPECT_EQ(play.GetAudioChannel1ControlOffset(), 768u);

    // On this card the video relay of channel 0 is bit 0 of register 144.
    EXPECT_EQ(play.VideoRelayOn(0), 1u);
    EXPECT_EQ(bridge.WritesTo(144), std::vector<uint32_t>{1});
    EXPECT_TRUE(bridge.WritesTo(16).empty());
    // The roles move with the layout.
    EXPECT_EQ(play.SetRegisterLayout(16, 144, 512, 768), 1u);
    // After the swap, channel-0 control is at offset 144. Bit 0 is still set there from the relay
    // call above, so the write is 1 + 0x800 = 0x801: both roles have used the same register.
    EXPECT_EQ(play.StartAudioCapture(0), 1u);  // channel-0 control, bit 11
    EXPECT_EQ(bridge.WritesTo(144), (std::vector<uint32_t>{1, 1 | (1u << 11)}));
    EXPECT_EQ(play.VideoRelayOff(0), 1u);
    // General control is now at 16, which was empty, so clearing bit 0 writes 0. Register 144
    // keeps its relay bit, because changing the layout moves no register contents.
    EXPECT_EQ(bridge.WritesTo(16), std::vector<uint32_t>{0});
    globals.ReleaseMutexes();
}

// ======================================================================== ring status

struct Ring {
    // Also the key by which ReadRing picks the methods to call, not just text for failure
    // messages.
    const char* name;
    // Indexed by channel number, 0 or 1.
    uint32_t status[2];
    // True if the ring's count means frames waiting to be read, false if it means slots free to be
    // filled.
    bool capture;
};
// The names must match the strings compared in ReadRing. One that matches none of them would be
// read through the audio playback methods.
const Ring kRings[] = {
    {"video capture", {kVideoCaptureStatus0, kVideoCaptureStatus1}, true},
    {"video playback", {kVideoPlaybackStatus0, kVideoPlaybackStatus1}, false},
    {"audio capture", {kAudioCaptureStatus0, kAudioCaptureStatus1}, true},
    {"audio playback", {kAudioPlaybackStatus0, kAudioPlaybackStatus1}, false},
};

// The outputs start at 99, which is neither a valid count, a slot index nor a flag, so a method
// that leaves its output alone is caught.
struct RingReading {
    uint32_t result = 0, count = 99, readNo = 99, writeNo = 99, full = 99, empty = 99;
};

// Lets one table drive the four rings although each has its own set of methods. Only the count
// call's result is kept; the index calls are judged by the values they deliver.
RingReading ReadRing(CFpga& f, const Ring& ring, uint32_t channel) {
    RingReading r;
    const std::string n = ring.name;
    if (n == "video capture") {
        r.result = f.GetVideoCaptureFrameCount(&r.count, channel);
        f.GetVideoCaptureReadNo(&r.readNo, channel);
        f.GetVideoCaptureWriteNo(&r.writeNo, channel);
        r.full = f.IsVideoCaptureBufferFull(channel);
        r.empty = f.IsVideoCaptureBufferEmpty(channel);
    } else if (n == "video playback") {
        // Playback rings are asked for free slots, since their user fills the ring; capture rings
        // are asked for waiting frames.
        r.result = f.GetVideoPlaybackFreeCount(&r.count, channel);
        f.GetVideoPlaybackReadNo(&r.readNo, channel);
        f.GetVideoPlaybackWriteNo(&r.writeNo, channel);
        r.full = f.IsVideoPlaybackBufferFull(channel);
        r.empty = f.IsVideoPlaybackBufferEmpty(channel);
    } else if (n == "audio capture") {
        r.result = f.GetAudioCaptureFrameCount(&r.count, channel);
        f.GetAudioCaptureReadNo(&r.readNo, channel);
        f.GetAudioCaptureWriteNo(&r.writeNo, channel);
        r.full = f.IsAudioCaptureBufferFull(channel);
        r.empty = f.IsAudioCaptureBufferEmpty(channel);
    } else {
        r.result = f.GetAudioPlaybackFreeCount(&r.count, channel);
        f.GetAudioPlaybackReadNo(&r.readNo, channel);
        f.GetAudioPlaybackWriteNo(&r.writeNo, channel);
        r.full = f.IsAudioPlaybackBufferFull(channel);
        r.empty = f.IsAudioPlaybackBufferEmpty(channel);
    }
    return r;
}

// Waiting frames are (write - read) mod 8 and free slots (read - write) mod 8, unless bit 31 or
// bit 30 decides. For 0x503 the read index is 5 and the write index 3, so (3 - 5) mod 8 = 6 are
// waiting and 2 are free.
TEST_F(FpgaTest, RingCountsFromTheStatusWord) {
    struct Case {
        uint32_t status, waiting, free, readNo, writeNo;
    };
    // Equal indices without a flag give 0 for both counts, as 0x0000FFFF and 0 show, so the flags
    // alone tell a full ring from an empty one: bit 31 gives 8 waiting and 0 free, bit 30 the
    // reverse. Indices above 7 are held at 7, not wrapped, so 8 becomes 7 and not 0.
    const Case cases[] = {
        {0x00000503, 6, 2, 5, 3}, {0x80000503, 8, 0, 5, 3},  // full, whatever the indices
        {0x40000503, 0, 8, 5, 3},                            // empty
        {0xC0000503, 8, 0, 5, 3},                            // full is tested before empty
        {0x00000703, 4, 4, 7, 3},                            // index 7 is the last slot
        {0x00000803, 4, 4, 7, 3},                            // read index 8 is taken as 7
        {0x00000903, 4, 4, 7, 3},                            // read index 9 is taken as 7
        {0x00000508, 2, 6, 5, 7},                            // write index 8 is taken as 7
        {0x00000509, 2, 6, 5, 7},                            // write index 9 is taken as 7
        {0x0000FFFF, 0, 0, 7, 7}, {0x00000000, 0, 0, 0, 0},
        {0x20000107, 6, 2, 1, 7},  // the acknowledge bit does not count
    };
    for (const Ring& ring : kRings) {
        for (uint32_t channel : {0u, 1u}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(ring.name) + " channel " + std::to_string(channel) + " status " +
                             std::to_string(c.status));
                // With the other registers empty, a method that reads another ring's or the other
                // channel's status word gets 0 and misses the nonzero expectations.
                bridge.regs.clear();
                bridge.regs[ring.status[channel]] = c.status;
                const RingReading r = ReadRing(*fpga, ring, channel);
                EXPECT_EQ(r.result, 1u);
                EXPECT_EQ(r.count, ring.capture ? c.waiting : c.free);
                EXPECT_EQ(r.readNo, c.readNo);
                EXPECT_EQ(r.writeNo, c.writeNo);
                // The flag queries report the raw bits and are not derived from the count. For
                // 0xC0000503 both are 1 although the count treats the ring as full.
                EXPECT_EQ(r.full, c.status >> 31);
                EXPECT_EQ(r.empty, (c.status >> 30) & 1);
            }
        }
    }
}

// A failed read gives the cautious answer in both directions: 0 frames waiting for capture and 0
// slots free for playback. Full and empty are both 0 as well, so "not full" is no proof of free
// space; the count call's result has to be checked.
TEST_F(FpgaTest, FailedStatusReadIsNeverFullEmptyAndAcknowledged) {
    for (const Ring& ring : kRings) {
        for (uint32_t channel : {0u, 1u}) {
            SCOPED_TRACE(std::string(ring.name) + " channel " + std::to_string(channel));
            // Assignment replaces the whole set, so only the status word of the ring under test
            // fails in this round.
            bridge.failRead = {ring.status[channel]};
            const RingReading r = ReadRing(*fpga, ring, channel);
            EXPECT_EQ(r.result, 0u);
            EXPECT_EQ(r.count, 0u);
            EXPECT_EQ(r.readNo, 0u);
            EXPECT_EQ(r.writeNo, 0u);
            EXPECT_EQ(r.full, 0u);
            EXPECT_EQ(r.empty, 0u);
        }
    }
    bridge.failRead = {kVideoCaptureStatus0, kAudioCaptureStatus1};
    EXPECT_EQ(fpga->IsVideoCaptureReadAcknowledged(0), 0u);
    EXPECT_EQ(fpga->IsAudioCaptureReadAcknowledged(1), 0u);
    // The same word read successfully reports all three.
    bridge.failRead.clear();
    // 0xE0000000 sets bits 31, 30 and 29: full, empty and acknowledged. The queries are
    // independent, so all three answer 1 at once.
    bridge.regs[kVideoCaptureStatus0] = 0xE0000000;
    EXPECT_EQ(fpga->IsVideoCaptureBufferFull(0), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureBufferEmpty(0), 1u);
    EXPECT_EQ(fpga->IsVideoCaptureReadAcknowledged(0), 1u);
}

// ======================================================================== times

TEST_F(FpgaTest, PresentationTimesAreWrittenInCardUnits) {
    // low and high are the offsets that must receive the two halves. Channel 2 is listed with
    // channel 0's offsets, since values other than 1 select channel 0.
    struct Target {
        const char* name;
        std::function<uint32_t(int64_t)> set;
        uint32_t low, high;
    };
    const Target targets[] = {
        {"video 0", [&](int64_t t) { return fpga->SetVideoPlaybackFrameTime(t, 0); }, 188, 272},
        {"video 1", [&](int64_t t) { return fpga->SetVideoPlaybackFrameTime(t, 1); }, 596, 600},
        {"video 2", [&](int64_t t) { return fpga->SetVideoPlaybackFrameTime(t, 2); }, 188, 272},
        {"audio 0", [&](int64_t t) { return fpga->SetAudioPlaybackFrameTime(t, 0); }, 232, 276},
        {"audio 1", [&](int64_t t) { return fpga->SetAudioPlaybackFrameTime(t, 1); }, 848, 852},
    };
    struct Case {
        int64_t time;
        uint32_t low, high;
    };
    // The time is divided by 100 as a signed number and the 64-bit quotient is split. 400000 gives
    // 4000. -200 gives -2, which is 0xFFFFFFFE with a high word of all ones. 429496729600 gives
    // exactly 2^32, so the low word is 0 and the high word 1.
    const Case cases[] = {
        {400000, 4000, 0},
        {-200, 0xFFFFFFFE, 0xFFFFFFFF},
        {-199, 0xFFFFFFFF, 0xFFFFFFFF},  // rounds toward zero
        {-99, 0, 0},
        {199, 1, 0},
        {429496729600, 0, 1},
        {-429496729600, 0, 0xFFFFFFFF},
    };
    for (const Target& t : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(c.time));
            bridge.ClearLog();
            EXPECT_EQ(t.set(c.time), 1u);
            // A fatal check, because the next two lines index the log and would run past its end
            // if there were fewer entries.
            ASSERT_EQ(bridge.log.size(), 2u);  // low, then high, no read
            EXPECT_TRUE(bridge.log[0].write && bridge.log[0].offset == t.low && bridge.log[0].value == c.low);
            EXPECT_TRUE(bridge.log[1].write && bridge.log[1].offset == t.high && bridge.log[1].value == c.high);
        }
    }
    bridge.ClearLog();
    // The low-word setters take a value already in card units: it is written as it stands, without
    // the division by 100, and the high word is left alone.
    EXPECT_EQ(fpga->SetVideoPlaybackFrameTimeLow(0xFFFFFFF0, 1), 1u);
    EXPECT_EQ(fpga->SetAudioPlaybackFrameTimeLow(12345, 0), 1u);
    EXPECT_EQ(bridge.WritesTo(596), std::vector<uint32_t>{0xFFFFFFF0});
    EXPECT_EQ(bridge.WritesTo(232), std::vector<uint32_t>{12345});
}

// The reverse of the presentation times: the two words form a signed 64-bit number that is
// multiplied by 100. Each ring slot has its own pair of registers.
TEST_F(FpgaTest, CaptureTimesAndClocksAreReadIn100nsUnits) {
    struct Source {
        const char* name;
        std::function<uint32_t(uint32_t, int64_t*)> get;
        std::function<uint32_t(uint32_t, uint32_t*)> getLow;
        uint32_t low, high;
    };
    // The offsets are those of slot 0; slot n lies 4 * n further, so video 0 keeps the low word of
    // slot 3 at 156 + 12 = 168 and the high word at 292.
    const Source sources[] = {
        {"video 0", [&](uint32_t s, int64_t* t) { return fpga->GetVideoCaptureFrameTime(s, t, 0); },
         [&](uint32_t s, uint32_t* t) { return fpga->GetVideoCaptureFrameTimeLow(s, t, 0); }, 156, 280},
        {"video 1", [&](uint32_t s, int64_t* t) { return fpga->GetVideoCaptureFrameTime(s, t, 1); },
         [&](uint32_t s, uint32_t* t) { return fpga->GetVideoCaptureFrameTimeLow(s, t, 1); }, 528, 560},
        {"audio 0", [&](uint32_t s, int64_t* t) { return fpga->GetAudioCaptureFrameTime(s, t, 0); },
         [&](uint32_t s, uint32_t* t) { return fpga->GetAudioCaptureFrameTimeLow(s, t, 0); }, 200, 312},
        {"audio 1", [&](uint32_t s, int64_t* t) { return fpga->GetAudioCaptureFrameTime(s, t, 1); },
         [&](uint32_t s, uint32_t* t) { return fpga->GetAudioCaptureFrameTimeLow(s, t, 1); }, 784, 816},
    };
    struct Case {
        uint32_t low, high;
        int64_t time;
    };
    // All ones in both words is -1 and must come back as -100. An unsigned conversion would turn
    // it into a huge time.
    const Case cases[] = {
        {4000, 0, 400000},
        {0, 1, 429496729600},
        {0xFFFFFFFF, 0xFFFFFFFF, -100},
    };
    for (const Source& s : sources) {
        for (const Case& c : cases) {
            // The first, a middle and the last slot of the eight-slot ring.
            for (uint32_t slot : {0u, 3u, 7u}) {
                SCOPED_TRACE(std::string(s.name) + " slot " + std::to_string(slot));
                bridge.regs.clear();
                bridge.regs[s.low + 4 * slot] = c.low;
                bridge.regs[s.high + 4 * slot] = c.high;
                int64_t time = 0;
                EXPECT_EQ(s.get(slot, &time), 1u);
                EXPECT_EQ(time, c.time);
                uint32_t low = 0;
                EXPECT_EQ(s.getLow(slot, &low), 1u);
                // The low-word getter returns the register unscaled, so 4000 stays 4000 here while
                // the full time is 400000.
                EXPECT_EQ(low, c.low);
            }
        }
        // A slot past the ring: the time of slot 0, and a low word of 0 without a read.
        for (uint32_t slot : {8u, 9u}) {
            SCOPED_TRACE(std::string(s.name) + " slot " + std::to_string(slot));
            bridge.regs.clear();
            bridge.regs[s.low + 4 * slot] = 1;  // (slot 8's may be slot 0's high word: set next)
            bridge.regs[s.low] = 4000;          // slot 0
            // Must be the last of the three. For video 1, slot 8 of the low words is 528 + 32 =
            // 560, which is also slot 0's high word. Left at 1, it would make the time (2^32 +
            // 4000) * 100.
            bridge.regs[s.high] = 0;
            int64_t time = 0;
            EXPECT_EQ(s.get(slot, &time), 1u);
            EXPECT_EQ(time, 400000);
            // Drops the reads made by the full-time getter, so the empty log below speaks for the
            // low-word getter alone.
            bridge.ClearLog();
            uint32_t low = 5;
            EXPECT_EQ(s.getLow(slot, &low), 1u);
            EXPECT_EQ(low, 0u);
            EXPECT_TRUE(bridge.log.empty());
        }
    }

    bridge.regs[kVideoPlaybackClockLow] = 4000;
    bridge.regs[kAudioPlaybackClockLow] = 8000;
    bridge.regs[kAudioPlaybackClockHigh] = 2;
    // The playback clocks have one register pair for video and one for audio, so the channel
    // argument makes no difference to the time read.
    for (uint32_t channel : {0u, 1u, 2u}) {
        int64_t video = 0, audio = 0;
        EXPECT_EQ(fpga->GetVideoPlaybackTime(&video, channel), 1u);
        EXPECT_EQ(fpga->GetAudioPlaybackTime(&audio, channel), 1u);
        EXPECT_EQ(video, 400000);
        // The constant is 64 bits wide before the shift. The clock is 2 * 2^32 + 8000 = 8589942592
        // units, which gives 858994259200.
        EXPECT_EQ(audio, ((2ll << 32) + 8000) * 100);
    }
}

// ======================================================================== channel selection

TEST_F(FpgaTest, ChannelOneSelectsChannelOneAndEveryOtherValueChannelZero) {
    // The three ways an operation changes its bit: leave it at 1, leave it at 0, or write 0, 1, 0.
    enum Kind { Set, Clear, PulseBit };
    struct Target {
        uint32_t reg, bit;
        Kind kind;
    };
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t)> op;
        // Where the operation must act for channel value 1 and for the other values. The register,
        // the bit and, for the channel switch, even the direction differ between the two.
        Target channel0, channel1;
    };
    // Numbers are used in place of the constants to pin the offsets of this card's layout: 144 is
    // general control, 16 channel-0 control, 512 video channel 1 and 768 audio channel 1.
    const Case cases[] = {
        {"StopVideoCapture", [&](uint32_t c) { return fpga->StopVideoCapture(c); }, {144, 2, Clear}, {512, 4, Clear}},
        {"StartVideoCapture", [&](uint32_t c) { return fpga->StartVideoCapture(c); }, {144, 2, Set}, {512, 4, Set}},
        {"StopAudioCapture", [&](uint32_t c) { return fpga->StopAudioCapture(c); }, {16, 11, Clear}, {768, 11, Clear}},
        {"StartAudioCapture", [&](uint32_t c) { return fpga->StartAudioCapture(c); }, {16, 11, Set}, {768, 11, Set}},
        {"SetVideoCaptureReadRequest",
         [&](uint32_t c) { return fpga->SetVideoCaptureReadRequest(c); },
         {16, 5, Set},
         {512, 1, Set}},
        {"ClearVideoCaptureReadRequest",
         [&](uint32_t c) { return fpga->ClearVideoCaptureReadRequest(c); },
         {16, 5, Clear},
         {512, 1, Clear}},
        {"SetAudioCaptureReadRequest",
         [&](uint32_t c) { return fpga->SetAudioCaptureReadRequest(c); },
         {16, 9, Set},
         {768, 9, Set}},
        {"ClearAudioCaptureReadRequest",
         [&](uint32_t c) { return fpga->ClearAudioCaptureReadRequest(c); },
         {16, 9, Clear},
         {768, 9, Clear}},
        {"CommitVideoCaptureRead",
         [&](uint32_t c) { return fpga->CommitVideoCaptureRead(c); },
         {16, 2, PulseBit},
         {512, 0, PulseBit}},
        {"CommitVideoPlaybackFrame",
         [&](uint32_t c) { return fpga->CommitVideoPlaybackFrame(c); },
         {16, 3, PulseBit},
         {512, 2, PulseBit}},
        {"CommitAudioCaptureRead",
         [&](uint32_t c) { return fpga->CommitAudioCaptureRead(c); },
         {16, 7, PulseBit},
         {768, 7, PulseBit}},
        {"CommitAudioPlaybackFrame",
         [&](uint32_t c) { return fpga->CommitAudioPlaybackFrame(c); },
         {16, 8, PulseBit},
         {768, 8, PulseBit}},
        // Channel 0's switch is active low, channel 1's active high.
        {"SetChannelSwitchOn",
         [&](uint32_t c) { return fpga->SetChannelSwitchOn(c); },
         {144, 17, Clear},
         {144, 18, Set}},
        {"SetChannelSwitchOff",
         [&](uint32_t c) { return fpga->SetChannelSwitchOff(c); },
         {144, 17, Set},
         {144, 18, Clear}},
    };
    // Bits 20 to 23 lie above the highest bit in the table, 18, so they never overlap a target and
    // any change to them is a fault of the read-modify-write.
    constexpr uint32_t kOther = 0x00F00000;  // other bits are carried over
    for (const Case& c : cases) {
        for (uint32_t channel : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(channel));
            const Target& t = channel == 1 ? c.channel1 : c.channel0;
            const uint32_t mask = 1u << t.bit;
            bridge.regs.clear();
            // For a clear operation the bit starts at 1, otherwise the expected write would look
            // the same as one that changed nothing.
            bridge.regs[t.reg] = kOther | (t.kind == Clear ? mask : 0);
            bridge.ClearLog();
            EXPECT_EQ(c.op(channel), 1u);
            std::vector<uint32_t> expected;
            switch (t.kind) {
                case Set:
                    expected = {kOther | mask};
                    break;
                case Clear:
                    expected = {kOther};
                    break;
                case PulseBit:
                    // The leading write of 0 ensures a change from 0 to 1 even if the bit had been
                    // left set, and the last write leaves it ready for the next pulse.
                    expected = {kOther, kOther | mask, kOther};
                    break;
            }
            EXPECT_EQ(bridge.WritesTo(t.reg), expected);
            // With the list above this proves that no other register was written, in particular
            // not the other channel's.
            EXPECT_EQ(bridge.WriteCount(), expected.size());
        }
    }
}

// Unlike the operations that fall back to channel 0 for unknown values, the relay calls do nothing
// for channels 1 and 2 and still return 1. Success therefore does not mean that a relay was
// switched.
TEST_F(FpgaTest, RelaysActOnChannelZeroOnly) {
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t)> op;
        uint32_t reg, bit, value;
    };
    const Case cases[] = {
        {"VideoRelayOn", [&](uint32_t c) { return fpga->VideoRelayOn(c); }, 144, 0, 1},
        {"VideoRelayOff", [&](uint32_t c) { return fpga->VideoRelayOff(c); }, 144, 0, 0},
        {"AudioRelayOn", [&](uint32_t c) { return fpga->AudioRelayOn(c); }, 108, 7, 1},
        {"AudioRelayOff", [&](uint32_t c) { return fpga->AudioRelayOff(c); }, 108, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bits 0 to 3 start set, so video on finds its bit already 1 and audio off finds bit 7
        // already 0. The write is expected in those cases too.
        bridge.regs[c.reg] = 0x0000000F;
        bridge.ClearLog();
        EXPECT_EQ(c.op(1), 1u);
        EXPECT_EQ(c.op(2), 1u);
        EXPECT_TRUE(bridge.log.empty());
        EXPECT_EQ(c.op(0), 1u);
        // Bit 0 gives 0x0F when set and 0x0E when cleared; bit 7 gives 0x8F and 0x0F.
        EXPECT_EQ(bridge.WritesTo(c.reg),
                  std::vector<uint32_t>{c.value != 0 ? 0x0Fu | (1u << c.bit) : 0x0Fu & ~(1u << c.bit)});
    }
}

// ======================================================================== handshakes and bounded waits

TEST_F(FpgaTest, PlaybackRequestWaitsForTheAcknowledgeThenLowersTheRequest) {
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t)> op;
        // The suffix 0 or 1 is the channel: the control register and bit of the request, then the
        // status register that holds the acknowledge.
        uint32_t reg0, bit0, status0, reg1, bit1, status1;
    };
    const Case cases[] = {
        {"video", [&](uint32_t c) { return fpga->RequestVideoPlayback(c); }, 16, 6, 152, 512, 3, 592},
        {"audio", [&](uint32_t c) { return fpga->RequestAudioPlayback(c); }, 16, 10, 196, 768, 10, 856},
    };
    for (const Case& c : cases) {
        for (uint32_t channel : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + " channel " + std::to_string(channel));
            const uint32_t reg = channel == 1 ? c.reg1 : c.reg0;
            const uint32_t bit = channel == 1 ? c.bit1 : c.bit0;
            const uint32_t status = channel == 1 ? c.status1 : c.status0;
            bridge.regs.clear();
            bridge.readHook.clear();
            bridge.SetBitFromRead(status, 29, 3);  // acknowledged on the fourth read
            bridge.ClearLog();
            EXPECT_EQ(c.op(channel), 1u);
            // The request starts with a write of 0 like a pulse, but the polling takes place
            // between the second and the third write.
            EXPECT_EQ(bridge.WritesTo(reg), (std::vector<uint32_t>{0, 1u << bit, 0}));
            EXPECT_EQ(bridge.ReadsOf(status), 4u);
            // The request is raised before the first status read and lowered after the last.
            size_t raised = 0, firstStatus = 0, lastStatus = 0, lowered = 0;
            // Finds log positions, because the write list and the read count alone do not show how
            // reads and writes were interleaved.
            for (size_t i = 0; i < bridge.log.size(); ++i) {
                const auto& a = bridge.log[i];
                // Later matches overwrite earlier ones, so lowered ends at the final write of 0
                // and not at the leading one.
                if (a.write && a.offset == reg) (a.value != 0 ? raised : lowered) = i;
                if (!a.write && a.offset == status) {
                    // Position 0 doubles as "none found yet". That works because the request
                    // register is accessed before the first status read.
                    if (firstStatus == 0) firstStatus = i;
                    lastStatus = i;
                }
            }
            EXPECT_LT(raised, firstStatus);
            EXPECT_LT(lastStatus, lowered);
        }
    }
}

// No wait may hang on silent hardware. A status read that fails counts as "not yet", so the wait
// goes on to its limit and does not end early.
TEST_F(FpgaTest, UnansweredWaitsEndWithFailure) {
    // The operand for the indirect write, which takes its data by pointer.
    uint32_t one = 1;
    struct Case {
        const char* name;
        // Runs after the registers and read failures are reset and before the timer starts; check
        // runs after the operation has returned.
        std::function<void()> arrange;
        std::function<uint32_t()> op;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"playback request never acknowledged", [] {}, [&] { return fpga->RequestVideoPlayback(0); },
         [&] { EXPECT_EQ(Reg(kChannel0Control) & (1u << 6), 0u) << "request left raised"; }},
        {"playback acknowledge read fails", [&] { bridge.failRead.insert(kAudioPlaybackStatus1); },
         [&] { return fpga->RequestAudioPlayback(1); }, [] {}},
        {"indirect read never done", [] {},
         [&] {
             uint32_t v = 9;
             const uint32_t r = fpga->ReadIndirectRegister(3, &v);
             // The output is seeded with 9 and must be 0 after a timeout, so a caller does not
             // mistake old data for a register value.
             EXPECT_EQ(v, 0u);
             return r;
         },
         [] {}},
        {"indirect write never done", [] {}, [&] { return fpga->WriteIndirectRegister(3, &one); }, [] {}},
        {"video capture read never acknowledged", [] {}, [&] { return fpga->WaitVideoCaptureReadAcknowledged(0); },
         [] {}},
        {"audio capture read never acknowledged", [&] { bridge.failRead.insert(kAudioCaptureStatus1); },
         [&] { return fpga->WaitAudioCaptureReadAcknowledged(1); }, [] {}},
        {"IIC strobe never done", [] {}, [&] { return fpga->SetIicScl(1); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.regs.clear();
        // Needed because two of the cases make a status register unreadable, and that would
        // otherwise carry over into the cases after them.
        bridge.failRead.clear();
        c.arrange();
        const auto start = Clock::now();
        EXPECT_EQ(c.op(), 0u);
        const double seconds = SecondsSince(start);
        // The lower limit shows that the call really waited and did not give up after a few polls;
        // the upper limit shows that the wait is bounded. They are far apart so that timing
        // differences between machines do not matter.
        EXPECT_GT(seconds, 0.5);
        EXPECT_LT(seconds, 20.0);
        c.check();
    }
}

// A read writes the address to offset 4 and command 2 to offset 0. A write puts the data at offset
// 8 before command 1. The command comes last because the address and data must be in place when
// the access begins.
TEST_F(FpgaTest, IndirectPortOrderAndResult) {
    // Done reads 0 twice and 1 on the third read, which is why three reads are expected below.
    bridge.SetBitFromRead(kIndirectDone, 0, 2);
    bridge.regs[kIndirectData] = 0x1234;
    uint32_t value = 0;
    EXPECT_EQ(fpga->ReadIndirectRegister(0x42, &value), 1u);
    EXPECT_EQ(value, 0x34u);  // bits 7-0
    // Two writes, three polls and the data read make six entries; the check guards the indexed
    // accesses that follow.
    ASSERT_GE(bridge.log.size(), 6u);
    EXPECT_TRUE(bridge.log[0].write && bridge.log[0].offset == 4 && bridge.log[0].value == 0x42);
    EXPECT_TRUE(bridge.log[1].write && bridge.log[1].offset == 0 && bridge.log[1].value == 2);
    EXPECT_EQ(bridge.ReadsOf(kIndirectDone), 3u);
    // The data register is read last, after done has been seen. Read earlier, it could still hold
    // the result of a previous access.
    EXPECT_EQ(bridge.log.back().offset, kIndirectData);

    bridge.readHook.clear();
    // Done from the first read, so the write takes exactly four accesses: address, data, command
    // and one poll. The old hook is removed first so that its read count does not carry over.
    bridge.SetBitFromRead(kIndirectDone, 0, 0);
    bridge.ClearLog();
    const uint32_t data = 0x5A;
    EXPECT_EQ(fpga->WriteIndirectRegister(0x43, &data), 1u);
    ASSERT_EQ(bridge.log.size(), 4u);
    EXPECT_TRUE(bridge.log[0].write && bridge.log[0].offset == 4 && bridge.log[0].value == 0x43);
    EXPECT_TRUE(bridge.log[1].write && bridge.log[1].offset == 8 && bridge.log[1].value == 0x5A);
    EXPECT_TRUE(bridge.log[2].write && bridge.log[2].offset == 0 && bridge.log[2].value == 1);
    EXPECT_TRUE(!bridge.log[3].write && bridge.log[3].offset == kIndirectDone);
}

// The wait ends at the first read that shows bit 29. Video is acknowledged on its sixth read, and
// audio at once, so one read is enough.
TEST_F(FpgaTest, CaptureReadAcknowledgeWait) {
    for (uint32_t channel : {0u, 1u, 2u}) {
        SCOPED_TRACE(channel);
        const uint32_t video = channel == 1 ? kVideoCaptureStatus1 : kVideoCaptureStatus0;
        const uint32_t audio = channel == 1 ? kAudioCaptureStatus1 : kAudioCaptureStatus0;
        bridge.readHook.clear();
        bridge.SetBitFromRead(video, 29, 5);
        bridge.SetBitFromRead(audio, 29, 0);
        bridge.ClearLog();
        EXPECT_EQ(fpga->WaitVideoCaptureReadAcknowledged(channel), 1u);
        EXPECT_EQ(bridge.ReadsOf(video), 6u);
        EXPECT_EQ(fpga->WaitAudioCaptureReadAcknowledged(channel), 1u);
        EXPECT_EQ(bridge.ReadsOf(audio), 1u);
        // The wait only polls. Raising and clearing the read request are separate calls that the
        // caller has to make.
        EXPECT_EQ(bridge.WriteCount(), 0u);
    }
}

// ======================================================================== other operations

TEST_F(FpgaTest, LatchedCounterPulsesTheLatchBeforeReading) {
    bridge.regs[kLatchedCounterLow] = 0x89ABCDEF;
    bridge.regs[kLatchedCounterHigh] = 0x01234567;
    uint64_t counter = 0;
    EXPECT_EQ(fpga->ReadLatchedCounter(&counter), 1u);
    EXPECT_EQ(counter, 0x0123456789ABCDEFull);
    EXPECT_EQ(bridge.WritesTo(kGeneralControl), (std::vector<uint32_t>{0, 1u << 22, 0}));
    // The last two accesses are the low and then the high word, which puts both reads after the
    // end of the latch pulse.
    EXPECT_EQ(bridge.log[bridge.log.size() - 2].offset, kLatchedCounterLow);
    EXPECT_EQ(bridge.log.back().offset, kLatchedCounterHigh);
    uint32_t low = 0;
    // Returns just the low 32 bits of the counter, 0x89ABCDEF.
    EXPECT_EQ(fpga->ReadLatchedCounterLow(&low), 1u);
    EXPECT_EQ(low, 0x89ABCDEFu);
}

TEST_F(FpgaTest, RegisterAccessTest) {
    EXPECT_EQ(fpga->TestRegisterAccess(), 1u);
    // A full pass makes 20000 writes to the scratch register; the count pins the amount of work as
    // well as the result.
    EXPECT_EQ(bridge.WritesTo(kScratch).size(), 20000u);
    // A bit stuck at 0 in the scratch register fails the test at its first pattern.
    bridge.ClearLog();
    // The hook changes what is read and not what is stored, so the fault shows only if the test
    // compares the value read back with the one written.
    bridge.readHook[kScratch] = [](uint32_t stored) { return stored & ~(1u << 1); };
    EXPECT_EQ(fpga->TestRegisterAccess(), 0u);
    // One write proves that each pattern is checked before the next is written and that the test
    // stops at the first mismatch.
    EXPECT_EQ(bridge.WritesTo(kScratch).size(), 1u);
}

TEST_F(FpgaTest, DefaultWindowAndSettingsWrites) {
    bridge.regs[kGeneralControl] = 0x3;
    EXPECT_EQ(fpga->LoadDefaultWindow(), 1u);
    // Four window writes, then two read-modify-write steps on general control with a read and a
    // write each: 4 + 2 * 2 = 8.
    ASSERT_EQ(bridge.log.size(), 8u);
    // Pairs of offset and value in the order of writing, which is not the order of the offsets: 68
    // comes before 64.
    const std::pair<uint32_t, uint32_t> window[] = {{60, 0}, {68, 0}, {64, 720}, {72, 288}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(bridge.log[i].write && bridge.log[i].offset == window[i].first &&
                    bridge.log[i].value == window[i].second)
            << i;
    }
    // The window values are written first and bit 20 is then raised and lowered. Bits 0 and 1, set
    // beforehand, survive both steps.
    EXPECT_EQ(bridge.WritesTo(kGeneralControl), (std::vector<uint32_t>{0x3 | (1u << 20), 0x3}));

    bridge.ClearLog();
    // The result is still 1, unlike WriteBit, which returns 0 for the value 2. The caller cannot
    // tell from the result that the value was ignored.
    EXPECT_EQ(fpga->SetChannel0ControlBit23(2), 1u);  // another value writes nothing
    EXPECT_TRUE(bridge.log.empty());
    EXPECT_EQ(fpga->SetChannel0ControlBit23(1), 1u);
    EXPECT_EQ(bridge.WritesTo(kChannel0Control), std::vector<uint32_t>{1u << 23});

    // Sync selection of this card: general bit 4, then channel-0 bit 12.
    bridge.regs.clear();
    bridge.ClearLog();
    EXPECT_EQ(fpga->SelectExternalSyncB(), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 1u << 4);
    EXPECT_EQ(Reg(kChannel0Control), 1u << 12);
    // Entry 0 is the read of the first read-modify-write, so entry 1 is the first write, and it
    // must go to general control before channel-0 control is touched.
    EXPECT_EQ(bridge.log[1].offset, kGeneralControl);
    // A and B differ in channel-0 bit 12 alone: A clears it and B sets it. Internal sync is chosen
    // by clearing general bit 4.
    EXPECT_EQ(fpga->SelectExternalSyncA(), 1u);
    EXPECT_EQ(Reg(kChannel0Control), 0u);
    EXPECT_EQ(fpga->SelectInternalSync(), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 0u);
    // Bit 12 of general control selects the timing: set for NTSC and clear for PAL. It is not the
    // sync bit 12, which lies in channel-0 control.
    EXPECT_EQ(fpga->SelectNtscTiming(), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 1u << 12);
    EXPECT_EQ(fpga->SelectPalTiming(), 1u);
    EXPECT_EQ(Reg(kGeneralControl), 0u);
}

}  // namespace
