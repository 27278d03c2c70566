// Internal to the card model: the live FPGA's frame clocks brought up to the
// context's card time (called under the registry lock), and the ring layout.
#pragma once

#include <cstdint>

#include "platform/cardsim/FpgaModel.h"

namespace qn::cardsim::detail {

inline constexpr uint32_t kRingSlotCount = 8;

enum RingKind : uint32_t {
    kVideoCaptureRing = 0,
    kVideoPlaybackRing = 1,
    kAudioCaptureRing = 2,
    kAudioPlaybackRing = 3
};

inline constexpr uint32_t RingIndex(uint32_t kind, uint32_t channel) { return kind * 2 + (channel & 1u); }

// The card's audio clock runs 16,875 sample pairs per eight 40 ms frames; the
// frame of phase n (0..7) holds pairs floor(n * 2109.375) .. floor((n + 1) * 2109.375) - 1.
inline constexpr uint32_t kAudioCyclePairs = 16875;
inline constexpr uint32_t AudioPhaseStart(uint32_t phase) { return (phase % 8) * kAudioCyclePairs / 8; }
inline constexpr uint32_t AudioPairsOfPhase(uint32_t phase) {
    return phase % 8 == 7 ? kAudioCyclePairs - AudioPhaseStart(7) : AudioPhaseStart(phase + 1) - AudioPhaseStart(phase);
}
static_assert(AudioPairsOfPhase(2) == 2110 && AudioPairsOfPhase(5) == 2110 && AudioPairsOfPhase(7) == 2110);
static_assert(AudioPairsOfPhase(0) == 2109 && AudioPairsOfPhase(3) == 2109);

void RefreshLiveFpgaLocked(FpgaContext& ctx);

}  // namespace qn::cardsim::detail
