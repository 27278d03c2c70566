// The FPGA object: register access primitives and the operation set.
// The ring operations are in FpgaRings.cpp, the IIC and L3 pin operations in
// FpgaIic.cpp.
#include "sdk/hardware/Fpga.h"

#include "platform/os/Os.h"
#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/FpgaDeadline.h"
#include "sdk/hardware/PciBridge.h"

using namespace qn::fpga;

namespace {

// The remainder keeps the shift below 32, since a larger one is undefined; bit 35 means bit 3.
constexpr uint32_t Bit(uint32_t bit) { return 1u << (bit % 32); }

}  // namespace

// ======================================================================== construction

CFpga::CFpga(CPciBridge* bridge, CGlobalVars* globals)
    : globals_(globals), mutex_(globals != nullptr ? globals->GetFpgaMutex() : nullptr), bridge_(bridge) {}

CFpga::~CFpga() = default;

CIoCardFpga::CIoCardFpga(CPciBridge* bridge, CGlobalVars* globals) : CFpga(bridge, globals) {}

CVq8800ioFpga::CVq8800ioFpga(CPciBridge* bridge, CGlobalVars* globals) : CIoCardFpga(bridge, globals) {}

CVq8800playFpga::CVq8800playFpga(CPciBridge* bridge, CGlobalVars* globals) : CVq8800ioFpga(bridge, globals) {
    // Replaces the offsets of the general and channel 0 control blocks. They are members of the
    // base class, so they are assigned in the body after it has been built. SetRegisterLayout can
    // still change them later.
    general_ = kGeneralControl;
    channel0_ = kChannel0Control;
}

// ======================================================================== primitives

uint32_t CFpga::ReadRegister(uint32_t offset, uint32_t* value) {
    if (value == nullptr) return 0;
    // Without hardware a read succeeds with 0, so code that waits for a bit to become set needs
    // its own way out, as IndirectWait has.
    if (noHardware_ != 0) {
        *value = 0;
        return 1;
    }
    // A mapped window takes precedence over the bridge. Offsets are in bytes and the window is
    // indexed in 32-bit words, so offset 144 is element 36.
    if (window_ != nullptr) {
        *value = window_[offset / 4];
        return 1;
    }
    // A failed bridge read must never look like a register with bits set.
    uint32_t word = 0;
    if (bridge_ == nullptr || bridge_->ReadBar32(kRegisterBar, offset, &word) == 0) {
        *value = 0;
        return 0;
    }
    *value = word;
    return 1;
}

// Chooses its route in the same order as ReadRegister: no hardware, mapped window, bridge. Without
// hardware the value is dropped and the write still reports success. No lock is taken here, so
// changing part of a register belongs in Modify.
uint32_t CFpga::WriteRegister(uint32_t offset, const uint32_t* value) {
    if (value == nullptr) return 0;
    if (noHardware_ != 0) return 1;
    if (window_ != nullptr) {
        window_[offset / 4] = *value;
        return 1;
    }
    if (bridge_ == nullptr) return 0;
    return bridge_->WriteBar32(kRegisterBar, offset, value) != 0 ? 1 : 0;
}

// Returns true when the caller holds the mutex and must call UnlockMutex. Without a mutex it
// returns false, so the operations built on Modify and the 64-bit accesses fail, while plain
// register reads and writes still work.
bool CFpga::LockMutex() {
    if (mutex_ == nullptr) return false;
    const qn::os::WaitResult r = mutex_->Lock();
    // An abandoned mutex has still been handed to this thread, so it counts as locked and has to
    // be released like any other.
    if (r == qn::os::WaitResult::Abandoned) {
        // The registers live in the card; nothing of ours was left half done.
        qn::os::OutputDebugString("FPGA mutex taken over from a holder that ended without releasing it\n");
        return true;
    }
    return r == qn::os::WaitResult::Signaled;
}

void CFpga::UnlockMutex() {
    if (mutex_ != nullptr) mutex_->Unlock();
}

