// The FPGA as the card's FPGA: a register file with bounds-checked offsets and
// read-only identity registers, control registers acting on their edges, the
// capture and playback rings with their frame clocks, the card clock with its
// latch, the field status toggle, the indirect port and the window registers.
// Frame clocks are brought up to date lazily from the card time of each access.
#include "platform/cardsim/FpgaModel.h"

#include <cstring>

#include "platform/cardsim/CardDevices.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/LiveFpga.h"
#include "platform/cardsim/Registry.h"
#include "platform/plx/PlxTypes.h"

namespace qn::cardsim {
namespace detail {
namespace {

// Register offsets and bits of the FPGA.
constexpr uint32_t kRegIndirectCommand = 0;
constexpr uint32_t kRegIndirectAddress = 4;
constexpr uint32_t kRegIndirectData = 8;
constexpr uint32_t kRegIndirectDone = 12;
constexpr uint32_t kRegChannel0 = 16;
constexpr uint32_t kRegFieldStatus = 24;
constexpr uint32_t kRegWindow = 60;  // 60, 64, 68, 72
constexpr uint32_t kRegIic = 96;     // the IIC lines (pin mode) or the IIC engine
constexpr uint32_t kRegL3 = 108;     // the audio codec's L3 lines
constexpr uint32_t kRegLatchLow = 104;
constexpr uint32_t kRegLatchHigh = 256;
constexpr uint32_t kRegVideo1 = 512;
constexpr uint32_t kRegAudio1 = 768;
constexpr uint32_t kRegAudioPhase = 236;
constexpr uint32_t kRegVideoClockLow = 344;
constexpr uint32_t kRegVideoClockHigh = 348;
constexpr uint32_t kRegAudioClockLow = 352;
constexpr uint32_t kRegAudioClockHigh = 356;

constexpr uint32_t kGenCaptureEnable0 = 2;
constexpr uint32_t kGenWindowStrobe = 20;
constexpr uint32_t kGenFieldAck = 21;
constexpr uint32_t kGenLatch = 22;

constexpr uint32_t kStatusFullBit = 1u << 31;
constexpr uint32_t kStatusEmptyBit = 1u << 30;
constexpr uint32_t kStatusAckBit = 1u << 29;

constexpr uint64_t kPalFramePeriod = 400000;  // 40 ms in 100 ns

// Ties one ring to its registers and its place in card memory, so that the ring code below needs
// no case per ring. Playback rows leave the enable fields at 0, which is not a reference to
// register 0: the enable is looked up for capture rings only.
struct RingRegs {
    uint32_t status;
    uint32_t control;  // control register of the ring's commit and request bits
    uint32_t commitBit;
    uint32_t requestBit;
    uint32_t enableReg;  // capture enable (capture rings)
    uint32_t enableBit;
    uint32_t timeLow;  // capture: slot 0 stamps; playback: presentation time
    uint32_t timeHigh;
    uint32_t slotBase;  // byte address of slot 0 in card memory
    uint32_t slotBytes;
    uint32_t frameBytes;
};

// Ring layout, index kind * 2 + channel.
constexpr RingRegs kRings[8] = {
    {148, kRegChannel0, 2, 5, kRegGeneralControl, kGenCaptureEnable0, 156, 280, 0x65400 * 4, 0x32A00 * 4, 0x32A00 * 4},
    {516, kRegVideo1, 0, 1, kRegVideo1, 4, 528, 560, 0x465400 * 4, 0x32A00 * 4, 0x32A00 * 4},
    {152, kRegChannel0, 3, 6, 0, 0, 188, 272, 0x1FA400 * 4, 0x32A00 * 4, 0x32A00 * 4},
    {592, kRegVideo1, 2, 3, 0, 0, 596, 600, 0x5FA400 * 4, 0x32A00 * 4, 0x32A00 * 4},
    {192, kRegChannel0, 7, 9, kRegChannel0, 11, 200, 312, 0x38F400 * 4, 0x1000 * 4, 0x780 * 4},
    {772, kRegAudio1, 7, 9, kRegAudio1, 11, 784, 816, 0x78F400 * 4, 0x1000 * 4, 0x780 * 4},
    {196, kRegChannel0, 8, 10, 0, 0, 232, 276, 0x397400 * 4, 0x1000 * 4, 0x780 * 4},
    {856, kRegAudio1, 8, 10, 0, 0, 848, 852, 0x797400 * 4, 0x1000 * 4, 0x780 * 4},
};

// The kind is ring / 2 and the even kinds capture: rings 0, 1, 4 and 5 capture, rings 2, 3, 6 and
// 7 play back.
bool IsCapture(uint32_t ring) { return (ring / 2) % 2 == 0; }

// Does no bounds check; the offset must be a multiple of 4 inside the register file, as Check
// ensures for host accesses.
uint32_t& Reg(CardState* card, uint32_t offset) { return card->fpga.registers[offset / 4]; }

bool Bit(uint32_t value, uint32_t bit) { return ((value >> bit) & 1u) != 0; }

bool Ntsc(CardState* card) { return Bit(Reg(card, kRegGeneralControl), kNtscTimingBit); }

// The 525-line period is rounded up to a whole unit: 1001/30 ms is 333666.67 units of 100 ns and
// becomes 333667.
uint64_t FramePeriod(CardState* card) {
    // Two fields: 40 ms, or 1001/30 ms in 525-line timing.
    return Ntsc(card) ? (2 * kNtscFieldNumerator + kNtscFieldDenominator - 1) / kNtscFieldDenominator : kPalFramePeriod;
}

// The card clock in 10 us units, with any injected jump.
uint64_t Clock10us(const FpgaContext& ctx, uint64_t time100ns) {
    // 100 units of 100 ns make one of 10 us, so 400000 becomes 4000. The sum is signed because the
    // offset may be negative; a clock pushed below zero reads as 0.
    const int64_t t = static_cast<int64_t>(time100ns / 100) + ctx.card->live.clockOffset;
    return t > 0 ? static_cast<uint64_t>(t) : 0;
}

// Counts fields from the base time and base count kept in the card state. The 525-line branch
// multiplies before it divides, so the fractional field length causes no error that grows with
// time. A time at or before the base gives the base count.
uint64_t FieldCount(CardState* card, uint64_t t) {
    const FieldState& f = card->field;
    if (t <= f.baseTime) {
        return f.baseCount;
    }
    const uint64_t dt = t - f.baseTime;
    const bool ntsc = f.ntsc != 0;
    return f.baseCount + (ntsc ? dt * kNtscFieldDenominator / kNtscFieldNumerator : dt / kPalFieldPeriod);
}

uint64_t HashFrame(const uint8_t* p, uint32_t size) { return HashCardFrame(p, size); }

void GenerateFrame(const FpgaContext& ctx, uint32_t ring, uint32_t slot, uint64_t counter) {
    const RingRegs& r = kRings[ring];
    uint8_t* p = ctx.memory + r.slotBase + slot * r.slotBytes;
    const uint32_t words = r.frameBytes / 4;
    uint32_t* w = reinterpret_cast<uint32_t*>(p);
    if (ring / 2 == kVideoCaptureRing) {
        // A black picture with a grey bar whose position follows the frame counter.
        const uint32_t bar = static_cast<uint32_t>(counter % 576);
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t line = i / 360;
            w[i] = line == bar ? 0x80B480B4u : 0x80108010u;
        }
        // Written after the fill loop, which would otherwise overwrite this header in the first
        // line of the picture.
        w[0] = 0x51464D43u;  // "QFMC": a frame counter follows
        w[1] = static_cast<uint32_t>(counter);
        w[2] = static_cast<uint32_t>(counter >> 32);
        w[3] = ring;
        return;
    }
    // Sound at the card's audio clock: the slot's phase in the eight-frame cycle
    // (its slot number) decides how many pairs it holds. The first pair carries
    // the frame counter (left low half, right high half), the rest a ramp that
    // runs on across frames.
    const uint32_t pairs = AudioPairsOfPhase(slot);
    // The number of pairs differs from phase to phase, so the whole slot is cleared lest the tail
    // keep samples of an earlier frame.
    std::memset(p, 0, r.slotBytes);
    w[0] = static_cast<uint32_t>(counter & 0xFFFF) | static_cast<uint32_t>((counter >> 16) & 0xFFFF) << 16;
    // Whole cycles before this frame plus the pairs of the earlier phases in this cycle. This
    // relies on CaptureFrame advancing the frame counter and the write index together.
    const uint64_t first = (counter / kRingSlotCount) * kAudioCyclePairs + AudioPhaseStart(slot);
    for (uint32_t i = 1; i < pairs && i < r.slotBytes / 4; ++i) {
        // The ramp wraps at 16 bits and both halves carry the same value: pair 70000 gives 0x1170
        // and the word 0x11701170.
        const uint16_t v = static_cast<uint16_t>(first + i);
        w[i] = static_cast<uint32_t>(v) << 16 | v;
    }
}

// Stores one frame for the frame boundary `at`, which may lie well before the access that triggers
// it; the stamp therefore comes from `at` and not from the access time.
void CaptureFrame(FpgaContext& ctx, uint32_t ring, uint64_t at) {
    RingState& s = ctx.card->live.rings[ring];
    const RingRegs& r = kRings[ring];
    // A dropped frame leaves the frame counter alone, so stored frames stay numbered without gaps
    // and the loss shows in `dropped`.
    if (s.stuckFull > 0 || s.count >= kRingSlotCount) {
        ++s.dropped;
        return;
    }
    const uint32_t slot = s.writeIndex;
    GenerateFrame(ctx, ring, slot, s.frames);
    const uint64_t stamp = Clock10us(ctx, at);
    // Each slot has its own pair of stamp registers: slot 3 of ring 0 uses 156 + 12 = 168 for the
    // low word and 280 + 12 = 292 for the high word.
    Reg(ctx.card, r.timeLow + 4 * slot) = static_cast<uint32_t>(stamp);
    Reg(ctx.card, r.timeHigh + 4 * slot) = static_cast<uint32_t>(stamp >> 32);
    // The log keeps the latest records and overwrites the oldest, while its count runs on and so
    // tells how many were ever made.
    s.captureLog[s.captureLogCount % kCaptureLogSize] = CaptureRecord{s.frames, stamp, at};
    ++s.captureLogCount;
    ++s.frames;
    s.writeIndex = (slot + 1) % kRingSlotCount;
    ++s.count;
}

void PlayFrame(FpgaContext& ctx, uint32_t ring, uint64_t at) {
    RingState& s = ctx.card->live.rings[ring];
    const RingRegs& r = kRings[ring];
    // The count is tested first because an empty ring's read slot holds an old presentation time.
    // A frame whose time is still ahead stays queued and is tried again at the next boundary.
    if (s.count == 0 || s.presentation[s.readIndex] > Clock10us(ctx, at)) {
        ++s.underruns;  // the last frame stays on air
        return;
    }
    const uint32_t slot = s.readIndex;
    PlayoutRecord& rec = s.log[s.logCount % kPlayoutLogSize];
    rec.cardTime = at;
    rec.slot = slot;
    rec.presentationTime = s.presentation[slot];
    rec.commitTime = s.commitTime[slot];
    const bool audio = ring / 2 == kAudioPlaybackRing;
    rec.phase = audio ? s.phase[slot] : 0;
    const uint8_t* frame = ctx.memory + r.slotBase + slot * r.slotBytes;
    // The length of a sound frame follows the phase given at its commit, not its slot number as in
    // GenerateFrame. The hash covers just those pairs, so leftovers behind them in the slot do not
    // change it.
    const uint32_t pairs = audio ? AudioPairsOfPhase(s.phase[slot]) : 0;
    rec.hash = HashFrame(frame, audio ? pairs * 4 : r.frameBytes);
    std::memcpy(rec.head, frame, kFrameHeadBytes);
    ++s.logCount;
    if (audio) {
        // Rings 6 and 7 are the sound playback rings, so ring % 2 gives channel 0 or 1.
        AudioPlayoutStore& store = ctx.card->live.audioPlayout[ring % 2];
        AudioPlayoutFrame& played = store.entries[store.frames % kAudioPlayoutFrames];
        played.cardTime = at;
        played.presentationTime = rec.presentationTime;
        played.phase = rec.phase;
        played.count = pairs;
        std::memcpy(played.pairs, frame, pairs * 4);
        ++store.frames;
    }
    ++s.frames;
    s.lastShown = slot;
    s.readIndex = (slot + 1) % kRingSlotCount;
    --s.count;
}

// Builds the word from the ring state: read index from bit 8 up, write index from bit 0. Equal
// indices can mean full or empty, so the count decides: read 2, write 5 and three frames give
// 0x205, while a full ring with both at 2 gives 0x80000202. A stuck-full ring reports full even
// with nothing in it.
uint32_t StatusWord(CardState* card, uint32_t ring) {
    const RingState& s = card->live.rings[ring];
    const RingRegs& r = kRings[ring];
    uint32_t v = s.readIndex << 8 | s.writeIndex;
    if (s.stuckFull > 0 || s.count >= kRingSlotCount) {
        v |= kStatusFullBit;
    } else if (s.count == 0) {
        v |= kStatusEmptyBit;
    }
    // The acknowledge follows the level of the request bit and goes away when the host clears that
    // bit.
    if (Bit(Reg(card, r.control), r.requestBit) && s.neverAcknowledge == 0) {
        v |= kStatusAckBit;
    }
    return v;
}

void UpdateStatusWords(CardState* card) {
    for (uint32_t i = 0; i < 8; ++i) {
        Reg(card, kRings[i].status) = StatusWord(card, i);
    }
}

bool CaptureEnabled(CardState* card, uint32_t ring) {
    const RingRegs& r = kRings[ring];
    return Bit(Reg(card, r.enableReg), r.enableBit);
}

// At most this many frame periods are acted on one by one; beyond it (a long
// pause between accesses) the clock is moved on and the rest counted in bulk.
constexpr uint64_t kMaxCatchUpFrames = 64;

// Brings one ring up to the card time. While a ring runs, nextFrame is the first frame boundary
// not yet acted on, so repeated calls at the same time do nothing more.
void AdvanceRing(FpgaContext& ctx, uint32_t ring) {
    RingState& s = ctx.card->live.rings[ring];
    const uint64_t t = ctx.cardTime100ns;
    const uint64_t period = FramePeriod(ctx.card);
    const bool capture = IsCapture(ring);
    // Disabling stops the frame clock but keeps the stored frames and indices, so the host can
    // still empty the ring.
    if (capture && !CaptureEnabled(ctx.card, ring)) {
        s.running = 0;
        return;
    }
    if (!s.running) {
        if (!capture) {
            return;  // playback starts with the first commit
        }
        s.running = 1;
        // The next multiple of the period strictly after t: with a period of 400000, both t =
        // 800000 and t = 1000000 give 1200000.
        s.nextFrame = (t / period + 1) * period;
        return;
    }
    if (t < s.nextFrame) {
        return;
    }
    // The boundary at nextFrame itself counts, hence the + 1: with nextFrame 1200000, period
    // 400000 and t 2000000, three frames are due, at 1200000, 1600000 and 2000000.
    uint64_t due = (t - s.nextFrame) / period + 1;
    if (due > kMaxCatchUpFrames) {
        const uint64_t skipped = due - kMaxCatchUpFrames;
        // Skipped periods: a capture ring that fills in them drops the rest; a
        // playback ring is taken to have had nothing due.
        if (capture) {
            // The subtraction is unsigned and needs count to be at most kRingSlotCount, which
            // holds because a frame is added only when count is below it. With 100 periods due, 36
            // are skipped: as many as there is room for are stored and the rest are dropped.
            const uint64_t room = s.stuckFull > 0 ? 0 : kRingSlotCount - s.count;
            const uint64_t fill = skipped < room ? skipped : room;
            for (uint64_t i = 0; i < fill; ++i) {
                CaptureFrame(ctx, ring, s.nextFrame + i * period);
            }
            s.dropped += skipped - fill;
        } else {
            s.underruns += skipped;
        }
        // stuckFull is measured in frame periods, so skipped ones use it up too, stopping at zero.
        s.stuckFull = s.stuckFull > skipped ? s.stuckFull - static_cast<uint32_t>(skipped) : 0;
        s.nextFrame += skipped * period;
        due = kMaxCatchUpFrames;
    }
    for (uint64_t i = 0; i < due; ++i) {
        if (capture) {
            CaptureFrame(ctx, ring, s.nextFrame);
        } else {
            PlayFrame(ctx, ring, s.nextFrame);
        }
        // Counted down after the frame is handled, so a value of 3 makes a capture ring drop three
        // frames.
        if (s.stuckFull > 0) {
            --s.stuckFull;
        }
        s.nextFrame += period;
    }
}

// Carries out the actions of control bits that go from 0 to 1. The register must already hold the
// new value, and `old` the one before it. Holding a bit high does nothing more; the host has to
// clear it before it can act again.
void ControlEdges(FpgaContext& ctx, uint32_t offset, uint32_t old, uint32_t value) {
    CardState* card = ctx.card;
    // With old 0 and value 4 bit 2 rises and one frame of ring 0 is released; writing 4 again
    // gives 4 & ~4 = 0 and releases none.
    const uint32_t rising = value & ~old;
    for (uint32_t ring = 0; ring < 8; ++ring) {
        const RingRegs& r = kRings[ring];
        // The loop goes on after a match because register 16 holds the commit bits of rings 0, 2,
        // 4 and 6, and one write may raise several.
        if (r.control != offset || !Bit(rising, r.commitBit)) {
            continue;
        }
        RingState& s = card->live.rings[ring];
        if (IsCapture(ring)) {
            // A capture commit hands the oldest slot back to the card; on an empty ring it has no
            // effect, which keeps the count from going below zero.
            if (s.count > 0) {
                s.readIndex = (s.readIndex + 1) % kRingSlotCount;
                --s.count;
            }
        } else if (s.count < kRingSlotCount) {
            // A playback commit queues the slot at the write index. Presentation time and audio
            // phase are sampled here, so the host must write those registers before it raises the
            // bit. A commit on a full ring is ignored.
            const uint32_t slot = s.writeIndex;
            s.presentation[slot] = static_cast<uint64_t>(Reg(card, r.timeHigh)) << 32 | Reg(card, r.timeLow);
            s.phase[slot] = Reg(card, kRegAudioPhase) & 7u;
            s.commitTime[slot] = ctx.cardTime100ns;
            s.writeIndex = (slot + 1) % kRingSlotCount;
            ++s.count;
            // The first commit starts the playback clock at the next boundary. It keeps running
            // when the ring empties, and the boundaries passed then count as underruns.
            if (!s.running) {
                const uint64_t period = FramePeriod(card);
                s.running = 1;
                s.nextFrame = (ctx.cardTime100ns / period + 1) * period;
            }
        }
    }
    if (offset == kRegGeneralControl) {
        if (Bit(rising, kGenLatch)) {
            // Both halves come from one clock value, so the host can read the two latch registers
            // one after the other without a carry falling between them.
            const uint64_t c = Clock10us(ctx, ctx.cardTime100ns);
            Reg(card, kRegLatchLow) = static_cast<uint32_t>(c);
            Reg(card, kRegLatchHigh) = static_cast<uint32_t>(c >> 32);
        }
        if (Bit(rising, kGenWindowStrobe)) {
            // The four window registers take effect together at the strobe; writing them alone
            // leaves the live window as it was.
            for (uint32_t i = 0; i < 4; ++i) {
                card->live.window[i] = Reg(card, kRegWindow + 4 * i);
            }
        }
        if (Bit(rising, kGenFieldAck)) {
            ++card->live.fieldAcks;
            card->live.fieldAckedCount = FieldCount(card, ctx.cardTime100ns);
        }
    }
}

bool IsStatusRegister(uint32_t offset) {
    for (const RingRegs& r : kRings) {
        if (r.status == offset) {
            return true;
        }
    }
    return false;
}

bool IsClockHigh(uint32_t offset) { return offset == kRegVideoClockHigh || offset == kRegAudioClockHigh; }

}  // namespace

// Rings are advanced before the status words are built, since those words report the counts and
// indices left by the advance. The caller holds the registry lock.
void RefreshLiveFpgaLocked(FpgaContext& ctx) {
    for (uint32_t ring = 0; ring < 8; ++ring) {
        AdvanceRing(ctx, ring);
    }
    UpdateStatusWords(ctx.card);
}

}  // namespace detail

