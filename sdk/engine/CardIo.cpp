// The engine's I/O level: the channel objects by role, the clearing of the
// card's video rings, the card clock and the channel forwards.
#include <new>

#include "sdk/base/MemOps.h"
#include "sdk/engine/MainFunc.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/PciBridge.h"

using qn::cardmap::Direction;

namespace {

// The clearing always runs on bridge DMA channel 1, whatever the card.
constexpr uint32_t kClearDmaChannel = 1;
constexpr uint32_t kBlack = 0x80108010u;

// One field of the board's video mode, 100 ns.
constexpr int64_t kPalField = 200000;
// The PAL field is 20 ms; the NTSC field is 1001/60000 s, about 16.6833 ms, cut to whole units of
// 100 ns.
constexpr int64_t kNtscField = 166833;

// Without hardware the playback state queries pace the output threads.
constexpr uint32_t kNoHardwareVideoStateSleepMs = 30;
constexpr uint32_t kNoHardwareAudioStateSleepMs = 5;

// An index out of range and a channel that was not built give the same null, so callers need a
// single test. The pointer is borrowed: the array keeps the object and frees it in
// ReleaseChannels.
template <typename T>
T* At(const std::unique_ptr<T> (&objects)[CIoCardMainFunc::kMaxChannels], uint32_t index) {
    return index < CIoCardMainFunc::kMaxChannels ? objects[index].get() : nullptr;
}

// The object's answer, or 0 when the index has no object.
template <typename T, typename F>
uint32_t WithObject(const std::unique_ptr<T> (&objects)[CIoCardMainFunc::kMaxChannels], uint32_t index, F&& f) {
    T* object = At(objects, index);
    return object != nullptr ? f(*object) : 0;
}

// A playback ring's state; without hardware 0 after a sleep that paces the output thread.
template <typename T>
uint32_t PlaybackState(T* object, CIoCardBoardSupport* board, uint32_t* state, uint32_t noHardwareSleepMs) {
    // These tests come before the mode test, so a channel without an object returns 0 at once,
    // with no pacing sleep. They also cover the board: objects are built only when Open found one,
    // so a non-null object means the board pointer can be used.
    if (object == nullptr || state == nullptr) return 0;
    if (board->GetNoHardwareMode()) {
        qn::os::Sleep(noHardwareSleepMs);
        *state = 0;
        return 1;
    }
    return object->GetState(state);
}

// Cuts a channel count to the size of the arrays, so that Build cannot index past the objects or
// their descriptors.
uint32_t Count(uint32_t n) { return n < CIoCardMainFunc::kMaxChannels ? n : CIoCardMainFunc::kMaxChannels; }

// Builds `count` objects of one direction from its descriptors; the capture
// directions start theirs. The object of index 0 uses the bridge DMA channel of
// the card's parity, so that even and odd cards take different system-wide
// locks; the others use DMA channel 1.
template <typename T, typename Start>
bool Build(std::unique_ptr<T> (&objects)[CIoCardMainFunc::kMaxChannels], const ChannelDescriptor* descriptors,
           uint32_t count, CIoCardBoardSupport* board, uint32_t cardNumber, uint32_t lockTimeoutMs, Start start) {
    for (uint32_t i = 0; i < Count(count); ++i) {
        // The object goes into the array before it is set up and started. When a later step fails
        // it stays there with those built before it, and ReleaseChannels frees them all.
        objects[i].reset(new (std::nothrow) T(board));
        T* object = objects[i].get();
        if (object == nullptr) return false;
        object->SetDescriptor(descriptors[i]);
        // Card 2 gives index 0 DMA channel 0 and index 1 channel 1; card 3 gives both of them
        // channel 1. This and the other settings precede start, so a capture object is fully bound
        // to its ring before it runs.
        object->SetDmaChannel(i == 0 ? cardNumber % 2 : 1);
        object->SetDmaLockTimeout(lockTimeoutMs);
        if (!start(*object)) return false;
    }
    return true;
}

}  // namespace

CIoCardMainFunc::CIoCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CCardMainFunc(cardIndex, board), m_pIoBoard(board), m_pDmaManager(dma) {}

// The objects go with the engine even when no last close ran.
CIoCardMainFunc::~CIoCardMainFunc() = default;

// ======================================================================== open and close

