// The engine's I/O level, between the base level (CardMainFunc.h) and the
// play level (MainFunc.h). Bodies: CardIo.cpp, with the channel objects in
// CardChannel.*, VideoChannels.* and AudioChannels.*.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/engine/AudioChannels.h"
#include "sdk/engine/CardMainFunc.h"
#include "sdk/engine/CardMemoryMap.h"
#include "sdk/engine/VideoChannels.h"

class CIoCardBoardSupport;
class CDmaManager;

// The I/O level: the card's memory map (a descriptor per channel and direction)
// and the channel objects that move frames between host memory and the card's
// rings by DMA, offered to the rest of the engine as operations that take a
// channel index. Only index 0 of each direction gets an object; an index
// without one gives 0 and touches nothing.
class CIoCardMainFunc : public CCardMainFunc {
public:
    // Entries of each direction's descriptor and object arrays.
    static constexpr uint32_t kMaxChannels = 8;

    CIoCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);
    ~CIoCardMainFunc() override;

    // The base open, then, in an owner's (mode 0 or 1) first open of the card in
    // this process, the descriptors of channels 0 and 1 and one channel object
    // per direction for channel 0, capture started. An overlay client builds
    // none. 0 when the base open fails or an object cannot be built or started.
    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override;
    // At the process's last close: stops capture when this is also the system's
    // last close (an owner that leaves while a client stays leaves capture
    // running), deletes the channel objects; then the base close. Every step
    // runs; 0 when any of them failed.
    uint32_t Close(uint32_t lastInSystem, uint32_t lastInProcess) override;
    // Paints the 16 video slots of card channel 0 black (the playback ring, then
    // the capture ring) on bridge DMA channel 1 under its lock; 0 at the first
    // failed transfer or DMA-done wait, or when the lock is not had.
    uint32_t ClearFrameMemory() override;
    // The raw field-status word of the board.
    uint32_t GetFieldNumber(uint32_t* value) override;

    // ---- card channels (channel index first)
    virtual uint32_t StartAudioCapture(uint32_t channel);
    virtual uint32_t StopAudioCapture(uint32_t channel);
    virtual uint32_t StopVideoCapture(uint32_t channel);
    virtual uint32_t StartVideoCapture(uint32_t channel);
    virtual uint32_t PulseAudioPlaybackRequest(uint32_t channel);
    virtual uint32_t PulseVideoPlaybackRequest(uint32_t channel);
    virtual uint32_t SetVideoCaptureConversion(uint32_t channel, uint32_t mode);
    virtual uint32_t SetVideoPlaybackConversion(uint32_t channel, uint32_t mode);
    // Ring states: 1 empty, 2 full, 0 otherwise. Without hardware the playback
    // states are 0 after a sleep of 5 ms (audio) or 30 ms (video), which paces
    // the output threads.
    virtual uint32_t GetAudioCaptureState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetAudioPlaybackState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetVideoCaptureState(uint32_t channel, uint32_t* state);
    virtual uint32_t GetVideoPlaybackState(uint32_t channel, uint32_t* state);
    virtual uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    virtual uint32_t VideoCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame);
    virtual uint32_t VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t VideoPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame);
    // Does nothing; 0.
    virtual uint32_t ReservedChannelOperation(uint32_t channel, uint32_t a, uint32_t b, uint32_t c);
    virtual uint32_t AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame);
    virtual uint32_t AudioCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame);
    virtual uint32_t AudioPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame);
    // Card time of the channel's video playback plus one field (200,000, or
    // 166,833 when the board runs 30000/1001 frames a second), 100 ns units; on
    // failure 0 and the output is left alone.
    virtual uint32_t GetCardTime(uint32_t channel, int64_t* time);
    // Reserved: do nothing, return 1.
    virtual uint32_t Reserved1();
    virtual uint32_t Reserved2();
    virtual uint32_t Reserved3();
    virtual uint32_t Reserved4();
    virtual uint32_t Reserved5(uint32_t value);
    virtual uint32_t Reserved6(uint32_t value);
    // The playback channel forgets its last time stamp, so that the frames of an
    // output clock that was set back (resynchronised, or a reloaded card) are
    // written at once instead of being skipped until the clock has caught up.
    virtual uint32_t RestartVideoPlaybackTimeStamps(uint32_t channel);
    virtual uint32_t RestartAudioPlaybackTimeStamps(uint32_t channel);

    // How long a transfer waits for its DMA channel's lock (tests shorten it);
    // applies to the clearing and to the channel objects.
    void SetDmaLockTimeout(uint32_t ms);
    // The channel objects and descriptors by index (null where there is none).
    CAudioCaptureChannel* GetAudioCaptureChannel(uint32_t index) const;
    CAudioPlaybackChannel* GetAudioPlaybackChannel(uint32_t index) const;
    CVideoCaptureChannel* GetVideoCaptureChannel(uint32_t index) const;
    CVideoPlaybackChannel* GetVideoPlaybackChannel(uint32_t index) const;
    const ChannelDescriptor* GetChannelDescriptor(qn::cardmap::Direction direction, uint32_t index) const;

protected:
    // Fills the descriptors and builds the channel objects; false when one could
    // not be built or started (what was built stays until the close).
    bool BuildChannels();
    // Stops the capture objects when asked, then deletes every channel object;
    // false when a stop failed (the objects are deleted all the same).
    bool ReleaseChannels(bool stopCapture);

    // Audio frames are resampled between 48 kHz and the card's audio clock.
    uint32_t m_bAudioResample = 1;
    // The card's audio rings hold one word per channel sample (never set here).
    uint32_t m_bAudioWideSamples = 0;
    uint32_t m_nAudioCaptureChannels = 1;
    uint32_t m_nVideoCaptureChannels = 1;
    uint32_t m_nAudioPlaybackChannels = 1;
    uint32_t m_nVideoPlaybackChannels = 1;
    ChannelDescriptor m_pAudioCaptureDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pVideoCaptureDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pAudioPlaybackDescriptors[kMaxChannels] = {};
    ChannelDescriptor m_pVideoPlaybackDescriptors[kMaxChannels] = {};
    CIoCardBoardSupport* m_pIoBoard;
    CDmaManager* m_pDmaManager;  // kept, not used
    std::unique_ptr<CAudioCaptureChannel> m_pAudioCaptureChannels[kMaxChannels];
    std::unique_ptr<CVideoCaptureChannel> m_pVideoCaptureChannels[kMaxChannels];
    std::unique_ptr<CAudioPlaybackChannel> m_pAudioPlaybackChannels[kMaxChannels];
    std::unique_ptr<CVideoPlaybackChannel> m_pVideoPlaybackChannels[kMaxChannels];
    uint32_t m_nDmaLockTimeoutMs = qn::channels::kDmaLockTimeoutMs;
};
