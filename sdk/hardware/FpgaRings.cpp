// The FPGA's capture and playback rings: the playback request handshakes, the
// ring flags, the read and write indices, frame counts and frame times of the
// video and audio rings, their commits, and the bounded waits for the capture
// read acknowledge.
#include "platform/os/Os.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaDeadline.h"

using namespace qn::fpga;

namespace {

// Drives the eight-slot capture and playback rings of two video and two audio channels through
// register reads and writes. The public operations pick a channel, and the channel variants only
// supply register offsets and bit numbers to a few shared helpers that do the real work. Ring
// state comes from one status word per ring, holding flags and both indices. Capture raises a
// request, waits for the acknowledge and clears the request through separate calls, while playback
// runs that whole handshake in one blocking call. Frame times travel as 64-bit values split over a
// low and a high register.
constexpr uint32_t Bit(uint32_t bit) { return 1u << (bit % 32); }

}  // namespace

// ======================================================================== ring helpers

uint32_t CFpga::ReadStatusValue(uint32_t statusOffset, uint32_t (*extract)(uint32_t), uint32_t* out) {
    // Reads the status register once and hands that single word to the extractor, so flags and
    // indices used in one result belong to the same moment. The return value reports the register
    // read, not the extracted value, so a caller must check it to tell a failed read from an empty
    // ring. A null out pointer is accepted and just drops the value.
    uint32_t status = 0;
    const uint32_t ok = ReadRegister(statusOffset, &status);  // a failed read gives 0: no frames, no slots
    if (out != nullptr) *out = extract(status);
    return ok;
}

// Takes bits 15-8 of the status word and limits them to the last slot, so callers can use the
// result as a slot number from 0 to 7. For example, 0x0302 gives 3, while a field of 0xFF gives 7.
uint32_t CFpga::StatusReadIndex(uint32_t status) {
    const uint32_t index = (status >> kStatusReadIndexShift) & 0xFF;
    return index >= kRingSlots ? kRingSlots - 1 : index;
}

// Works like StatusReadIndex on bits 7-0: 0x0302 gives 2. The limit matters to the count helpers
// too, because their modulo arithmetic expects both indices to be below kRingSlots.
uint32_t CFpga::StatusWriteIndex(uint32_t status) {
    const uint32_t index = (status >> kStatusWriteIndexShift) & 0xFF;
    return index >= kRingSlots ? kRingSlots - 1 : index;
}

// Counts the captured frames not yet read, from 0 to 8. The distance runs from the read index up
// to the write index, since capture fills at the write side and software drains at the read side.
uint32_t CFpga::CaptureFramesWaiting(uint32_t status) {
    // Equal indices can mean a full or an empty ring, and the modulo below yields 0 for both, so
    // the full flag has to be tested before the arithmetic. Without this line a full ring with
    // both indices at 3 would report no frames.
    if ((status & Bit(kStatusFull)) != 0) return kRingSlots;
    if ((status & Bit(kStatusEmpty)) != 0) return 0;
    // Adding kRingSlots before subtracting keeps the difference from going below zero when the
    // write index has wrapped. With write 2 and read 6 this is (2 + 8 - 6) % 8 = 4 frames, in
    // slots 6, 7, 0 and 1.
    return (StatusWriteIndex(status) + kRingSlots - StatusReadIndex(status)) % kRingSlots;
}

// Mirrors CaptureFramesWaiting for playback, where software is the writer: the free space runs
// from the write index up to the read index. If both flags were set, the full flag would win and
// the answer would be 0, so no slot is offered for writing.
uint32_t CFpga::PlaybackFreeSlots(uint32_t status) {
    if ((status & Bit(kStatusFull)) != 0) return 0;
    if ((status & Bit(kStatusEmpty)) != 0) return kRingSlots;
    // With read 1 and write 6 this is (1 + 8 - 6) % 8 = 3 free slots: 6, 7 and 0. Equal indices
    // without either flag give 0, which also holds for an all-zero status word.
    return (StatusReadIndex(status) + kRingSlots - StatusWriteIndex(status)) % kRingSlots;
}

