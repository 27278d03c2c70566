// The EEPROM driver against the simulated EEPROM (pauses shortened).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/hardware/NvRam.h"
#include "tests/sdk/hardware/IicFixture.h"

using qn::cardsim::IicTraceKind;

namespace {

// Initialising this constant is what registers the namespace environment. It runs with the file's
// other globals, ahead of the tests, and the value serves only to carry that side effect.
const bool kNamespaceSet = SetIicTestNamespace();

// Puts the EEPROM driver on top of the fixture's IIC master, so a call on ram goes through the
// master and the bridge into the device model at address 0xA0. Byte and Fill reach the same model
// directly, which lets a test prepare or check memory without relying on the driver it is testing.
// Each test builds a new fixture, so bytes written by one test are not seen by the next.
class NvRamTest : public IicFixture {
protected:
    // The base constructor has already created the master when its pointer is taken here.
    NvRamTest() : ram(iic.get()) { ram.SetBytePause(0); }
    uint8_t Byte(uint8_t offset) { return bridge.Peek(0xA0, offset); }
    // Counts in 32 bits because a uint8_t index would wrap at 255 and never reach 256.
    void Fill(uint8_t value) {
        for (uint32_t i = 0; i < 256; ++i) bridge.model.PokeRegister(0xA0, static_cast<uint8_t>(i), value);
    }
    // As a member of the derived class it is destroyed before the base destructor resets the
    // master it was given.
    CVq8800ioNvRam ram;
};

// Erased bytes are 0xFF, and each getter turns them into a value in its own way: the video mode
// limits 255 to 1, while the picture settings pass 255 through.
TEST_F(NvRamTest, NewCardDefaults) {
    uint32_t v = 0;
    EXPECT_EQ(ram.GetVideoMode(&v), 1u);
    EXPECT_EQ(v, 1u);  // PAL
    uint32_t f[5] = {7, 7, 7, 7, 7};
    // The get fails because the second field, read as 0xFF, is not 1. That field is still handed
    // out, while the first output keeps its 7.
    EXPECT_EQ(ram.GetBoardInformation(&f[0], &f[1], &f[2], &f[3], &f[4]), 0u);
    EXPECT_EQ(f[1], 0xFFu);
    EXPECT_EQ(f[0], 7u);
    // Only a byte of exactly 1 reads as set, so an erased 0xFF gives 0 and the call still
    // succeeds.
    EXPECT_EQ(ram.GetSwitchFlag(&v), 1u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(ram.GetBoardVersion(&v), 1u);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    for (uint32_t ch = 0; ch < 4; ++ch) {
        // The three getters share one signature, which the braced list needs to deduce a single
        // pointer type. GetSaturation takes an extra component argument and is therefore called
        // separately below.
        for (auto get : {&CNonvolatileRam::GetContrast, &CNonvolatileRam::GetBrightness, &CNonvolatileRam::GetHue}) {
            // Cleared on each pass so that the 255 left by the previous getter cannot satisfy the
            // check.
            v = 0;
            EXPECT_EQ((ram.*get)(ch, &v), 1u);
            EXPECT_EQ(v, 255u);
        }
        EXPECT_EQ(ram.GetSaturation(ch, 0, &v), 1u);
        EXPECT_EQ(v, 255u);
    }
}

// ---------------------------------------------------------------- the byte map

using R = CNonvolatileRam;
using Get = std::function<uint32_t(R&, uint32_t*)>;
using Set = std::function<uint32_t(R&, uint32_t)>;

// How a setting's value passes between the caller and its byte.
enum class Clamp {
    LowByte,  // stored as its low byte, read as stored
    Cap255,   // above 255 stores 255, read as stored
    Max1,     // above 1 stores and reads 1
    Max3,     // above 3 stores and reads 3
    Max5,     // above 5 stores and reads 5
    OnlyOne,  // nonzero stores 1; reads 1 only from a byte of 1, else 0
    Word32,   // four bytes in the caller's byte order
};

// Hides the differing signatures of the getters and setters behind one pair of callables, so that
// a single loop can drive the whole table. The driver is passed at call time, because the table is
// built before any fixture exists.
struct Access {
    Get get;
    Set set;
};

// The lambdas capture the member pointers by value, so they stay valid after this helper returns.
Access Plain(uint32_t (R::*get)(uint32_t*), uint32_t (R::*set)(uint32_t)) {
    return {[get](R& r, uint32_t* v) { return (r.*get)(v); }, [set](R& r, uint32_t v) { return (r.*set)(v); }};
}
// Fixes the channel at table-building time, which gives each channel of a setting a row of its
// own.
Access OfChannel(uint32_t (R::*get)(uint32_t, uint32_t*), uint32_t (R::*set)(uint32_t, uint32_t), uint32_t ch) {
    return {[get, ch](R& r, uint32_t* v) { return (r.*get)(ch, v); },
            [set, ch](R& r, uint32_t v) { return (r.*set)(ch, v); }};
}
Access Saturation(uint32_t ch, uint32_t component) {
    return {[ch, component](R& r, uint32_t* v) { return r.GetSaturation(ch, component, v); },
            [ch, component](R& r, uint32_t v) { return r.SetSaturation(ch, component, v); }};
}
// Output records are stored with the channel that set them; kOutputChannel here.
constexpr uint32_t kOutputChannel = 1;
// Get and set use the same channel, since a get by another channel than the one recorded is
// refused.
Access Output(uint32_t (R::*get)(uint32_t, uint32_t, uint32_t*), uint32_t (R::*set)(uint32_t, uint32_t, uint32_t),
              uint32_t index) {
    return {[get, index](R& r, uint32_t* v) { return (r.*get)(kOutputChannel, index, v); },
            [set, index](R& r, uint32_t v) { return (r.*set)(kOutputChannel, index, v); }};
}
// Adapts a getter that writes a single byte. The local starts at 0 and is widened into the
// caller's value whatever the result, so the return code has to be checked to tell a failure from
// a stored 0.
Access BytePointer(uint32_t (R::*get)(uint8_t*), uint32_t (R::*set)(uint32_t)) {
    return {[get](R& r, uint32_t* v) {
                uint8_t b = 0;
                const uint32_t ok = (r.*get)(&b);
                *v = b;
                return ok;
            },
            [set](R& r, uint32_t v) { return (r.*set)(v); }};
}
// The getter gives a 32-bit word but the setter takes four bytes. memcpy keeps the host's byte
// order, so on a little-endian machine 0x44332211 is passed as 11 22 33 44, the order Layout
// expects.
Access BoardVersion() {
    return {[](R& r, uint32_t* v) { return r.GetBoardVersion(v); },
            [](R& r, uint32_t v) {
                uint8_t b[4];
                std::memcpy(b, &v, 4);
                return r.SetBoardVersion(b);
            }};
}
// Here both directions use a four-byte buffer, so the word is copied on the way in and on the way
// out.
Access Setting223() {
    return {[](R& r, uint32_t* v) {
                uint8_t b[4] = {};
                const uint32_t ok = r.GetSetting223(b);
                std::memcpy(v, b, 4);
                return ok;
            },
            [](R& r, uint32_t v) {
                uint8_t b[4];
                std::memcpy(b, &v, 4);
                return r.SetSetting223(b);
            }};
}

// Lies outside the EEPROM offsets 0 to 255, which is why channelByte is an int and not a uint8_t.
constexpr int kNoChannelByte = -1;

struct Field {
    const char* owner;               // the setting the bytes belong to
    uint8_t offset;                  // its first byte
    int channelByte;                 // output records: the byte that holds the channel
    // Output records have none because their erased channel byte reads 0xFF, which does not match
    // kOutputChannel.
    std::optional<uint32_t> erased;  // what a get reads from erased bytes (none: it fails)
    Clamp clamp;
    Access access;
};

// The whole settings map. The board-information block (240..252) has a test of
// its own below.
const Field kMap[] = {
    {"video mode", 56, kNoChannelByte, 1, Clamp::Max1, Plain(&R::GetVideoMode, &R::SetVideoMode)},
    {"sync", 57, kNoChannelByte, 255, Clamp::LowByte, Plain(&R::GetInnerOrExtraSync, &R::SetInnerOrExtraSync)},
    {"video source 0", 58, kNoChannelByte, 255, Clamp::LowByte, OfChannel(&R::GetVideoSource, &R::SetVideoSource, 0)},
    {"setting 59", 59, kNoChannelByte, 3, Clamp::Max3, Plain(&R::GetSetting59, &R::SetSetting59)},
    {"lock mode", 60, kNoChannelByte, 1, Clamp::Max1, Plain(&R::GetVideoInputLockMode, &R::SetVideoInputLockMode)},
    {"encoder parameter", 61, kNoChannelByte, 255, Clamp::Cap255,
     Plain(&R::GetEncoderParameter, &R::SetEncoderParameter)},
    {"fpga 36", 62, kNoChannelByte, 255, Clamp::Cap255, Plain(&R::GetFpgaParameter36, &R::SetFpgaParameter36)},
    {"fpga 44", 63, kNoChannelByte, 255, Clamp::Cap255, Plain(&R::GetFpgaParameter44, &R::SetFpgaParameter44)},
    {"fpga 48", 64, kNoChannelByte, 255, Clamp::Cap255, Plain(&R::GetFpgaParameter48, &R::SetFpgaParameter48)},
    {"bit-3 mode", 65, kNoChannelByte, 1, Clamp::Max1, Plain(&R::GetControlBit3Mode, &R::SetControlBit3Mode)},
    {"brightness 0", 66, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetBrightness, &R::SetBrightness, 0)},
    {"contrast 0", 67, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetContrast, &R::SetContrast, 0)},
    {"saturation 0/0", 68, kNoChannelByte, 255, Clamp::Cap255, Saturation(0, 0)},
    {"hue 0", 69, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetHue, &R::SetHue, 0)},
    {"setting 70", 70, kNoChannelByte, 5, Clamp::Max5, Plain(&R::GetSetting70, &R::SetSetting70)},
    {"audio source 0", 89, kNoChannelByte, 255, Clamp::LowByte, OfChannel(&R::GetAudioSource, &R::SetAudioSource, 0)},
    {"video output 0", 90, 209, std::nullopt, Clamp::LowByte, Output(&R::GetVideoOutput, &R::SetVideoOutput, 0)},
    {"video output 1", 91, 210, std::nullopt, Clamp::LowByte, Output(&R::GetVideoOutput, &R::SetVideoOutput, 1)},
    {"video output 2", 92, 211, std::nullopt, Clamp::LowByte, Output(&R::GetVideoOutput, &R::SetVideoOutput, 2)},
    {"video output 3", 93, 212, std::nullopt, Clamp::LowByte, Output(&R::GetVideoOutput, &R::SetVideoOutput, 3)},
    {"media volume", 94, kNoChannelByte, 255, Clamp::Cap255,
     Plain(&R::GetMediaBaseAudioVolumn, &R::SetMediaBaseAudioVolumn)},
    {"captured-stream volume", 95, kNoChannelByte, 255, Clamp::Cap255,
     Plain(&R::GetCapturedStreamBaseAudioVolumn, &R::SetCapturedStreamBaseAudioVolumn)},
    {"setting 96", 96, kNoChannelByte, 255, Clamp::LowByte, BytePointer(&R::GetSetting96, &R::SetSetting96)},
    {"setting 100", 100, kNoChannelByte, 255, Clamp::LowByte, BytePointer(&R::GetSetting100, &R::SetSetting100)},
    {"switch flag", 123, kNoChannelByte, 0, Clamp::OnlyOne, Plain(&R::GetSwitchFlag, &R::SetSwitchFlag)},
    {"board version", 124, kNoChannelByte, 0xFFFFFFFFu, Clamp::Word32, BoardVersion()},
    {"brightness 1", 176, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetBrightness, &R::SetBrightness, 1)},
    {"contrast 1", 177, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetContrast, &R::SetContrast, 1)},
    {"saturation 1/0", 178, kNoChannelByte, 255, Clamp::Cap255, Saturation(1, 0)},
    {"hue 1", 179, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetHue, &R::SetHue, 1)},
    {"brightness 2", 180, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetBrightness, &R::SetBrightness, 2)},
    {"contrast 2", 181, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetContrast, &R::SetContrast, 2)},
    {"saturation 2/0", 182, kNoChannelByte, 255, Clamp::Cap255, Saturation(2, 0)},
    {"hue 2", 183, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetHue, &R::SetHue, 2)},
    {"brightness 3", 184, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetBrightness, &R::SetBrightness, 3)},
    {"contrast 3", 185, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetContrast, &R::SetContrast, 3)},
    {"saturation 3/0", 186, kNoChannelByte, 255, Clamp::Cap255, Saturation(3, 0)},
    {"hue 3", 187, kNoChannelByte, 255, Clamp::Cap255, OfChannel(&R::GetHue, &R::SetHue, 3)},
    {"saturation 0/1", 192, kNoChannelByte, 255, Clamp::Cap255, Saturation(0, 1)},
    {"saturation 1/1", 193, kNoChannelByte, 255, Clamp::Cap255, Saturation(1, 1)},
    {"saturation 2/1", 194, kNoChannelByte, 255, Clamp::Cap255, Saturation(2, 1)},
    {"saturation 3/1", 195, kNoChannelByte, 255, Clamp::Cap255, Saturation(3, 7)},  // any nonzero component
    {"video source 1", 208, kNoChannelByte, 255, Clamp::LowByte, OfChannel(&R::GetVideoSource, &R::SetVideoSource, 1)},
    {"audio source 1", 213, kNoChannelByte, 255, Clamp::LowByte, OfChannel(&R::GetAudioSource, &R::SetAudioSource, 1)},
    {"audio output 0", 214, 218, std::nullopt, Clamp::LowByte, Output(&R::GetAudioOutput, &R::SetAudioOutput, 0)},
    {"audio output 1", 215, 219, std::nullopt, Clamp::LowByte, Output(&R::GetAudioOutput, &R::SetAudioOutput, 1)},
    {"audio output 2", 216, 220, std::nullopt, Clamp::LowByte, Output(&R::GetAudioOutput, &R::SetAudioOutput, 2)},
    {"audio output 3", 217, 221, std::nullopt, Clamp::LowByte, Output(&R::GetAudioOutput, &R::SetAudioOutput, 3)},
    {"setting 223", 223, kNoChannelByte, 0xFFFFFFFFu, Clamp::Word32, Setting223()},
};

