// Publishing a whole overlay frame to a card's owner: the frame's 576 rows
// written with Quarnel_CgSetRectangle, then Quarnel_CgUpdateOneFrame until
// the owner has taken the frame (5 ms between tries). Without an owner each
// try gives up after the kit's answer time and the retries go on, so that an
// owner that comes back gets the frame, until `stopped` says the caller is
// going (its window closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "demos/common/KitCalls.h"

namespace qn::demo {

inline constexpr uint32_t kOverlayWidth = 720;
inline constexpr uint32_t kOverlayHeight = 576;
inline constexpr std::size_t kOverlayPixels = std::size_t{kOverlayWidth} * kOverlayHeight;
inline constexpr std::size_t kOverlayFrameBytes = kOverlayPixels * 4;  // 1,658,880
inline constexpr uint32_t kPublishRetryMs = 5;

// True once the owner took the frame; false when `stopped` ended the retries.
bool PublishOverlayFrame(const KitCalls& kit, const uint32_t* frame, uint32_t card,
                         const std::function<bool()>& stopped);

// The publish's second half, for a frame already in the overlay buffer:
// Quarnel_CgUpdateOneFrame until the owner took it; false when `stopped`
// ended the retries.
bool UpdateUntilTaken(const KitCalls& kit, uint32_t card, const std::function<bool()>& stopped);

}  // namespace qn::demo