// Runs a complete playback handshake: raise the request bit, poll the ring's acknowledge flag,
// lower the request. It blocks the calling thread for up to about kWaitTimeoutMs when the card
// does not answer. The result is 1 or 0 style: non-zero needs both an acknowledge and a successful
// final write.
uint32_t CFpga::PlaybackRequest(uint32_t controlOffset, uint32_t bit, uint32_t statusOffset) {
    // The bit is written low before it is raised, so the register sees a fresh 0-to-1 change even
    // if an earlier request was still standing.
    if (WriteBit(controlOffset, bit, 0) == 0) return 0;
    if (WriteBit(controlOffset, bit, 1) == 0) return 0;
    uint32_t acknowledged = 1;  // without hardware the wait counts as answered
    if (noHardware_ == 0) {
        const Deadline deadline(kWaitTimeoutMs);
        // The flag is sampled once before the loop, so a card that answers at once costs no sleep.
        acknowledged = StatusBit(statusOffset, kStatusAcknowledged);
        while (acknowledged == 0 && !deadline.Passed()) {
            // The flag is read again after each sleep and tested ahead of the deadline, so an
            // acknowledge that arrives during the last sleep still counts.
            qn::os::Sleep(1);
            acknowledged = StatusBit(statusOffset, kStatusAcknowledged);
        }
    }
    // The request is lowered in any case, so that an unanswered one is not left raised.
    const uint32_t lowered = WriteBit(controlOffset, bit, 0);
    // A timeout returns 0 even when lowering the bit worked; with an acknowledge, the outcome of
    // that last write decides.
    return acknowledged != 0 ? lowered : 0;
}

// Polls the acknowledge flag until it is set (1) or the limit has passed (0). It does not touch
// the request bit: the caller raises it beforehand and clears it afterwards, also after a timeout.
// Without hardware it reports success at once.
uint32_t CFpga::WaitAcknowledge(uint32_t statusOffset, uint32_t limitMs) {
    if (noHardware_ != 0) return 1;
    const Deadline deadline(limitMs);
    for (;;) {
        // The flag is tested before the deadline, so even a limit of 0 ms gets one look at the
        // register.
        if (StatusBit(statusOffset, kStatusAcknowledged) != 0) return 1;
        if (deadline.Passed()) return 0;
        // A zero sleep asks for no added delay, so this loop polls much more tightly than the 1 ms
        // steps of PlaybackRequest, at the price of more processor time while waiting.
        qn::os::Sleep(0);
    }
}

// Reads the full 64-bit capture time of one slot and converts it from card ticks to 100 ns units.
// With 10 us ticks, one tick corresponds to 100 of those units.
uint32_t CFpga::CaptureTime(uint32_t lowBase, uint32_t highBase, uint32_t slot, int64_t* time) {
    // An out-of-range slot is replaced by slot 0 and the call can still succeed, so the caller
    // gets the time of a different frame rather than an error. CaptureTimeLow treats the same
    // input differently.
    if (slot >= kRingSlots) slot = 0;
    uint64_t ticks = 0;
    // The registers of a slot lie 4 bytes apart. For video channel 0 and slot 3 the low word is at
    // 156 + 12 = 168 and the high word at 280 + 12 = 292.
    const uint32_t ok = ReadRegister64Stable(lowBase + 4 * slot, highBase + 4 * slot, &ticks);
    if (time != nullptr) *time = CardTicksTo100ns(ticks);
    return ok;
}

// Gives only the low word, in raw card ticks and not in the 100 ns units of CaptureTime, so the
// two results must not be mixed. At 10 us per tick the low word wraps after 2^32 ticks, a little
// under 12 hours, so it suits differences between nearby frames.
uint32_t CFpga::CaptureTimeLow(uint32_t lowBase, uint32_t slot, uint32_t* time) {
    // A slot of 8 or more yields time 0 together with the success value 1, without any register
    // access, so the return value does not reveal a bad slot.
    if (slot >= kRingSlots) {
        if (time != nullptr) *time = 0;
        return 1;
    }
    return ReadRegister(lowBase + 4 * slot, time);
}

// Reads a running playback clock, which is a single register pair with no slot index, and converts
// it to 100 ns units. The time is stored even if the read failed, so the return value decides
// whether it may be used.
uint32_t CFpga::PlaybackTime(uint32_t lowOffset, uint32_t highOffset, int64_t* time) {
    uint64_t ticks = 0;
    const uint32_t ok = ReadRegister64Stable(lowOffset, highOffset, &ticks);
    if (time != nullptr) *time = CardTicksTo100ns(ticks);
    return ok;
}

// Converts a time in 100 ns units to card ticks and writes it as two words, low first. The
// registers describe the next frame to be committed, so this has to run before the matching commit
// call.
uint32_t CFpga::SetPlaybackTime(uint32_t lowOffset, uint32_t highOffset, int64_t time) {
    const int64_t ticks = Time100nsToCardTicks(time);
    // A tick count of 0x100000005 is split into low word 5 and high word 1. The high word is
    // written even when the low write fails, and both must succeed for a result of 1.
    const uint32_t low = WriteWord(lowOffset, static_cast<uint32_t>(ticks));
    const uint32_t high = WriteWord(highOffset, static_cast<uint32_t>(ticks >> 32));
    return low != 0 && high != 0 ? 1 : 0;
}

// ======================================================================== ring operations

// ---- playback request handshakes

