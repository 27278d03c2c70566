// Fixture of the bridge tests: a play-variant bridge opened on a simulated card
// as the board support opens it (fresh channels, DMA-done interrupts enabled and
// registered).
#pragma once

#include <gtest/gtest.h>

#include "platform/cardsim/Inspection.h"
#include "sdk/hardware/PciBridge.h"

class OpenBridgeFixture : public ::testing::Test {
protected:
    void SetUp() override { Open(bridge, cardIndex); }

    void TearDown() override {
        qn::cardsim::ClearFaults(cardIndex);
        bridge.DisableDmaInterrupt(0);
        bridge.DisableDmaInterrupt(1);
        bridge.CloseDmaChannel(0);
        bridge.CloseDmaChannel(1);
        bridge.DisableLocalInterrupt(1);
        bridge.CloseDevice();
    }

    static void Open(CPlxPciBridge& b, uint32_t card) {
        uint32_t count = 0;
        ASSERT_EQ(b.GetCardCount(&count), 1u);
        ASSERT_GT(count, card);
        ASSERT_EQ(b.SelectCard(card), 1u);
        ASSERT_EQ(b.OpenDevice(), 1u);
        ASSERT_EQ(b.ResetDevice(), 1u);
        b.CloseDmaChannel(0);
        b.CloseDmaChannel(1);
        ASSERT_EQ(b.OpenDmaChannel(0), 1u);
        ASSERT_EQ(b.OpenDmaChannel(1), 1u);
        ASSERT_EQ(b.EnableDmaInterrupt(0), 1u);
        ASSERT_EQ(b.EnableDmaInterrupt(1), 1u);
        ASSERT_EQ(b.RegisterDmaNotification(0), 1u);
        ASSERT_EQ(b.RegisterDmaNotification(1), 1u);
    }

    uint32_t cardIndex = 0;
    CVq8800playPciBridge bridge;
};
