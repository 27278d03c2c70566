// GoogleTest fixture of the board-support tests: card 0 powered on afresh with
// an erased EEPROM, its components and board support built, the device opened.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/cardsim/CardClock.h"
#include "tests/sdk/hardware/BoardRigFixture.h"

class BoardTest : public ::testing::Test {
protected:
    // The FPGA version the card powers on with, and whether the card clock is a
    // manual one (frame rings and fields move only when the test moves it).
    explicit BoardTest(uint32_t fpgaVersion = qn::test::kBoardEngineVersion, bool manualClock = false)
        : version_(fpgaVersion), manual_(manualClock) {}

    void SetUp() override {
        if (manual_) {
            clock_ = std::make_unique<qn::cardsim::ManualTimeSource>();
            qn::cardsim::SetTimeSource(clock_.get());
        }
        ASSERT_TRUE(qn::test::PowerOnCard(version_));
        rig = std::make_unique<qn::test::BoardRig>();
        ASSERT_TRUE(rig->Build());
        board = rig->board.get();
        if (openDevice_) {
            ASSERT_TRUE(rig->Open());
        }
        rig->calls.Take();
    }

    void TearDown() override {
        rig.reset();
        if (manual_) qn::cardsim::SetTimeSource(nullptr);
    }

    uint32_t Reg(uint32_t offset) { return qn::cardsim::PeekFpgaRegister(0, offset); }
    bool Bit(uint32_t offset, uint32_t bit) { return ((Reg(offset) >> bit) & 1u) != 0; }
    uint8_t Eeprom(uint32_t offset) { return qn::cardsim::PeekEeprom(0, static_cast<uint8_t>(offset)); }
    uint32_t EepromWrites() { return qn::cardsim::EepromSaves(0); }
    void AdvanceMs(uint64_t ms) { clock_->Advance(ms * 10000); }

    uint32_t version_;
    bool manual_;
    bool openDevice_ = true;
    std::unique_ptr<qn::cardsim::ManualTimeSource> clock_;
    std::unique_ptr<qn::test::BoardRig> rig;
    CVq8800playBoardSupport* board = nullptr;
};