// Changes part of a register by reading, altering and writing it back under the mutex, so that a
// change made by another holder in between is not lost. Clearing comes before setting, so a bit in
// both masks ends up set. For example 0xF0 with clear mask 0x30 and set mask 0x10 becomes 0xD0.
uint32_t CFpga::Modify(uint32_t offset, uint32_t clearMask, uint32_t setMask) {
    if (!LockMutex()) return 0;
    uint32_t word = 0;
    uint32_t ok = ReadRegister(offset, &word);
    if (ok != 0) {  // never write back a word we could not read
        word = (word & ~clearMask) | setMask;
        ok = WriteRegister(offset, &word);
    }
    UnlockMutex();
    return ok;
}

// Reads both halves under one lock, low word first, and gives 0 if either read fails. The mutex
// does not stop the card from counting between the two reads; for a value that moves, use
// ReadRegister64Stable.
uint32_t CFpga::ReadRegister64(uint32_t lowOffset, uint32_t highOffset, uint64_t* value) {
    if (value == nullptr) return 0;
    if (!LockMutex()) {
        *value = 0;
        return 0;
    }
    uint32_t low = 0, high = 0;
    const uint32_t ok = ReadRegister(lowOffset, &low) != 0 && ReadRegister(highOffset, &high) != 0 ? 1 : 0;
    UnlockMutex();
    *value = ok != 0 ? (static_cast<uint64_t>(high) << 32) | low : 0;
    return ok;
}

// Reads the pair twice and accepts it when both readings agree, which rules out a carry between
// the halves. If a counter steps from 0xFFFFFFFF to 0x100000000 after the first low read, the
// first pair gives 0x1FFFFFFFF and the second 0x100000000, so the loop tries again. The mutex is
// held throughout.
uint32_t CFpga::ReadRegister64Stable(uint32_t lowOffset, uint32_t highOffset, uint64_t* value) {
    if (value == nullptr) return 0;
    if (!LockMutex()) {
        *value = 0;
        return 0;
    }
    const Deadline deadline(kWaitTimeoutMs);
    uint64_t second = 0;
    uint32_t result = 0;
    for (;;) {
        uint32_t l1 = 0, h1 = 0, l2 = 0, h2 = 0;
        if (ReadRegister(lowOffset, &l1) == 0 || ReadRegister(highOffset, &h1) == 0 ||
            ReadRegister(lowOffset, &l2) == 0 || ReadRegister(highOffset, &h2) == 0) {
            // A failed read reports 0 as the value, whereas running out of time hands back the
            // last pair read. Both return 0.
            second = 0;
            break;
        }
        const uint64_t first = (static_cast<uint64_t>(h1) << 32) | l1;
        second = (static_cast<uint64_t>(h2) << 32) | l2;
        if (first == second) {
            result = 1;
            break;
        }
        // Tested after the comparison, so at least one full attempt is made.
        if (deadline.Passed()) break;  // a counter that never reads the same twice
    }
    UnlockMutex();
    *value = second;
    return result;
}

uint32_t CFpga::WriteRegister64(uint32_t lowOffset, uint32_t highOffset, uint64_t value) {
    if (!LockMutex()) return 0;
    const uint32_t low = static_cast<uint32_t>(value);
    const uint32_t high = static_cast<uint32_t>(value >> 32);
    // The low word goes first, and the high word is not written if that fails.
    const uint32_t ok = WriteRegister(lowOffset, &low) != 0 && WriteRegister(highOffset, &high) != 0 ? 1 : 0;
    UnlockMutex();
    return ok;
}

// Replaces a field of the given width and keeps the other bits. Value 5 with shift 4 and width 3
// has mask 7, so 0x70 is cleared and 0x50 set. Bits of the value beyond the width are cut off, not
// refused.
uint32_t CFpga::WriteField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width) {
    // A width of 32 or more is handled apart, because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    shift %= 32;
    return Modify(offset, mask << shift, (value & mask) << shift);
}

uint32_t CFpga::WriteBit(uint32_t offset, uint32_t bit, uint32_t value) {
    if (value > 1) return 0;  // refused before any access: nothing is written or held
    return value == 0 ? Modify(offset, Bit(bit), 0) : Modify(offset, 0, Bit(bit));
}