uint32_t CIoCardMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    if (!CCardMainFunc::Open(firstInSystem, firstInProcess)) return 0;
    // The objects belong to the owner role: an owner admitted while an earlier
    // owner's overlay client still holds the card (so not the first in the
    // system) needs them as much as the first one, and a client never uses them.
    const bool owner = m_nOpenMode == 0 || m_nOpenMode == 1;
    // A further open in the process finds the objects already built, and a client gets none. Both
    // still succeed, but for a client in a process without objects every forward to a channel
    // returns 0.
    if (!firstInProcess || !owner) return 1;
    // A board support without a bridge (a stand-in of the levels above) has no
    // card to move frames to.
    if (m_pIoBoard == nullptr || m_pIoBoard->GetPciBridge() == nullptr) return 1;
    // A failed build returns 0 and leaves the objects made so far in place; the process's last
    // Close or the next BuildChannels releases them.
    return BuildChannels() ? 1 : 0;
}

uint32_t CIoCardMainFunc::Close(uint32_t lastInSystem, uint32_t lastInProcess) {
    bool ok = true;
    // The objects go before the base level closes, since they reach the card through its board
    // support. Capture is stopped only on the last close in the system, because another process
    // may still be using the card. A failed release does not skip the base close; it only turns
    // the result into 0.
    if (lastInProcess) ok = ReleaseChannels(lastInSystem != 0);
    if (!CCardMainFunc::Close(lastInSystem, lastInProcess)) ok = false;
    return ok ? 1 : 0;
}

bool CIoCardMainFunc::BuildChannels() {
    ReleaseChannels(false);  // a retried open builds afresh
    const bool wide = m_bAudioWideSamples != 0;
    // Both channels get descriptors even if the counts below build fewer objects, so
    // GetChannelDescriptor can answer for a channel that has no object. The sample width is read
    // once here, so changing it later needs a new build to reach the rings.
    for (uint32_t ch = 0; ch < 2; ++ch) {
        m_pVideoCaptureDescriptors[ch] = qn::cardmap::Describe(Direction::VideoCapture, ch, wide);
        m_pVideoPlaybackDescriptors[ch] = qn::cardmap::Describe(Direction::VideoPlayback, ch, wide);
        m_pAudioCaptureDescriptors[ch] = qn::cardmap::Describe(Direction::AudioCapture, ch, wide);
        m_pAudioPlaybackDescriptors[ch] = qn::cardmap::Describe(Direction::AudioPlayback, ch, wide);
    }
    // Capture objects are started as they are built (index 0 audio, 1 video).
    const auto startedAs = [this](uint32_t which) {
        // An injected failure is tested first and leaves Start uncalled, so Build sees the same
        // false as from a real failed start. The generic parameter lets the same code start audio
        // and video objects.
        return [this, which](auto& object) {
            return !InjectedFailure(OpenStep::CaptureStart, which) && object.Start() != 0;
        };
    };
    const auto built = [](auto&) { return true; };
    const uint32_t card = m_nCardNumber;
    const uint32_t wait = m_nDmaLockTimeoutMs;
    // The first group that fails ends the chain, and the groups after it are not built. If an
    // audio capture object does not start, for instance, no playback object and no video object
    // exists afterwards.
    return Build(m_pAudioCaptureChannels, m_pAudioCaptureDescriptors, m_nAudioCaptureChannels, m_pIoBoard, card, wait,
                 startedAs(0)) &&
           Build(m_pAudioPlaybackChannels, m_pAudioPlaybackDescriptors, m_nAudioPlaybackChannels, m_pIoBoard, card,
                 wait, built) &&
           Build(m_pVideoCaptureChannels, m_pVideoCaptureDescriptors, m_nVideoCaptureChannels, m_pIoBoard, card, wait,
                 startedAs(1)) &&
           Build(m_pVideoPlaybackChannels, m_pVideoPlaybackDescriptors, m_nVideoPlaybackChannels, m_pIoBoard, card,
                 wait, built);
}

// Each capture object is stopped, if asked for, before it is freed. A failed Stop is remembered in
// the result but neither keeps the object alive nor ends the loop. Empty entries are passed over,
// so this also works on a half-built set or on none at all.
bool CIoCardMainFunc::ReleaseChannels(bool stopCapture) {
    bool ok = true;
    for (uint32_t i = 0; i < kMaxChannels; ++i) {
        if (stopCapture && m_pAudioCaptureChannels[i] && !m_pAudioCaptureChannels[i]->Stop()) ok = false;
        if (stopCapture && m_pVideoCaptureChannels[i] && !m_pVideoCaptureChannels[i]->Stop()) ok = false;
        m_pAudioCaptureChannels[i].reset();
        m_pAudioPlaybackChannels[i].reset();
        m_pVideoCaptureChannels[i].reset();
        m_pVideoPlaybackChannels[i].reset();
    }
    return ok;
}

