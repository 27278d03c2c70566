/*
 * Moves whole video frames between caller memory and the card's ring slots, converting BGRA to or
 * from packed 4:2:2 in host memory on the way. A write passes its checks, takes the DMA lock, asks
 * for the slot number, sets the frame time, converts, transfers and commits. A read does the
 * reverse, inside a request and acknowledge handshake with the card. Commits and remembered time
 * stamps depend on a successful transfer, so a failed one hands nothing over. Both directions use
 * a conversion object whose work frames are reused from call to call, so one object serves one
 * transfer at a time.
 */
#include "sdk/engine/VideoChannels.h"

#include <cstring>

#include "imaging/core/ImagePrimitives.h"
#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageProcess.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/PciBridge.h"

using qn::channels::LogFormatted;
using qn::channels::LogLine;

namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 576;
constexpr int32_t kYuyvPitch = kWidth * 2;
constexpr int32_t kBgraPitch = kWidth * 4;
constexpr uint32_t kFrameBytes = qn::cardmap::kVideoFrameBytes;
// 829,440 bytes make 207,360 words, the unit in which the verifying write compares frames.
constexpr uint32_t kFrameWords = kFrameBytes / 4;

// One frame at 25 frames a second, and just below one at 30000/1001.
constexpr int64_t kPalFrameTime = 400000;
// A 30000/1001 frame lasts 333,666.67 units of 100 ns, so whole-number stamps lie 333,666 or
// 333,667 apart; the floor lets both pass.
constexpr int64_t kNtscFrameTimeFloor = 333600;

constexpr qn::channels::TransferLines kWriteLines = {
    "V lock Dma fial!!! \n",           "V Wirte Dma Fail!!! \n",  "V Wirte Dma Interrupt!!! \n",
    "V Canot get dma interrupt!!! \n", "V unlock Dma fial!!! \n",
};
// The 32-bit and the verifying write and the reads log only a lock that was not had.
constexpr qn::channels::TransferLines kQuietLines = {"V lock Dma fial!!! \n", nullptr, nullptr, nullptr, nullptr};

void* DefaultFrameAllocator(std::size_t bytes) { return qn::os::AlignedAlloc(bytes, 16); }
// Shared by all conversion objects. Work frames are released with qn::os::AlignedFree whichever
// allocator supplied them, so a replacement has to return memory which that call can release.
CVideoConversion::FrameAllocator g_frameAllocator = &DefaultFrameAllocator;

uint8_t* AllocateFrame() { return static_cast<uint8_t*>(g_frameAllocator(kFrameBytes)); }

}  // namespace

// ======================================================================== conversion

void CVideoConversion::SetFrameAllocatorForTesting(FrameAllocator allocator) {
    g_frameAllocator = allocator != nullptr ? allocator : &DefaultFrameAllocator;
}

CVideoConversion::~CVideoConversion() {
    qn::os::AlignedFree(m_pConvertBuffer);
    qn::os::AlignedFree(m_pFlipBuffer);
}

// New frames are first held in locals and reach the members only when everything needed is there,
// which is what lets a failed call leave the old mode usable. The frames must not be in use by a
// transfer, because modes other than 1 and 2 free them.
uint32_t CVideoConversion::Set(uint32_t mode) {
    if (mode != 1 && mode != 2) {
        qn::os::AlignedFree(m_pConvertBuffer);
        qn::os::AlignedFree(m_pFlipBuffer);
        m_pConvertBuffer = nullptr;
        m_pFlipBuffer = nullptr;
        // The value is stored as given, so Mode() reports for example 7 after Set(7), while the
        // conversions treat it like 0.
        m_nConversion = mode;
        return 1;
    }
    uint8_t* convert = m_pConvertBuffer != nullptr ? m_pConvertBuffer : AllocateFrame();
    // Going from mode 2 to 1 keeps the flip frame, so a later return to 2 allocates nothing.
    uint8_t* flip = mode == 2 && m_pFlipBuffer == nullptr ? AllocateFrame() : m_pFlipBuffer;
    if (convert == nullptr || (mode == 2 && flip == nullptr)) {
        // Keep what was there; give back only what was taken now.
        if (convert != m_pConvertBuffer) qn::os::AlignedFree(convert);
        // A local that differs from its member was allocated in this call. From mode 0 to 2, if
        // only the first allocation succeeds, the convert frame is freed above and both members
        // stay null.
        if (flip != m_pFlipBuffer) qn::os::AlignedFree(flip);
        return 0;
    }
    m_pConvertBuffer = convert;
    m_pFlipBuffer = flip;
    m_nConversion = mode;
    qn::imaging::SelectProcessorVariant();
    return 1;
}

