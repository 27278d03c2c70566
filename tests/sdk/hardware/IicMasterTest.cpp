// The IIC masters against the simulated bus: path choice by FPGA version, the
// protocol on the wire, count 0, engine time-outs, absent devices, field updates
// and threads sharing the bus.
#include <gtest/gtest.h>

#include <thread>

#include "tests/sdk/hardware/IicFixture.h"

using qn::cardsim::IicPath;
using qn::cardsim::IicTraceKind;

namespace {

const bool kNamespaceSet = SetIicTestNamespace();

class IicMasterTest : public IicFixture {};

TEST_F(IicMasterTest, PathFollowsFpgaVersionAndBothPathsPutTheSameBytesOnTheBus) {
    struct Case {
        uint32_t version;
        uint32_t engine;
        IicPath path;
    };
    std::vector<std::vector<Event>> traces;
    for (const Case& c : {Case{0x20304, 0, IicPath::Pins}, Case{0x203FF, 0, IicPath::Pins},
                          Case{0x20401, 1, IicPath::Engine}, Case{0x20500, 1, IicPath::Engine}}) {
        SCOPED_TRACE(c.version);
        bridge.version = c.version;
        bridge.model.ClearTrace();
        const uint8_t value = 0x5C;
        EXPECT_EQ(iic->Write(0x43, 0x0A, &value, 1), 1u);  // bit 0 is cleared for the write
        uint8_t back = 0;
        EXPECT_EQ(iic->Read(0x42, 0x0A, &back, 1), 1u);  // and set for the read
        EXPECT_EQ(back, 0x5C);
        EXPECT_EQ(iic->GetEngineFlag(), c.engine);
        EXPECT_EQ(bridge.Peek(0x42, 0x0A), 0x5C);
        for (const auto& e : bridge.model.Trace()) EXPECT_EQ(e.path, c.path);
        traces.push_back(Events());
    }
    const std::vector<Event> expected = {
        {IicTraceKind::Start, 0, 0, 0},   {IicTraceKind::Byte, 0x42, 1, 0}, {IicTraceKind::Byte, 0x0A, 1, 0},
        {IicTraceKind::Byte, 0x5C, 1, 0}, {IicTraceKind::Stop, 0, 0, 0},    {IicTraceKind::Start, 0, 0, 0},
        {IicTraceKind::Byte, 0x42, 1, 0}, {IicTraceKind::Byte, 0x0A, 1, 0}, {IicTraceKind::Start, 1, 0, 0},
        {IicTraceKind::Byte, 0x43, 1, 0}, {IicTraceKind::Byte, 0x5C, 0, 1}, {IicTraceKind::Stop, 0, 0, 0}};
    for (const auto& t : traces) EXPECT_EQ(t, expected);
}

TEST_F(IicMasterTest, WithoutHardwareTheBitBangPathRunsAndReadsZero) {
    fpga->SetNoHardwareMode();
    uint8_t bytes[2] = {0x77, 0x77};
    EXPECT_EQ(iic->Read(0xA0, 0x10, bytes, 2), 1u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(iic->GetEngineFlag(), 0u);
    EXPECT_TRUE(bridge.reads.empty());
    EXPECT_EQ(bridge.writes96, 0u);
}

TEST_F(IicMasterTest, OneByteReadOnTheWireBitByBit) {
    bridge.version = kPinVersion;
    bridge.model.PokeRegister(0xA0, 0x37, 0xC5);
    bridge.model.SetTraceBits(true);
    uint8_t b = 0;
    ASSERT_EQ(iic->Read(0xA1, 0x37, &b, 1), 1u);
    EXPECT_EQ(b, 0xC5);

    // Expected: each byte as its 8 bits, most significant first, and the
    // acknowledge bit (after the byte for bytes the master sends, before it
    // for the byte it reads, as the master acknowledges that byte last).
    std::vector<std::pair<IicTraceKind, uint8_t>> expected;
    auto bits = [&](uint8_t v) {
        for (int i = 7; i >= 0; --i) expected.push_back({IicTraceKind::Bit, static_cast<uint8_t>((v >> i) & 1)});
    };
    auto sent = [&](uint8_t v) {
        bits(v);
        expected.push_back({IicTraceKind::Byte, v});
        expected.push_back({IicTraceKind::Bit, 0});  // acknowledged by the device
    };
    expected.push_back({IicTraceKind::Start, 0});
    sent(0xA0);
    sent(0x37);
    expected.push_back({IicTraceKind::Bit, 1});  // the clock raised for the repeated start
    expected.push_back({IicTraceKind::Start, 1});
    sent(0xA1);
    bits(0xC5);
    expected.push_back({IicTraceKind::Bit, 1});  // the last byte ends without acknowledge
    expected.push_back({IicTraceKind::Byte, 0xC5});
    expected.push_back({IicTraceKind::Bit, 0});  // the clock raised for the stop
    expected.push_back({IicTraceKind::Stop, 0});

    std::vector<std::pair<IicTraceKind, uint8_t>> got;
    for (const auto& e : bridge.model.Trace()) got.push_back({e.kind, e.value});
    EXPECT_EQ(got, expected);
}

TEST_F(IicMasterTest, CountZero) {
    for (uint32_t version : {kPinVersion, kEngineVersion}) {
        SCOPED_TRACE(version);
        bridge.version = version;
        bridge.model.ClearTrace();
        uint8_t b = 0x11;
        EXPECT_EQ(iic->Read(0xA0, 3, &b, 0), 1u);
        EXPECT_EQ(b, 0x11);
        EXPECT_TRUE(Events().empty());
        EXPECT_EQ(iic->Write(0xA0, 3, &b, 0), 1u);
        if (version == kPinVersion) {
            const std::vector<Event> expected = {{IicTraceKind::Start, 0, 0, 0},
                                                 {IicTraceKind::Byte, 0xA0, 1, 0},
                                                 {IicTraceKind::Byte, 3, 1, 0},
                                                 {IicTraceKind::Stop, 0, 0, 0}};
            EXPECT_EQ(Events(), expected);
        } else {
            EXPECT_TRUE(Events().empty());
        }
    }
}

TEST_F(IicMasterTest, StuckEngineTimesOutAndTheReadFails) {
    for (uint32_t stuck : {qn::cardsim::kIicEngineBusyBit, qn::cardsim::kIicEngineStateBit}) {
        SCOPED_TRACE(stuck);
        bridge.model.SetEngineStuck(stuck);
        bridge.reads.clear();
        uint8_t bytes[3] = {1, 2, 3};
        EXPECT_EQ(iic->Read(0xA0, 0, bytes, 3), 0u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFF);
        EXPECT_EQ(bytes[2], 0xFF);
        // The wait that never ends: its first read and 1,000 re-reads (a stuck
        // state bit shows at the second wait, after one read of the first).
        EXPECT_EQ(bridge.reads[qn::fpga::kIic], stuck == qn::cardsim::kIicEngineBusyBit ? 1001u : 1002u);
        const uint8_t v = 9;
        EXPECT_EQ(iic->Write(0xA0, 0, &v, 1), 1u);  // writes do not report it
    }
    bridge.model.SetEngineStuck(0);
    uint8_t b = 0;
    EXPECT_EQ(iic->Read(0xA0, 0, &b, 1), 1u);
    EXPECT_EQ(b, 0xFF);  // the erased byte, now read for real
}

TEST_F(IicMasterTest, AbsentDeviceIsNotAcknowledged) {
    bridge.version = kPinVersion;
    uint8_t b = 0;
    EXPECT_EQ(iic->Read(0x49, 0x05, &b, 1), 0u);
    EXPECT_EQ(b, 0xFF);
    const auto events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], (Event{IicTraceKind::Byte, 0x48, 0, 0}));
    // The engine cannot see acknowledges: the read gives what the idle bus shows.
    bridge.version = kEngineVersion;
    b = 0;
    EXPECT_EQ(iic->Read(0x49, 0x05, &b, 1), 1u);
    EXPECT_EQ(b, 0xFF);
}

