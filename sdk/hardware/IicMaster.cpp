// IIC masters: the bit-bang protocol, the FPGA pin and engine paths, and the
// locked, version-selected master the card builds.
#include "sdk/hardware/IicMaster.h"

#include <new>

#include "sdk/base/GlobalVars.h"
#include "sdk/hardware/Fpga.h"
#include "sdk/hardware/FpgaRegisters.h"

namespace {

void Fill(uint8_t* destination, uint32_t count, uint8_t value) {
    for (uint32_t i = 0; i < count; ++i) destination[i] = value;
}

}  // namespace

// ======================================================================== CIicMaster

uint32_t CIicMaster::SetSda(uint32_t) { return 1; }
// The empty pins report success and a low SDA, so on this base class WriteByte sees an acknowledge
// and ReadByte assembles 0.
uint32_t CIicMaster::GetSda(uint32_t* level) {
    if (level != nullptr) *level = 0;
    return 1;
}
uint32_t CIicMaster::ReleaseSda(uint32_t) { return 1; }
uint32_t CIicMaster::SetScl(uint32_t) { return 1; }

// Replaces width bits of old, starting at bit shift, with the low bits of value. Value bits above
// the width are masked off, field bits pushed past bit 7 are dropped by the final cast, and width
// 0 returns old unchanged.
uint8_t CIicMaster::UpdateField(uint8_t old, uint8_t value, uint32_t shift, uint32_t width) {
    if (shift >= 8) return old;  // the field lies beyond the byte
    // Wide fields take the fixed mask because shifting a 32-bit value by 32 or more is undefined.
    const uint32_t mask = width >= 8 ? 0xFFu : ((1u << width) - 1u);
    // With old 0xA5, value 3, shift 4 and width 2 the mask is 3: 0xA5 & ~0x30 gives 0x85, and OR
    // with 0x30 gives 0xB5.
    const uint32_t updated = (old & ~(mask << shift)) | ((value & mask) << shift);
    return static_cast<uint8_t>(updated);
}

// Signals a start by dropping SDA while SCL is high, then leaves SCL low so that data bits can
// follow. Raising SDA before SCL also makes it usable as a repeated start: after WriteByte the
// clock is low, so the rise of SDA is not taken for a stop.
bool CIicMaster::Start() {
    bool ok = SetSda(1) != 0;
    // The pin call stands left of "&& ok" here and in the other bus steps, so it still runs after
    // an earlier failure. Swapped, the short circuit would skip pin changes and leave the bus in
    // the middle of a sequence.
    ok = SetScl(1) != 0 && ok;
    ok = SetSda(0) != 0 && ok;
    ok = SetScl(0) != 0 && ok;
    return ok;
}

// Signals a stop by raising SDA while SCL is high. It expects SCL low on entry, as WriteByte and
// ReadByte leave it; with SCL high the first step would look like a start.
bool CIicMaster::Stop() {
    bool ok = SetSda(0) != 0;
    ok = SetScl(1) != 0 && ok;
    ok = SetSda(1) != 0 && ok;
    return ok;
}

// Sends eight bits, highest first, then gives a ninth clock for the device's acknowledge. The
// return value covers the pin operations only; a missing acknowledge shows up solely in acked,
// which may be null.
bool CIicMaster::WriteByte(uint8_t byte, bool* acked) {
    bool ok = SetScl(0) != 0;
    for (int bit = 7; bit >= 0; --bit) {
        // SDA changes only while SCL is low, since a change during the high phase would read as a
        // start or stop. The byte 0xA0 goes out as 1, 0, 1, 0, 0, 0, 0, 0.
        ok = SetSda((byte >> bit) & 1u) != 0 && ok;
        ok = SetScl(1) != 0 && ok;
        ok = SetScl(0) != 0 && ok;
    }
    // The master must let go of SDA before the ninth clock, or the device could not pull it low.
    ok = ReleaseSda(1) != 0 && ok;
    ok = SetScl(1) != 0 && ok;
    // Starts at 1 so that a pin read that stores nothing counts as not acknowledged.
    uint32_t level = 1;
    ok = GetSda(&level) != 0 && ok;
    ok = SetScl(0) != 0 && ok;
    if (acked != nullptr) *acked = level == 0;
    return ok;
}

