// The DMA steps the card's channel objects share: the bounded system-wide lock
// of a bridge DMA channel and the move of one ring slot (transfer, then the
// DMA-done wait), with the log lines a write leaves on its way.
//
// A DMA channel's lock is shared by every card of the model in every process,
// so nothing may wait for it without limit: a lock that is not had within
// kDmaLockTimeoutMs (longer than any holder's bounded transfer and DMA-done
// wait) means no transfer.
#pragma once

#include <cstdint>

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