// ======================================================================== frame memory, card time, field number

uint32_t CIoCardMainFunc::ClearFrameMemory() {
    if (m_pIoBoard == nullptr) return 0;
    // Without hardware the bridge moves nothing: there is nothing to clear.
    if (m_pIoBoard->GetNoHardwareMode()) return 1;
    CPlxPciBridge* bridge = m_pIoBoard->GetPciBridge();
    if (bridge == nullptr) return 0;
    // Clearing goes straight over the bridge and needs no channel objects. The lock is held across
    // all the moves, so any other transfer on DMA channel 1, of this card or another, waits until
    // both rings are done.
    if (!qn::channels::LockDma(bridge, kClearDmaChannel, m_nDmaLockTimeoutMs, nullptr)) return 0;
    auto* frame = static_cast<uint32_t*>(qn::os::PageAlloc(qn::cardmap::kVideoFrameBytes));
    uint32_t result = 0;
    // A failed allocation must not return from here: it falls through with result 0, so that the
    // DMA channel is still unlocked below.
    if (frame != nullptr) {
        // The moves only read this frame, so filling it once serves every slot of both rings.
        CMemOps::Fill128(frame, kBlack, qn::cardmap::kVideoSlotWords);
        result = 1;
        // The playback ring first, then the capture ring; the first failure ends both.
        for (const uint32_t ring : {qn::cardmap::kVideoPlaybackSlot0, qn::cardmap::kVideoCaptureSlot0}) {
            // Testing result here also keeps the second ring from starting. If slot 2 of the
            // playback ring fails, slots 0 and 1 are cleared, while the rest of that ring and the
            // whole capture ring keep their old contents.
            for (uint32_t n = 0; n < qn::cardmap::kRingSlots && result != 0; ++n) {
                result = qn::channels::MoveSlot(bridge, kClearDmaChannel, frame,
                                                qn::cardmap::SlotByteAddress(ring, qn::cardmap::kVideoSlotWords, n),
                                                qn::cardmap::kVideoFrameBytes, qn::channels::kToCard, nullptr);
            }
        }
        qn::os::PageFree(frame);
    }
    qn::channels::UnlockDma(bridge, kClearDmaChannel, nullptr);
    return result;
}

uint32_t CIoCardMainFunc::GetCardTime(uint32_t channel, int64_t* time) {
    CVideoPlaybackChannel* object = At(m_pVideoPlaybackChannels, channel);
    int64_t now = 0;
    // Nothing is stored on failure, so the caller's time keeps its old value. On success one field
    // is added to the object's time: 1000000 becomes 1200000 on a PAL board and 1166833 on an NTSC
    // one.
    if (object == nullptr || time == nullptr || !object->GetCardTime(&now)) return 0;
    *time = now + (m_pIoBoard->IsPal() == 0 ? kNtscField : kPalField);
    return 1;
}

uint32_t CIoCardMainFunc::GetFieldNumber(uint32_t* value) {
    // The value comes from the board support and not from a channel object, so a client without
    // objects can ask for it too.
    if (value == nullptr || m_pIoBoard == nullptr) return 0;
    return m_pIoBoard->GetFieldStatus(value);
}

// ======================================================================== channel forwards

uint32_t CIoCardMainFunc::StartAudioCapture(uint32_t channel) {
    // BuildChannels has already started the capture objects, so this call serves to start one
    // again after StopAudioCapture. A 0 can mean a missing object as well as a failed start.
    return WithObject(m_pAudioCaptureChannels, channel, [&](auto& object) { return object.Start(); });
}

uint32_t CIoCardMainFunc::StopAudioCapture(uint32_t channel) {
    return WithObject(m_pAudioCaptureChannels, channel, [&](auto& object) { return object.Stop(); });
}

uint32_t CIoCardMainFunc::StopVideoCapture(uint32_t channel) {
    // The object stays in its array after the stop, so StartVideoCapture can run it again without
    // a new open.
    return WithObject(m_pVideoCaptureChannels, channel, [&](auto& object) { return object.Stop(); });
}