// Clocks in eight bits and answers with ackLevel on the ninth clock: 0 asks the device for another
// byte, 1 ends the read. The byte is stored even when a pin operation failed, so the caller has to
// check the result.
bool CIicMaster::ReadByte(uint8_t* byte, uint32_t ackLevel) {
    uint32_t out = 0;
    bool ok = SetScl(0) != 0;
    ok = ReleaseSda(1) != 0 && ok;
    for (int i = 0; i < 8; ++i) {
        ok = SetScl(1) != 0 && ok;
        uint32_t level = 0;
        ok = GetSda(&level) != 0 && ok;
        // The first bit read ends up in bit 7; the levels 1, 0, 1 followed by five zeros build
        // 0xA0.
        out = (out << 1) | (level != 0 ? 1u : 0u);
        ok = SetScl(0) != 0 && ok;
    }
    ok = SetSda(ackLevel) != 0 && ok;
    ok = SetScl(1) != 0 && ok;
    ok = SetScl(0) != 0 && ok;
    *byte = static_cast<uint8_t>(out);
    return ok;
}

// Sends device address, subaddress and data in one start-to-stop transfer, leaving it to the
// device to advance the subaddress. With count 0 only the two address bytes go out, and source may
// then be null.
uint32_t CIicMaster::Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) {
    if (source == nullptr && count != 0) return 0;
    Start();
    WriteByte(address & 0xFE, nullptr);
    WriteByte(subaddress, nullptr);
    for (uint32_t i = 0; i < count; ++i) WriteByte(source[i], nullptr);
    Stop();
    return 1;  // the device's acknowledges are not acted on
}

// Sets the device's subaddress with a write transfer, then turns the bus round with a repeated
// start and reads count bytes. A failure on the way does not end the sequence early; it is
// collected in ok and judged after the stop.
uint32_t CIicMaster::Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) {
    if (count == 0) return 1;
    if (destination == nullptr) return 0;
    bool acked = false;
    bool ok = Start();
    // The operands run left to right, so acked is tested only after WriteByte has set it.
    ok = WriteByte(address & 0xFE, &acked) && ok && acked;
    ok = WriteByte(subaddress, &acked) && ok && acked;
    // No stop comes before this second start, so the transfer stays in one piece and the
    // subaddress just sent applies to the read.
    ok = Start() && ok;
    ok = WriteByte(address | 0x01, &acked) && ok && acked;
    // Every byte but the last is acknowledged; for count 3 the levels are 0, 0, 1. The final 1
    // makes the device let go of SDA so that Stop can drive it.
    for (uint32_t i = 0; i < count; ++i) ok = ReadByte(destination + i, i + 1 < count ? 0 : 1) && ok;
    ok = Stop() && ok;
    if (!ok) {
        // What came over the bus cannot be trusted; never pass it on as data.
        Fill(destination, count, 0xFF);
        return 0;
    }
    return 1;
}

// Merges the field into the byte the device holds now, which costs one read and one write
// transfer. Bits outside the field survive because they come from that read.
uint32_t CIicMaster::WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                uint32_t shift, uint32_t width) {
    if (value == nullptr) return 0;
    uint8_t old = 0;
    if (Read(readAddress, subaddress, &old, 1) == 0) return 0;  // never write back a byte not read
    const uint8_t updated = UpdateField(old, *value, shift, width);
    return Write(writeAddress, subaddress, &updated, 1);
}

// Sends the bytes as Write does and records each one in the shadow as it goes out, whatever the
// device answered. A null shadow turns this into a plain write.
uint32_t CIicMaster::WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                   uint8_t* shadow) {
    if (source == nullptr && count != 0) return 0;
    Start();
    WriteByte(address & 0xFE, nullptr);
    WriteByte(subaddress, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        WriteByte(source[i], nullptr);
        // The cast wraps the index within 256 entries: subaddress 0xFE with three bytes fills
        // entries 0xFE, 0xFF and 0x00.
        if (shadow != nullptr) shadow[static_cast<uint8_t>(subaddress + i)] = source[i];
    }
    Stop();
    return 1;
}

