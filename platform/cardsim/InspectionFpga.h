// Inspection and fault injection of the simulated cards' live FPGA: the rings'
// counters, the play-out log of the playback rings, the card clock's faults and
// the state of the field acknowledge, window registers and indirect port.
//
// Every call brings the card's frame clocks up to the card time first, so that
// what it reports is what the FPGA shows at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qn::cardsim {

enum class FpgaRing : uint32_t { VideoCapture = 0, VideoPlayback = 1, AudioCapture = 2, AudioPlayback = 3 };

struct RingCounters {
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    uint32_t count = 0;      // frames in the ring
    uint64_t frames = 0;     // captured (capture) or put on air (playback)
    uint64_t dropped = 0;    // capture frames dropped on a full ring
    uint64_t underruns = 0;  // playback frame periods with nothing due
};
RingCounters GetRingCounters(uint32_t cardId, FpgaRing ring, uint32_t channel);

// One frame a playback ring put on air.
struct PlayoutEntry {
    uint64_t cardTime100ns = 0;  // the frame period it went on air in
    uint32_t slot = 0;
    uint64_t presentationTime = 0;   // as committed, 10 us
    uint64_t hash = 0;               // of the slot's frame (see HashCardFrame): video the whole
                                     // frame, audio the pairs of the frame's phase (4 bytes each)
    uint32_t phase = 0;              // audio: register 236 at the commit
    uint64_t commitTime100ns = 0;    // card time at which the slot was committed
    std::array<uint8_t, 32> head{};  // the first bytes of the slot's frame (a captured video
                                     // frame's counter is in bytes 4..11)
};
// The last frames (at most 256), oldest first.
std::vector<PlayoutEntry> GetPlayoutLog(uint32_t cardId, FpgaRing ring, uint32_t channel);
// One frame a capture ring took in (frames dropped on a full ring are not logged).
struct CaptureEntry {
    uint64_t counter = 0;        // the ring's frame counter, as written into the frame
    uint64_t stamp = 0;          // its capture time stamp, 10 us (as the engine reads it, / 100)
    uint64_t cardTime100ns = 0;  // the frame period it was captured in
};
// The last frames (at most 256), oldest first; empty for a playback ring.
std::vector<CaptureEntry> GetCaptureLog(uint32_t cardId, FpgaRing ring, uint32_t channel);

// One audio frame an audio playback ring put on air, with its sample pairs at
// the card's audio clock (left in the low half of each pair).
struct PlayedAudioFrame {
    uint64_t cardTime100ns = 0;
    uint64_t presentationTime = 0;  // 10 us
    uint32_t phase = 0;
    std::vector<uint32_t> pairs;
};
// The last frames of the channel's audio playback ring (at most 256, 10.24 s), oldest first.
std::vector<PlayedAudioFrame> GetPlayedOutAudio(uint32_t cardId, uint32_t channel);

// The hash the play-out log records for a frame of `size` bytes.
uint64_t HashCardFrame(const void* frame, uint32_t size);

// Card byte address and size of a ring's slot, and the bytes of one frame in it.
uint32_t RingSlotAddress(FpgaRing ring, uint32_t channel, uint32_t slot);
uint32_t RingFrameBytes(FpgaRing ring);
// Sample pairs of an audio frame of phase 0..7 at the card's audio clock (2,109 or 2,110).
uint32_t AudioPairsOfPhase(uint32_t phase);

// Faults. The request of the ring is never acknowledged (status bit 29) while set.
bool SetNeverAcknowledge(uint32_t cardId, FpgaRing ring, uint32_t channel, bool on);
// The ring reports full (and a capture ring drops) for the next `frames` frame periods.
bool SetStuckFull(uint32_t cardId, FpgaRing ring, uint32_t channel, uint32_t frames);
// The next `count` passes over a playback clock read (low, high, low, high) read a torn high word.
bool InjectTornClockReads(uint32_t cardId, uint32_t count);
uint32_t TornClockReadsLeft(uint32_t cardId);
// Moves the card clock (playback clocks, latch, capture stamps) by `delta10us`.
bool InjectClockJump(uint32_t cardId, int64_t delta10us);

// Field interrupt acknowledgements (general control bit 21) and the field count at the last.
uint64_t FieldAcknowledgements(uint32_t cardId);
uint64_t FieldCountAtLastAcknowledge(uint32_t cardId);
// The window registers in force (60, 64, 68, 72 as taken over on the strobe).
std::array<uint32_t, 4> ActiveWindow(uint32_t cardId);
// A byte behind the indirect port.
uint32_t PeekIndirect(uint32_t cardId, uint32_t address);
bool PokeIndirect(uint32_t cardId, uint32_t address, uint32_t value);

}  // namespace qn::cardsim
