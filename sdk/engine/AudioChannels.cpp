/*
 * Moves 40 ms stereo frames between the engine's memory and the card's ring of audio slots,
 * changing the sample rate or the word layout on the way. Both playback writes end in Write, which
 * converts into the work buffer and then sends a slot by DMA; both capture reads end in Read,
 * which fetches a slot first and converts it afterwards. SetDescriptor supplies the slot size and
 * layout they work with. Each transfer runs between Lock and Unlock, and a slot is committed only
 * when its Move succeeded. The resampler's last input pair is kept in the object, so frames must
 * pass through it in playing order.
 */
#include "sdk/engine/AudioChannels.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sdk/base/MemOps.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/PciBridge.h"

using qn::channels::kEngineFramePairs;
using qn::channels::LogLine;

namespace {

constexpr uint32_t kSlotWordsMax = qn::cardmap::kAudioSlotWordsWide;
// The field an audio frame's stored time is advanced by.
constexpr int64_t kPalField = 200000;
constexpr int64_t kNtscField = 166833;

constexpr qn::channels::TransferLines kWriteLines = {
    "A lock Dma fial!!! \n",       "A  Wirte Dma Fail!!! \n",
    "A Wirte Dma Interrupt!!! \n", " A Cannot get dma interrupt !!! ",
    "A unlock Dma fial!!! \n",
};
// The 32-bit write and the reads log only a lock that was not had.
constexpr qn::channels::TransferLines kQuietLines = {"A lock Dma fial!!! \n", nullptr, nullptr, nullptr, nullptr};

// The cast to int16_t restores the sign: a low half of 0xFFFF becomes -1, not 65535, which the
// interpolation depends on.
int32_t Left(uint32_t pair) { return static_cast<int16_t>(pair & 0xFFFFu); }
int32_t Right(uint32_t pair) { return static_cast<int16_t>(pair >> 16); }
// The masks keep the sign bits of a negative left sample out of the right half: Pair(-1, 2) gives
// 0x0002FFFF.
uint32_t Pair(int32_t left, int32_t right) {
    return (static_cast<uint32_t>(left) & 0xFFFFu) | (static_cast<uint32_t>(right) & 0xFFFFu) << 16;
}

// Gives null instead of throwing when memory runs out, so Write and Read test their buffers before
// use. The words start at zero, because playback sends whole slots, including words that no frame
// has filled yet.
std::unique_ptr<uint32_t[]> SlotBuffer() {
    return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[kSlotWordsMax]());
}

// The engine frame's pairs in the words of a normal-layout copy (never more than a frame holds).
uint32_t CopyBytes(uint32_t frameWords) {
    // The cap keeps a descriptor's larger frameWords from running past the caller's 1,920 pairs
    // (7,680 bytes); a smaller value such as 1,000 copies 4,000 bytes.
    return (frameWords < kEngineFramePairs ? frameWords : kEngineFramePairs) * 4;
}

}  // namespace

// ======================================================================== resampler

uint32_t qn::channels::Resample(const uint32_t* source, float sourceRate, uint32_t sourceCount, uint32_t* destination,
                                float destinationRate, uint32_t capacity, uint32_t* outputCount, float* position,
                                int32_t* lastLeft, int32_t* lastRight) {
    // Leaves before anything is written, so outputCount keeps the caller's value. A count of 0
    // must stop here because the last pair is later taken from source[sourceCount - 1].
    if (sourceCount == 0 || sourceRate == 0.0f || destinationRate == 0.0f) return 0;
    // Source pairs advanced per output pair: about 0.9102 from 48 kHz to the card's rate, and
    // 1.0986 the other way.
    const double step = static_cast<double>(sourceRate) / static_cast<double>(destinationRate);
    double p = *position;
    uint32_t n = 0;
    int64_t last = -1;  // the source index of the last pair made
    while (p < sourceCount && n < capacity) {
        const int64_t i = static_cast<int64_t>(p);
        const uint32_t previous = i == 0 ? Pair(*lastLeft, *lastRight) : source[i - 1];
        const uint32_t current = source[i];
        // The weight belongs to the earlier pair. At p = 3.25, i is 3 and w is 0.75, so the output
        // is 0.75 of source[2] plus 0.25 of source[3]; at i = 0 the pair kept from the previous
        // call stands in for source[-1].
        const float w = static_cast<float>(static_cast<double>(i + 1) - p);
        const float left = static_cast<float>(Left(previous)) * w + static_cast<float>(Left(current)) * (1.0f - w);
        const float right = static_cast<float>(Right(previous)) * w + static_cast<float>(Right(current)) * (1.0f - w);
        // No clamp is needed, since a weighted mean of two 16-bit samples stays within their
        // range, and 32767 + 0.5 still truncates to 32767.
        destination[n] = Pair(static_cast<int32_t>(left + 0.5f), static_cast<int32_t>(right + 0.5f));
        last = i;
        p += step;
        ++n;
    }
    // With nothing made, the whole frame lies behind the position.
    *position = static_cast<float>(p - static_cast<double>(last >= 0 ? last + 1 : sourceCount));
    *lastLeft = Left(source[sourceCount - 1]);
    *lastRight = Right(source[sourceCount - 1]);
    if (outputCount != nullptr) *outputCount = n;
    return 1;
}

