/*
 * Writes a frame row by row into the card's overlay buffer, then repeats the update call until it
 * reports success. Both stages poll `stopped`, so a closing window can end them early; an empty
 * `stopped` means the retries have no end but success.
 */
#include "demos/common/OverlayPublish.h"

#include "platform/os/Os.h"

namespace qn::demo {

bool PublishOverlayFrame(const KitCalls& kit, const uint32_t* frame, uint32_t card,
                         const std::function<bool()>& stopped) {
    // One rectangle per row lets `stopped` be asked between rows. Row 2 starts at pixel 1440 of
    // `frame`, which must hold kOverlayPixels pixels.
    for (uint32_t y = 0; y < kOverlayHeight; ++y) {
        if (stopped && stopped()) return false;
        kit.Quarnel_CgSetRectangle(0, y, kOverlayWidth, 1, frame + std::size_t{y} * kOverlayWidth, card);
    }
    return UpdateUntilTaken(kit, card, stopped);
}

bool UpdateUntilTaken(const KitCalls& kit, uint32_t card, const std::function<bool()>& stopped) {
    for (;;) {
        if (stopped && stopped()) return false;
        if (kit.Quarnel_CgUpdateOneFrame(card) != 0) return true;
        // Asked again because the caller may have begun to close during the update call; this
        // spares it the sleep.
        if (stopped && stopped()) return false;
        qn::os::Sleep(kPublishRetryMs);
    }
}

}  // namespace qn::demo
