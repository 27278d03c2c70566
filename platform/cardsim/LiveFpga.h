// Internal to the card model: the live FPGA's frame clocks brought up to the
// context's card time (called under the registry lock), and the ring layout.
#pragma once

#include <cstdint>

#include "platform/cardsim/FpgaModel.h"

namespace qn::cardsim::detail {

inline constexpr uint32_t kRingSlotCount = 8;

enum RingKind : uint32_t { kVideoCaptureRing = 0, kVideoPlaybackRing = 1, kAudioCaptureRing = 2, kAudioPlaybackRing = 3 };

inline constexpr uint32_t RingIndex(uint32_t kind, uint32_t channel) { return kind * 2 + (channel & 1u); }

void RefreshLiveFpgaLocked(FpgaContext& ctx);

}  // namespace qn::cardsim::detail