float qn::channels::PlaybackFrameStart(uint32_t phase) {
    constexpr uint32_t kCyclePairs = 16875;
    // A slot's start is rounded down by at most 7/8 of a pair (phase 5), so a larger lag keeps the
    // returned position positive. Phase 0 gives 0.9375 x 0.9102 = 0.853 and phase 5 gives 0.0625 x
    // 0.9102 = 0.057; a lag under 7/8 would make phase 5 negative, before the frame's first pair.
    constexpr double kLag = 15.0 / 16.0;  // above the largest fraction of a slot's start (7/8), below 1
    const double step = static_cast<double>(kEngineAudioRate) / static_cast<double>(kCardAudioRate);
    // The multiplication has to come before the integer division: phase 3 gives 50,625 / 8 =
    // 6,328, the slot's first pair in the cycle.
    const uint32_t first = phase % 8 * kCyclePairs / 8;
    return static_cast<float>((first + kLag) * step - static_cast<double>(phase % 8 * kEngineFramePairs));
}

// ======================================================================== both directions

CAudioCardChannel::CAudioCardChannel(CIoCardBoardSupport* board, uint32_t slot0Address)
    : CCardChannel(board, slot0Address, qn::cardmap::kAudioSlotWords) {}

// The slot size is limited here because Write and Read transfer m_dwSlotSize * 4 bytes to or from
// buffers of kSlotWordsMax words. frameWords is stored as given, since CopyBytes limits it at each
// use.
void CAudioCardChannel::SetDescriptor(const ChannelDescriptor& descriptor) {
    CCardChannel::SetDescriptor(descriptor);
    if (m_dwSlotSize > kSlotWordsMax) m_dwSlotSize = kSlotWordsMax;  // never beyond the buffers
    m_bWideSamples = descriptor.wideSamples;
    m_nFrameWords = descriptor.frameWords;
}

// Write and Read set m_fResamplePosition before they call this, so what really links one frame to
// the next is the last left and right sample.
void CAudioCardChannel::Resample(const uint32_t* source, float sourceRate, uint32_t count, uint32_t* destination,
                                 float destinationRate) {
    uint32_t made = 0;
    qn::channels::Resample(source, sourceRate, count, destination, destinationRate, kSlotWordsMax, &made,
                           &m_fResamplePosition, &m_nLastLeft, &m_nLastRight);
}

// ======================================================================== playback

CAudioPlaybackChannel::CAudioPlaybackChannel(CIoCardBoardSupport* board)
    : CAudioCardChannel(board, qn::cardmap::kAudioPlaybackSlot0), m_pWorkBuffer(SlotBuffer()) {}

uint32_t CAudioPlaybackChannel::IsBufferFull() { return m_pBoardSupport->IsAudioPlaybackBufferFull(m_nChannel); }
uint32_t CAudioPlaybackChannel::IsBufferEmpty() { return m_pBoardSupport->IsAudioPlaybackBufferEmpty(m_nChannel); }
uint32_t CAudioPlaybackChannel::PulseRequest() { return m_pBoardSupport->PulseAudioPlaybackRequest(m_nChannel); }

// Write drops a frame whose time is not beyond the last stamp and still reports 1. Without this
// reset, a clock that jumped back would have its frames dropped until it passed the old stamp.
void CAudioPlaybackChannel::RestartTimeStamps() {
    m_rtLastFrameTimeStamp = 0;
    m_uiLastFrameTimeStamp = 0;
}

uint32_t CAudioPlaybackChannel::WriteOneFrameToBuffer(int64_t time, const void* frame, uint32_t resample) {
    return Write(time, 0, false, frame, resample);
}

uint32_t CAudioPlaybackChannel::WriteOneFrameToBuffer32(uint32_t time, const void* frame, uint32_t resample) {
    return Write(0, time, true, frame, resample);
}

