/*
 * Locks a bridge DMA channel, moves ring slots over it and unlocks it again, and binds a channel
 * object to its ring. A caller takes the lock first, moves slots only once it is had, and then
 * unlocks. A step that fails is logged only when the caller's line table holds a text for it. The
 * class keeps the ring address and slot size from which its inline helpers work out card
 * addresses.
 */
#include "sdk/engine/CardChannel.h"

#include <cstdarg>
#include <cstdio>

#include "sdk/base/LogWriter.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/PciBridge.h"

namespace qn::channels {

namespace {

void LogIf(const TransferLines* lines, const char* TransferLines::*line) {
    if (lines != nullptr && lines->*line != nullptr) LogLine(lines->*line);
}

}  // namespace

// A null bridge counts as a lock not had. UnlockDma and MoveSlot use the bridge untested, so call
// them only after a true from here.
bool LockDma(CPlxPciBridge* bridge, uint32_t dmaChannel, uint32_t timeoutMs, const TransferLines* lines) {
    if (bridge != nullptr && bridge->LockDmaChannel(dmaChannel, timeoutMs) != 0) return true;
    LogIf(lines, &TransferLines::lockFailed);
    return false;
}

void UnlockDma(CPlxPciBridge* bridge, uint32_t dmaChannel, const TransferLines* lines) {
    if (bridge->UnlockDmaChannel(dmaChannel) == 0) LogIf(lines, &TransferLines::unlockFailed);
}

uint32_t MoveSlot(CPlxPciBridge* bridge, uint32_t dmaChannel, void* host, uint32_t byteAddress, uint32_t bytes,
                  uint32_t direction, const TransferLines* lines) {
    const uint32_t transferred = bridge->DmaTransfer(static_cast<uint8_t>(dmaChannel),
                                                     reinterpret_cast<uintptr_t>(host), byteAddress, bytes, direction);
    if (transferred == 0) {
        LogIf(lines, &TransferLines::transferFailed);
        return 0;
    }
    LogIf(lines, &TransferLines::transferred);
    const uint32_t done = bridge->WaitDmaInterrupt(dmaChannel);
    if (done == 0) LogIf(lines, &TransferLines::noInterrupt);
    return done;
}

void LogLine(const char* line) { GetLogWriter().WriteLineUtf8(line); }

// Text that does not fit is cut: a size of 16 leaves at most 15 characters. The size must be at
// least 1, or LogLine would get an unterminated buffer.
void LogFormatted(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    LogLine(buffer);
}

}  // namespace qn::channels

// ======================================================================== CCardChannel

CCardChannel::CCardChannel(CIoCardBoardSupport* board, uint32_t slot0Address, uint32_t slotWords)
    : m_pBoardSupport(board),
      m_pPciBridge(board->GetPciBridge()),
      m_dwCardAddress(slot0Address),
      m_dwSlotSize(slotWords) {}

void CCardChannel::SetDescriptor(const ChannelDescriptor& descriptor) {
    m_nChannel = descriptor.channel;
    m_dwCardAddress = descriptor.slot0Address;
    m_dwSlotSize = descriptor.slotWords;
}

uint32_t CCardChannel::RingState(uint32_t* state, uint32_t empty, uint32_t full) {
    if (state == nullptr) return 0;
    *state = empty ? 1 : full ? 2 : 0;
    return 1;
}