// The result is either the caller's own frame or the convert frame, so it holds good only until
// the next conversion or Set, and the transfer must finish before then.
const void* CVideoConversion::ToCard(const void* frame) {
    const auto* bgra = static_cast<const uint8_t*>(frame);
    switch (m_nConversion) {
        case 1:
            qn::imaging::BgraToYuyv(bgra, kBgraPitch, m_pConvertBuffer, kYuyvPitch, kWidth, kHeight);
            return m_pConvertBuffer;
        case 2:
            // The colour conversion goes to the flip frame first, so that turning the rows over
            // ends in the convert frame, the one handed to the DMA in both converting modes.
            qn::imaging::BgraToYuyv(bgra, kBgraPitch, m_pFlipBuffer, kYuyvPitch, kWidth, kHeight);
            CImageProcess::FlipYuyvRows(m_pFlipBuffer, kYuyvPitch, m_pConvertBuffer, kYuyvPitch, kWidth, kHeight);
            return m_pConvertBuffer;
        default:
            return frame;
    }
}

// Pairs with FromCard: the mode must stay the same between the two calls, or the frame that was
// filled is not the one converted. Without a conversion the caller's frame must itself hold
// 829,440 bytes.
void* CVideoConversion::CaptureTarget(void* frame) {
    return m_nConversion == 1 || m_nConversion == 2 ? m_pConvertBuffer : frame;
}

void CVideoConversion::FromCard(void* frame) {
    auto* bgra = static_cast<uint8_t*>(frame);
    switch (m_nConversion) {
        case 1:
            qn::imaging::YuyvToBgra(m_pConvertBuffer, kYuyvPitch, bgra, kBgraPitch, kWidth, kHeight, 255);
            break;
        case 2:
            // The rows are turned over while still packed, at 1,440 bytes a row instead of 2,880,
            // and the flip frame then feeds the conversion into the caller's frame.
            CImageProcess::FlipYuyvRows(m_pConvertBuffer, kYuyvPitch, m_pFlipBuffer, kYuyvPitch, kWidth, kHeight);
            qn::imaging::YuyvToBgra(m_pFlipBuffer, kYuyvPitch, bgra, kBgraPitch, kWidth, kHeight, 255);
            break;
        default:
            break;
    }
}

// ======================================================================== playback

CVideoPlaybackChannel::CVideoPlaybackChannel(CIoCardBoardSupport* board)
    : CCardChannel(board, qn::cardmap::kVideoPlaybackSlot0, qn::cardmap::kVideoSlotWords) {}

CVideoPlaybackChannel::~CVideoPlaybackChannel() { qn::os::AlignedFree(m_pReadBackFrame); }

uint32_t CVideoPlaybackChannel::IsBufferFull() { return m_pBoardSupport->IsVideoPlaybackBufferFull(m_nChannel); }
uint32_t CVideoPlaybackChannel::IsBufferEmpty() { return m_pBoardSupport->IsVideoPlaybackBufferEmpty(m_nChannel); }
uint32_t CVideoPlaybackChannel::PulseRequest() { return m_pBoardSupport->PulseVideoPlaybackRequest(m_nChannel); }

uint32_t CVideoPlaybackChannel::GetConversion(uint32_t* mode) {
    if (mode == nullptr) return 0;
    *mode = m_conversion.Mode();
    return 1;
}

uint32_t CVideoPlaybackChannel::GetCardTime(int64_t* time) {
    if (time == nullptr) return 0;
    return m_pBoardSupport->GetVideoPlaybackTime(time, m_nChannel);
}

// With a last stamp of 40,000,000 and a clock that restarted at 400,000, writes would be skipped
// as already written until the clock caught up. Zero lets the next positive time through. The
// fields have no lock of their own, so call this only while no write can run.
void CVideoPlaybackChannel::RestartTimeStamps() {
    m_rtLastFrameTimeStamp = 0;
    m_uiLastFrameTimeStamp = 0;
}

// Call with the DMA lock held, so that the number still applies when the slot is filled. A null
// text turns the logging off.
uint32_t CVideoPlaybackChannel::WriteSlot(const char* tooLarge) {
    uint32_t slot = 0;
    m_pBoardSupport->GetVideoPlaybackWriteNo(&slot, m_nChannel);
    if (slot >= qn::cardmap::kRingSlots && tooLarge != nullptr) LogLine(tooLarge);
    return slot;
}