uint32_t CFpga::RequestAudioPlayback(uint32_t channel) {
    // Here and in the other channel selectors only the value 1 means channel 1. Every other
    // number, such as 2, falls through to channel 0 without an error.
    return channel == 1 ? RequestAudioPlaybackChannel1() : RequestAudioPlaybackChannel0();
}
uint32_t CFpga::RequestAudioPlaybackChannel0() {
    // Channel 0 keeps its audio and video bits together in the channel0_ register, whereas channel
    // 1 has separate registers for video (video1_) and audio (audio1_).
    return PlaybackRequest(channel0_, kCh0AudioPlaybackRequest, kAudioPlaybackStatus0);
}
uint32_t CFpga::RequestAudioPlaybackChannel1() {
    // The audio bit numbers are the same for both channels, so only the register offset tells them
    // apart. Passing channel0_ here would compile and raise the request of channel 0.
    return PlaybackRequest(audio1_, kA1AudioPlaybackRequest, kAudioPlaybackStatus1);
}
uint32_t CFpga::RequestVideoPlayback(uint32_t channel) {
    return channel == 1 ? RequestVideoPlaybackChannel1() : RequestVideoPlaybackChannel0();
}
uint32_t CFpga::RequestVideoPlaybackChannel0() {
    return PlaybackRequest(channel0_, kCh0VideoPlaybackRequest, kVideoPlaybackStatus0);
}
uint32_t CFpga::RequestVideoPlaybackChannel1() {
    // The video bit numbers do differ between channels: the playback request is bit 6 in channel0_
    // but bit 3 in video1_. Register and bit constant must therefore be changed as a pair.
    return PlaybackRequest(video1_, kV1VideoPlaybackRequest, kVideoPlaybackStatus1);
}

// ---- ring flags

uint32_t CFpga::IsAudioCaptureBufferFull(uint32_t channel) {
    // Each flag query performs its own status read, so asking for full and then for empty may see
    // two different moments. Where both matter, the frame count or free count takes them from one
    // status word.
    return channel == 1 ? IsAudioCaptureBufferFullChannel1() : IsAudioCaptureBufferFullChannel0();
}
uint32_t CFpga::IsAudioCaptureBufferFullChannel0() { return StatusBit(kAudioCaptureStatus0, kStatusFull); }
uint32_t CFpga::IsAudioCaptureBufferFullChannel1() { return StatusBit(kAudioCaptureStatus1, kStatusFull); }
uint32_t CFpga::IsAudioCaptureBufferEmpty(uint32_t channel) {
    return channel == 1 ? IsAudioCaptureBufferEmptyChannel1() : IsAudioCaptureBufferEmptyChannel0();
}
uint32_t CFpga::IsAudioCaptureBufferEmptyChannel0() { return StatusBit(kAudioCaptureStatus0, kStatusEmpty); }
uint32_t CFpga::IsAudioCaptureBufferEmptyChannel1() { return StatusBit(kAudioCaptureStatus1, kStatusEmpty); }
uint32_t CFpga::IsAudioPlaybackBufferFull(uint32_t channel) {
    // On a playback ring full means that software has no slot left to write, while on a capture
    // ring it means that all eight slots hold unread frames.
    return channel == 1 ? IsAudioPlaybackBufferFullChannel1() : IsAudioPlaybackBufferFullChannel0();
}
uint32_t CFpga::IsAudioPlaybackBufferFullChannel0() { return StatusBit(kAudioPlaybackStatus0, kStatusFull); }
uint32_t CFpga::IsAudioPlaybackBufferFullChannel1() { return StatusBit(kAudioPlaybackStatus1, kStatusFull); }
uint32_t CFpga::IsAudioPlaybackBufferEmpty(uint32_t channel) {
    return channel == 1 ? IsAudioPlaybackBufferEmptyChannel1() : IsAudioPlaybackBufferEmptyChannel0();
}
uint32_t CFpga::IsAudioPlaybackBufferEmptyChannel0() { return StatusBit(kAudioPlaybackStatus0, kStatusEmpty); }
uint32_t CFpga::IsAudioPlaybackBufferEmptyChannel1() { return StatusBit(kAudioPlaybackStatus1, kStatusEmpty); }
uint32_t CFpga::IsVideoCaptureBufferFull(uint32_t channel) {
    return channel == 1 ? IsVideoCaptureBufferFullChannel1() : IsVideoCaptureBufferFullChannel0();
}
uint32_t CFpga::IsVideoCaptureBufferFullChannel0() { return StatusBit(kVideoCaptureStatus0, kStatusFull); }
uint32_t CFpga::IsVideoCaptureBufferFullChannel1() { return StatusBit(kVideoCaptureStatus1, kStatusFull); }
uint32_t CFpga::IsVideoCaptureBufferEmpty(uint32_t channel) {
    return channel == 1 ? IsVideoCaptureBufferEmptyChannel1() : IsVideoCaptureBufferEmptyChannel0();
}
uint32_t CFpga::IsVideoCaptureBufferEmptyChannel0() { return StatusBit(kVideoCaptureStatus0, kStatusEmpty); }
uint32_t CFpga::IsVideoCaptureBufferEmptyChannel1() { return StatusBit(kVideoCaptureStatus1, kStatusEmpty); }
uint32_t CFpga::IsVideoPlaybackBufferFull(uint32_t channel) {
    return channel == 1 ? IsVideoPlaybackBufferFullChannel1() : IsVideoPlaybackBufferFullChannel0();
}
uint32_t CFpga::IsVideoPlaybackBufferFullChannel0() { return StatusBit(kVideoPlaybackStatus0, kStatusFull); }
uint32_t CFpga::IsVideoPlaybackBufferFullChannel1() { return StatusBit(kVideoPlaybackStatus1, kStatusFull); }
uint32_t CFpga::IsVideoPlaybackBufferEmpty(uint32_t channel) {
    return channel == 1 ? IsVideoPlaybackBufferEmptyChannel1() : IsVideoPlaybackBufferEmptyChannel0();
}
uint32_t CFpga::IsVideoPlaybackBufferEmptyChannel0() { return StatusBit(kVideoPlaybackStatus0, kStatusEmpty); }
uint32_t CFpga::IsVideoPlaybackBufferEmptyChannel1() { return StatusBit(kVideoPlaybackStatus1, kStatusEmpty); }

