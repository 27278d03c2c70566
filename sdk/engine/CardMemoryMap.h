// The card's local memory map as the FPGA lays it out: for each card channel
// (0 or 1) and direction a ring of eight slots at fixed addresses.
//
// Addresses and sizes are in 32-bit words; a DMA transfer takes the byte
// address, the word address x 4. Slot n of a ring begins at word
// (slot 0 + n x slot size). The rings of a channel follow each other without
// gaps (video capture, video playback, audio capture, audio playback), and
// channel 1 lies 0x400000 words above channel 0.
//
// A video slot holds one 720x576 packed 4:2:2 frame. An audio slot holds one
// 40 ms frame at the card's audio clock: one 32-bit word per stereo pair, or in
// the wide layout one word per channel sample (a larger slot, and the audio
// playback ring moved up behind the larger capture ring).
#pragma once

#include <cstdint>

// What a channel object is told of its ring.
struct ChannelDescriptor {
    uint32_t channel;       // card channel 0 or 1, passed to every board operation
    uint32_t wideSamples;   // audio only: the ring holds one word per channel sample
    uint32_t slot0Address;  // words
    uint32_t slotWords;     // size of one slot, words
    uint32_t frameWords;    // video: the slot size; audio: words of one 40 ms, 48 kHz frame
};

namespace qn::cardmap {

inline constexpr uint32_t kRingSlots = 8;
// Channel 1's rings lie this many words above channel 0's.
inline constexpr uint32_t kChannelStride = 0x400000;

inline constexpr uint32_t kVideoCaptureSlot0 = 0x65400;
inline constexpr uint32_t kVideoPlaybackSlot0 = 0x1FA400;
inline constexpr uint32_t kAudioCaptureSlot0 = 0x38F400;
inline constexpr uint32_t kAudioPlaybackSlot0 = 0x397400;
inline constexpr uint32_t kAudioPlaybackSlot0Wide = 0x39F400;

inline constexpr uint32_t kVideoSlotWords = 0x32A00;  // 829,440 bytes
inline constexpr uint32_t kAudioSlotWords = 0x1000;   // 16,384 bytes
inline constexpr uint32_t kAudioSlotWordsWide = 0x2000;
inline constexpr uint32_t kAudioFrameWords = 0x780;  // 1,920 pairs
inline constexpr uint32_t kAudioFrameWordsWide = 0xF00;

inline constexpr uint32_t kVideoFrameBytes = kVideoSlotWords * 4;
inline constexpr uint32_t kAudioFrameBytes = kAudioFrameWords * 4;  // an engine frame: 7,680 bytes
inline constexpr uint32_t kAudioSlotBytesMax = kAudioSlotWordsWide * 4;

enum class Direction : uint32_t { VideoCapture, VideoPlayback, AudioCapture, AudioPlayback };

// The descriptor of one direction of card channel 0 or 1 (any other value is
// taken as 0) in the normal or the wide audio layout.
constexpr ChannelDescriptor Describe(Direction direction, uint32_t channel, bool wide) {
    const uint32_t ch = channel == 1 ? 1 : 0;
    const uint32_t base = ch * kChannelStride;
    const uint32_t audioSlot = wide ? kAudioSlotWordsWide : kAudioSlotWords;
    const uint32_t audioFrame = wide ? kAudioFrameWordsWide : kAudioFrameWords;
    switch (direction) {
        case Direction::VideoCapture:
            return {ch, 0, base + kVideoCaptureSlot0, kVideoSlotWords, kVideoSlotWords};
        case Direction::VideoPlayback:
            return {ch, 0, base + kVideoPlaybackSlot0, kVideoSlotWords, kVideoSlotWords};
        case Direction::AudioCapture:
            return {ch, wide ? 1u : 0u, base + kAudioCaptureSlot0, audioSlot, audioFrame};
        case Direction::AudioPlayback:
            return {ch, wide ? 1u : 0u, base + (wide ? kAudioPlaybackSlot0Wide : kAudioPlaybackSlot0), audioSlot,
                    audioFrame};
    }
    return {};
}

// Card byte address of a ring slot.
constexpr uint32_t SlotByteAddress(uint32_t slot0Address, uint32_t slotWords, uint32_t slot) {
    return (slot0Address + slotWords * slot) * 4;
}

// The rings follow each other without gaps in both layouts.
static_assert(kVideoCaptureSlot0 + kRingSlots * kVideoSlotWords == kVideoPlaybackSlot0);
static_assert(kVideoPlaybackSlot0 + kRingSlots * kVideoSlotWords == kAudioCaptureSlot0);
static_assert(kAudioCaptureSlot0 + kRingSlots * kAudioSlotWords == kAudioPlaybackSlot0);
static_assert(kAudioCaptureSlot0 + kRingSlots * kAudioSlotWordsWide == kAudioPlaybackSlot0Wide);
static_assert(SlotByteAddress(kVideoPlaybackSlot0, kVideoSlotWords, 0) == 0x7E9000);
static_assert(SlotByteAddress(kVideoCaptureSlot0, kVideoSlotWords, 1) == 0x195000 + 0xCA800);

}  // namespace qn::cardmap