// On a failed read the output is 0, the same as a clear bit; only the return value tells them
// apart. A single read needs no mutex.
uint32_t CFpga::ReadBit(uint32_t offset, uint32_t bit, uint32_t* set) {
    uint32_t word = 0;
    const uint32_t ok = ReadRegister(offset, &word);
    if (set != nullptr) *set = ok != 0 && (word & Bit(bit)) != 0 ? 1 : 0;
    return ok;
}

uint32_t CFpga::SetBits(uint32_t offset, uint32_t mask) { return Modify(offset, 0, mask); }

uint32_t CFpga::NoOperationE(uint32_t, uint32_t, uint32_t) { return 1; }

// Looks once and then up to maxPolls times more, so a maxPolls of 0 still makes one check. The
// limit is a number of polls, not a time; Sleep(0) merely offers the processor to other threads
// between them.
uint32_t CFpga::WaitBit(uint32_t offset, uint32_t bit, uint32_t expected, uint32_t maxPolls) {
    uint32_t value = 0;
    uint32_t ok = ReadBit(offset, bit, &value);
    uint32_t count = 0;
    // A failed read is no match, whatever value is expected.
    while (!(ok != 0 && value == expected) && count < maxPolls) {
        qn::os::Sleep(0);
        ok = ReadBit(offset, bit, &value);
        ++count;
    }
    return ok != 0 && value == expected ? 1 : 0;
}

// ======================================================================== helpers

uint32_t CFpga::WriteWord(uint32_t offset, uint32_t value) { return WriteRegister(offset, &value); }

// Differs from WriteBit in how it treats other values: here 2 is cut to its lowest bit and writes
// 0, where WriteBit refuses it and returns 0.
uint32_t CFpga::WriteFieldBit(uint32_t offset, uint32_t bit, uint32_t value) {
    return WriteField(offset, value, bit, 1);
}

// Writes 0, 1, 0. The first write makes sure that the bit really rises, even if it was left set.
// Each step locks on its own, so other register changes can fall between them, and a failed step
// ends the pulse there.
uint32_t CFpga::Pulse(uint32_t offset, uint32_t bit) {
    if (WriteBit(offset, bit, 0) == 0) return 0;
    if (WriteBit(offset, bit, 1) == 0) return 0;
    return WriteBit(offset, bit, 0);
}

// Gives the bit itself, not a success code: a failed read looks like a clear bit.
uint32_t CFpga::StatusBit(uint32_t statusOffset, uint32_t bit) {
    uint32_t set = 0;
    return ReadBit(statusOffset, bit, &set) != 0 ? set : 0;
}

// Channel 0 is the one with a relay bit; for other channels nothing is written and the call still
// succeeds.
uint32_t CFpga::RelayBit(uint32_t channel, uint32_t offset, uint32_t bit, uint32_t value) {
    return channel == 0 ? WriteBit(offset, bit, value) : 1;
}

uint32_t CFpga::IndirectWait() {
    // Reads return 0 without hardware, so the loop below would never see a completion and would
    // run into its timeout.
    if (noHardware_ != 0) return 1;
    const Deadline deadline(kWaitTimeoutMs);
    for (;;) {
        uint32_t done = 0;
        // Any nonzero value ends the wait. A failed read is simply tried again until the deadline.
        if (ReadRegister(kIndirectDone, &done) != 0 && done != 0) return 1;
        if (deadline.Passed()) return 0;
    }
}

// ======================================================================== operation table

uint32_t CFpga::GetRegisterLayout(uint32_t, uint32_t, uint32_t* general, uint32_t* channel0, uint32_t* videoChannel1,
                                  uint32_t* audioChannel1) {
    // These are byte offsets of the control blocks, reported whatever the ids are. Null outputs
    // are skipped. Nothing changes in the object until the values are passed to SetRegisterLayout.
    if (general != nullptr) *general = 16;
    if (channel0 != nullptr) *channel0 = 144;
    if (videoChannel1 != nullptr) *videoChannel1 = 512;
    if (audioChannel1 != nullptr) *audioChannel1 = 768;
    return 1;
}