// Answers from the shadow alone, without touching a pin, so the result is as current as the last
// shadowed write. The device address plays no part.
uint32_t CIicMaster::ReadShadowed(uint8_t, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                  const uint8_t* shadow) {
    if (count == 0) return 1;
    if (destination == nullptr || shadow == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) destination[i] = shadow[static_cast<uint8_t>(subaddress + i)];
    return 1;
}

// Takes the neighbouring bits from the shadow instead of the device. The shadow must therefore
// already match the register, because its whole byte is written back.
uint32_t CIicMaster::WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                        const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow) {
    if (value == nullptr || shadow == nullptr) return 0;
    uint8_t old = 0;
    // The result needs no check: both pointers are valid and the count is 1, so this lookup cannot
    // fail.
    ReadShadowed(readAddress, subaddress, &old, 1, shadow);
    const uint8_t updated = UpdateField(old, *value, shift, width);
    return WriteShadowed(writeAddress, subaddress, &updated, 1, shadow);
}

// ======================================================================== CFpgaIicMaster

uint32_t CFpgaIicMaster::SetSda(uint32_t level) { return fpga_ != nullptr ? fpga_->SetIicSda(level) : 0; }

uint32_t CFpgaIicMaster::GetSda(uint32_t* level) {
    if (fpga_ == nullptr) {
        // Without an FPGA the line reads high, which WriteByte takes as a missing acknowledge.
        if (level != nullptr) *level = 1;
        return 0;
    }
    return fpga_->GetIicSda(level);
}

uint32_t CFpgaIicMaster::ReleaseSda(uint32_t release) {
    return fpga_ != nullptr ? fpga_->SetIicSdaRelease(release) : 0;
}

uint32_t CFpgaIicMaster::SetScl(uint32_t level) { return fpga_ != nullptr ? fpga_->SetIicScl(level) : 0; }

// ======================================================================== CFpgaIicMasterPro

uint32_t CFpgaIicMasterPro::WriteOneByte(uint8_t address, uint8_t subaddress, uint8_t byte) {
    // The engine steps depend on each other: start, subaddress, then data. The first one that
    // reports 0 ends the transfer, and the rest are not tried.
    if (fpga_ == nullptr) return 0;
    if (fpga_->IicEngineStart(address, 0) == 0) return 0;
    if (fpga_->IicEngineSendSubaddress(address, subaddress) == 0) return 0;
    return fpga_->IicEngineSendData(address, &byte);
}

// Starts twice, first with 0 to send the subaddress and then with 1 to request the data; the byte
// can be fetched only after that request.
uint32_t CFpgaIicMasterPro::ReadOneByte(uint8_t address, uint8_t subaddress, uint8_t* byte) {
    if (fpga_ == nullptr) return 0;
    if (fpga_->IicEngineStart(address, 0) == 0) return 0;
    if (fpga_->IicEngineSendSubaddress(address, subaddress) == 0) return 0;
    if (fpga_->IicEngineStart(address, 1) == 0) return 0;
    if (fpga_->IicEngineRequestRead(address) == 0) return 0;
    return fpga_->IicEngineReadData(byte);
}

// Runs one complete engine transfer per byte and advances the subaddress itself, wrapping at 256,
// where the pin path sends all bytes in one transfer. A failed byte does not keep the later ones
// from being sent.
uint32_t CFpgaIicMasterPro::Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) {
    if (source == nullptr && count != 0) return 0;
    for (uint32_t i = 0; i < count; ++i) WriteOneByte(address, static_cast<uint8_t>(subaddress + i), source[i]);
    return 1;
}

// Reads byte by byte and gives up at the first failure.
uint32_t CFpgaIicMasterPro::Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) {
    if (count == 0) return 1;
    if (destination == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadOneByte(address, static_cast<uint8_t>(subaddress + i), destination + i) == 0) {
            // Bytes already read are overwritten too: if the second of three fails, all three
            // become 0xFF, so a caller never gets a partly valid buffer.
            Fill(destination, count, 0xFF);
            return 0;
        }
    }
    return 1;
}