TEST_F(IicMasterTest, WriteFieldCases) {
    struct Case {
        uint8_t old, value;
        uint32_t shift, width;
        uint8_t expected;
    };
    const Case cases[] = {
        {0xA5, 0x00, 3, 0, 0xA5},  // width 0 writes the byte back unchanged
        {0x00, 0x07, 6, 3, 0xC0},  // the top bit of the field falls off the byte
        {0xFF, 0x00, 0, 8, 0x00}, {0x0F, 0x0A, 2, 3, 0x0B}, {0x12, 0x34, 9, 4, 0x12},
    };
    for (uint32_t version : {kPinVersion, kEngineVersion}) {
        bridge.version = version;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << version << " shift " << c.shift << " width " << c.width);
            bridge.model.PokeRegister(0x88, 0x3A, c.old);
            EXPECT_EQ(iic->WriteField(0x88, 0x88, 0x3A, &c.value, c.shift, c.width), 1u);
            EXPECT_EQ(bridge.Peek(0x88, 0x3A), c.expected);
        }
    }
}

TEST_F(IicMasterTest, WriteFieldWritesNothingWhenItsReadFails) {
    bridge.model.SetEngineStuck(qn::cardsim::kIicEngineBusyBit);
    const uint32_t commands = bridge.writes96;
    const uint8_t v = 1;
    EXPECT_EQ(iic->WriteField(0x88, 0x88, 0x3A, &v, 7, 1), 0u);
    EXPECT_EQ(bridge.writes96, commands + 1);  // the start command of the read, nothing after
}

