// The configuration path of the simulated card behind the bridge's pin window,
// driven by the SDK's own flash programmer over the bridge: the flash is
// identified, programmed and verified, and nCONFIG pulses reload the FPGA.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/EpcsDevice.h"
#include "platform/cardsim/EpcsPins.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFlash.h"
#include "platform/cardsim/InspectionIic.h"
#include "sdk/hardware/FpgaConfig.h"
#include "sdk/hardware/PciBridge.h"
#include "tests/support/SimTestEnv.h"
#include "tests/integration/WiringFixture.h"

QN_SIM_TEST_ENVIRONMENT("wiringflash", 1);

namespace {

using namespace qn::cardsim;

// The flash holds every image byte least significant bit first.
uint8_t Reverse(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1u));
    return r;
}

std::vector<uint8_t> Image(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 37 + 11 + (i >> 8)) & 0xFF);
    return v;
}

// Runs f with the programmer's texts on standard output captured.
template <class F>
uint32_t Quietly(F f) {
    ::testing::internal::CaptureStdout();
    const uint32_t r = f();
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    return r;
}

class CardFlash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResetCard(0));
        uint32_t count = 0;
        ASSERT_EQ(bridge.GetCardCount(&count), 1u);
        ASSERT_EQ(bridge.SelectCard(0), 1u);
    }
    void TearDown() override {
        ::unsetenv("QN_SIM_FLASH_ID");
        ::unsetenv("QN_SIM_JTAG_IDCODE");
    }

    // The programmer closed the device again: the object opens it.
    void ExpectDeviceGivenBack() {
        EXPECT_EQ(bridge.OpenDevice(), 1u);
        bridge.CloseDevice();
    }

    CVq8800playPciBridge bridge;  // the programmer's own, closed between its operations
    CVq8800ioFpgaConfig programmer{0, &bridge};
};

struct FlashCase {
    uint32_t id;
    uint32_t capacity;
    uint32_t units;
};

TEST_F(CardFlash, IdentifiesProgramsAndVerifiesTheFlashOfTheSetting) {
    const std::vector<uint8_t> image = Image(600);  // two whole pages and part of a third
    for (const FlashCase c :
         {FlashCase{kEpcs4Id, 512u << 10, 4}, FlashCase{kEpcs1Id, 128u << 10, 1}, FlashCase{kEpcs16Id, 2u << 20, 16}}) {
        SCOPED_TRACE(c.id);
        ::setenv("QN_SIM_FLASH_ID", std::to_string(c.id).c_str(), 1);
        ASSERT_TRUE(ResetCard(0));
        ASSERT_EQ(FlashSiliconId(0), c.id);
        std::vector<uint8_t> buffer = image;
        programmer.SetBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
        ASSERT_EQ(Quietly([&] { return programmer.ProgramAndVerify(); }), 1u);
        EXPECT_EQ(programmer.GetDeviceCapacity(), c.capacity);
        EXPECT_EQ(programmer.GetDeviceUnits(), c.units);
        EXPECT_EQ(FlashErases(0), 1u);
        EXPECT_EQ(FlashPagesProgrammed(0), 3u);
        std::vector<uint8_t> contents(image.size() + 1);
        ASSERT_TRUE(ReadFlash(0, 0, contents.data(), contents.size()));
        for (size_t i = 0; i < image.size(); ++i) {
            ASSERT_EQ(contents[i], Reverse(image[i])) << i;
        }
        EXPECT_EQ(contents.back(), 0xFF) << "erased beyond the image";
        EXPECT_EQ(FpgaReloads(0), 1u) << "the FPGA held off the flash while programming loads it after";
        ExpectDeviceGivenBack();
    }
}

