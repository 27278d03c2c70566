// What the card's channel objects share: the bounded system-wide lock of a
// bridge DMA channel and the move of one ring slot (transfer, then the DMA-done
// wait), with the log lines a write leaves on its way; and the ring binding of
// one channel object (CCardChannel).
//
// A DMA channel's lock is shared by every card of the model in every process,
// so nothing may wait for it without limit: a lock that is not had within
// kDmaLockTimeoutMs (longer than any holder's bounded transfer and DMA-done
// wait) means no transfer.
#pragma once

#include <cstdint>

#include "sdk/engine/CardMemoryMap.h"

class CIoCardBoardSupport;
class CPlxPciBridge;

namespace qn::channels {

inline constexpr uint32_t kDmaLockTimeoutMs = 2000;
// A capture read waits at most one field for the card to acknowledge its
// request, since it holds the DMA channel's lock meanwhile.
inline constexpr uint32_t kAcknowledgeLimitMs = 20;

// DmaTransfer directions.
inline constexpr uint32_t kToCard = 0;
inline constexpr uint32_t kFromCard = 1;

// The lines a write logs; a null entry logs nothing.
struct TransferLines {
    const char* lockFailed;
    const char* transferFailed;
    const char* transferred;  // the transfer succeeded, the DMA-done wait follows
    const char* noInterrupt;  // the DMA-done wait failed
    const char* unlockFailed;
};

// Takes the lock of the bridge DMA channel, waiting at most timeoutMs; logs
// lines->lockFailed when it was not had.
bool LockDma(CPlxPciBridge* bridge, uint32_t dmaChannel, uint32_t timeoutMs, const TransferLines* lines);
// Releases it; logs lines->unlockFailed when that fails.
void UnlockDma(CPlxPciBridge* bridge, uint32_t dmaChannel, const TransferLines* lines);
// Transfers `bytes` between `host` and the card's byte address, then, when the
// transfer succeeded, waits for its DMA-done interrupt. Returns the result of
// the transfer, or of the wait when the transfer succeeded.
uint32_t MoveSlot(CPlxPciBridge* bridge, uint32_t dmaChannel, void* host, uint32_t byteAddress, uint32_t bytes,
                  uint32_t direction, const TransferLines* lines);

// One log line, and one formatted into `buffer` first (which keeps it).
void LogLine(const char* line);
void LogFormatted(char* buffer, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace qn::channels

// One direction of one card channel: the ring it binds (card channel, slot 0
// address and slot size in words), the board support and bridge it reaches the
// card through, and the bridge DMA channel whose lock its transfers hold.
class CCardChannel {
public:
    CCardChannel(const CCardChannel&) = delete;
    CCardChannel& operator=(const CCardChannel&) = delete;

    // Ring set-up: the channel number, slot 0 address and slot size of the descriptor.
    void SetDescriptor(const ChannelDescriptor& descriptor);
    void SetDmaChannel(uint32_t dmaChannel) { m_nDmaChannel = dmaChannel; }
    uint32_t GetDmaChannel() const { return m_nDmaChannel; }
    uint32_t GetChannel() const { return m_nChannel; }
    // How long a transfer waits for the DMA channel's lock (tests shorten it).
    void SetDmaLockTimeout(uint32_t ms) { m_nDmaLockTimeoutMs = ms; }

protected:
    CCardChannel(CIoCardBoardSupport* board, uint32_t slot0Address, uint32_t slotWords);
    ~CCardChannel() = default;

    uint32_t SlotAddress(uint32_t slot) const {
        return qn::cardmap::SlotByteAddress(m_dwCardAddress, m_dwSlotSize, slot);
    }
    bool Lock(const qn::channels::TransferLines* lines) {
        return qn::channels::LockDma(m_pPciBridge, m_nDmaChannel, m_nDmaLockTimeoutMs, lines);
    }
    void Unlock(const qn::channels::TransferLines* lines) {
        qn::channels::UnlockDma(m_pPciBridge, m_nDmaChannel, lines);
    }
    // Moves `bytes` between `host` and ring slot `slot`, then waits for the DMA-done interrupt.
    uint32_t Move(void* host, uint32_t slot, uint32_t bytes, uint32_t direction,
                  const qn::channels::TransferLines* lines) {
        return qn::channels::MoveSlot(m_pPciBridge, m_nDmaChannel, host, SlotAddress(slot), bytes, direction, lines);
    }
    // The ring state from its flags: 1 empty, else 2 full, else 0.
    static uint32_t RingState(uint32_t* state, uint32_t empty, uint32_t full);

    CIoCardBoardSupport* m_pBoardSupport;
    CPlxPciBridge* m_pPciBridge;  // the board support's, taken at construction
    uint32_t m_nDmaChannel = 0;
    uint32_t m_nChannel = 0;
    uint32_t m_dwCardAddress;
    uint32_t m_dwSlotSize;
    uint32_t m_nDmaLockTimeoutMs = qn::channels::kDmaLockTimeoutMs;
};
