// The card's IIC bus and audio codec as the FPGA exposes them: register 96
// (the IIC lines in pin mode, or the IIC engine's command words) and the L3
// lines of register 108. Behind the bus sit the card's slaves: the 256-byte
// EEPROM at 0xA0, the video decoder at 0x42/0x43 and the video encoder at
// 0x88, each a register file with an auto-incrementing subaddress pointer.
// No device answers at 0x48/0x49 (the second decoder type is not fitted). The
// audio codec is decoded from the L3 lines.
//
// All state lives in one trivially copyable record without pointers
// (IicDevicesState), so the card registry can keep it in shared memory, seen
// by every process. IicBusModel operates on a pointer to that record; the
// caller serialises the calls (the registry lock).
//
// Pin mode of register 96: bits 0 SDA output level, 1 SDA release (1
// released), 2 SCL level are applied to the open-drain lines when bit 3 goes
// from 1 to 0 (a write with bit 3 set clears the strobe-done bit 5, the
// applying write sets it). Bit 4 reads the SDA line. START and STOP are SDA
// edges while SCL is high; slaves sample SDA on the rising clock and change
// their output on the falling clock.
//
// Engine mode of register 96: a write with bit 0 (go) carries one byte phase
// in bits 8-15 with the flags 0x80 start, 0x10 write, 0x20 read, 0x08 no
// acknowledge, 0x40 stop; it completes at once, so bits 9 (busy) and 15 (the
// state bit that must read 0) read 0, unless a stuck engine is injected.
// Bits 16-23 read the last byte received.
//
// L3 (register 108): bit 0 MODE, bit 1 CLOCK, bit 2 DATA. DATA is latched on
// the rising clock, least significant bit first; an edge of MODE restarts the
// byte. A byte sent with MODE low is an address (0x14 data registers, 0x16
// the status register), with MODE high a data byte for the last address. A
// data byte's top two bits select one of the four data registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace qn::cardsim {

inline constexpr uint32_t kIicStateMagic = 0x49494353;  // "IICS"
inline constexpr uint32_t kIicTraceEntries = 8192;
inline constexpr uint32_t kL3LogEntries = 1024;
inline constexpr uint32_t kEepromBytes = 256;

// Bus addresses (write address; the read address has bit 0 set).
inline constexpr uint8_t kEepromAddress = 0xA0;
inline constexpr uint8_t kDecoderAddress = 0x42;
inline constexpr uint8_t kEncoderAddress = 0x88;
inline constexpr uint8_t kAbsentDecoderAddress = 0x48;  // never acknowledged

// The decoder's status register and its "no signal" bit.
inline constexpr uint8_t kDecoderStatusRegister = 0x1F;
inline constexpr uint8_t kDecoderNoSignalBit = 0x40;
// The decoder's input selection register (low nibble: the input).
inline constexpr uint8_t kDecoderInputRegister = 0x02;

// Engine faults: state bits that stay set (the command words are then ignored).
inline constexpr uint32_t kIicEngineBusyBit = 1u << 9;
inline constexpr uint32_t kIicEngineStateBit = 1u << 15;

enum class IicTraceKind : uint8_t {
    Start = 1,  // value 1 for a repeated start (no stop since the last start)
    Stop = 2,
    Bit = 3,   // pin mode only: the SDA level sampled on a rising clock
    Byte = 4,  // a whole byte: value, ack (1 acknowledged), read (1 slave to master)
};

enum class IicPath : uint8_t { Pins = 0, Engine = 1 };

struct IicTraceEntry {
    uint32_t pid;  // process that made the access
    IicTraceKind kind;
    uint8_t value;
    uint8_t ack;
    uint8_t read;
    IicPath path;
    uint8_t reserved[3];
};
static_assert(sizeof(IicTraceEntry) == 12);

struct IicSlaveState {
    uint8_t regs[256];
    uint8_t pointer;
    uint8_t reserved[3];
};

struct L3LogEntry {
    uint8_t byte;
    uint8_t address;  // 1: sent with MODE low
};