uint32_t CIoCardMainFunc::StartVideoCapture(uint32_t channel) {
    return WithObject(m_pVideoCaptureChannels, channel, [&](auto& object) { return object.Start(); });
}

uint32_t CIoCardMainFunc::PulseAudioPlaybackRequest(uint32_t channel) {
    return WithObject(m_pAudioPlaybackChannels, channel, [&](auto& object) { return object.PulseRequest(); });
}

uint32_t CIoCardMainFunc::PulseVideoPlaybackRequest(uint32_t channel) {
    return WithObject(m_pVideoPlaybackChannels, channel, [&](auto& object) { return object.PulseRequest(); });
}

uint32_t CIoCardMainFunc::SetVideoCaptureConversion(uint32_t channel, uint32_t mode) {
    // The mode goes to the object that exists now. Before the objects are built there is nothing
    // to take it, and the call returns 0.
    return WithObject(m_pVideoCaptureChannels, channel, [&](auto& object) { return object.SetConversion(mode); });
}

uint32_t CIoCardMainFunc::SetVideoPlaybackConversion(uint32_t channel, uint32_t mode) {
    return WithObject(m_pVideoPlaybackChannels, channel, [&](auto& object) { return object.SetConversion(mode); });
}

uint32_t CIoCardMainFunc::GetAudioCaptureState(uint32_t channel, uint32_t* state) {
    // Capture states go to the object even without hardware; only the playback queries have the
    // pacing sleep.
    return WithObject(m_pAudioCaptureChannels, channel, [&](auto& object) { return object.GetState(state); });
}

uint32_t CIoCardMainFunc::GetAudioPlaybackState(uint32_t channel, uint32_t* state) {
    // Without hardware this blocks the caller for 5 ms, so a polling thread makes at most about
    // 200 rounds a second.
    return PlaybackState(At(m_pAudioPlaybackChannels, channel), m_pIoBoard, state, kNoHardwareAudioStateSleepMs);
}

uint32_t CIoCardMainFunc::GetVideoCaptureState(uint32_t channel, uint32_t* state) {
    return WithObject(m_pVideoCaptureChannels, channel, [&](auto& object) { return object.GetState(state); });
}

uint32_t CIoCardMainFunc::GetVideoPlaybackState(uint32_t channel, uint32_t* state) {
    // Without hardware this blocks for 30 ms, which holds a polling thread to about 33 rounds a
    // second.
    return PlaybackState(At(m_pVideoPlaybackChannels, channel), m_pIoBoard, state, kNoHardwareVideoStateSleepMs);
}

uint32_t CIoCardMainFunc::VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    // No size is passed along, so the caller's buffer must have room for the channel's whole
    // frame.
    return WithObject(m_pVideoCaptureChannels, channel,
                      [&](auto& object) { return object.ReadOneFrameFromBuffer(time, frame); });
}

uint32_t CIoCardMainFunc::VideoCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame) {
    return WithObject(m_pVideoCaptureChannels, channel,
                      [&](auto& object) { return object.ReadOneFrameFromBuffer32(time, frame); });
}

uint32_t CIoCardMainFunc::VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return WithObject(m_pVideoPlaybackChannels, channel,
                      [&](auto& object) { return object.WriteOneFrameToBuffer(time, frame); });
}

uint32_t CIoCardMainFunc::VideoPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame) {
    return WithObject(m_pVideoPlaybackChannels, channel,
                      [&](auto& object) { return object.WriteOneFrameToBuffer32(time, frame); });
}

// Does nothing and always answers 0, which callers read as failure, unlike the reserved calls
// further down, which answer 1.
uint32_t CIoCardMainFunc::ReservedChannelOperation(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

uint32_t CIoCardMainFunc::AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    // The resample setting is read on each call, so a change counts from the next frame on, with
    // no rebuilding of the objects.
    return WithObject(m_pAudioCaptureChannels, channel,
                      [&](auto& object) { return object.ReadOneFrameFromBuffer(time, frame, m_bAudioResample); });
}

uint32_t CIoCardMainFunc::AudioCaptureReadOneFrame32(uint32_t channel, uint32_t* time, void* frame) {
    return WithObject(m_pAudioCaptureChannels, channel,
                      [&](auto& object) { return object.ReadOneFrameFromBuffer32(time, frame, m_bAudioResample); });
}