uint32_t CIoCardFpga::GetRegisterLayout(uint32_t vendorId, uint32_t deviceId, uint32_t* general, uint32_t* channel0,
                                        uint32_t* videoChannel1, uint32_t* audioChannel1) {
    // On the matching card the general and channel 0 blocks trade places: general is at 144 and
    // channel 0 at 16. The channel 1 blocks stay where the base class has them.
    const bool thisCard = vendorId == 0x514E && deviceId == 0x2000;
    if (general != nullptr) *general = thisCard ? 144 : 16;
    if (channel0 != nullptr) *channel0 = thisCard ? 16 : 144;
    if (videoChannel1 != nullptr) *videoChannel1 = 512;
    if (audioChannel1 != nullptr) *audioChannel1 = 768;
    return 1;
}

// Takes the offsets unchecked. The control operations below address their registers through them,
// so set the layout before using those.
uint32_t CFpga::SetRegisterLayout(uint32_t general, uint32_t channel0, uint32_t videoChannel1, uint32_t audioChannel1) {
    general_ = general;
    channel0_ = channel0;
    video1_ = videoChannel1;
    audio1_ = audioChannel1;
    return 1;
}

uint32_t CFpga::NoOperationA() { return 1; }
uint32_t CFpga::NoOperationB() { return 1; }
uint32_t CFpga::GetFieldStatus(uint32_t* value) { return ReadRegister(kFieldStatus, value); }

uint32_t CFpga::SelectInternalSync() { return WriteBit(general_, kGenExternalSync, 0); }
uint32_t CFpga::SelectExternalSyncA() { return WriteBit(general_, kGenExternalSync, 1); }
// The base class has a single external sync setting. B, C and D write nothing and still return 1,
// so success here does not mean that the sync source changed.
uint32_t CFpga::SelectExternalSyncB() { return 1; }
uint32_t CFpga::SelectExternalSyncC() { return 1; }
uint32_t CFpga::SelectExternalSyncD() { return 1; }

// Two bits in different blocks select the sync: external sync and source are 0 and 0 for internal,
// 1 and 0 for A, 1 and 1 for B. Both writes are attempted even if the first fails, and the result
// is 1 only if both succeed.
uint32_t CIoCardFpga::SelectInternalSync() {
    const uint32_t a = WriteBit(general_, kGenExternalSync, 0);
    const uint32_t b = WriteBit(channel0_, kCh0ExternalSyncSource, 0);
    return a != 0 && b != 0 ? 1 : 0;
}

uint32_t CIoCardFpga::SelectExternalSyncA() {
    const uint32_t a = WriteBit(general_, kGenExternalSync, 1);
    const uint32_t b = WriteBit(channel0_, kCh0ExternalSyncSource, 0);
    return a != 0 && b != 0 ? 1 : 0;
}

uint32_t CIoCardFpga::SelectExternalSyncB() {
    const uint32_t a = WriteBit(general_, kGenExternalSync, 1);
    const uint32_t b = WriteBit(channel0_, kCh0ExternalSyncSource, 1);
    return a != 0 && b != 0 ? 1 : 0;
}

uint32_t CFpga::SelectPalTiming() { return WriteBit(general_, kGenNtscTiming, 0); }
uint32_t CFpga::SelectNtscTiming() { return WriteBit(general_, kGenNtscTiming, 1); }
uint32_t CFpga::SetParameterRegister36(uint32_t value) { return WriteRegister(kParameter36, &value); }
uint32_t CFpga::SetParameterRegister44(uint32_t value) { return WriteRegister(kParameter44, &value); }
uint32_t CFpga::SetParameterRegister48(uint32_t value) { return WriteRegister(kParameter48, &value); }
uint32_t CFpga::SetGeneralControlBit3() { return WriteBit(general_, kGenBit3, 1); }
uint32_t CFpga::ClearGeneralControlBit3() { return WriteBit(general_, kGenBit3, 0); }
// This bit is also the channel 0 video capture enable, so the pulse ends with that capture
// switched off, even if it was running before.
uint32_t CFpga::PulseGeneralControlBit2() { return Pulse(general_, kGenVideoCaptureEnable0); }
uint32_t CFpga::IsStatus20Bit0Set() { return StatusBit(kStatus20, 0); }
uint32_t CFpga::GetFpgaVersion(uint32_t* version) { return ReadRegister(kFpgaVersion, version); }
uint32_t CFpga::EnableFieldInterrupt() { return WriteFieldBit(general_, kGenFieldInterruptEnable, 1); }
uint32_t CFpga::DisableFieldInterrupt() { return WriteFieldBit(general_, kGenFieldInterruptEnable, 0); }
uint32_t CFpga::AcknowledgeFieldInterrupt() { return Pulse(general_, kGenFieldInterruptAck); }
uint32_t CFpga::SetGeneralControlBit13() { return WriteBit(general_, kGenBit13, 1); }