// ---- video capture ring

uint32_t CFpga::SetVideoCaptureReadRequest(uint32_t channel) {
    // Only raises the request bit and returns at once. The acknowledge is awaited separately, with
    // IsVideoCaptureReadAcknowledged or WaitVideoCaptureReadAcknowledged, and the bit stays up
    // until the clear call lowers it.
    return channel == 1 ? SetVideoCaptureReadRequestChannel1() : SetVideoCaptureReadRequestChannel0();
}
uint32_t CFpga::SetVideoCaptureReadRequestChannel0() { return WriteBit(channel0_, kCh0VideoCaptureRequest, 1); }
uint32_t CFpga::SetVideoCaptureReadRequestChannel1() { return WriteBit(video1_, kV1VideoCaptureRequest, 1); }
uint32_t CFpga::ClearVideoCaptureReadRequest(uint32_t channel) {
    return channel == 1 ? ClearVideoCaptureReadRequestChannel1() : ClearVideoCaptureReadRequestChannel0();
}
uint32_t CFpga::ClearVideoCaptureReadRequestChannel0() { return WriteBit(channel0_, kCh0VideoCaptureRequest, 0); }
uint32_t CFpga::ClearVideoCaptureReadRequestChannel1() { return WriteBit(video1_, kV1VideoCaptureRequest, 0); }
uint32_t CFpga::IsVideoCaptureReadAcknowledged(uint32_t channel) {
    return channel == 1 ? IsVideoCaptureReadAcknowledgedChannel1() : IsVideoCaptureReadAcknowledgedChannel0();
}
uint32_t CFpga::IsVideoCaptureReadAcknowledgedChannel0() {
    // Takes a single sample without waiting. Without hardware it answers 1, matching
    // WaitAcknowledge, so that callers polling this method do not loop forever.
    return noHardware_ != 0 ? 1 : StatusBit(kVideoCaptureStatus0, kStatusAcknowledged);
}
uint32_t CFpga::IsVideoCaptureReadAcknowledgedChannel1() {
    return noHardware_ != 0 ? 1 : StatusBit(kVideoCaptureStatus1, kStatusAcknowledged);
}
uint32_t CFpga::GetVideoCaptureReadNo(uint32_t* slot, uint32_t channel) {
    // The slot number is already limited to 0-7, so it can be passed straight to
    // GetVideoCaptureFrameTime or its low-word variant.
    return channel == 1 ? GetVideoCaptureReadNoChannel1(slot) : GetVideoCaptureReadNoChannel0(slot);
}
uint32_t CFpga::GetVideoCaptureReadNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kVideoCaptureStatus0, StatusReadIndex, slot);
}
uint32_t CFpga::GetVideoCaptureReadNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kVideoCaptureStatus1, StatusReadIndex, slot);
}
uint32_t CFpga::GetVideoCaptureWriteNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetVideoCaptureWriteNoChannel1(slot) : GetVideoCaptureWriteNoChannel0(slot);
}
uint32_t CFpga::GetVideoCaptureWriteNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kVideoCaptureStatus0, StatusWriteIndex, slot);
}
uint32_t CFpga::GetVideoCaptureWriteNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kVideoCaptureStatus1, StatusWriteIndex, slot);
}
uint32_t CFpga::GetVideoCaptureFrameCount(uint32_t* count, uint32_t channel) {
    return channel == 1 ? GetVideoCaptureFrameCountChannel1(count) : GetVideoCaptureFrameCountChannel0(count);
}
uint32_t CFpga::GetVideoCaptureFrameCountChannel0(uint32_t* count) {
    // The count helper is passed as a function pointer, which lets ReadStatusValue serve indices,
    // capture counts and free counts with the same read and error handling.
    return ReadStatusValue(kVideoCaptureStatus0, CaptureFramesWaiting, count);
}
uint32_t CFpga::GetVideoCaptureFrameCountChannel1(uint32_t* count) {
    return ReadStatusValue(kVideoCaptureStatus1, CaptureFramesWaiting, count);
}
uint32_t CFpga::GetVideoCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) {
    return channel == 1 ? GetVideoCaptureFrameTimeChannel1(slot, time) : GetVideoCaptureFrameTimeChannel0(slot, time);
}
uint32_t CFpga::GetVideoCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) {
    return channel == 1 ? GetVideoCaptureFrameTimeLowChannel1(slot, time)
                        : GetVideoCaptureFrameTimeLowChannel0(slot, time);
}
uint32_t CFpga::GetVideoCaptureFrameTimeChannel0(uint32_t slot, int64_t* time) {
    return CaptureTime(kVideoCaptureTimeLow0, kVideoCaptureTimeHigh0, slot, time);
}
uint32_t CFpga::GetVideoCaptureFrameTimeLowChannel0(uint32_t slot, uint32_t* time) {
    return CaptureTimeLow(kVideoCaptureTimeLow0, slot, time);
}
uint32_t CFpga::GetVideoCaptureFrameTimeChannel1(uint32_t slot, int64_t* time) {
    return CaptureTime(kVideoCaptureTimeLow1, kVideoCaptureTimeHigh1, slot, time);
}
uint32_t CFpga::GetVideoCaptureFrameTimeLowChannel1(uint32_t slot, uint32_t* time) {
    return CaptureTimeLow(kVideoCaptureTimeLow1, slot, time);
}
uint32_t CFpga::CommitVideoCaptureRead(uint32_t channel) {
    return channel == 1 ? CommitVideoCaptureReadChannel1() : CommitVideoCaptureReadChannel0();
}
// The commit bit is pulsed rather than set and left, unlike the request bit, which has separate
// set and clear calls.
uint32_t CFpga::CommitVideoCaptureReadChannel0() { return Pulse(channel0_, kCh0VideoCaptureCommit); }
uint32_t CFpga::CommitVideoCaptureReadChannel1() { return Pulse(video1_, kV1VideoCaptureCommit); }