uint32_t CVideoPlaybackChannel::WriteOneFrameToBuffer(int64_t time, const void* frame) {
    if (frame == nullptr) return 0;
    // A repeated or older time returns success so that the caller does not treat it as a failed
    // write: with a last stamp of 800,000, a second 800,000 ends here. After construction or a
    // restart the stamp is 0, so times of 0 or less are skipped too.
    if (time <= m_rtLastFrameTimeStamp) {
        LogFormatted(
            m_strMessage, sizeof m_strMessage,
            "rtFrameTimeStamp <= m_rtLastFrameTimeStamp! rtFrameTimeStamp= %f  m_rtLastFrameTimeStamp = %f  \n",
            static_cast<double>(time), static_cast<double>(m_rtLastFrameTimeStamp));
        return 1;
    }
    if (IsBufferFull()) {
        LogLine(" \n VideoPlaybackBufferFull!!!! ");
        return 0;
    }
    if (!Lock(&kWriteLines)) return 0;
    const uint32_t slot = WriteSlot("V uiPlaybackBufferWriteNo >=8 ");
    if (slot == m_uiLastPlaybackBufferWriteNo) {
        LogFormatted(m_strMessage, sizeof m_strMessage, "@@@@@@V  uiPlaybackBufferWriteNo Err  %d",
                     static_cast<int>(slot));
    }
    // Remembered before the transfer, so a retry after a failed Move that is given the same slot
    // also logs the repeat. The check only reports; the write goes on.
    m_uiLastPlaybackBufferWriteNo = slot;
    // The time is set before the commit, so the slot already has it when the card takes over.
    m_pBoardSupport->SetVideoPlaybackFrameTime(time, m_nChannel);
    const int64_t spacing = time - m_rtLastFrameTimeStamp;
    // This only logs. Stamps 400,000 apart pass, while a skipped PAL frame gives 800,000 and is
    // reported, as is usually the first write after a restart, whose spacing is counted from 0.
    if (spacing > kPalFrameTime || spacing < kNtscFrameTimeFloor) {
        LogFormatted(m_strMessage, sizeof m_strMessage,
                     "V uiPlaybackBufferWrite TimeStamp! rtFrameTimeStamp= %f  m_rtLastFrameTimeStamp = %f  \n",
                     static_cast<double>(time), static_cast<double>(m_rtLastFrameTimeStamp));
    }
    // Move takes one non-const pointer for both directions; here the buffer is the source of the
    // transfer.
    void* source = const_cast<void*>(m_conversion.ToCard(frame));
    const uint32_t result = Move(source, slot, kFrameBytes, qn::channels::kToCard, &kWriteLines);
    // On failure neither the commit nor the stamp happens, so the same frame can be offered again
    // with the same time.
    if (result != 0) {
        m_pBoardSupport->CommitVideoPlaybackFrame(m_nChannel);
        m_rtLastFrameTimeStamp = time;
    }
    Unlock(&kWriteLines);
    return result;
}

// Keeps its own last stamp, apart from the 64-bit writes, so neither kind sees the other's times.
// The comparison is plain unsigned: once the raw time drops back to a low value, RestartTimeStamps
// has to run before frames go through again.
uint32_t CVideoPlaybackChannel::WriteOneFrameToBuffer32(uint32_t time, const void* frame) {
    if (frame == nullptr) return 0;
    if (time <= m_uiLastFrameTimeStamp) return 1;
    if (IsBufferFull()) {
        LogLine(" \n VideoPlaybackBufferFull!!!! ");
        return 0;
    }
    if (!Lock(&kQuietLines)) return 0;
    const uint32_t slot = WriteSlot(nullptr);
    m_pBoardSupport->SetVideoPlaybackFrameTimeLow(time, m_nChannel);
    void* source = const_cast<void*>(m_conversion.ToCard(frame));
    const uint32_t result = Move(source, slot, kFrameBytes, qn::channels::kToCard, nullptr);
    if (result != 0) {
        m_pBoardSupport->CommitVideoPlaybackFrame(m_nChannel);
        m_uiLastFrameTimeStamp = time;
    }
    Unlock(nullptr);
    return result;
}