uint32_t CIoCardMainFunc::AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return WithObject(m_pAudioPlaybackChannels, channel,
                      [&](auto& object) { return object.WriteOneFrameToBuffer(time, frame, m_bAudioResample); });
}

uint32_t CIoCardMainFunc::AudioPlaybackWriteOneFrame32(uint32_t channel, uint32_t time, void* frame) {
    return WithObject(m_pAudioPlaybackChannels, channel,
                      [&](auto& object) { return object.WriteOneFrameToBuffer32(time, frame, m_bAudioResample); });
}

// The reserved calls from here on touch no state and report success whatever they are given.
uint32_t CIoCardMainFunc::Reserved1() { return 1; }
uint32_t CIoCardMainFunc::Reserved2() { return 1; }
uint32_t CIoCardMainFunc::Reserved3() { return 1; }
uint32_t CIoCardMainFunc::Reserved4() { return 1; }
uint32_t CIoCardMainFunc::Reserved5(uint32_t) { return 1; }
uint32_t CIoCardMainFunc::Reserved6(uint32_t) { return 1; }

uint32_t CIoCardMainFunc::RestartVideoPlaybackTimeStamps(uint32_t channel) {
    // The restart itself yields no result here, so 1 says only that the channel has an object.
    return WithObject(m_pVideoPlaybackChannels, channel, [](auto& object) {
        object.RestartTimeStamps();
        return 1u;
    });
}

uint32_t CIoCardMainFunc::RestartAudioPlaybackTimeStamps(uint32_t channel) {
    // Only the audio object of this channel is touched; the video time stamps have their own call,
    // and a caller that wants both restarted must make both calls.
    return WithObject(m_pAudioPlaybackChannels, channel, [](auto& object) {
        object.RestartTimeStamps();
        return 1u;
    });
}

// ======================================================================== set-up and inspection

void CIoCardMainFunc::SetDmaLockTimeout(uint32_t ms) {
    // The value is kept for ClearFrameMemory and for objects built later. Each existing object
    // holds its own copy, so the loop hands it to those as well. Entries may be empty, since this
    // can be called before any open.
    m_nDmaLockTimeoutMs = ms;
    for (uint32_t i = 0; i < kMaxChannels; ++i) {
        if (m_pAudioCaptureChannels[i]) m_pAudioCaptureChannels[i]->SetDmaLockTimeout(ms);
        if (m_pAudioPlaybackChannels[i]) m_pAudioPlaybackChannels[i]->SetDmaLockTimeout(ms);
        if (m_pVideoCaptureChannels[i]) m_pVideoCaptureChannels[i]->SetDmaLockTimeout(ms);
        if (m_pVideoPlaybackChannels[i]) m_pVideoPlaybackChannels[i]->SetDmaLockTimeout(ms);
    }
}

CAudioCaptureChannel* CIoCardMainFunc::GetAudioCaptureChannel(uint32_t index) const {
    // The pointer is good only until the objects are released, by the process's last close or by a
    // new build, so callers should fetch it again after an open.
    return At(m_pAudioCaptureChannels, index);
}
CAudioPlaybackChannel* CIoCardMainFunc::GetAudioPlaybackChannel(uint32_t index) const {
    return At(m_pAudioPlaybackChannels, index);
}
CVideoCaptureChannel* CIoCardMainFunc::GetVideoCaptureChannel(uint32_t index) const {
    return At(m_pVideoCaptureChannels, index);
}
CVideoPlaybackChannel* CIoCardMainFunc::GetVideoPlaybackChannel(uint32_t index) const {
    return At(m_pVideoPlaybackChannels, index);
}

const ChannelDescriptor* CIoCardMainFunc::GetChannelDescriptor(Direction direction, uint32_t index) const {
    // The result points into the engine's own arrays, so it outlives the channel objects, but the
    // next build overwrites what it points to. A non-null result does not mean that the channel
    // has an object.
    if (index >= kMaxChannels) return nullptr;
    switch (direction) {
        case Direction::VideoCapture:
            return &m_pVideoCaptureDescriptors[index];
        case Direction::VideoPlayback:
            return &m_pVideoPlaybackDescriptors[index];
        case Direction::AudioCapture:
            return &m_pAudioCaptureDescriptors[index];
        case Direction::AudioPlayback:
            return &m_pAudioPlaybackDescriptors[index];
    }
    // Reached only by a direction value that no case names.
    return nullptr;
}