namespace {
using namespace detail;

constexpr uint32_t kRegisterCount = kFpgaRegisterBytes / 4;

bool IsReadOnly(const detail::FpgaState& f, uint32_t index) { return (f.readOnly[index / 32] >> (index % 32)) & 1u; }

class StorageFpgaModel final : public FpgaModel {
public:
    // The clears come first because SetReadOnly stores identity values and sets bits in the arrays
    // cleared here. Clearing `live` also drops queued frames, logs, injected faults and the clock
    // offset.
    void PowerOn(FpgaContext& ctx) override {
        detail::FpgaState& f = ctx.card->fpga;
        std::memset(f.registers, 0, sizeof f.registers);
        std::memset(f.readOnly, 0, sizeof f.readOnly);
        std::memset(f.pinWindow, 0, sizeof f.pinWindow);
        f.pinWrites = 0;
        std::memset(static_cast<void*>(&ctx.card->live), 0, sizeof ctx.card->live);
        SetReadOnly(f, kRegFpgaVersion, ctx.card->identity.fpgaVersion);
        SetReadOnly(f, kRegCardType, ctx.card->identity.cardType);
        SetReadOnly(f, kRegSerialNumber, ctx.card->identity.serialNumber);
    }

    uint32_t Read(FpgaContext& ctx, uint32_t offset, uint32_t* value) override {
        const uint32_t status = Check(offset, kFpgaRegisterBytes);
        if (status != plx::kSuccess) {
            return status;
        }
        // Frames due since the last access are handled first, so a status word read here is right
        // for the time of this access.
        RefreshLiveFpgaLocked(ctx);
        CardState* card = ctx.card;
        LiveFpgaState& live = card->live;
        if (offset == kRegVideoClockLow || offset == kRegAudioClockLow || IsClockHigh(offset)) {
            const uint64_t c = Clock10us(ctx, ctx.cardTime100ns);
            // The two halves are computed in separate accesses, so the low word can wrap between
            // them; the latch registers avoid that.
            uint32_t v = IsClockHigh(offset) ? static_cast<uint32_t>(c >> 32) : static_cast<uint32_t>(c);
            if (IsClockHigh(offset)) {
                // A torn read: every other high word read while the fault lasts is
                // the one of a carry that has not happened yet.
                if (live.tornReads > 0 && live.highReads % 2 == 0) {
                    ++v;
                    --live.tornReads;
                }
                // Counted with or without a fault, so whether the first read after injecting one
                // is torn depends on the parity reached before.
                ++live.highReads;
            }
            *value = v;
        } else if (offset == kRegFieldStatus) {
            *value = (Reg(card, offset) & ~1u) | static_cast<uint32_t>(FieldCount(card, ctx.cardTime100ns) & 1u);
        } else if (offset == kRegIndirectDone) {
            *value = live.indirectDone;
        } else if (offset == kRegIic) {
            // The FPGA version decides whether register 96 is read as bus lines or as the engine's
            // result.
            CardIic iic(card);
            *value = iic->ReadRegister96(IicBusModel::EngineMode(Reg(card, kRegFpgaVersion)));
        } else {
            *value = Reg(card, offset);
        }
        return status;
    }