// Meaningful for Max1, Max3 and Max5 only: any other kind would also give 5, so call it just from
// those cases.
uint32_t Ceiling(Clamp clamp) { return clamp == Clamp::Max1 ? 1 : clamp == Clamp::Max3 ? 3 : 5; }

// (value stored, value a get gives) pairs, and (value set, value stored) pairs.
std::vector<std::pair<uint32_t, uint32_t>> ReadCases(Clamp clamp) {
    switch (clamp) {
        case Clamp::LowByte:
        case Clamp::Cap255:
            return {{0x5A, 0x5A}, {0x00, 0x00}};
        case Clamp::Max1:
        case Clamp::Max3:
        case Clamp::Max5:
            // One value above the limit and one below it. For Max3 a stored 4 reads 3 and a stored
            // 2 reads 2; for Max1 the pairs are 2 to 1 and 0 to 0.
            return {{Ceiling(clamp) + 1, Ceiling(clamp)}, {Ceiling(clamp) - 1, Ceiling(clamp) - 1}};
        case Clamp::OnlyOne:
            // The stored 2 tells "equal to 1" apart from "nonzero".
            return {{1, 1}, {2, 0}, {0, 0}};
        case Clamp::Word32:
            return {{0x44332211u, 0x44332211u}};
    }
    return {};
}
std::vector<std::pair<uint32_t, uint32_t>> WriteCases(Clamp clamp) {
    switch (clamp) {
        case Clamp::LowByte:
            // 0x1A5 loses its upper bits and stores 0xA5, where a capped setting would store 255.
            return {{0x1A5, 0xA5}, {0x5A, 0x5A}};
        case Clamp::Cap255:
            // 256 is the telling case: its low byte is 0, so a setter that truncated instead of
            // capping would store 0.
            return {{300, 255}, {256, 255}, {0x5A, 0x5A}};
        case Clamp::Max1:
        case Clamp::Max3:
        case Clamp::Max5:
            return {
                {300, Ceiling(clamp)}, {Ceiling(clamp) + 1, Ceiling(clamp)}, {Ceiling(clamp) - 1, Ceiling(clamp) - 1}};
        case Clamp::OnlyOne:
            return {{9, 1}, {0, 0}};
        case Clamp::Word32:
            return {{0x44332211u, 0x44332211u}};
    }
    return {};
}

