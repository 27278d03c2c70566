// The transport stream a card's recorder writes into memory, offered to the
// system filters' "TS Source": a packet reader (IQnTsPacketReader) registered
// in the process's running-object table under the card's item name
// (TsPacketReaderItem), which moves packets out of the recorder's ring with
// its ReadTsPackets. The engine publishes its recorder while it plays out the
// card, and withdraws it before the recorder goes.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

class CMpegEncoder;

namespace qn::recorder {

class TsPacketReader;

class TsPacketPublication {
public:
    // Registers a reader of `recorder` for the card; without a table or when
    // it refuses, nothing is registered (Registered() is false).
    TsPacketPublication(CMpegEncoder* recorder, uint32_t card);
    // Revokes the registration; a reader that a source still holds reads
    // nothing from then on (a read under way ends first).
    ~TsPacketPublication();
    TsPacketPublication(const TsPacketPublication&) = delete;
    TsPacketPublication& operator=(const TsPacketPublication&) = delete;

    bool Registered() const { return cookie_ != 0; }

private:
    TsPacketReader* reader_ = nullptr;  // one reference
    DWORD cookie_ = 0;
};

}  // namespace qn::recorder