// Unlike Pulse, this does not force the bit low first, and it sleeps for 1 ms between setting and
// clearing it.
uint32_t CFpga::PulseGeneralControlBit14() {
    if (WriteBit(general_, kGenBit14Pulse, 1) == 0) return 0;
    qn::os::Sleep(1);
    return WriteBit(general_, kGenBit14Pulse, 0);
}

// Writes the four window values first and then raises and lowers the load bit, so the load comes
// after the complete set. All steps run even if one fails; since each returns 0 or 1, the combined
// result is 1 only when all succeeded.
uint32_t CFpga::LoadDefaultWindow() {
    uint32_t ok = WriteWord(kWindow60, 0);
    ok &= WriteWord(kWindow68, 0);
    ok &= WriteWord(kWindow64, 720);
    ok &= WriteWord(kWindow72, 288);
    ok &= WriteFieldBit(general_, kGenWindowLoad, 1);
    ok &= WriteFieldBit(general_, kGenWindowLoad, 0);
    return ok;
}

uint32_t CFpga::VideoRelayOn(uint32_t channel) { return RelayBit(channel, general_, kGenVideoRelay0, 1); }
uint32_t CFpga::VideoRelayOff(uint32_t channel) { return RelayBit(channel, general_, kGenVideoRelay0, 0); }
// The audio relay bit lives in the codec lines register, not in general control like the video
// relay.
uint32_t CFpga::AudioRelayOn(uint32_t channel) { return RelayBit(channel, kCodecLines, kAudioRelay0, 1); }
uint32_t CFpga::AudioRelayOff(uint32_t channel) { return RelayBit(channel, kCodecLines, kAudioRelay0, 0); }
uint32_t CFpga::IsStatus20Bit1Set() { return StatusBit(kStatus20, 1); }

uint32_t CFpga::SetGeneralControlBit19() { return WriteBit(general_, kGenBit19, 1); }
uint32_t CFpga::ClearGeneralControlBit19() { return WriteBit(general_, kGenBit19, 0); }
uint32_t CFpga::SetParameterRegister40(uint32_t value) { return WriteRegister(kParameter40, &value); }
uint32_t CFpga::SetGeneralControlBit10() { return WriteBit(general_, kGenBit10, 1); }
uint32_t CFpga::ClearGeneralControlBit10() { return WriteBit(general_, kGenBit10, 0); }
uint32_t CFpga::SetGeneralControlBit29() { return WriteBit(general_, kGenBit29, 1); }
uint32_t CFpga::ClearGeneralControlBit29() { return WriteBit(general_, kGenBit29, 0); }
uint32_t CFpga::GetCardType(uint32_t* type) { return ReadRegister(kCardType, type); }

// The two switches have opposite polarity: on is 1 for channel 1 and 0 for channel 0. Any channel
// other than 1 is treated as channel 0.
uint32_t CFpga::SetChannelSwitchOn(uint32_t channel) {
    return channel == 1 ? WriteFieldBit(general_, kGenChannelSwitch1, 1)
                        : WriteFieldBit(general_, kGenChannelSwitch0, 0);
}

uint32_t CFpga::SetChannelSwitchOff(uint32_t channel) {
    return channel == 1 ? WriteFieldBit(general_, kGenChannelSwitch1, 0)
                        : WriteFieldBit(general_, kGenChannelSwitch0, 1);
}

