// The EEPROM driver against the simulated EEPROM (pauses shortened).
#include <gtest/gtest.h>

#include <functional>

#include "sdk/hardware/NvRam.h"
#include "tests/sdk/hardware/IicFixture.h"

using qn::cardsim::IicTraceKind;

namespace {

const bool kNamespaceSet = SetIicTestNamespace();

class NvRamTest : public IicFixture {
protected:
    NvRamTest() : ram(iic.get()) { ram.SetBytePause(0); }
    uint8_t Byte(uint8_t offset) { return bridge.Peek(0xA0, offset); }
    CVq8800ioNvRam ram;
};

TEST_F(NvRamTest, NewCardDefaults) {
    uint32_t v = 0;
    EXPECT_EQ(ram.GetVideoMode(&v), 1u);
    EXPECT_EQ(v, 1u);  // PAL
    uint32_t f[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(ram.GetBoardInformation(&f[0], &f[1], &f[2], &f[3], &f[4]), 0u);
    EXPECT_EQ(f[1], 0xFFu);
    EXPECT_EQ(f[0], 7u);
    EXPECT_EQ(ram.GetSwitchFlag(&v), 1u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ram.GetBoardVersion(&v), 1u);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    for (uint32_t ch = 0; ch < 4; ++ch) {
        for (auto get : {&CNonvolatileRam::GetContrast, &CNonvolatileRam::GetBrightness, &CNonvolatileRam::GetHue}) {
            v = 0;
            EXPECT_EQ((ram.*get)(ch, &v), 1u);
            EXPECT_EQ(v, 255u);
        }
        EXPECT_EQ(ram.GetSaturation(ch, 0, &v), 1u);
        EXPECT_EQ(v, 255u);
    }
}

// Every setting: where it is stored and how the value is clamped on the way in and out.
TEST_F(NvRamTest, ByteMapAndClamps) {
    using Set = std::function<uint32_t(CNonvolatileRam&, uint32_t)>;
    using Get = std::function<uint32_t(CNonvolatileRam&, uint32_t*)>;
    struct Case {
        const char* name;
        uint8_t offset;
        Set set;
        Get get;
        uint32_t written;
        uint8_t stored;
        uint8_t erasedReads;  // what the erased byte (0xFF) reads as
    };
    auto S = [](auto f) { return Set(f); };
    auto G = [](auto f) { return Get(f); };
    const Case cases[] = {
        {"video mode", 56, S([](CNonvolatileRam& r, uint32_t v) { return r.SetVideoMode(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetVideoMode(v); }), 7, 1, 1},
        {"sync", 57, S([](CNonvolatileRam& r, uint32_t v) { return r.SetInnerOrExtraSync(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetInnerOrExtraSync(v); }), 0x180, 0x80, 255},
        {"setting 59", 59, S([](CNonvolatileRam& r, uint32_t v) { return r.SetSetting59(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetSetting59(v); }), 9, 3, 3},
        {"lock mode", 60, S([](CNonvolatileRam& r, uint32_t v) { return r.SetVideoInputLockMode(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetVideoInputLockMode(v); }), 2, 1, 1},
        {"encoder", 61, S([](CNonvolatileRam& r, uint32_t v) { return r.SetEncoderParameter(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetEncoderParameter(v); }), 300, 255, 255},
        {"fpga 48", 64, S([](CNonvolatileRam& r, uint32_t v) { return r.SetFpgaParameter48(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetFpgaParameter48(v); }), 0x42, 0x42, 255},
        {"bit-3 mode", 65, S([](CNonvolatileRam& r, uint32_t v) { return r.SetControlBit3Mode(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetControlBit3Mode(v); }), 5, 1, 1},
        {"setting 70", 70, S([](CNonvolatileRam& r, uint32_t v) { return r.SetSetting70(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetSetting70(v); }), 6, 5, 5},
        {"contrast 0", 67, S([](CNonvolatileRam& r, uint32_t v) { return r.SetContrast(0, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetContrast(0, v); }), 300, 255, 255},
        {"hue 3", 187, S([](CNonvolatileRam& r, uint32_t v) { return r.SetHue(3, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetHue(3, v); }), 12, 12, 255},
        {"brightness 1", 176, S([](CNonvolatileRam& r, uint32_t v) { return r.SetBrightness(1, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetBrightness(1, v); }), 13, 13, 255},
        {"saturation 2/0", 182, S([](CNonvolatileRam& r, uint32_t v) { return r.SetSaturation(2, 0, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetSaturation(2, 0, v); }), 14, 14, 255},
        {"saturation 2/1", 194, S([](CNonvolatileRam& r, uint32_t v) { return r.SetSaturation(2, 1, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetSaturation(2, 1, v); }), 15, 15, 255},
        {"switch flag", 123, S([](CNonvolatileRam& r, uint32_t v) { return r.SetSwitchFlag(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetSwitchFlag(v); }), 9, 1, 0},
        {"video source 1", 208, S([](CNonvolatileRam& r, uint32_t v) { return r.SetVideoSource(1, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetVideoSource(1, v); }), 0x112, 0x12, 255},
        {"audio source 0", 89, S([](CNonvolatileRam& r, uint32_t v) { return r.SetAudioSource(0, v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetAudioSource(0, v); }), 3, 3, 255},
        {"media volume", 94, S([](CNonvolatileRam& r, uint32_t v) { return r.SetMediaBaseAudioVolumn(v); }),
         G([](CNonvolatileRam& r, uint32_t* v) { return r.GetMediaBaseAudioVolumn(v); }), 256, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t v = 0;
        EXPECT_EQ(c.get(ram, &v), 1u);
        EXPECT_EQ(v, c.erasedReads);
        EXPECT_EQ(c.set(ram, c.written), 1u);
        EXPECT_EQ(Byte(c.offset), c.stored);
        EXPECT_EQ(c.get(ram, &v), 1u);
        EXPECT_EQ(v, c.stored);
    }
}

TEST_F(NvRamTest, RefusedArgumentsTouchNothing) {
    bridge.model.ClearTrace();
    uint32_t v = 0;
    EXPECT_EQ(ram.SetContrast(4, 1), 0u);
    EXPECT_EQ(ram.GetContrast(4, &v), 0u);
    EXPECT_EQ(ram.SetVideoSource(2, 1), 0u);
    EXPECT_EQ(ram.SetVideoOutput(0, 4, 1), 0u);
    EXPECT_EQ(ram.SetAudioSource(2, 1), 1u);  // nothing to store, reported done
    EXPECT_TRUE(Events().empty());
}

TEST_F(NvRamTest, BoardInformation) {
    EXPECT_EQ(ram.SetBoardInformation(0x1234, 2, 0, 0, 0), 0u);
    EXPECT_EQ(Byte(242), 0xFF);
    EXPECT_EQ(ram.SetBoardInformation(0x1234, 1, 0xABCD, 0x11223344, 0x55667788), 1u);
    const uint8_t expected[13] = {0x12, 0x34, 0x01, 0xAB, 0xCD, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(Byte(static_cast<uint8_t>(240 + i)), expected[i]) << i;
    uint32_t f[5] = {};
    EXPECT_EQ(ram.GetBoardInformation(&f[0], &f[1], &f[2], &f[3], &f[4]), 1u);
    EXPECT_EQ(f[0], 0x1234u);
    EXPECT_EQ(f[1], 1u);
    EXPECT_EQ(f[2], 0xABCDu);
    EXPECT_EQ(f[3], 0x11223344u);
    EXPECT_EQ(f[4], 0x55667788u);
    const uint8_t version[4] = {0x01, 0x02, 0x03, 0x00};
    EXPECT_EQ(ram.SetBoardVersion(version), 1u);
    uint32_t v = 0;
    EXPECT_EQ(ram.GetBoardVersion(&v), 1u);
    EXPECT_EQ(v, 0x00030201u);  // little-endian
}

TEST_F(NvRamTest, OutputsAnswerOnlyTheirOwner) {
    EXPECT_EQ(ram.SetVideoOutput(1, 2, 7), 1u);
    EXPECT_EQ(Byte(211), 1);
    EXPECT_EQ(Byte(92), 7);
    uint32_t v = 0;
    EXPECT_EQ(ram.GetVideoOutput(0, 2, &v), 0u);
    EXPECT_EQ(ram.GetVideoOutput(1, 2, &v), 1u);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(ram.SetAudioOutput(3, 0, 9), 1u);
    EXPECT_EQ(Byte(218), 3);
    EXPECT_EQ(Byte(214), 9);
    EXPECT_EQ(ram.GetAudioOutput(3, 0, &v), 1u);
    EXPECT_EQ(v, 9u);
}

// A bus fault must not look like an erased EEPROM (which would silently revert
// the settings): the getters fail and leave their outputs alone.
TEST_F(NvRamTest, ReadFailuresReachTheGetters) {
    ram.SetVideoMode(0);
    bridge.model.SetEngineStuck(qn::cardsim::kIicEngineBusyBit);
    uint32_t v = 1234;
    EXPECT_EQ(ram.GetVideoMode(&v), 0u);
    EXPECT_EQ(ram.GetContrast(0, &v), 0u);
    EXPECT_EQ(ram.GetBoardVersion(&v), 0u);
    EXPECT_EQ(ram.GetSwitchFlag(&v), 0u);
    EXPECT_EQ(ram.GetVideoOutput(0, 0, &v), 0u);
    EXPECT_EQ(v, 1234u);
    uint32_t f[5] = {};
    EXPECT_EQ(ram.GetBoardInformation(&f[0], &f[1], &f[2], &f[3], &f[4]), 0u);
    EXPECT_EQ(ram.SelfTest(), 0u);
    bridge.model.SetEngineStuck(0);
    EXPECT_EQ(ram.GetVideoMode(&v), 1u);
    EXPECT_EQ(v, 0u);
}

TEST_F(NvRamTest, SelfTest) {
    EXPECT_EQ(ram.SelfTest(), 1u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(Byte(static_cast<uint8_t>(i)), 0xFF) << i;

    // A bit stuck at 1 in byte 5: the test stops at the first mismatch.
    bridge.model.SetEepromStuckBits(5, 0x80);
    bridge.model.ClearTrace();
    EXPECT_EQ(ram.SelfTest(), 0u);
    size_t reads = 0;
    for (const Event& e : Events())
        if (e.kind == IicTraceKind::Byte && e.value == 0xA1) ++reads;
    EXPECT_EQ(reads, 6u);  // bytes 0..5 read back, nothing after
}

TEST_F(NvRamTest, WithoutHardware) {
    fpga->SetNoHardwareMode();
    ram.SetNoHardwareMode(1);
    uint32_t v = 7;
    EXPECT_EQ(ram.GetVideoMode(&v), 1u);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ram.GetContrast(1, &v), 1u);
    EXPECT_EQ(v, 0u);
    uint32_t f[5] = {};
    EXPECT_EQ(ram.GetBoardInformation(&f[0], &f[1], &f[2], &f[3], &f[4]), 0u);
    EXPECT_EQ(ram.GetVideoOutput(0, 1, &v), 1u);
    EXPECT_EQ(ram.GetVideoOutput(1, 1, &v), 0u);
    EXPECT_EQ(ram.GetSwitchFlag(&v), 1u);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(bridge.reads.empty());
}

}  // namespace
