// The audio codec driver on the L3 lines against the simulated codec.
#include <gtest/gtest.h>

#include "sdk/hardware/AudioCodec.h"
#include "tests/sdk/hardware/IicFixture.h"

namespace {

const bool kNamespaceSet = SetIicTestNamespace();

struct Logged {
    uint8_t byte;
    bool address;
    bool operator==(const Logged&) const = default;
};

class AudioCodecTest : public IicFixture {
protected:
    AudioCodecTest() : codec(fpga.get()) {}
    std::vector<Logged> Log() {
        std::vector<Logged> out;
        for (const auto& e : bridge.model.L3Log()) out.push_back({e.byte, e.address != 0});
        return out;
    }
    CIoCardAudioCodecUda1345ts codec;
};

TEST_F(AudioCodecTest, InitProgramsStatusAndData) {
    EXPECT_EQ(codec.Init(), 1u);
    const std::vector<Logged> expected = {{0x16, true},  {0x21, false}, {0x14, true}, {0x00, false}, {0x40, false},
                                          {0x80, false}, {0xC3, false}, {0x14, true}, {0x00, false}};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(bridge.model.CodecStatus(), 0x21);
    EXPECT_EQ(bridge.model.CodecData(0), 0x00);
    EXPECT_EQ(bridge.model.CodecData(1), 0x40);
    EXPECT_EQ(bridge.model.CodecData(2), 0x80);
    EXPECT_EQ(bridge.model.CodecData(3), 0xC3);
}

TEST_F(AudioCodecTest, LevelAndDataBits) {
    codec.Init();
    struct Case {
        uint32_t level;
        uint8_t data0;
    };
    for (const Case& c : {Case{100, 0x00}, Case{0, 0x3F}, Case{63, 0x00}, Case{13, 50}}) {
        SCOPED_TRACE(c.level);
        bridge.model.ClearL3Log();
        EXPECT_EQ(codec.SetLevel(c.level), 1u);
        EXPECT_EQ(bridge.model.CodecData(0), c.data0);
        EXPECT_EQ(Log(), (std::vector<Logged>{{0x14, true}, {c.data0, false}}));
    }
    EXPECT_EQ(codec.SetData2Bit2(), 1u);
    EXPECT_EQ(bridge.model.CodecData(2), 0x84);
    EXPECT_EQ(codec.ClearData2Bit2(), 1u);
    EXPECT_EQ(bridge.model.CodecData(2), 0x80);
    EXPECT_EQ(codec.Close(), 1u);
    EXPECT_EQ(bridge.model.CodecData(0), 0x3F);
}

TEST_F(AudioCodecTest, RefusedWritesSendNothing) {
    codec.Init();
    bridge.writes108.clear();
    bridge.model.ClearL3Log();
    EXPECT_EQ(codec.WriteData(2, 3), 0u);
    EXPECT_EQ(codec.WriteData(0, 0), 0u);
    EXPECT_EQ(codec.WriteData(4, 1), 0u);
    EXPECT_EQ(codec.SetDataField(4, 0, 1, 1), 0u);
    EXPECT_EQ(codec.SetStatusField(1, 0, 1, 1), 0u);
    EXPECT_TRUE(bridge.writes108.empty());
    EXPECT_TRUE(Log().empty());
    codec.ReleaseBus();
    EXPECT_EQ(codec.Init(), 0u);
    EXPECT_TRUE(Log().empty());
    codec.ClaimBus();
    EXPECT_EQ(codec.Init(), 1u);
}

TEST_F(AudioCodecTest, ByteGoesOutLeastSignificantBitFirstOnTheRisingClock) {
    codec.Init();
    // Data bits at each rising edge of L3CLOCK: the first edge brings the bus
    // to idle, then come the bytes; the second byte sent is the status 0x21.
    std::vector<int> bits;
    uint32_t previous = 0;
    for (uint32_t w : bridge.writes108) {
        if ((previous & 2) == 0 && (w & 2) != 0) bits.push_back((w >> 2) & 1);
        previous = w;
    }
    ASSERT_GE(bits.size(), 17u);
    EXPECT_EQ(std::vector<int>(bits.begin() + 9, bits.begin() + 17), (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(bits.size(), 1u + 9u * 8u);
}

TEST_F(AudioCodecTest, RelayBitSurvivesCodecTransfers) {
    // The relay switched on before the codec is programmed ...
    EXPECT_EQ(fpga->AudioRelayOn(0), 1u);
    // ... and switched off and on again by another thread right after one of the
    // codec's refreshes of its copy of register 108.
    bridge.onRead = [&](uint32_t offset, uint32_t n) {
        if (offset != qn::fpga::kCodecLines) return;
        if (n == 500) bridge.regs[offset] &= ~0x80u;
        if (n == 900) bridge.regs[offset] |= 0x80u;
    };
    EXPECT_EQ(codec.Init(), 1u);
    bridge.onRead = nullptr;
    EXPECT_NE(bridge.regs[qn::fpga::kCodecLines] & 0x80u, 0u);
    // Every line write after the last change carried it.
    ASSERT_FALSE(bridge.writes108.empty());
    EXPECT_NE(bridge.writes108.back() & 0x80u, 0u);
    EXPECT_EQ(bridge.model.CodecStatus(), 0x21);
}

}  // namespace