// The bytes that hold `value` in the field (the low byte first), with the
// output channel in its channel byte.
std::map<uint32_t, uint32_t> Layout(const Field& f, uint32_t value) {
    // Serves both to prepare a stored value and to state what a set must leave behind. For the
    // board version at 124, 0x44332211 gives 0x11 at 124 up to 0x44 at 127. For video output 2 the
    // result has the value at 92 and the channel, 1, at 211.
    std::map<uint32_t, uint32_t> bytes;
    const uint32_t width = f.clamp == Clamp::Word32 ? 4 : 1;
    for (uint32_t i = 0; i < width; ++i) bytes[f.offset + i] = (value >> (8 * i)) & 0xFF;
    if (f.channelByte != kNoChannelByte) bytes[f.channelByte] = kOutputChannel;
    return bytes;
}

// Every setting: the bytes it owns, what it reads from an erased EEPROM, and how
// its value is clamped on the way in and out. A set changes its own bytes and
// no other; a get reads its own bytes.
TEST_F(NvRamTest, ByteMapAndClamps) {
    for (const Field& f : kMap) {
        SCOPED_TRACE(f.owner);
        // An unlikely start value, so a get that reports success without writing its output is
        // caught.
        uint32_t v = 0x12345678u;
        Fill(0xFF);
        if (f.erased.has_value()) {
            EXPECT_EQ(f.access.get(ram, &v), 1u);
            EXPECT_EQ(v, *f.erased);
        } else {
            EXPECT_EQ(f.access.get(ram, &v), 0u);
        }
        for (const auto& [stored, read] : ReadCases(f.clamp)) {
            SCOPED_TRACE("stored " + std::to_string(stored));
            // Erases what the previous case stored, so that only the bytes from Layout can supply
            // the answer.
            Fill(0xFF);
            for (const auto& [offset, b] : Layout(f, stored))
                bridge.model.PokeRegister(0xA0, static_cast<uint8_t>(offset), static_cast<uint8_t>(b));
            v = 0x12345678u;
            EXPECT_EQ(f.access.get(ram, &v), 1u);
            EXPECT_EQ(v, read);
        }
        for (const auto& [given, stored] : WriteCases(f.clamp)) {
            SCOPED_TRACE("set " + std::to_string(given));
            // A background no stored byte has, so that every write shows.
            const uint8_t background = f.clamp == Clamp::Word32 ? 0xFF : static_cast<uint8_t>(~stored);
            // For a stored 0xA5 the background is 0x5A. An output record also writes its channel,
            // 1, so a new case storing 0xFE would make the background 1 and hide that byte.
            Fill(background);
            EXPECT_EQ(f.access.set(ram, given), 1u);
            std::map<uint32_t, uint32_t> changed;
            // Scans the whole EEPROM, not just the field, so a stray write shows as an extra entry
            // and a missing one as an absent entry when the maps are compared.
            for (uint32_t i = 0; i < 256; ++i) {
                const uint8_t b = Byte(static_cast<uint8_t>(i));
                if (b != background) changed[i] = b;
            }
            EXPECT_EQ(changed, Layout(f, stored));
        }
    }
}

