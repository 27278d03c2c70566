/*
 * Reads and changes the live FPGA part of a card's shared state. The calls that take a card id go
 * through WithLiveCard, which takes the registry lock, brings the rings up to the card time and
 * only then runs the caller's lambda. Readers copy what they need into a local value inside the
 * lambda and return it once the lock is released, so an unknown card yields zeros or an empty
 * list. The slot address, frame size, phase length and hash functions only compute and need no
 * card or lock.
 */
#include "platform/cardsim/InspectionFpga.h"

#include <cstring>

#include "platform/cardsim/LiveFpga.h"
#include "platform/cardsim/Registry.h"

namespace qn::cardsim {

using namespace detail;

namespace {

// Runs f(card) under the registry lock with the card's FPGA up to date; false
// for an unknown card.
template <typename F>
bool WithLiveCard(uint32_t cardId, F&& f) {
    return WithCard(cardId, [&](CardState& card) {
        FpgaContext ctx{&card, cardId, CardTimeLocked(&card), CardMemory(cardId)};
        // Has to run before f: a reader then sees current counters, and a setter changes a fault
        // only after the frame periods already due have been settled under the old one.
        RefreshLiveFpgaLocked(ctx);
        f(card);
    });
}

// Both parts are masked, so the result stays within the eight rings: AudioCapture (2) on channel 1
// gives 2 * 2 + 1 = 5, and channel 2 is taken as channel 0.
uint32_t Index(FpgaRing ring, uint32_t channel) { return RingIndex(static_cast<uint32_t>(ring) & 3u, channel); }

bool IsVideo(FpgaRing ring) { return ring == FpgaRing::VideoCapture || ring == FpgaRing::VideoPlayback; }

}  // namespace

RingCounters GetRingCounters(uint32_t cardId, FpgaRing ring, uint32_t channel) {
    // An unknown card returns these zeros, which look the same as a ring that has never run.
    RingCounters out;
    WithLiveCard(cardId, [&](CardState& c) {
        const RingState& s = c.live.rings[Index(ring, channel)];
        out.readIndex = s.readIndex;
        out.writeIndex = s.writeIndex;
        out.count = s.count;
        out.frames = s.frames;
        out.dropped = s.dropped;
        out.underruns = s.underruns;
    });
    return out;
}

std::vector<PlayoutEntry> GetPlayoutLog(uint32_t cardId, FpgaRing ring, uint32_t channel) {
    std::vector<PlayoutEntry> out;
    WithLiveCard(cardId, [&](CardState& c) {
        const RingState& s = c.live.rings[Index(ring, channel)];
        // logCount counts records ever logged, not those still held. With 300 logged, n is 256 and
        // i runs from 44 to 299, which visits slots 44..255 and then 0..43, oldest first.
        const uint32_t n = s.logCount < kPlayoutLogSize ? s.logCount : kPlayoutLogSize;
        for (uint32_t i = s.logCount - n; i != s.logCount; ++i) {
            const PlayoutRecord& r = s.log[i % kPlayoutLogSize];
            PlayoutEntry e{r.cardTime, r.slot, r.presentationTime, r.hash, r.phase, r.commitTime, {}};
            // The length comes from the destination, so the array in PlayoutEntry must stay no
            // longer than kFrameHeadBytes (both are 32).
            std::memcpy(e.head.data(), r.head, e.head.size());
            out.push_back(e);
        }
    });
    return out;
}

std::vector<CaptureEntry> GetCaptureLog(uint32_t cardId, FpgaRing ring, uint32_t channel) {
    std::vector<CaptureEntry> out;
    if (ring != FpgaRing::VideoCapture && ring != FpgaRing::AudioCapture) return out;
    WithLiveCard(cardId, [&](CardState& c) {
        const RingState& s = c.live.rings[Index(ring, channel)];
        // Same window as in the play-out log: after 257 captures i runs from 1 to 256, and the
        // newest record sits in slot 0.
        const uint32_t n = s.captureLogCount < kCaptureLogSize ? s.captureLogCount : kCaptureLogSize;
        for (uint32_t i = s.captureLogCount - n; i != s.captureLogCount; ++i) {
            const CaptureRecord& r = s.captureLog[i % kCaptureLogSize];
            out.push_back(CaptureEntry{r.counter, r.stamp, r.cardTime});
        }
    });
    return out;
}

std::vector<PlayedAudioFrame> GetPlayedOutAudio(uint32_t cardId, uint32_t channel) {
    std::vector<PlayedAudioFrame> out;
    WithLiveCard(cardId, [&](CardState& c) {
        const AudioPlayoutStore& store = c.live.audioPlayout[channel & 1u];
        const uint32_t n = store.frames < kAudioPlayoutFrames ? store.frames : kAudioPlayoutFrames;
        out.reserve(n);
        for (uint32_t i = store.frames - n; i != store.frames; ++i) {
            const AudioPlayoutFrame& f = store.entries[i % kAudioPlayoutFrames];
            // Limits the copy to the room in the entry, so that a larger count in the shared state
            // cannot make it read past pairs.
            const uint32_t count = f.count < kAudioPlayoutPairs ? f.count : kAudioPlayoutPairs;
            // The pairs are copied into a vector of their own, since the store reuses its entries
            // once the lock is free.
            out.push_back(PlayedAudioFrame{f.cardTime, f.presentationTime, f.phase,
                                           std::vector<uint32_t>(f.pairs, f.pairs + count)});
        }
    });
    return out;
}

// XORs in one 8-byte word at a time and multiplies, modulo 2^64. Only whole words count: for 20
// bytes it takes those at 0 and 8 and leaves out the last four, and a size below 8 returns the
// starting value.
uint64_t HashCardFrame(const void* frame, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(frame);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

uint32_t RingSlotAddress(FpgaRing ring, uint32_t channel, uint32_t slot) {
    // Word addresses times 4. The rings of a channel lie back to back (0x65400 + 8 * 0x32A00 =
    // 0x1FA400), so a change of slot size or slot count has to move the bases as well.
    static constexpr uint32_t kBase[4] = {0x65400 * 4, 0x1FA400 * 4, 0x38F400 * 4, 0x397400 * 4};
    const uint32_t slotBytes = IsVideo(ring) ? 0x32A00 * 4 : 0x1000 * 4;
    // Channel and slot wrap instead of failing: video capture, channel 1, slot 9 is slot 1, at
    // 0x195000 + 0x1000000 + 0xCA800 = 0x125F800.
    return kBase[static_cast<uint32_t>(ring) & 3u] + (channel & 1u) * 0x400000 * 4 +
           (slot % kRingSlotCount) * slotBytes;
}

// A video frame fills its slot, while an audio frame takes 7,680 bytes of a 16,384-byte slot; step
// from slot to slot with RingSlotAddress, not with this size.
uint32_t RingFrameBytes(FpgaRing ring) { return IsVideo(ring) ? 0x32A00 * 4 : 0x780 * 4; }

// The qualifier is needed: through the using directive the plain name would match both functions
// and be ambiguous.
uint32_t AudioPairsOfPhase(uint32_t phase) { return detail::AudioPairsOfPhase(phase); }

bool SetNeverAcknowledge(uint32_t cardId, FpgaRing ring, uint32_t channel, bool on) {
    return WithLiveCard(cardId,
                        [&](CardState& c) { c.live.rings[Index(ring, channel)].neverAcknowledge = on ? 1 : 0; });
}

bool SetStuckFull(uint32_t cardId, FpgaRing ring, uint32_t channel, uint32_t frames) {
    // Replaces the periods still left rather than adding to them; 0 ends the fault.
    return WithLiveCard(cardId, [&](CardState& c) { c.live.rings[Index(ring, channel)].stuckFull = frames; });
}

bool InjectTornClockReads(uint32_t cardId, uint32_t count) {
    return WithLiveCard(cardId, [&](CardState& c) {
        c.live.tornReads = count;
        // Tearing takes every other high-word read, so a fresh count makes each injection start at
        // the same point of that alternation.
        c.live.highReads = 0;
    });
}

uint32_t TornClockReadsLeft(uint32_t cardId) {
    uint32_t n = 0;
    WithLiveCard(cardId, [&](CardState& c) { n = c.live.tornReads; });
    return n;
}

bool InjectClockJump(uint32_t cardId, int64_t delta10us) {
    // Jumps add up: 500 followed by -200 leaves the clock 300 units, or 3 ms, ahead.
    return WithLiveCard(cardId, [&](CardState& c) { c.live.clockOffset += delta10us; });
}

uint64_t FieldAcknowledgements(uint32_t cardId) {
    uint64_t n = 0;
    WithLiveCard(cardId, [&](CardState& c) { n = c.live.fieldAcks; });
    return n;
}

uint64_t FieldCountAtLastAcknowledge(uint32_t cardId) {
    uint64_t n = 0;
    WithLiveCard(cardId, [&](CardState& c) { n = c.live.fieldAckedCount; });
    return n;
}

std::array<uint32_t, 4> ActiveWindow(uint32_t cardId) {
    std::array<uint32_t, 4> w{};
    WithLiveCard(cardId, [&](CardState& c) { std::memcpy(w.data(), c.live.window, sizeof c.live.window); });
    return w;
}

uint32_t PeekIndirect(uint32_t cardId, uint32_t address) {
    uint32_t v = 0;
    WithLiveCard(cardId, [&](CardState& c) { v = c.live.indirect[address & 0xFFu]; });
    return v;
}

bool PokeIndirect(uint32_t cardId, uint32_t address, uint32_t value) {
    // The address wraps at 256 and only the low byte of the value is kept, so 0x1FF is stored as
    // 0xFF.
    return WithLiveCard(cardId, [&](CardState& c) { c.live.indirect[address & 0xFFu] = value & 0xFFu; });
}

}  // namespace qn::cardsim