// ---- video playback ring

uint32_t CFpga::GetVideoPlaybackTime(int64_t* time, uint32_t channel) {
    // Both channel variants read the same clock registers, so the channel argument does not change
    // which clock is returned.
    return channel == 1 ? GetVideoPlaybackTimeChannel1(time) : GetVideoPlaybackTimeChannel0(time);
}
uint32_t CFpga::GetVideoPlaybackTimeChannel0(int64_t* time) {
    return PlaybackTime(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, time);
}
uint32_t CFpga::GetVideoPlaybackTimeChannel1(int64_t* time) {
    return PlaybackTime(kVideoPlaybackClockLow, kVideoPlaybackClockHigh, time);
}
uint32_t CFpga::GetVideoPlaybackReadNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetVideoPlaybackReadNoChannel1(slot) : GetVideoPlaybackReadNoChannel0(slot);
}
uint32_t CFpga::GetVideoPlaybackReadNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kVideoPlaybackStatus0, StatusReadIndex, slot);
}
uint32_t CFpga::GetVideoPlaybackReadNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kVideoPlaybackStatus1, StatusReadIndex, slot);
}
uint32_t CFpga::GetVideoPlaybackWriteNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetVideoPlaybackWriteNoChannel1(slot) : GetVideoPlaybackWriteNoChannel0(slot);
}
uint32_t CFpga::GetVideoPlaybackWriteNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kVideoPlaybackStatus0, StatusWriteIndex, slot);
}
uint32_t CFpga::GetVideoPlaybackWriteNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kVideoPlaybackStatus1, StatusWriteIndex, slot);
}
uint32_t CFpga::GetVideoPlaybackFreeCount(uint32_t* count, uint32_t channel) {
    return channel == 1 ? GetVideoPlaybackFreeCountChannel1(count) : GetVideoPlaybackFreeCountChannel0(count);
}
uint32_t CFpga::GetVideoPlaybackFreeCountChannel0(uint32_t* count) {
    // Playback rings use PlaybackFreeSlots and not CaptureFramesWaiting. Swapping the two would
    // report the occupied slots as free ones.
    return ReadStatusValue(kVideoPlaybackStatus0, PlaybackFreeSlots, count);
}
uint32_t CFpga::GetVideoPlaybackFreeCountChannel1(uint32_t* count) {
    return ReadStatusValue(kVideoPlaybackStatus1, PlaybackFreeSlots, count);
}
uint32_t CFpga::SetVideoPlaybackFrameTime(int64_t time, uint32_t channel) {
    return channel == 1 ? SetVideoPlaybackFrameTimeChannel1(time) : SetVideoPlaybackFrameTimeChannel0(time);
}
uint32_t CFpga::SetVideoPlaybackFrameTimeLow(uint32_t value, uint32_t channel) {
    // The value goes to the register unconverted, so it must already be in card ticks. The high
    // word keeps whatever was written last. Both parameters are uint32_t, so the compiler does not
    // notice if value and channel are swapped.
    return channel == 1 ? SetVideoPlaybackFrameTimeLowChannel1(value) : SetVideoPlaybackFrameTimeLowChannel0(value);
}
uint32_t CFpga::SetVideoPlaybackFrameTimeChannel0(int64_t time) {
    return SetPlaybackTime(kVideoPlaybackTimeLow0, kVideoPlaybackTimeHigh0, time);
}
uint32_t CFpga::SetVideoPlaybackFrameTimeLowChannel0(uint32_t value) {
    return WriteWord(kVideoPlaybackTimeLow0, value);
}
uint32_t CFpga::SetVideoPlaybackFrameTimeChannel1(int64_t time) {
    return SetPlaybackTime(kVideoPlaybackTimeLow1, kVideoPlaybackTimeHigh1, time);
}
uint32_t CFpga::SetVideoPlaybackFrameTimeLowChannel1(uint32_t value) {
    return WriteWord(kVideoPlaybackTimeLow1, value);
}
uint32_t CFpga::CommitVideoPlaybackFrame(uint32_t channel) {
    return channel == 1 ? CommitVideoPlaybackFrameChannel1() : CommitVideoPlaybackFrameChannel0();
}
uint32_t CFpga::CommitVideoPlaybackFrameChannel0() { return Pulse(channel0_, kCh0VideoPlaybackCommit); }
uint32_t CFpga::CommitVideoPlaybackFrameChannel1() { return Pulse(video1_, kV1VideoPlaybackCommit); }

