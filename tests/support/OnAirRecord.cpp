/*
 * Copies frames out of the card's video playback ring while they wait there. Both functions take
 * one snapshot of the ring's counters and find a slot by counting on from the read index, wrapping
 * at the slot count. The total that ReadNewFrames returns is meant to come back as `known` in the
 * next call, which keeps a frame from being handed over twice.
 */
#include "tests/support/OnAirRecord.h"

#include <algorithm>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/LiveFpga.h"

namespace qn::test {

using qn::cardsim::FpgaRing;

namespace detail {

uint64_t ReadNewFrames(uint32_t card, uint64_t known, std::vector<uint8_t>& buffer,
                       const std::function<void(uint64_t hash, const uint8_t* frame)>& seen) {
    const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(card, FpgaRing::VideoPlayback, 0);
    // Frames are numbered by the order in which the ring took them: with 10 played and 3 waiting,
    // 13 are taken and 10 to 12 can still be read. If `known` is 11, the loop visits 11 and 12,
    // one and two slots past the read index.
    const uint64_t taken = c.frames + c.count;
    if (known > taken) known = 0;  // the card was powered on afresh
    const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
    buffer.resize(bytes);
    for (uint64_t n = std::max(known, c.frames); n < taken; ++n) {
        const uint32_t slot =
            static_cast<uint32_t>((c.readIndex + (n - c.frames)) % qn::cardsim::detail::kRingSlotCount);
        if (!qn::cardsim::ReadCardMemory(card, qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, slot),
                                         buffer.data(), bytes)) {
            // A frame that cannot be read is passed over but stays in the returned total, so it is
            // not tried again.
            continue;
        }
        seen(qn::cardsim::HashCardFrame(buffer.data(), bytes), buffer.data());
    }
    return taken;
}

}  // namespace detail

std::vector<uint8_t> NewestWaitingFrame(uint32_t card) {
    const qn::cardsim::RingCounters c = qn::cardsim::GetRingCounters(card, FpgaRing::VideoPlayback, 0);
    if (c.count == 0) return {};
    const uint32_t bytes = qn::cardsim::RingFrameBytes(FpgaRing::VideoPlayback);
    std::vector<uint8_t> frame(bytes);
    // Needs a count of at least 1, as the unsigned subtraction would wrap at 0.
    const uint32_t slot = (c.readIndex + c.count - 1) % qn::cardsim::detail::kRingSlotCount;
    if (!qn::cardsim::ReadCardMemory(card, qn::cardsim::RingSlotAddress(FpgaRing::VideoPlayback, 0, slot), frame.data(),
                                     bytes)) {
        return {};
    }
    return frame;
}

}  // namespace qn::test