TEST_F(IicMasterTest, ShadowedOperations) {
    uint8_t shadow[256] = {};
    shadow[0xFF] = 0x0F;
    const uint8_t src[2] = {0x11, 0x22};
    EXPECT_EQ(iic->WriteShadowed(0x88, 0xFF, src, 2, shadow), 1u);  // the index wraps within the shadow
    EXPECT_EQ(shadow[0xFF], 0x11);
    EXPECT_EQ(shadow[0x00], 0x22);
    EXPECT_EQ(bridge.Peek(0x88, 0xFF), 0x11);
    EXPECT_EQ(bridge.Peek(0x88, 0x00), 0x22);
    bridge.model.ClearTrace();
    uint8_t out[2] = {};
    EXPECT_EQ(iic->ReadShadowed(0x88, 0xFF, out, 2, shadow), 1u);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_TRUE(Events().empty());  // no bus traffic
    const uint8_t v = 0x3;
    EXPECT_EQ(iic->WriteFieldShadowed(0x88, 0x88, 0x00, &v, 4, 2, shadow), 1u);
    EXPECT_EQ(shadow[0], 0x32);
    EXPECT_EQ(bridge.Peek(0x88, 0x00), 0x32);
}

TEST_F(IicMasterTest, IicControlBit) {
    EXPECT_EQ(iic->SetIicControlBit(), 1u);
    EXPECT_EQ(bridge.regs[qn::fpga::kGeneralControl], 1u << 19);
    EXPECT_EQ(iic->ClearIicControlBit(), 1u);
    EXPECT_EQ(bridge.regs[qn::fpga::kGeneralControl], 0u);
}

// Two threads, one on decoder fields, one on EEPROM reads, share the card's
// master: every transfer on the bus is whole (a start, then the bytes of one
// transfer only, then a stop) and every result is right.
TEST_F(IicMasterTest, ThreadsNeverInterleaveOnTheBus) {
    for (uint32_t version : {kPinVersion, kEngineVersion}) {
        SCOPED_TRACE(version);
        bridge.version = version;
        bridge.model.ClearTrace();
        bridge.model.PokeRegister(0xA0, 0x40, 0x3C);
        bridge.model.PokeRegister(0x42, 0x08, 0x00);
        std::atomic<int> badReads{0};
        std::thread decoder([&] {
            for (int i = 0; i < 20; ++i) {
                const uint8_t v = static_cast<uint8_t>(i & 1);
                iic->WriteField(0x42, 0x43, 0x08, &v, static_cast<uint32_t>(i % 8), 1);
            }
        });
        std::thread eeprom([&] {
            for (int i = 0; i < 20; ++i) {
                uint8_t b = 0;
                if (iic->Read(0xA0, 0x40, &b, 1) != 1 || b != 0x3C) ++badReads;
            }
        });
        decoder.join();
        eeprom.join();
        EXPECT_EQ(badReads.load(), 0);
        // Bits 0..7 each set by i = 1, 3, 5, 7 (odd i), cleared by the even ones before them.
        EXPECT_EQ(bridge.Peek(0x42, 0x08), 0xAA);
        int depth = 0;
        int device = -1;
        bool addressNext = false;
        for (const Event& e : Events()) {
            if (e.kind == IicTraceKind::Start) {
                EXPECT_EQ(depth, e.value == 0 ? 0 : 1);  // a fresh start only on an idle bus
                depth = 1;
                addressNext = true;
            } else if (e.kind == IicTraceKind::Stop) {
                EXPECT_EQ(depth, 1);
                depth = 0;
                device = -1;
            } else if (e.kind == IicTraceKind::Byte && addressNext) {
                // A repeated start addresses the device of its transfer again.
                if (device >= 0) {
                    EXPECT_EQ(e.value & 0xFE, device);
                }
                device = e.value & 0xFE;
                addressNext = false;
            }
        }
        EXPECT_EQ(depth, 0);
    }
}

}  // namespace
