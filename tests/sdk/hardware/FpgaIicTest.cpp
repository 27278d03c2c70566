// The FPGA's IIC register in pin and engine mode and the L3 lines, against a
// fake bridge that models what the FPGA does with register 96.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sdk/hardware/FpgaFixture.h"

using namespace qn::fpga;

namespace {

// Checks the words that the FPGA object writes for IIC and L3 traffic and how it reacts to status
// bits, busy phases and failed reads. Two models hook into the fake bridge: one turns strobed
// writes into line levels, the other records engine commands and plays back busy bits. Table cases
// attach a model to a new bridge, run one operation and compare results and writes. The L3 test
// needs no model, since those lines depend on a shadow value kept in the object. This constant's
// initializer registers the test namespace before main starts the tests.
const bool kNamespaceSet = SetFpgaTestNamespace();

// Pin mode: bits 0-2 reach the lines on a 1-then-0 of bit 3, which also sets
// the strobe-done bit 5 (a 1 on bit 3 clears it). Bit 4 reads SDA: the level
// of the device when the FPGA has released SDA, else the level it drives.
struct PinModel {
    uint32_t applied = 0;  // pins as last applied: SDA driven low
    uint32_t strobes = 0;
    uint32_t deviceSda = 1;

    // The hooks keep a pointer to this model, so it must neither move nor be destroyed while the
    // bridge is still accessed.
    void Attach(FakeFpgaBridge& bridge) {
        // The previous word lives in the mutable lambda, because a strobe shows only in two
        // successive writes.
        bridge.writeHook[kIic] = [this, previous = 0u](uint32_t& stored, uint32_t written) mutable {
            if ((written & 0x8) != 0) {
                stored &= ~0x20u;
            } else if ((previous & 0x8) != 0) {
                // The levels come from the word that ends the strobe: 0x9 followed by 0x1 applies
                // 0x1. Writing 0x1 alone changes no line.
                applied = written & 0x7;
                ++strobes;
                stored |= 0x20u;
            }
            previous = written;
        };
        bridge.readHook[kIic] = [this](uint32_t stored) {
            // Bit 1 set means that SDA is released and the device decides the level; otherwise bit
            // 0 is read back.
            const uint32_t sda = (applied & 0x2) != 0 ? deviceSda : (applied & 0x1);
            return (stored & ~0x10u) | (sda << 4);
        };
    }
};

// Drops the status bits 4 and 5 that the model sets, because a read-modify-write may carry them
// into the next word.
std::vector<uint32_t> LowNibbles(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out;
    for (uint32_t w : words) out.push_back(w & 0xF);
    return out;
}

class FpgaIicTest : public FpgaFixture {};

TEST_F(FpgaIicTest, PinOperationsWriteThenStrobe) {
    // The initial value contains bits that the operation must keep as well as the one it must
    // change.
    struct Case {
        const char* name;
        uint32_t initial;
        std::function<uint32_t(CFpga&)> op;
        std::vector<uint32_t> writes;  // bits 0-3 of each write to register 96
        uint32_t strobes, applied;
    };
    // A strobe repeats the word with bit 3 set and then cleared, so one change takes three writes.
    // SetIicSda needs two strobes, one to take over the line and one for the level.
    // SetIicSdaRelease(7) writes 0x2 and not 0x7: a nonzero argument counts as 1 and does not
    // spill into the neighbouring bits.
    const Case cases[] = {
        // Drive SDA (bit 1 cleared) and strobe, then set the level and strobe again.
        {"SetIicSda(1)", 0x2, [](CFpga& f) { return f.SetIicSda(1); }, {0x0, 0x8, 0x0, 0x1, 0x9, 0x1}, 2, 0x1},
        {"SetIicSda(0)", 0x3, [](CFpga& f) { return f.SetIicSda(0); }, {0x1, 0x9, 0x1, 0x0, 0x8, 0x0}, 2, 0x0},
        {"SetIicSdaRelease(1)", 0x4, [](CFpga& f) { return f.SetIicSdaRelease(1); }, {0x6, 0xE, 0x6}, 1, 0x6},
        {"SetIicSdaRelease(7)", 0x0, [](CFpga& f) { return f.SetIicSdaRelease(7); }, {0x2, 0xA, 0x2}, 1, 0x2},
        {"SetIicScl(1)", 0x1, [](CFpga& f) { return f.SetIicScl(1); }, {0x5, 0xD, 0x5}, 1, 0x5},
        {"SetIicScl(0)", 0x7, [](CFpga& f) { return f.SetIicScl(0); }, {0x3, 0xB, 0x3}, 1, 0x3},
        {"StrobeIicPins", 0x5, [](CFpga& f) { return f.StrobeIicPins(); }, {0xD, 0x5}, 1, 0x5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFpgaBridge fake;
        PinModel pins;
        pins.Attach(fake);
        // Storing the value directly bypasses the write hook, so it counts neither as a write nor
        // as a strobe.
        fake.regs[kIic] = c.initial;
        CVq8800playFpga f(&fake, &globals);
        EXPECT_EQ(c.op(f), 1u);
        EXPECT_EQ(LowNibbles(fake.WritesTo(kIic)), c.writes);
        EXPECT_EQ(pins.strobes, c.strobes);
        EXPECT_EQ(pins.applied, c.applied);
    }
}

TEST_F(FpgaIicTest, GetIicSdaReleasesAndStrobesBeforeSampling) {
    // Device level 1 is the telling case: without a strobed release the model returns the driven
    // 0. Level 0 shows that the result is not simply fixed at 1.
    for (uint32_t device : {0u, 1u}) {
        SCOPED_TRACE(device);
        FakeFpgaBridge fake;
        PinModel pins;  // SDA starts driven low: a sample before the release strobe reads 0
        pins.deviceSda = device;
        pins.Attach(fake);
        CVq8800playFpga f(&fake, &globals);
        uint32_t level = 9;
        EXPECT_EQ(f.GetIicSda(&level), 1u);
        EXPECT_EQ(level, device);
        // The first three writes release SDA and strobe it, the last two are one more strobe
        // before the sample.
        EXPECT_EQ(LowNibbles(fake.WritesTo(kIic)), (std::vector<uint32_t>{0x2, 0xA, 0x2, 0xA, 0x2}));
        EXPECT_EQ(pins.strobes, 2u);
    }
}

// If the register cannot be read, its other bits are unknown, so nothing may be written. The
// output is set to 0 and does not keep the caller's 9.
TEST_F(FpgaIicTest, PinOperationFailuresAreReported) {
    bridge.failRead.insert(kIic);
    EXPECT_EQ(fpga->SetIicScl(1), 0u);
    uint32_t level = 9;
    EXPECT_EQ(fpga->GetIicSda(&level), 0u);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(bridge.WriteCount(), 0u);
}

// Engine mode: a written word with GO set is a command; bit 9 reads 1 for
// `busyReads` reads after it, bit 15 as set by the test, bits 23-16 the byte received.
struct EngineModel {
    std::vector<uint32_t> commands;
    uint32_t busyReads = 2;
    uint32_t busy = 0;
    bool stateBusy = false;
    // Raises bit 15 only once a command has been written, so that a call passes its check before
    // the command and fails the one after it.
    bool stateBusyAfterCommand = false;
    uint8_t received = 0x5A;

    void Attach(FakeFpgaBridge& bridge) {
        bridge.writeHook[kIic] = [this](uint32_t&, uint32_t written) {
            // A word without GO is no command and does not restart the busy phase.
            if ((written & kIicCmdGo) != 0) {
                commands.push_back(written);
                busy = busyReads;
                if (stateBusyAfterCommand) stateBusy = true;
            }
        };
        bridge.readHook[kIic] = [this](uint32_t stored) {
            // Status bits must not echo the written word: 0xA091 has bit 15 set, and reading it
            // back unmasked would look like a busy engine.
            uint32_t v = stored & ~((1u << 9) | (1u << 15) | 0xFF0000u);
            if (busy > 0) {
                v |= 1u << 9;
                // 0xFFFFFFFF is never counted down and so stands for an engine that stays busy for
                // good.
                if (busy != 0xFFFFFFFF) --busy;
            }
            if (stateBusy) v |= 1u << 15;
            return v | (static_cast<uint32_t>(received) << 16);
        };
    }
};

TEST_F(FpgaIicTest, EngineCommandWords) {
    const uint8_t data34 = 0x34;
    // An empty command list stands for a call that must be refused before it writes.
    struct Case {
        const char* name;
        std::function<void(EngineModel&)> arrange;
        std::function<uint32_t(CFpga&)> op;
        uint32_t result;
        std::vector<uint32_t> commands;
    };
    // The payload sits in bits 15 to 8 above the command bits: address 0xA0 gives 0xA091,
    // subaddress 0x12 gives 0x1211. The read flag alone decides address bit 0, so 0xA1 with flag 0
    // is sent as 0xA0, and a flag of 2 is refused. The poll limit is tested on both sides: after
    // 1000 busy reads the 1001st still succeeds, while 1001 busy reads fail although the command
    // was sent.
    const Case cases[] = {
        {"start of a write", [](EngineModel&) {}, [](CFpga& f) { return f.IicEngineStart(0xA0, 0); }, 1, {0xA091}},
        {"start of a read", [](EngineModel&) {}, [](CFpga& f) { return f.IicEngineStart(0xA0, 1); }, 1, {0xA191}},
        {"start with the read bit in the address",
         [](EngineModel&) {},
         [](CFpga& f) { return f.IicEngineStart(0xA1, 0); },
         1,
         {0xA091}},
        {"start with read flag 2", [](EngineModel&) {}, [](CFpga& f) { return f.IicEngineStart(0xA0, 2); }, 0, {}},
        {"subaddress",
         [](EngineModel&) {},
         [](CFpga& f) { return f.IicEngineSendSubaddress(0xA0, 0x12); },
         1,
         {0x1211}},
        {"data byte with stop",
         [](EngineModel&) {},
         [&](CFpga& f) { return f.IicEngineSendData(0xA0, &data34); },
         1,
         {0x3451}},
        {"read request", [](EngineModel&) {}, [](CFpga& f) { return f.IicEngineRequestRead(0xA0); }, 1, {0x0069}},
        {"busy until the last allowed poll",
         [](EngineModel& e) { e.busyReads = 1000; },
         [](CFpga& f) { return f.IicEngineStart(0x88, 0); },
         1,
         {0x8891}},
        {"busy one poll too long",
         [](EngineModel& e) { e.busyReads = 1001; },
         [](CFpga& f) { return f.IicEngineStart(0x88, 0); },
         0,
         {0x8891}},
        {"engine state busy before a subaddress",
         [](EngineModel& e) { e.stateBusy = true; },
         [](CFpga& f) { return f.IicEngineSendSubaddress(0xA0, 0x12); },
         0,
         {}},
        {"engine state busy before data",
         [](EngineModel& e) { e.stateBusy = true; },
         [&](CFpga& f) { return f.IicEngineSendData(0xA0, &data34); },
         0,
         {}},
        {"engine state busy after the stop",
         [](EngineModel& e) { e.stateBusyAfterCommand = true; },
         [&](CFpga& f) { return f.IicEngineSendData(0xA0, &data34); },
         0,
         {0x3451}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFpgaBridge fake;
        EngineModel engine;
        c.arrange(engine);
        engine.Attach(fake);
        CVq8800playFpga f(&fake, &globals);
        EXPECT_EQ(c.op(f), c.result);
        EXPECT_EQ(engine.commands, c.commands);
        // The model records GO words alone, so refused calls are also checked for writes without
        // GO.
        if (c.commands.empty()) {
            EXPECT_EQ(fake.WriteCount(), 0u);
        }
    }
}

TEST_F(FpgaIicTest, EngineBusyForeverReadsAtMost1001Times) {
    EngineModel engine;
    engine.busyReads = 0xFFFFFFFF;
    engine.Attach(bridge);
    EXPECT_EQ(fpga->IicEngineRequestRead(0xA0), 0u);
    // One first read and 1000 repeats, the same bound that separates 1000 from 1001 busy reads in
    // the table above.
    EXPECT_EQ(bridge.ReadsOf(kIic), 1001u);
}

// Runs the calls in the order a caller needs: start, subaddress and data for a write; for a read,
// the subaddress is first sent in write direction, and a second start then turns the direction
// round.
TEST_F(FpgaIicTest, EngineTransfersAsTheMasterComposesThem) {
    EngineModel engine;
    engine.received = 0xC3;
    engine.Attach(bridge);
    // Write one byte to register 5 of the EEPROM ...
    const uint8_t value = 0x77;
    EXPECT_EQ(fpga->IicEngineStart(0xA0, 0), 1u);
    EXPECT_EQ(fpga->IicEngineSendSubaddress(0xA0, 0x05), 1u);
    EXPECT_EQ(fpga->IicEngineSendData(0xA0, &value), 1u);
    // ... and read it back.
    EXPECT_EQ(fpga->IicEngineStart(0xA0, 0), 1u);
    EXPECT_EQ(fpga->IicEngineSendSubaddress(0xA0, 0x05), 1u);
    EXPECT_EQ(fpga->IicEngineStart(0xA0, 1), 1u);
    EXPECT_EQ(fpga->IicEngineRequestRead(0xA0), 1u);
    uint8_t byte = 0;
    EXPECT_EQ(fpga->IicEngineReadData(&byte), 1u);
    // The byte is the model's preset 0xC3 and not the 0x77 written before, as the model stores no
    // data.
    EXPECT_EQ(byte, 0xC3);
    // Seven commands for eight calls: fetching the received byte sends none.
    EXPECT_EQ(engine.commands, (std::vector<uint32_t>{0xA091, 0x0511, 0x7751, 0xA091, 0x0511, 0xA191, 0x0069}));
}

TEST_F(FpgaIicTest, L3LinesGoThroughTheShadow) {
    bridge.regs[kCodecLines] = 0x80;  // audio relay on
    // The shadow starts at 0 whatever the register holds, so it must be refreshed before the first
    // line change or the relay bit would be lost.
    EXPECT_EQ(fpga->GetL3Shadow(), 0u);
    EXPECT_EQ(fpga->RefreshL3Shadow(), 1u);
    EXPECT_EQ(fpga->GetL3Shadow(), 0x80u);
    struct Step {
        const char* name;
        std::function<uint32_t()> op;
        uint32_t written;
    };
    // The steps build on each other and their order matters: each changes one bit of the shadow
    // left by the step before, from 0x80 up to 0x8F and back. Bit 7 stays set throughout.
    const Step steps[] = {
        {"SetL3Clock", [&] { return fpga->SetL3Clock(); }, 0x82},
        {"SetL3Mode", [&] { return fpga->SetL3Mode(); }, 0x83},
        {"SetL3Data", [&] { return fpga->SetL3Data(); }, 0x87},
        {"SetCodecControlBit3", [&] { return fpga->SetCodecControlBit3(); }, 0x8F},
        {"ClearL3Clock", [&] { return fpga->ClearL3Clock(); }, 0x8D},
        {"ClearL3Mode", [&] { return fpga->ClearL3Mode(); }, 0x8C},
        {"ClearL3Data", [&] { return fpga->ClearL3Data(); }, 0x88},
        {"ClearCodecControlBit3", [&] { return fpga->ClearCodecControlBit3(); }, 0x80},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        bridge.ClearLog();
        EXPECT_EQ(s.op(), 1u);
        ASSERT_EQ(bridge.log.size(), 1u);  // one whole-register write, no read
        EXPECT_TRUE(bridge.log[0].write);
        EXPECT_EQ(bridge.log[0].offset, kCodecLines);
        EXPECT_EQ(bridge.log[0].value, s.written);
    }
    // A relay change between two pin changes is overwritten by the next one;
    // a refresh picks it up.
    EXPECT_EQ(fpga->AudioRelayOff(0), 1u);
    EXPECT_EQ(fpga->SetL3Data(), 1u);
    // The shadow still held 0x80 from before the relay was switched off, so setting the data bit
    // 0x04 writes 0x84 and turns bit 7 on again.
    EXPECT_EQ(Reg(kCodecLines), 0x84u);
    bridge.regs[kCodecLines] = 0x00;
    EXPECT_EQ(fpga->RefreshL3Shadow(), 1u);
    EXPECT_EQ(fpga->SetL3Data(), 1u);
    EXPECT_EQ(Reg(kCodecLines), 0x04u);
    // A failed refresh keeps the lines last known.
    bridge.failRead.insert(kCodecLines);
    // The shadow stays at 0x04, so a later line change still starts from the last good value.
    EXPECT_EQ(fpga->RefreshL3Shadow(), 0u);
    EXPECT_EQ(fpga->GetL3Shadow(), 0x04u);
}

}  // namespace