// Reads in steps: address, read command, wait for completion, then data. The data register must
// not be read before the wait has succeeded. The address and data registers are shared with
// WriteIndirectRegister and no lock spans the steps, so callers must keep such sequences from
// overlapping.
uint32_t CFpga::ReadIndirectRegister(uint32_t address, uint32_t* value) {
    // Cleared up front, so the early returns leave 0 behind.
    if (value != nullptr) *value = 0;
    if (WriteWord(kIndirectAddress, address) == 0) return 0;
    if (WriteWord(kIndirectCommand, kIndirectCommandRead) == 0) return 0;
    if (IndirectWait() == 0) return 0;
    uint32_t data = 0;
    const uint32_t ok = ReadRegister(kIndirectData, &data);
    // Just the low byte is passed on: 0x1234 in the data register gives 0x34.
    if (value != nullptr) *value = data & 0xFF;
    return ok;
}

uint32_t CFpga::WriteIndirectRegister(uint32_t address, const uint32_t* value) {
    if (value == nullptr) return 0;
    if (WriteWord(kIndirectAddress, address) == 0) return 0;
    // The data has to be in place before the command is written. Unlike the read, the full word is
    // written without cutting it to a byte.
    if (WriteRegister(kIndirectData, value) == 0) return 0;
    if (WriteWord(kIndirectCommand, kIndirectCommandWrite) == 0) return 0;
    return IndirectWait();
}

uint32_t CFpga::SetChannel0ControlBit4() { return WriteFieldBit(channel0_, kCh0Bit4, 1); }
uint32_t CFpga::ClearChannel0ControlBit4() { return WriteFieldBit(channel0_, kCh0Bit4, 0); }
uint32_t CFpga::SetVideoSourceRoute(uint32_t, uint32_t) { return 1; }
uint32_t CFpga::ApplyChannelSettingA(uint32_t, uint32_t) { return 1; }
uint32_t CFpga::SetVideoOutputRoute(uint32_t, uint32_t) { return 1; }
uint32_t CFpga::ApplyChannelSettingB(uint32_t, uint32_t) { return 1; }
uint32_t CFpga::NoOperationC(uint32_t) { return 1; }

// ---- capture enables

uint32_t CFpga::StopVideoCapture(uint32_t channel) {
    // Any channel other than 1 means channel 0; there is no range check.
    return channel == 1 ? StopVideoCaptureChannel1() : StopVideoCaptureChannel0();
}
uint32_t CFpga::StopVideoCaptureChannel0() { return WriteBit(general_, kGenVideoCaptureEnable0, 0); }
// The channel 1 enable sits in its own video block, while the one for channel 0 is a bit of
// general control.
uint32_t CFpga::StopVideoCaptureChannel1() { return WriteBit(video1_, kV1VideoCaptureEnable, 0); }
uint32_t CFpga::StartVideoCapture(uint32_t channel) {
    return channel == 1 ? StartVideoCaptureChannel1() : StartVideoCaptureChannel0();
}
uint32_t CFpga::StartVideoCaptureChannel0() { return WriteBit(general_, kGenVideoCaptureEnable0, 1); }
uint32_t CFpga::StartVideoCaptureChannel1() { return WriteBit(video1_, kV1VideoCaptureEnable, 1); }
// The channel argument is ignored here and in the setter below: one bit serves whatever channel is
// passed.
uint32_t CFpga::ClearGeneralControlBit11(uint32_t) { return WriteBit(general_, kGenBit11, 0); }
uint32_t CFpga::SetGeneralControlBit11(uint32_t) { return WriteBit(general_, kGenBit11, 1); }
uint32_t CFpga::StopAudioCapture(uint32_t channel) {
    return channel == 1 ? StopAudioCaptureChannel1() : StopAudioCaptureChannel0();
}
// For audio, channel 0 is enabled in the channel 0 block and channel 1 in its own audio block, so
// neither touches general control.
uint32_t CFpga::StopAudioCaptureChannel0() { return WriteBit(channel0_, kCh0AudioCaptureEnable, 0); }
uint32_t CFpga::StopAudioCaptureChannel1() { return WriteBit(audio1_, kA1AudioCaptureEnable, 0); }
uint32_t CFpga::StartAudioCapture(uint32_t channel) {
    return channel == 1 ? StartAudioCaptureChannel1() : StartAudioCaptureChannel0();
}
uint32_t CFpga::StartAudioCaptureChannel0() { return WriteBit(channel0_, kCh0AudioCaptureEnable, 1); }
uint32_t CFpga::StartAudioCaptureChannel1() { return WriteBit(audio1_, kA1AudioCaptureEnable, 1); }