// ---- audio capture ring

uint32_t CFpga::SetAudioCaptureReadRequest(uint32_t channel) {
    // Follows the same request, acknowledge and clear sequence as video capture, but with the
    // audio bits and status registers, so an audio read and a video read on one channel are
    // acknowledged independently.
    return channel == 1 ? SetAudioCaptureReadRequestChannel1() : SetAudioCaptureReadRequestChannel0();
}
uint32_t CFpga::SetAudioCaptureReadRequestChannel0() { return WriteBit(channel0_, kCh0AudioCaptureRequest, 1); }
uint32_t CFpga::SetAudioCaptureReadRequestChannel1() { return WriteBit(audio1_, kA1AudioCaptureRequest, 1); }
uint32_t CFpga::ClearAudioCaptureReadRequest(uint32_t channel) {
    return channel == 1 ? ClearAudioCaptureReadRequestChannel1() : ClearAudioCaptureReadRequestChannel0();
}
uint32_t CFpga::ClearAudioCaptureReadRequestChannel0() { return WriteBit(channel0_, kCh0AudioCaptureRequest, 0); }
uint32_t CFpga::ClearAudioCaptureReadRequestChannel1() { return WriteBit(audio1_, kA1AudioCaptureRequest, 0); }
uint32_t CFpga::IsAudioCaptureReadAcknowledged(uint32_t channel) {
    return channel == 1 ? IsAudioCaptureReadAcknowledgedChannel1() : IsAudioCaptureReadAcknowledgedChannel0();
}
uint32_t CFpga::IsAudioCaptureReadAcknowledgedChannel0() {
    // As for video, a missing card counts as acknowledged, which keeps polling callers from
    // waiting for an answer that cannot come.
    return noHardware_ != 0 ? 1 : StatusBit(kAudioCaptureStatus0, kStatusAcknowledged);
}
uint32_t CFpga::IsAudioCaptureReadAcknowledgedChannel1() {
    return noHardware_ != 0 ? 1 : StatusBit(kAudioCaptureStatus1, kStatusAcknowledged);
}
uint32_t CFpga::GetAudioCaptureReadNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureReadNoChannel1(slot) : GetAudioCaptureReadNoChannel0(slot);
}
uint32_t CFpga::GetAudioCaptureReadNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kAudioCaptureStatus0, StatusReadIndex, slot);
}
uint32_t CFpga::GetAudioCaptureReadNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kAudioCaptureStatus1, StatusReadIndex, slot);
}
uint32_t CFpga::GetAudioCaptureWriteNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureWriteNoChannel1(slot) : GetAudioCaptureWriteNoChannel0(slot);
}
uint32_t CFpga::GetAudioCaptureWriteNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kAudioCaptureStatus0, StatusWriteIndex, slot);
}
uint32_t CFpga::GetAudioCaptureWriteNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kAudioCaptureStatus1, StatusWriteIndex, slot);
}
uint32_t CFpga::GetAudioCaptureFrameCount(uint32_t* count, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureFrameCountChannel1(count) : GetAudioCaptureFrameCountChannel0(count);
}
uint32_t CFpga::GetAudioCaptureFrameCountChannel0(uint32_t* count) {
    return ReadStatusValue(kAudioCaptureStatus0, CaptureFramesWaiting, count);
}
uint32_t CFpga::GetAudioCaptureFrameCountChannel1(uint32_t* count) {
    return ReadStatusValue(kAudioCaptureStatus1, CaptureFramesWaiting, count);
}
uint32_t CFpga::GetAudioCaptureFrameTime(uint32_t slot, int64_t* time, uint32_t channel) {
    // Inherits the slot handling of CaptureTime, where a slot above 7 reads slot 0, while the
    // low-word variant below reports 0 for such a slot.
    return channel == 1 ? GetAudioCaptureFrameTimeChannel1(slot, time) : GetAudioCaptureFrameTimeChannel0(slot, time);
}
uint32_t CFpga::GetAudioCaptureFrameTimeLow(uint32_t slot, uint32_t* time, uint32_t channel) {
    return channel == 1 ? GetAudioCaptureFrameTimeLowChannel1(slot, time)
                        : GetAudioCaptureFrameTimeLowChannel0(slot, time);
}
uint32_t CFpga::GetAudioCaptureFrameTimeChannel0(uint32_t slot, int64_t* time) {
    return CaptureTime(kAudioCaptureTimeLow0, kAudioCaptureTimeHigh0, slot, time);
}
uint32_t CFpga::GetAudioCaptureFrameTimeLowChannel0(uint32_t slot, uint32_t* time) {
    return CaptureTimeLow(kAudioCaptureTimeLow0, slot, time);
}
uint32_t CFpga::GetAudioCaptureFrameTimeChannel1(uint32_t slot, int64_t* time) {
    return CaptureTime(kAudioCaptureTimeLow1, kAudioCaptureTimeHigh1, slot, time);
}
uint32_t CFpga::GetAudioCaptureFrameTimeLowChannel1(uint32_t slot, uint32_t* time) {
    return CaptureTimeLow(kAudioCaptureTimeLow1, slot, time);
}
uint32_t CFpga::CommitAudioCaptureRead(uint32_t channel) {
    return channel == 1 ? CommitAudioCaptureReadChannel1() : CommitAudioCaptureReadChannel0();
}
uint32_t CFpga::CommitAudioCaptureReadChannel0() { return Pulse(channel0_, kCh0AudioCaptureCommit); }
uint32_t CFpga::CommitAudioCaptureReadChannel1() { return Pulse(audio1_, kA1AudioCaptureCommit); }

