// The video channel objects: each binds one direction of one card channel to
// its ring of eight frame slots in the card's memory. The playback object
// writes output frames into the video playback ring, the capture object reads
// captured frames out of the video capture ring; both move whole 720x576
// packed 4:2:2 frames (829,440 bytes) by DMA under the system-wide lock of
// their bridge DMA channel, held from before the slot number is read until
// after the slot is handed over, and both can convert from or to 32-bit BGRA
// frames on the way.
//
// The I/O level of the engine builds them, tells them their ring and DMA
// channel, and forwards its channel operations to them. Each object is used by
// one thread for its transfers (the video output thread, the video capture
// thread); GetCardTime only reads card registers and may be called from any
// thread.
//
// Results are 1 for success and 0 for failure unless said otherwise. The 64-bit
// operations take and give 100-ns times; the 32-bit ones pass the card's raw
// 32-bit time register value.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/engine/CardChannel.h"
#include "sdk/engine/CardMemoryMap.h"

class CIoCardBoardSupport;

// The conversion between the frames handed in or out and the card's packed
// 4:2:2 frames, with the two aligned work frames a conversion needs.
//   0: none (packed 4:2:2 moved unchanged)
//   1: 720x576 BGRA, top-down rows (2,880 bytes a row)
//   2: 720x576 BGRA, bottom-up rows
class CVideoConversion {
public:
    static constexpr uint32_t kBgraFrameBytes = 720 * 576 * 4;

    CVideoConversion() = default;
    ~CVideoConversion();
    CVideoConversion(const CVideoConversion&) = delete;
    CVideoConversion& operator=(const CVideoConversion&) = delete;

    // Sets the mode, allocating the work frames it needs (mode 1 one, mode 2
    // two); any other mode frees both. 0 when a work frame cannot be had: the
    // mode and the frames stay as they were.
    uint32_t Set(uint32_t mode);
    uint32_t Mode() const { return m_nConversion; }
    // The packed frame to send for `frame` (the frame itself in mode 0).
    const void* ToCard(const void* frame);
    // Where the DMA puts a captured frame for `frame` (the frame itself in mode 0),
    // and the conversion of what arrived there into `frame`.
    void* CaptureTarget(void* frame);
    void FromCard(void* frame);

    // Allocation of the work frames (tests put a failing one in place; nullptr
    // restores the default).
    using FrameAllocator = void* (*)(std::size_t bytes);
    static void SetFrameAllocatorForTesting(FrameAllocator allocator);

private:
    uint32_t m_nConversion = 0;
    uint8_t* m_pConvertBuffer = nullptr;  // the frame the DMA reads or writes in modes 1 and 2
    uint8_t* m_pFlipBuffer = nullptr;     // the rows turned over, mode 2
};

class CVideoPlaybackChannel : public CCardChannel {
public:
    explicit CVideoPlaybackChannel(CIoCardBoardSupport* board);
    ~CVideoPlaybackChannel();

    uint32_t IsBufferFull();
    uint32_t IsBufferEmpty();
    uint32_t PulseRequest();
    // 1 ring empty, else 2 ring full, else 0.
    uint32_t GetState(uint32_t* state) { return RingState(state, IsBufferEmpty(), IsBufferFull()); }
    uint32_t SetConversion(uint32_t mode) { return m_conversion.Set(mode); }
    uint32_t GetConversion(uint32_t* mode);
    // The card's current output time, 100 ns.
    uint32_t GetCardTime(int64_t* time);

    // Writes one frame into the ring's next slot with its time and hands the
    // slot to the card. A time not later than the last committed one counts as
    // written (1) with nothing transferred; a full ring gives 0.
    uint32_t WriteOneFrameToBuffer(int64_t time, const void* frame);
    uint32_t WriteOneFrameToBuffer32(uint32_t time, const void* frame);
    // As WriteOneFrameToBuffer, and reads the slot back to compare it with what
    // was sent (a difference is logged).
    uint32_t WriteOneFrameToBufferVerified(int64_t time, const void* frame);
    // Forgets the last committed time stamps, so that a clock that went back
    // (a resynchronised output clock, a reloaded card) is written again at once.
    void RestartTimeStamps();
    int64_t GetLastFrameTimeStamp() const { return m_rtLastFrameTimeStamp; }

private:
    // The write slot; logs `tooLarge` for a number of 8 or more.
    uint32_t WriteSlot(const char* tooLarge);

    CVideoConversion m_conversion;
    uint32_t m_uiLastFrameTimeStamp = 0;
    int64_t m_rtLastFrameTimeStamp = 0;
    char m_strMessage[256] = {};
    // No slot has this number, so the first write never looks like a repeat.
    uint32_t m_uiLastPlaybackBufferWriteNo = UINT32_MAX;
    // The verifying write's read-back frame, allocated on its first use.
    uint32_t* m_pReadBackFrame = nullptr;
};

class CVideoCaptureChannel : public CCardChannel {
public:
    explicit CVideoCaptureChannel(CIoCardBoardSupport* board);

    uint32_t Start();
    uint32_t Stop();
    uint32_t IsBufferFull();
    uint32_t IsBufferEmpty();
    uint32_t GetState(uint32_t* state) { return RingState(state, IsBufferEmpty(), IsBufferFull()); }
    uint32_t SetConversion(uint32_t mode) { return m_conversion.Set(mode); }

    // Reads the oldest captured frame and its capture time and releases its
    // slot to the card. An empty ring gives 0 without a transfer; so does a card
    // that does not acknowledge the read request within one field (the request
    // is lowered, the frame and time are left as they were).
    uint32_t ReadOneFrameFromBuffer(int64_t* time, void* frame);
    uint32_t ReadOneFrameFromBuffer32(uint32_t* time, void* frame);

private:
    // The read of both variants: the slot's time in 100 ns into `time` when it
    // is given, else the raw time register into `rawTime`.
    uint32_t Read(int64_t* time, uint32_t* rawTime, void* frame);

    CVideoConversion m_conversion;
};