// Values above 1 report success here, where WriteBit itself would return 0.
uint32_t CFpga::SetChannel0ControlBit23(uint32_t value) {
    if (value > 1) return 1;  // another value writes nothing
    return WriteBit(channel0_, kCh0Bit23, value);
}

uint32_t CFpga::NoOperationD() { return 1; }

// ---- the rest of the table

uint32_t CFpga::SetChannel0ControlBit19() { return WriteBit(channel0_, kCh0Bit19, 1); }
uint32_t CFpga::ClearChannel0ControlBit19() { return WriteBit(channel0_, kCh0Bit19, 0); }

// Writes two patterns in turn to the scratch register and reads each back. They are complements,
// so every bit is checked both as 0 and as 1. The first mismatch ends the test with 0. Without
// hardware reads give 0, so the test fails in its first round. After a pass the scratch register
// holds the second pattern.
uint32_t CFpga::TestRegisterAccess() {
    constexpr uint32_t kPatternA = 0x55AA55AA;
    constexpr uint32_t kPatternB = 0xAA55AA55;
    for (int round = 0; round < 10000; ++round) {
        // Preset to the other pattern, so a read that delivers nothing cannot pass for a match.
        uint32_t word = kPatternB;
        WriteWord(kScratch, kPatternA);
        ReadRegister(kScratch, &word);
        if (word != kPatternA) return 0;
        word = kPatternA;
        WriteWord(kScratch, kPatternB);
        ReadRegister(kScratch, &word);
        if (word != kPatternB) return 0;
    }
    return 1;
}

uint32_t CFpga::GetParameterRegister36(uint32_t* value) { return ReadRegister(kParameter36, value); }
uint32_t CFpga::GetStatusRegister20(uint32_t* value) { return ReadRegister(kStatus20, value); }

// ======================================================================== non-virtual members

uint32_t CIoCardFpga::ReadLatchedCounterLow(uint32_t* value) {
    // The latch pulse must come before the read. The read is made even if the pulse failed, so the
    // value counts only when the result is 1.
    const uint32_t latched = Pulse(general_, kGenCounterLatch);
    const uint32_t read = ReadRegister(kLatchedCounterLow, value);
    return latched != 0 && read != 0 ? 1 : 0;
}

// One pulse comes before both reads, so the halves are read once, without the repeated comparison
// of ReadRegister64Stable.
uint32_t CIoCardFpga::ReadLatchedCounter(uint64_t* value) {
    const uint32_t latched = Pulse(general_, kGenCounterLatch);
    uint32_t low = 0, high = 0;
    // The high half is read only if the low one succeeded. A half that could not be read counts as
    // 0, so check the result before using the value.
    const uint32_t read = ReadRegister(kLatchedCounterLow, &low) != 0 && ReadRegister(kLatchedCounterHigh, &high) != 0;
    if (value != nullptr) *value = (static_cast<uint64_t>(high) << 32) | low;
    return latched != 0 && read != 0 ? 1 : 0;
}

uint32_t CIoCardFpga::GetRegister244(uint32_t* value) { return ReadRegister(kStatus244, value); }
uint32_t CIoCardFpga::GetRegister364(uint32_t* value) { return ReadRegister(kStatus364, value); }
uint32_t CIoCardFpga::GetRegister20(uint32_t* value) { return ReadRegister(kStatus20, value); }

// A plain read without the mutex. Without hardware it succeeds and gives 0, so a serial number of
// 0 does not prove that a card answered.
uint32_t CVq8800ioFpga::GetSerialNumber(uint32_t* serial) { return ReadRegister(kSerialNumber, serial); }
