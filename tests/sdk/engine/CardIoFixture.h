// Fixture of the engine's card I/O tests: card 0 of the simulated card powered
// on afresh under a manual clock (its rings move only when a test moves the
// clock), its components and board support built and the device opened, plus
// helpers to look at what reached the card: slot memory, DMA events, the log
// lines written meanwhile, and whether a DMA channel's lock is free.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "sdk/base/LogWriter.h"
#include "sdk/engine/MainFunc.h"
#include "tests/sdk/hardware/BoardRigFixture.h"
#include "tests/support/LogTail.h"

namespace qn::test {

inline constexpr uint64_t kFramePeriod = 400000;  // 100 ns

// The channel objects an engine holds, over every index and direction (an
// owner's open builds the four of index 0).
inline uint32_t ChannelObjectCount(const CIoCardMainFunc& engine) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < CIoCardMainFunc::kMaxChannels; ++i) {
        n += (engine.GetAudioCaptureChannel(i) != nullptr ? 1u : 0u) +
             (engine.GetAudioPlaybackChannel(i) != nullptr ? 1u : 0u) +
             (engine.GetVideoCaptureChannel(i) != nullptr ? 1u : 0u) +
             (engine.GetVideoPlaybackChannel(i) != nullptr ? 1u : 0u);
    }
    return n;
}

// Whether another thread can take the DMA channel's lock at once (and gives it back).
inline bool DmaLockFree(CPlxPciBridge& bridge, uint32_t channel) {
    return std::async(std::launch::async,
                      [&] {
                          const bool had = bridge.LockDmaChannel(channel, 0) != 0;
                          if (had) bridge.UnlockDmaChannel(channel);
                          return had;
                      })
        .get();
}

// Holds a DMA channel's lock on a thread of its own until released (or destroyed).
class DmaLockHolder {
public:
    DmaLockHolder(CPlxPciBridge& bridge, uint32_t channel) {
        std::promise<void> locked;
        std::future<void> isLocked = locked.get_future();
        thread_ = std::thread([&bridge, channel, &locked, this] {
            bridge.LockDmaChannel(channel);
            locked.set_value();
            release_.get_future().wait();
            bridge.UnlockDmaChannel(channel);
        });
        isLocked.wait();
    }
    ~DmaLockHolder() { Release(); }
    DmaLockHolder(const DmaLockHolder&) = delete;
    DmaLockHolder& operator=(const DmaLockHolder&) = delete;
    void Release() {
        if (!thread_.joinable()) return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

// Transfers started on a DMA channel since its events were last cleared.
inline uint32_t DmaTransfers(uint8_t channel) {
    uint32_t n = 0;
    for (qn::cardsim::DmaEvent e : qn::cardsim::GetDmaChannelInfo(0, channel).events) {
        if (e == qn::cardsim::DmaEvent::Transfer) ++n;
    }
    return n;
}

inline std::vector<uint8_t> CardBytes(uint32_t address, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    qn::cardsim::ReadCardMemory(0, address, bytes.data(), size);
    return bytes;
}

inline uint32_t Word(uint32_t address) {
    uint32_t w = 0;
    qn::cardsim::ReadCardMemory(0, address, &w, 4);
    return w;
}

}  // namespace qn::test

class CardIoTest : public ::testing::Test {
public:
    // A bridge of the test's own (one that records or fails), or null for the card's usual one.
    virtual std::unique_ptr<CVq8800playPciBridge> MakeBridge() { return nullptr; }

    void SetUp() override {
        clock_ = std::make_unique<qn::cardsim::ManualTimeSource>();
        qn::cardsim::SetTimeSource(clock_.get());
        ASSERT_TRUE(qn::test::PowerOnCard(qn::test::kBoardEngineVersion));
        rig = std::make_unique<qn::test::BoardRig>(MakeBridge());
        ASSERT_TRUE(rig->Build());
        ASSERT_TRUE(rig->Open());
        board = rig->board.get();
        qn::cardsim::ClearDmaEvents(0, 0);
        qn::cardsim::ClearDmaEvents(0, 1);
    }

    void TearDown() override {
        rig.reset();
        qn::cardsim::SetTimeSource(nullptr);
    }

    void AdvanceFrames(uint64_t frames) { clock_->Advance(frames * qn::test::kFramePeriod); }
    uint64_t CardTime() { return qn::cardsim::CardTime100ns(0); }
    CPlxPciBridge& Bridge() { return rig->bridge; }

    std::unique_ptr<qn::cardsim::ManualTimeSource> clock_;
    std::unique_ptr<qn::test::BoardRig> rig;
    CVq8800playBoardSupport* board = nullptr;
};