uint32_t CVideoPlaybackChannel::WriteOneFrameToBufferVerified(int64_t time, const void* frame) {
    if (frame == nullptr) return 0;
    if (time <= m_rtLastFrameTimeStamp) return 1;
    if (IsBufferFull()) return 0;
    // The read-back frame is this object's own, so writes of other cards never share it.
    if (m_pReadBackFrame == nullptr) {
        // Allocated before the lock is taken, so a failure can return with nothing to undo.
        m_pReadBackFrame = static_cast<uint32_t*>(qn::os::AlignedAlloc(kFrameBytes, 16));
        if (m_pReadBackFrame == nullptr) return 0;
    }
    if (!Lock(&kQuietLines)) return 0;
    const uint32_t slot = WriteSlot("uiPlaybackBufferWriteNo >=8 ");
    m_pBoardSupport->SetVideoPlaybackFrameTime(time, m_nChannel);
    if (time - m_rtLastFrameTimeStamp != kPalFrameTime) {
        LogFormatted(m_strMessage, sizeof m_strMessage,
                     "uiPlaybackBufferWrite TimeStamp!!!!  rtFrameTimeStamp= %lld  m_rtLastFrameTimeStamp = %lld  \n",
                     static_cast<long long>(time), static_cast<long long>(m_rtLastFrameTimeStamp));
    }
    void* source = const_cast<void*>(m_conversion.ToCard(frame));
    uint32_t result = Move(source, slot, kFrameBytes, qn::channels::kToCard, nullptr);
    if (result != 0) {
        // The slot is read back before it is committed, while it still belongs to this side. A
        // failed read-back fails the whole write and leaves the slot uncommitted.
        result = Move(m_pReadBackFrame, slot, kFrameBytes, qn::channels::kFromCard, nullptr);
    }
    if (result != 0) {
        const auto* sent = static_cast<const uint32_t*>(source);
        // The comparison is with the packed frame that was sent, not the caller's BGRA. It stops
        // at the first difference, giving one log line a frame, and the frame is committed all the
        // same.
        for (uint32_t i = 0; i < kFrameWords; ++i) {
            if (sent[i] != m_pReadBackFrame[i]) {
                LogLine("uiPlaybackBufferWrite read!=write \n");
                break;
            }
        }
        m_pBoardSupport->CommitVideoPlaybackFrame(m_nChannel);
        m_rtLastFrameTimeStamp = time;
    }
    Unlock(nullptr);
    return result;
}

// ======================================================================== capture

CVideoCaptureChannel::CVideoCaptureChannel(CIoCardBoardSupport* board)
    : CCardChannel(board, qn::cardmap::kVideoCaptureSlot0, qn::cardmap::kVideoSlotWords) {}

uint32_t CVideoCaptureChannel::Start() { return m_pBoardSupport->StartVideoCapture(m_nChannel); }
uint32_t CVideoCaptureChannel::Stop() { return m_pBoardSupport->StopVideoCapture(m_nChannel); }
uint32_t CVideoCaptureChannel::IsBufferFull() { return m_pBoardSupport->IsVideoCaptureBufferFull(m_nChannel); }
uint32_t CVideoCaptureChannel::IsBufferEmpty() { return m_pBoardSupport->IsVideoCaptureBufferEmpty(m_nChannel); }

uint32_t CVideoCaptureChannel::ReadOneFrameFromBuffer(int64_t* time, void* frame) {
    // The null check matters beyond the store: Read takes a null time as the sign to use the raw
    // register and rawTime, which is null here.
    return time != nullptr ? Read(time, nullptr, frame) : 0;
}

uint32_t CVideoCaptureChannel::ReadOneFrameFromBuffer32(uint32_t* time, void* frame) {
    return time != nullptr ? Read(nullptr, time, frame) : 0;
}

// The order is request, acknowledge, slot number, time, transfer, commit, then lowering the
// request. Each way out after the lock must lower the request and unlock.
uint32_t CVideoCaptureChannel::Read(int64_t* time, uint32_t* rawTime, void* frame) {
    if (frame == nullptr || IsBufferEmpty()) return 0;
    if (!Lock(&kQuietLines)) return 0;
    m_pBoardSupport->SetVideoCaptureReadRequest(m_nChannel);
    if (m_pBoardSupport->WaitVideoCaptureReadAcknowledged(m_nChannel, qn::channels::kAcknowledgeLimitMs) == 0) {
        m_pBoardSupport->ClearVideoCaptureReadRequest(m_nChannel);
        Unlock(nullptr);
        return 0;
    }
    uint32_t slot = 0;
    m_pBoardSupport->GetVideoCaptureReadNo(&slot, m_nChannel);
    if (time != nullptr) {
        if (slot >= qn::cardmap::kRingSlots) {
            CMemOps::DebugTrace(0, "VideoCapture", 0, "ReadOneFrameFromBuffer", 1, 0,
                                L"Error - uiCaptureBufferReadNo - %d", static_cast<int>(slot));
        }
        // The time is stored before the transfer, so if Move fails the caller gets 0 with its time
        // already changed.
        m_pBoardSupport->GetVideoCaptureFrameTime(slot, time, m_nChannel);
    } else {
        m_pBoardSupport->GetVideoCaptureFrameTimeLow(slot, rawTime, m_nChannel);
    }
    const uint32_t result =
        Move(m_conversion.CaptureTarget(frame), slot, kFrameBytes, qn::channels::kFromCard, nullptr);
    // Conversion reads the work frame the DMA has just filled, so it runs only after a good
    // transfer; in modes 1 and 2 a failed one leaves the caller's frame untouched. The slot is
    // released only on success.
    if (result != 0) {
        m_conversion.FromCard(frame);
        m_pBoardSupport->CommitVideoCaptureRead(m_nChannel);
    }
    m_pBoardSupport->ClearVideoCaptureReadRequest(m_nChannel);
    Unlock(nullptr);
    return result;
}