uint32_t CAudioPlaybackChannel::Write(int64_t time, uint32_t rawTime, bool raw, const void* frame, uint32_t resample) {
    if (frame == nullptr || m_pWorkBuffer == nullptr) return 0;
    // Comes before the ring test, so a repeated frame gives 1 even when the ring is full. In the
    // 64-bit write a frame at 400,000 is remembered as 600,000 with the default field, so one at
    // 600,000 is skipped and one at 800,000 goes out. The 32-bit stamp is kept as given.
    if (raw ? rawTime <= m_uiLastFrameTimeStamp : time <= m_rtLastFrameTimeStamp) return 1;
    if (IsBufferFull()) {
        LogLine(" \n AudioPlaybackBufferFull!!!! ");
        return 0;
    }
    const qn::channels::TransferLines* lines = raw ? &kQuietLines : &kWriteLines;
    if (!Lock(lines)) return 0;
    // The 64-bit write stores and sends the time one field on.
    if (!raw) time += m_nVideoMode == 0 ? kNtscField : kPalField;

    const auto* pairs = static_cast<const uint32_t*>(frame);
    uint32_t* work = m_pWorkBuffer.get();
    // The wide layout takes precedence over `resample`: such frames go out pair for pair at the
    // engine's count.
    if (!raw && m_bWideSamples) {
        // One word a sample, the sample in the high half; the right word carries 2 below it.
        for (uint32_t i = 0; i < kEngineFramePairs; ++i) {
            // A pair 0x00050003 (left 3, right 5) becomes the words 0x00030000 and 0x00050002.
            work[2 * i] = pairs[i] << 16;
            work[2 * i + 1] = (pairs[i] & 0xFFFF0000u) | 2u;
        }
    } else if (resample) {
        // The 40 ms frame's index in the card's eight-frame cycle places the
        // slot's pairs in it: a frame that never reached the card (a lock not
        // had, a full ring) moves no later frame off the card's clock.
        const uint32_t phase =
            raw ? (rawTime >> 1) % 8 : static_cast<uint32_t>(((static_cast<uint64_t>(time) / 10 / 1000 / 20) >> 1) % 8);
        // The phase counts 40 ms frames: 800,000 plus a field of 200,000 is 1,000,000, which is 5
        // fields, so frame 2. The added field does not shift it, as 800,000 alone is 4 fields and
        // also frame 2.
        if (!raw) m_pBoardSupport->SetAudioPlaybackFramePhase(phase, m_nChannel);
        m_fResamplePosition = qn::channels::PlaybackFrameStart(phase);
        Resample(pairs, qn::channels::kEngineAudioRate, kEngineFramePairs, work, qn::channels::kCardAudioRate);
    } else {
        std::memcpy(work, pairs, CopyBytes(m_nFrameWords));
    }

    uint32_t slot = 0;
    m_pBoardSupport->GetAudioPlaybackWriteNo(&slot, m_nChannel);
    if (!raw && slot >= qn::cardmap::kRingSlots) LogLine(" A uiPlaybackBufferWriteNo >= 8 !!!! ");
    if (raw) {
        m_pBoardSupport->SetAudioPlaybackFrameTimeLow(rawTime, m_nChannel);
    } else {
        m_pBoardSupport->SetAudioPlaybackFrameTime(time, m_nChannel);
    }
    // Always a whole slot: the frame fills its first pairs, the rest is what
    // earlier frames left in the work buffer.
    const uint32_t result = Move(work, slot, m_dwSlotSize * 4, qn::channels::kToCard, raw ? nullptr : &kWriteLines);
    // The stamp moves only after a successful transfer, so the same frame passes the time test
    // again if the caller retries it.
    if (result != 0) {
        m_pBoardSupport->CommitAudioPlaybackFrame(m_nChannel);
        if (raw) {
            m_uiLastFrameTimeStamp = rawTime;
        } else {
            m_rtLastFrameTimeStamp = time;
        }
    }
    Unlock(lines);
    return result;
}

// ======================================================================== capture

CAudioCaptureChannel::CAudioCaptureChannel(CIoCardBoardSupport* board)
    : CAudioCardChannel(board, qn::cardmap::kAudioCaptureSlot0),
      m_pReadBuffer(SlotBuffer()),
      m_pResampleBuffer(SlotBuffer()) {}

uint32_t CAudioCaptureChannel::Start() { return m_pBoardSupport->StartAudioCapture(m_nChannel); }
uint32_t CAudioCaptureChannel::Stop() { return m_pBoardSupport->StopAudioCapture(m_nChannel); }
uint32_t CAudioCaptureChannel::IsBufferFull() { return m_pBoardSupport->IsAudioCaptureBufferFull(m_nChannel); }
uint32_t CAudioCaptureChannel::IsBufferEmpty() { return m_pBoardSupport->IsAudioCaptureBufferEmpty(m_nChannel); }