// This class does not derive from CIicMaster, so it repeats the read, merge and write here and
// shares only the static UpdateField.
uint32_t CFpgaIicMasterPro::WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                       const uint8_t* value, uint32_t shift, uint32_t width) {
    if (value == nullptr) return 0;
    uint8_t old = 0;
    if (Read(readAddress, subaddress, &old, 1) == 0) return 0;  // never write back a byte not read
    const uint8_t updated = CIicMaster::UpdateField(old, *value, shift, width);
    return Write(writeAddress, subaddress, &updated, 1);
}

uint32_t CFpgaIicMasterPro::WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                          uint8_t* shadow) {
    if (source == nullptr && count != 0) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        // One wrapped index serves both the device and the shadow, so the two stay aligned past
        // subaddress 255.
        const uint8_t sub = static_cast<uint8_t>(subaddress + i);
        WriteOneByte(address, sub, source[i]);
        if (shadow != nullptr) shadow[sub] = source[i];
    }
    return 1;
}

uint32_t CFpgaIicMasterPro::ReadShadowed(uint8_t, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                         const uint8_t* shadow) {
    if (count == 0) return 1;
    if (destination == nullptr || shadow == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) destination[i] = shadow[static_cast<uint8_t>(subaddress + i)];
    return 1;
}

// Merges against the shadow as the pin path does, so the only engine traffic is the single byte
// written back.
uint32_t CFpgaIicMasterPro::WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                               const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow) {
    if (value == nullptr || shadow == nullptr) return 0;
    uint8_t old = 0;
    ReadShadowed(readAddress, subaddress, &old, 1, shadow);
    const uint8_t updated = CIicMaster::UpdateField(old, *value, shift, width);
    return WriteShadowed(writeAddress, subaddress, &updated, 1, shadow);
}

// ======================================================================== CIicMasterPro

CIicMasterPro::CIicMasterPro(CFpga* fpga, CGlobalVars* globals) : fpga_(fpga), globals_(globals) {
    // A failed allocation leaves the pointer null instead of throwing, and each forward to that
    // master then returns 0. Both masters use the caller's FPGA object, which must outlive them.
    pins_ = new (std::nothrow) CFpgaIicMaster(fpga);
    engineMaster_ = new (std::nothrow) CFpgaIicMasterPro(fpga);
}

// Only the two inner masters are owned; the FPGA and the globals stay with the caller.
CIicMasterPro::~CIicMasterPro() {
    delete pins_;
    delete engineMaster_;
}

namespace {

CNamedMutex* Mutex0(CGlobalVars* g) { return g != nullptr ? g->GetIicMasterMutex0() : nullptr; }
CNamedMutex* Mutex1(CGlobalVars* g) { return g != nullptr ? g->GetIicMasterMutex1() : nullptr; }

}  // namespace

// Each forward picks the owned master of the current path; 0 when it does not exist.
#define QN_IIC_FORWARD(call)                                           \
    do {                                                               \
        if (engine_.load(std::memory_order_relaxed) == 1) {            \
            return engineMaster_ != nullptr ? engineMaster_->call : 0; \
        }                                                              \
        return pins_ != nullptr ? pins_->call : 0;                     \
    } while (0)

// Mutex 0 guards the bus. The forward returns from inside the macro, and the lock object lives
// until then, so it covers the whole transfer.
uint32_t CIicMasterPro::Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) {
    CNamedMutexLock bus(Mutex0(globals_));
    QN_IIC_FORWARD(Write(address, subaddress, source, count));
}

uint32_t CIicMasterPro::Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) {
    CNamedMutexLock bus(Mutex0(globals_));
    QN_IIC_FORWARD(Read(address, subaddress, destination, count));
}

uint32_t CIicMasterPro::WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress, const uint8_t* value,
                                   uint32_t shift, uint32_t width) {
    // Where both mutexes are needed, mutex 1 is taken first. Keep that order in new methods: two
    // callers taking them in opposite orders could each wait for the other.
    CNamedMutexLock field(Mutex1(globals_));
    CNamedMutexLock bus(Mutex0(globals_));  // the read and the write back stay together
    QN_IIC_FORWARD(WriteField(writeAddress, readAddress, subaddress, value, shift, width));
}