TEST_F(CardFlash, ContentsPersistAndAnotherImageFailsTheVerify) {
    std::vector<uint8_t> image = Image(300);
    programmer.SetBuffer(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(Quietly([&] { return programmer.Program(); }), 1u);
    char path[1100];
    ASSERT_TRUE(FlashFilePath(StateDirectory(), 0, path, sizeof path));
    EXPECT_TRUE(std::filesystem::exists(path));

    ASSERT_TRUE(ResetCard(0));  // powered on again: the contents come from the file
    ASSERT_EQ(Quietly([&] { return programmer.Verify(); }), 1u);
    std::vector<uint8_t> other = image;
    other[123] ^= 0x10;
    programmer.SetBuffer(other.data(), static_cast<uint32_t>(other.size()));
    EXPECT_EQ(Quietly([&] { return programmer.Verify(); }), 0u);
}

TEST_F(CardFlash, StuckBusyFlashEndsTheProgramWithinItsBound) {
    ASSERT_TRUE(SetFlashStuckBusy(0, true));
    programmer.SetWaitLimits(30, 30);
    std::vector<uint8_t> image = Image(64);
    programmer.SetBuffer(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(Quietly([&] { return programmer.Program(); }), 0u);
    EXPECT_EQ(FlashPagesProgrammed(0), 0u);
    ExpectDeviceGivenBack();
}

TEST_F(CardFlash, ReloadReturnsTheFpgaToItsPowerOnStateAndIsCounted) {
    qn::test::CardObjects card;  // the SDK's objects on a bridge object of their own
    ASSERT_TRUE(ResetCard(0));
    ASSERT_TRUE(SetFpgaVersion(0, qn::test::kEngineModeVersion));
    ASSERT_TRUE(card.Open());
    const uint32_t window = 0x12345678;
    ASSERT_EQ(card.fpga->WriteRegister(60, &window), 1u);
    uint8_t byte = 0x5A;
    ASSERT_EQ(card.iic->Write(0x42, 0x10, &byte, 1), 1u);
    uint32_t version = 0;
    ASSERT_EQ(card.fpga->ReadRegister(240, &version), 1u);

    ASSERT_EQ(programmer.ReloadFpga(), 1u);
    EXPECT_EQ(FpgaReloads(0), 1u);
    uint32_t v = 1;
    ASSERT_EQ(card.fpga->ReadRegister(60, &v), 1u);
    EXPECT_EQ(v, 0u) << "a register written before reads its power-on value";
    ASSERT_EQ(card.fpga->ReadRegister(240, &v), 1u);
    EXPECT_EQ(v, version) << "the identity registers stay";
    EXPECT_EQ(PeekIicRegister(0, 0x42, 0x10), 0x5A) << "the devices on the bus keep their registers";
    ASSERT_EQ(card.iic->Read(0x42, 0x10, &byte, 1), 1u) << "the bus works after the reload";
    EXPECT_EQ(byte, 0x5A);

    ASSERT_EQ(programmer.ReloadFpgaAndReset(), 1u);
    EXPECT_EQ(FpgaReloads(0), 2u);
}

TEST_F(CardFlash, ReloadRefusedWhileTheDeviceObjectIsOpen) {
    ASSERT_EQ(bridge.OpenDevice(), 1u);
    EXPECT_EQ(programmer.ReloadFpga(), 0u);
    EXPECT_EQ(FpgaReloads(0), 0u);
    ASSERT_EQ(bridge.CloseDevice(), 1u);
    EXPECT_EQ(programmer.ReloadFpga(), 1u);
    EXPECT_EQ(FpgaReloads(0), 1u);
}

// The CPLD's JTAG port on the pins (bit 10 TCK, 11 TDI, 12 TMS; bit 7 puts TDO
// on the bridge's general-purpose input), clocked by pin-window writes.
class JtagPins {
public:
    // One clock: TCK low (TDO changes; returns it), then high with `tms`.
    uint32_t Clock(uint32_t tms) {
        EXPECT_EQ(BarWrite32(0, 2, 4 * Word(0, tms), 0), qn::plx::kSuccess);
        const uint32_t tdo = (PeekBridgeRegister(0, kBridgeRegControl) >> kUserInputBit) & 1u;
        EXPECT_EQ(BarWrite32(0, 2, 4 * Word(1, tms), 0), qn::plx::kSuccess);
        return tdo;
    }

private:
    static uint32_t Word(uint32_t tck, uint32_t tms) { return 0x032Cu | 0x80u | tck << 10 | tms << 12; }
};

TEST_F(CardFlash, JtagIdcodeOfTheSettingShiftsOutOnTheBridgeInput) {
    constexpr uint32_t kIdcode = 0x0C0FFEE1;
    ::setenv("QN_SIM_JTAG_IDCODE", "0x0C0FFEE1", 1);
    ASSERT_TRUE(ResetCard(0));
    JtagPins jtag;
    for (uint32_t tms : {1u, 1u, 1u, 1u, 1u, 0u, 1u, 0u, 0u}) {
        jtag.Clock(tms);  // reset, idle, select DR, capture DR, into shift DR
    }
    uint32_t idcode = 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        idcode |= jtag.Clock(bit == 31 ? 1u : 0u) << bit;  // least significant bit first
    }
    EXPECT_EQ(idcode, kIdcode);
    EXPECT_EQ(FpgaReloads(0), 0u) << "nCONFIG stayed high";
}

}  // namespace