    uint32_t Write(FpgaContext& ctx, uint32_t offset, uint32_t value) override {
        const uint32_t status = Check(offset, kFpgaRegisterBytes);
        // Writes to identity and status registers report success and change nothing. The status
        // words are derived from the ring state, so a stored value would be lost at the next
        // refresh anyway.
        if (status != plx::kSuccess || IsReadOnly(ctx.card->fpga, offset / 4) || IsStatusRegister(offset)) {
            return status;
        }
        // Must come before the new value is stored: the time up to now ran under the old capture
        // enables and the old video timing, and the frames due in it are handled under those.
        RefreshLiveFpgaLocked(ctx);
        CardState* card = ctx.card;
        const uint32_t old = Reg(card, offset);
        Reg(card, offset) = value;
        if (offset == kRegGeneralControl || offset == kRegChannel0 || offset == kRegVideo1 || offset == kRegAudio1) {
            ControlEdges(ctx, offset, old, value);
            // A capture enabled now starts its frame clock from here.
            RefreshLiveFpgaLocked(ctx);
        } else if (offset == kRegIndirectCommand) {
            LiveFpgaState& live = card->live;
            // The host sets address and data before the command. Command 1 stores a byte and
            // command 2 fetches one into the data register, both at once; another value does
            // nothing but clear the done flag. Only the low 8 address bits count, so 0x1234 means
            // entry 0x34.
            const uint32_t address = Reg(card, kRegIndirectAddress) & 0xFFu;
            if (value == 1) {
                live.indirect[address] = Reg(card, kRegIndirectData) & 0xFFu;
            } else if (value == 2) {
                Reg(card, kRegIndirectData) = live.indirect[address] & 0xFFu;
            }
            live.indirectDone = value == 1 || value == 2 ? 1 : 0;
        } else if (offset == kRegIic) {
            CardIic iic(card);
            iic->WriteRegister96(IicBusModel::EngineMode(Reg(card, kRegFpgaVersion)), value);
        } else if (offset == kRegL3) {
            CardIic iic(card);
            iic->WriteRegister108(value);
        }
        return status;
    }