// ---- audio playback ring

uint32_t CFpga::GetAudioPlaybackTime(int64_t* time, uint32_t channel) {
    // Audio has its own clock pair, apart from the video clock, but again one pair serves both
    // channels.
    return channel == 1 ? GetAudioPlaybackTimeChannel1(time) : GetAudioPlaybackTimeChannel0(time);
}
uint32_t CFpga::GetAudioPlaybackTimeChannel0(int64_t* time) {
    return PlaybackTime(kAudioPlaybackClockLow, kAudioPlaybackClockHigh, time);
}
uint32_t CFpga::GetAudioPlaybackTimeChannel1(int64_t* time) {
    return PlaybackTime(kAudioPlaybackClockLow, kAudioPlaybackClockHigh, time);
}
uint32_t CFpga::GetAudioPlaybackReadNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetAudioPlaybackReadNoChannel1(slot) : GetAudioPlaybackReadNoChannel0(slot);
}
uint32_t CFpga::GetAudioPlaybackReadNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kAudioPlaybackStatus0, StatusReadIndex, slot);
}
uint32_t CFpga::GetAudioPlaybackReadNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kAudioPlaybackStatus1, StatusReadIndex, slot);
}
uint32_t CFpga::GetAudioPlaybackWriteNo(uint32_t* slot, uint32_t channel) {
    return channel == 1 ? GetAudioPlaybackWriteNoChannel1(slot) : GetAudioPlaybackWriteNoChannel0(slot);
}
uint32_t CFpga::GetAudioPlaybackWriteNoChannel0(uint32_t* slot) {
    return ReadStatusValue(kAudioPlaybackStatus0, StatusWriteIndex, slot);
}
uint32_t CFpga::GetAudioPlaybackWriteNoChannel1(uint32_t* slot) {
    return ReadStatusValue(kAudioPlaybackStatus1, StatusWriteIndex, slot);
}
uint32_t CFpga::GetAudioPlaybackFreeCount(uint32_t* count, uint32_t channel) {
    return channel == 1 ? GetAudioPlaybackFreeCountChannel1(count) : GetAudioPlaybackFreeCountChannel0(count);
}
uint32_t CFpga::GetAudioPlaybackFreeCountChannel0(uint32_t* count) {
    return ReadStatusValue(kAudioPlaybackStatus0, PlaybackFreeSlots, count);
}
uint32_t CFpga::GetAudioPlaybackFreeCountChannel1(uint32_t* count) {
    return ReadStatusValue(kAudioPlaybackStatus1, PlaybackFreeSlots, count);
}
uint32_t CFpga::SetAudioPlaybackFrameTime(int64_t time, uint32_t channel) {
    return channel == 1 ? SetAudioPlaybackFrameTimeChannel1(time) : SetAudioPlaybackFrameTimeChannel0(time);
}
uint32_t CFpga::SetAudioPlaybackFrameTimeLow(uint32_t value, uint32_t channel) {
    // Takes raw card ticks like the video counterpart, whereas SetAudioPlaybackFrameTime takes 100
    // ns units and converts them.
    return channel == 1 ? SetAudioPlaybackFrameTimeLowChannel1(value) : SetAudioPlaybackFrameTimeLowChannel0(value);
}
uint32_t CFpga::SetAudioPlaybackFrameTimeChannel0(int64_t time) {
    return SetPlaybackTime(kAudioPlaybackTimeLow0, kAudioPlaybackTimeHigh0, time);
}
uint32_t CFpga::SetAudioPlaybackFrameTimeLowChannel0(uint32_t value) {
    return WriteWord(kAudioPlaybackTimeLow0, value);
}
uint32_t CFpga::SetAudioPlaybackFrameTimeChannel1(int64_t time) {
    return SetPlaybackTime(kAudioPlaybackTimeLow1, kAudioPlaybackTimeHigh1, time);
}
uint32_t CFpga::SetAudioPlaybackFrameTimeLowChannel1(uint32_t value) {
    return WriteWord(kAudioPlaybackTimeLow1, value);
}
uint32_t CFpga::SetAudioPlaybackFramePhase(uint32_t value, uint32_t channel) {
    // Both variants write the same register, so a phase set for one channel replaces the one set
    // for the other.
    return channel == 1 ? SetAudioPlaybackFramePhaseChannel1(value) : SetAudioPlaybackFramePhaseChannel0(value);
}
uint32_t CFpga::SetAudioPlaybackFramePhaseChannel0(uint32_t value) { return WriteWord(kAudioPlaybackPhase, value); }
uint32_t CFpga::SetAudioPlaybackFramePhaseChannel1(uint32_t value) { return WriteWord(kAudioPlaybackPhase, value); }
uint32_t CFpga::CommitAudioPlaybackFrame(uint32_t channel) {
    return channel == 1 ? CommitAudioPlaybackFrameChannel1() : CommitAudioPlaybackFrameChannel0();
}
uint32_t CFpga::CommitAudioPlaybackFrameChannel0() { return Pulse(channel0_, kCh0AudioPlaybackCommit); }
uint32_t CFpga::CommitAudioPlaybackFrameChannel1() { return Pulse(audio1_, kA1AudioPlaybackCommit); }