// The first invalid values are used: channel 4 for contrast, channel 2 for the sources and index 4
// for an output. The empty trace shows that the refusal comes before any bus transfer, not after a
// partial write.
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
    // The second field accepts 1 here and refuses 2. The check of byte 242, where that field
    // lives, shows it was left erased.
    EXPECT_EQ(ram.SetBoardInformation(0x1234, 2, 0, 0, 0), 0u);
    EXPECT_EQ(Byte(242), 0xFF);
    EXPECT_EQ(ram.SetBoardInformation(0x1234, 1, 0xABCD, 0x11223344, 0x55667788), 1u);
    // The fields are packed without gaps, high byte first, in widths of 2, 1, 2, 4 and 4 bytes,
    // which makes 13 from offset 240 to 252. The board version below uses the opposite byte order.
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

// The value and its owner sit in parallel runs of bytes: video output 2 is at 90 + 2 = 92 with its
// channel at 209 + 2 = 211. Channel 0 is refused because byte 211 holds 1.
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
    // Stores 0 because erased memory reads as 1. The last check can then tell the kept setting
    // from the default.
    ram.SetVideoMode(0);
    bridge.model.SetEngineStuck(qn::cardsim::kIicEngineBusyBit);
    // Shared by all the failing getters, so one comparison after them shows that none wrote to it.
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
    // After a successful run the 48 bytes tested must hold their earlier, erased contents again.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(Byte(static_cast<uint8_t>(i)), 0xFF) << i;

    // A bit stuck at 1 in byte 5: the test stops at the first mismatch.
    bridge.model.SetEepromStuckBits(5, 0x80);
    // Drops the transfers of the successful run above, which would otherwise be counted too.
    bridge.model.ClearTrace();
    EXPECT_EQ(ram.SelfTest(), 0u);
    // Each read transfer puts the address byte 0xA1 on the bus once, after its repeated start, so
    // counting it counts the bytes read back.
    size_t reads = 0;
    for (const Event& e : Events())
        if (e.kind == IicTraceKind::Byte && e.value == 0xA1) ++reads;
    EXPECT_EQ(reads, 6u);  // bytes 0..5 read back, nothing after
}

// Two switches are set: the FPGA object's makes the master return zeros without touching the
// bridge, and the driver has its own. The video mode still comes out as 1, not the 0 the master
// would supply.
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
    // Every byte reads 0, including the channel byte, so channel 0 appears to own the output and
    // channel 1 does not.
    EXPECT_EQ(ram.GetVideoOutput(0, 1, &v), 1u);
    EXPECT_EQ(ram.GetVideoOutput(1, 1, &v), 0u);
    EXPECT_EQ(ram.GetSwitchFlag(&v), 1u);
    EXPECT_EQ(v, 0u);
    // Not even the FPGA version register was read.
    EXPECT_TRUE(bridge.reads.empty());
}

}  // namespace