    uint32_t ReadPinWindow(FpgaContext& ctx, uint32_t offset, uint32_t* value) override {
        const uint32_t status = Check(offset, kPinWindowBytes);
        if (status == plx::kSuccess) {
            *value = ctx.card->fpga.pinWindow[offset / 4];
        }
        return status;
    }

    uint32_t WritePinWindow(FpgaContext& ctx, uint32_t offset, uint32_t value) override {
        const uint32_t status = Check(offset, kPinWindowBytes);
        if (status == plx::kSuccess) {
            // Runs before the value is recorded, because PowerOn clears the pin window and its
            // write count; in the other order a reload would wipe out the record of this write.
            WriteConfigPinsLocked(ctx, offset);  // may reload the FPGA
            ctx.card->fpga.pinWindow[offset / 4] = value;
            ++ctx.card->fpga.pinWrites;
        }
        return status;
    }

    bool FieldInterruptEnabled(FpgaContext& ctx) override {
        return (ctx.card->fpga.registers[kRegGeneralControl / 4] >> kFieldInterruptEnableBit) & 1u;
    }

    bool NtscTiming(FpgaContext& ctx) override {
        return (ctx.card->fpga.registers[kRegGeneralControl / 4] >> kNtscTimingBit) & 1u;
    }

    bool UserInput(FpgaContext& ctx) override {
        // This level comes from the bridge's control register, not from the FPGA's register file.
        return (ctx.card->bridge.registers[kBridgeRegControl / 4] >> kUserInputBit) & 1u;
    }

    void UserOutputChanged(FpgaContext&, bool) override {}

    static void SetReadOnly(detail::FpgaState& f, uint32_t offset, uint32_t value) {
        // The value is stored directly, as Write would refuse it once the bit is set. The map has
        // one bit per register: offset 132 is register 33, bit 1 of map word 1.
        const uint32_t index = offset / 4;
        f.registers[index] = value;
        f.readOnly[index / 32] |= 1u << (index % 32);
    }

private:
    static uint32_t Check(uint32_t offset, uint32_t size) {
        // Alignment is tested first, so a misaligned offset beyond the end is an invalid argument,
        // not out of range. The size itself is already out of range.
        if (offset % 4 != 0) {
            return plx::kInvalidArgument;
        }
        if (offset >= size) {
            return plx::kOutOfRange;
        }
        return plx::kSuccess;
    }
};

// The read-only map holds 32 registers per word, so the register count has to fill whole words.
static_assert(kRegisterCount % 32 == 0);
static_assert(sizeof(detail::CardState) <= detail::kCardStateBytes);

}  // namespace

FpgaModel& GetFpgaModel() {
    static StorageFpgaModel model;
    return model;
}

}  // namespace qn::cardsim