// Read tells the two variants apart by which time pointer is null, so a null from the caller has
// to be turned away before it gets there.
uint32_t CAudioCaptureChannel::ReadOneFrameFromBuffer(int64_t* time, void* frame, uint32_t resample) {
    return time != nullptr ? Read(time, nullptr, frame, resample) : 0;
}

uint32_t CAudioCaptureChannel::ReadOneFrameFromBuffer32(uint32_t* time, void* frame, uint32_t resample) {
    return time != nullptr ? Read(nullptr, time, frame, resample) : 0;
}

uint32_t CAudioCaptureChannel::Read(int64_t* time, uint32_t* rawTime, void* frame, uint32_t resample) {
    if (frame == nullptr || m_pReadBuffer == nullptr || m_pResampleBuffer == nullptr || IsBufferEmpty()) return 0;
    if (!Lock(&kQuietLines)) return 0;
    // Once raised, the request is lowered on each way out, both after a missing acknowledgement
    // and after the transfer.
    m_pBoardSupport->SetAudioCaptureReadRequest(m_nChannel);
    if (m_pBoardSupport->WaitAudioCaptureReadAcknowledged(m_nChannel, qn::channels::kAcknowledgeLimitMs) == 0) {
        m_pBoardSupport->ClearAudioCaptureReadRequest(m_nChannel);
        Unlock(nullptr);
        return 0;
    }
    const bool raw = time == nullptr;
    uint32_t slot = 0;
    m_pBoardSupport->GetAudioCaptureReadNo(&slot, m_nChannel);
    if (raw) {
        m_pBoardSupport->GetAudioCaptureFrameTimeLow(slot, rawTime, m_nChannel);
    } else {
        if (slot >= qn::cardmap::kRingSlots) {
            CMemOps::DebugTrace(0, "AudioCapture", 0, "ReadOneFrameFromBuffer", 1, 0,
                                L"Error - uiCaptureBufferReadNo - %d", static_cast<int>(slot));
        }
        m_pBoardSupport->GetAudioCaptureFrameTime(slot, time, m_nChannel);
    }
    uint32_t* read = m_pReadBuffer.get();
    const uint32_t result = Move(read, slot, m_dwSlotSize * 4, qn::channels::kFromCard, nullptr);
    // The slot's time and samples are both fetched before this commit, because afterwards the card
    // may fill the slot again.
    if (result != 0) m_pBoardSupport->CommitAudioCaptureRead(m_nChannel);
    m_pBoardSupport->ClearAudioCaptureReadRequest(m_nChannel);
    // The conversion below uses only the object's own buffers and the caller's frame, so the DMA
    // lock need not be held for it.
    Unlock(nullptr);

    auto* pairs = static_cast<uint32_t*>(frame);
    if (!raw && m_bWideSamples) {
        // Reverses the wide playback layout: the high halves of two words form one pair and their
        // low halves are dropped, so 0x00030000 and 0x00050002 give 0x00050003.
        for (uint32_t i = 0; i < kEngineFramePairs; ++i)
            pairs[i] = (read[2 * i] >> 16) | (read[2 * i + 1] & 0xFFFF0000u);
    } else if (resample) {
        // The slot's phase in the card's cycle says how many pairs it holds and
        // where in the cycle its first pair lies.
        const uint32_t phase = raw ? (*rawTime >> 1) % 8 : slot % 8;
        const float start = static_cast<float>(phase) * 2109.375f;
        // Only the fraction matters, as the slot begins at a whole pair: phase 3 starts at
        // 6,328.125, which gives 0.125.
        m_fResamplePosition = start - std::trunc(start);
        Resample(read, qn::channels::kCardAudioRate, qn::channels::CardPairsOfPhase(phase), m_pResampleBuffer.get(),
                 qn::channels::kEngineAudioRate);
        // Each of the eight phases yields exactly 1,920 pairs: for phase 3, (2,109 - 0.125) /
        // 1.0986 = 1,919.7, so outputs 0 to 1,919 fit. Changing the start position or the pair
        // count of a phase would break this and leave old pairs at the end of the copy.
        std::memcpy(pairs, m_pResampleBuffer.get(), kEngineFramePairs * 4);
    } else {
        std::memcpy(pairs, read, CopyBytes(m_nFrameWords));
    }
    return result;
}