uint32_t CIicMasterPro::WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                      uint8_t* shadow) {
    // Holding both keeps the device write and the shadow update together as seen by the other
    // shadowed calls.
    CNamedMutexLock field(Mutex1(globals_));
    CNamedMutexLock bus(Mutex0(globals_));
    QN_IIC_FORWARD(WriteShadowed(address, subaddress, source, count, shadow));
}

// Mutex 1 is enough here because the shadow writers of this class hold it too. A lookup therefore
// does not wait for a plain Read or Write that holds only mutex 0.
uint32_t CIicMasterPro::ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                     const uint8_t* shadow) {
    CNamedMutexLock field(Mutex1(globals_));  // no bus traffic
    QN_IIC_FORWARD(ReadShadowed(address, subaddress, destination, count, shadow));
}

uint32_t CIicMasterPro::WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                           const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow) {
    CNamedMutexLock field(Mutex1(globals_));
    CNamedMutexLock bus(Mutex0(globals_));
    QN_IIC_FORWARD(WriteFieldShadowed(writeAddress, readAddress, subaddress, value, shift, width, shadow));
}

#undef QN_IIC_FORWARD

// Reports 1 even without an FPGA, and takes neither IIC mutex.
uint32_t CIicMasterPro::SetIicControlBit() {
    if (fpga_ != nullptr) fpga_->WriteBit(fpga_->GetGeneralControlOffset(), qn::fpga::kGenBit19, 1);
    return 1;
}

uint32_t CIicMasterPro::ClearIicControlBit() {
    if (fpga_ != nullptr) fpga_->WriteBit(fpga_->GetGeneralControlOffset(), qn::fpga::kGenBit19, 0);
    return 1;
}

// ======================================================================== CVq8800ioIicMaster

CVq8800ioIicMaster::CVq8800ioIicMaster(CFpga* fpga, CGlobalVars* globals)
    : CIicMasterPro(fpga, globals), ownGlobals_(globals) {}

// Sets the path that the base class's forwards look at. It has to run before each forward, since
// engine_ starts at 0 and nothing else here changes it.
void CVq8800ioIicMaster::RefreshEngineFlag() {
    // Stays 0 without an FPGA, which selects the pin path.
    uint32_t version = 0;
    if (fpga_ != nullptr) fpga_->GetFpgaVersion(&version);
    // Bits 8 to 15 decide: version 0x0412 gives 4 and the engine, 0x0312 gives 3 and the pins.
    // Relaxed order is enough because no other data is published through the flag.
    engine_.store(EngineForVersion(version), std::memory_order_relaxed);
}

uint32_t CVq8800ioIicMaster::Write(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count) {
    RefreshEngineFlag();
    return CIicMasterPro::Write(address, subaddress, source, count);
}

uint32_t CVq8800ioIicMaster::Read(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count) {
    RefreshEngineFlag();
    return CIicMasterPro::Read(address, subaddress, destination, count);
}

uint32_t CVq8800ioIicMaster::WriteField(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                        const uint8_t* value, uint32_t shift, uint32_t width) {
    RefreshEngineFlag();
    return CIicMasterPro::WriteField(writeAddress, readAddress, subaddress, value, shift, width);
}

uint32_t CVq8800ioIicMaster::WriteShadowed(uint8_t address, uint8_t subaddress, const uint8_t* source, uint32_t count,
                                           uint8_t* shadow) {
    RefreshEngineFlag();
    return CIicMasterPro::WriteShadowed(address, subaddress, source, count, shadow);
}

// Both paths do the same shadow lookup, so the refreshed flag decides only which inner master
// answers.
uint32_t CVq8800ioIicMaster::ReadShadowed(uint8_t address, uint8_t subaddress, uint8_t* destination, uint32_t count,
                                          const uint8_t* shadow) {
    RefreshEngineFlag();
    return CIicMasterPro::ReadShadowed(address, subaddress, destination, count, shadow);
}

uint32_t CVq8800ioIicMaster::WriteFieldShadowed(uint8_t writeAddress, uint8_t readAddress, uint8_t subaddress,
                                                const uint8_t* value, uint32_t shift, uint32_t width, uint8_t* shadow) {
    RefreshEngineFlag();
    return CIicMasterPro::WriteFieldShadowed(writeAddress, readAddress, subaddress, value, shift, width, shadow);
}