// ---- bounded waits for the capture read acknowledge

uint32_t CFpga::WaitVideoCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) {
    // In the wait calls the channel comes first and the limit second, while the other operations
    // take the channel last. Both are uint32_t, so swapped arguments compile and would wait on the
    // wrong ring for the wrong time.
    return channel == 1 ? WaitVideoCaptureReadAcknowledgedChannel1(limitMs)
                        : WaitVideoCaptureReadAcknowledgedChannel0(limitMs);
}
uint32_t CFpga::WaitVideoCaptureReadAcknowledgedChannel0(uint32_t limitMs) {
    // Waits on the status register alone, so SetVideoCaptureReadRequest for the same channel has
    // to come first. Otherwise there is no new request for the card to acknowledge.
    return WaitAcknowledge(kVideoCaptureStatus0, limitMs);
}
uint32_t CFpga::WaitVideoCaptureReadAcknowledgedChannel1(uint32_t limitMs) {
    return WaitAcknowledge(kVideoCaptureStatus1, limitMs);
}
uint32_t CFpga::WaitAudioCaptureReadAcknowledged(uint32_t channel, uint32_t limitMs) {
    // A result of 0 means that the limit passed. The audio request bit is then still raised, and
    // ClearAudioCaptureReadRequest is the call that lowers it.
    return channel == 1 ? WaitAudioCaptureReadAcknowledgedChannel1(limitMs)
                        : WaitAudioCaptureReadAcknowledgedChannel0(limitMs);
}
uint32_t CFpga::WaitAudioCaptureReadAcknowledgedChannel0(uint32_t limitMs) {
    return WaitAcknowledge(kAudioCaptureStatus0, limitMs);
}
uint32_t CFpga::WaitAudioCaptureReadAcknowledgedChannel1(uint32_t limitMs) {
    return WaitAcknowledge(kAudioCaptureStatus1, limitMs);
}