struct IicDevicesState {
    uint32_t magic;  // kIicStateMagic once initialised
    // ---- pin mode
    uint32_t pinWord;      // last word written (bits 0-3)
    uint32_t appliedPins;  // bits 0-2 as last applied
    uint32_t strobeDone;
    uint32_t sda;  // line levels
    uint32_t scl;
    uint32_t slaveSda;  // what the addressed slave drives (1 released)
    uint32_t phase;     // bus protocol phase (IicSim.cpp)
    uint32_t bitCount;
    uint32_t shift;
    uint32_t sendByte;    // byte the slave is sending
    uint32_t inTransfer;  // a START without STOP since
    // ---- addressed slave
    int32_t selected;   // slave index, -1 none
    uint32_t reading;   // addressed for reading
    uint32_t byteRole;  // next byte received: 0 address, 1 subaddress, 2 data, 3 none
    // ---- engine mode
    uint32_t engineRx;
    uint32_t engineStuckBits;
    uint32_t engineCommands;
    // ---- slaves: 0 EEPROM, 1 decoder, 2 encoder
    IicSlaveState slaves[3];
    uint32_t eepromDirty;
    uint32_t eepromSaves;
    uint32_t decoderNoSignal;  // bit n: input n has no signal
    uint32_t eepromStuckOffset;
    uint32_t eepromStuckBits;  // bits of that byte stuck at 1 (0: none)
    // ---- audio codec on L3
    uint32_t l3Lines;
    uint32_t l3BitCount;
    uint32_t l3Shift;
    uint32_t l3Address;  // last address byte, 0 none
    uint8_t codecStatus;
    uint8_t codecData[4];
    uint8_t reserved0[3];
    uint32_t l3LogCount;  // bytes ever logged
    L3LogEntry l3Log[kL3LogEntries];
    // ---- bus trace
    uint32_t traceCount;  // entries ever traced (the ring keeps the last kIicTraceEntries)
    uint32_t traceBits;   // 1: trace every bit sampled in pin mode
    IicTraceEntry trace[kIicTraceEntries];
};
static_assert(std::is_trivially_copyable_v<IicDevicesState>);
static_assert(std::is_standard_layout_v<IicDevicesState>);

// Where the EEPROM's contents persist. Either callbacks (context passed back),
// or a file path; with neither the EEPROM lives only as long as the state.
struct IicEepromStore {
    void* context = nullptr;
    // Fill 256 bytes; false when there is nothing stored (the EEPROM then reads 0xFF).
    bool (*load)(void* context, uint8_t* bytes) = nullptr;
    void (*save)(void* context, const uint8_t* bytes) = nullptr;
    // Used when the callbacks are not set (empty: no file).
    std::string path;
};

// The file of a card's EEPROM in a state folder.
std::string EepromFilePath(const std::string& stateDirectory, uint32_t cardId);

class IicBusModel {
public:
    explicit IicBusModel(IicDevicesState* state, const IicEepromStore* store = nullptr);

    // The path register 96 takes on an FPGA of the given version (register
    // 240): the engine from version byte ((version >> 8) & 0xFF) 4 on.
    static bool EngineMode(uint32_t fpgaVersion) { return ((fpgaVersion >> 8) & 0xFF) >= 4; }

    // Power-on of the card: everything cleared, the EEPROM loaded from the
    // store (0xFF when nothing is stored). Done once per state record: a
    // record already initialised only gets a bus reset.
    void PowerOn();
    bool Initialised() const;
    // The lines and the protocol back to idle (an FPGA reload); slaves keep their registers.
    void ResetBus();

    // ---- the FPGA model's calls
    uint32_t ReadRegister96(bool engineMode) const;
    void WriteRegister96(bool engineMode, uint32_t value);
    void WriteRegister108(uint32_t value);

    // ---- faults
    // State bits of the engine that read set whatever is written (0 clears).
    void SetEngineStuck(uint32_t bits);
    // Bits of one EEPROM byte that stay 1 whatever is written (0: none).
    void SetEepromStuckBits(uint8_t offset, uint8_t bits);

    // ---- inspection (tests and tools)
    std::vector<IicTraceEntry> Trace() const;  // oldest first
    void ClearTrace();
    void SetTraceBits(bool on);
    uint8_t PeekRegister(uint8_t address, uint8_t reg) const;  // 0xFF for an absent device
    bool PokeRegister(uint8_t address, uint8_t reg, uint8_t value);
    // Input n of the decoder has (or has no) signal; reported in bit 6 of register 0x1F.
    void SetDecoderSignal(uint32_t input, bool present);
    void SaveEeprom();
    uint8_t CodecStatus() const;
    uint8_t CodecData(uint32_t index) const;
    std::vector<L3LogEntry> L3Log() const;  // oldest first
    void ClearL3Log();

private:
    IicSlaveState* Slave(int index);
    int FindSlave(uint8_t address) const;
    void AddTrace(IicTraceKind kind, uint8_t value, uint8_t ack, uint8_t read, IicPath path);
    // Byte-level slave side, shared by both paths.
    void BusStart(IicPath path);
    void BusStop(IicPath path);
    bool SlaveReceive(uint8_t byte);  // true: acknowledged
    uint8_t SlaveFetch();             // the next byte the slave sends
    uint8_t ReadSlaveRegister(int index, uint8_t reg) const;
    void WriteSlaveRegister(int index, uint8_t reg, uint8_t value);
    // Pin mode.
    void ApplyPins(uint32_t pins);
    void Rising();
    void Falling();
    // Engine mode.
    void EngineCommand(uint32_t word);

    IicDevicesState* s_;
    const IicEepromStore* store_;
};

}  // namespace qn::cardsim
