// The card's IIC bus (pin mode and engine mode), its slaves and the audio
// codec on the L3 lines. See IicSim.h.
#include "platform/cardsim/IicSim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/cardsim/StateFile.h"

namespace qn::cardsim {

namespace {

// Bus protocol phases (IicDevicesState::phase).
enum : uint32_t {
    kIdle = 0,       // no transfer
    kRecv = 1,       // the master sends a byte; bitCount bits in
    kAckOut = 2,     // the slave drives its acknowledge until the clock falls
    kSend = 3,       // the slave sends sendByte; bitCount bits sampled
    kAckIn = 4,      // the master acknowledges the byte sent
    kAckInMore = 5,  // the master acknowledged: the next byte follows
    kIgnore = 6,     // nobody addressed: wait for START or STOP
};

// Indices into the slaves array; FindSlave returns them, and -1 for an address nobody answers.
enum : int { kEeprom = 0, kDecoder = 1, kEncoder = 2 };

constexpr uint8_t kL3DataAddress = 0x14;
constexpr uint8_t kL3StatusAddress = 0x16;

// Succeeds only with all kEepromBytes read. A short file may leave some bytes filled in, so on
// false the caller has to set the whole buffer, as PowerOn does.
bool LoadFile(const std::string& path, uint8_t* bytes) {
    const int fd = OpenStateFile(path, O_RDONLY, true);
    if (fd < 0) return false;
    size_t n = 0;
    while (n < kEepromBytes) {
        const ssize_t r = ::read(fd, bytes + n, kEepromBytes - n);
        if (r <= 0) break;
        n += static_cast<size_t>(r);
    }
    ::close(fd);
    return n == kEepromBytes;
}

// Writes a temporary file and renames it over the old one, so a reader finds the old contents or
// the new, not half of each. The process id keeps the temporary files of two processes apart. A
// failure is not reported and leaves the old file in place.
void SaveFile(const std::string& path, const uint8_t* bytes) {
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return;
    const bool ok = std::fwrite(bytes, 1, kEepromBytes, f) == kEepromBytes;
    // fclose is checked as well because buffered bytes may reach the file only then, and that
    // write can fail.
    if (std::fclose(f) == 0 && ok) {
        std::rename(temp.c_str(), path.c_str());
    } else {
        std::remove(temp.c_str());
    }
}

}  // namespace

std::string EepromFilePath(const std::string& stateDirectory, uint32_t cardId) {
    return stateDirectory + "/card" + std::to_string(cardId) + "-eeprom.bin";
}

// Keeps both pointers without owning them, so the state and the store must outlive the model. With
// a null store the contents are not persisted.
IicBusModel::IicBusModel(IicDevicesState* state, const IicEepromStore* store) : s_(state), store_(store) {}

bool IicBusModel::Initialised() const { return s_->magic == kIicStateMagic; }

void IicBusModel::PowerOn() {
    // A state that already carries the magic keeps its slave registers; only the bus is reset. The
    // EEPROM is loaded just the first time.
    if (Initialised()) {
        ResetBus();
        return;
    }
    std::memset(static_cast<void*>(s_), 0, sizeof(*s_));
    uint8_t* eeprom = s_->slaves[kEeprom].regs;
    bool loaded = false;
    if (store_ != nullptr) {
        if (store_->load != nullptr) {
            loaded = store_->load(store_->context, eeprom);
        } else if (!store_->path.empty()) {
            loaded = LoadFile(store_->path, eeprom);
        }
    }
    if (!loaded) std::memset(eeprom, 0xFF, kEepromBytes);  // a new card: erased
    s_->magic = kIicStateMagic;
    ResetBus();
}

// Puts the lines and the protocol back to rest. Slave registers and their pointers, traces, codec
// values and injected faults are left as they are.
void IicBusModel::ResetBus() {
    s_->pinWord = 0;
    s_->appliedPins = 0;  // register 96 cleared: SDA driven low, SCL low
    s_->strobeDone = 0;
    s_->sda = 0;
    s_->scl = 0;
    s_->slaveSda = 1;
    s_->phase = kIdle;
    s_->bitCount = 0;
    s_->shift = 0;
    s_->sendByte = 0xFF;
    s_->inTransfer = 0;
    s_->selected = -1;
    s_->reading = 0;
    // byteRole says what the next byte from the master means: 0 an address, 1 a register pointer,
    // 2 data, 3 a byte no slave takes.
    s_->byteRole = 3;
    s_->engineRx = 0;
    s_->l3Lines = 0;
    s_->l3BitCount = 0;
    s_->l3Shift = 0;
}

// ======================================================================== slaves

IicSlaveState* IicBusModel::Slave(int index) { return index >= 0 && index < 3 ? &s_->slaves[index] : nullptr; }

int IicBusModel::FindSlave(uint8_t address) const {
    // Bit 0 of the address byte is the read flag, so it is masked off and both directions find the
    // same slave.
    switch (address & 0xFE) {
        case kEepromAddress:
            return kEeprom;
        case kDecoderAddress:
            return kDecoder;
        case kEncoderAddress:
            return kEncoder;
        default:
            return -1;  // kAbsentDecoderAddress and every other address
    }
}

uint8_t IicBusModel::ReadSlaveRegister(int index, uint8_t reg) const {
    const IicSlaveState& slave = s_->slaves[index];
    if (index == kDecoder && reg == kDecoderStatusRegister) {
        // The no-signal bit is worked out at each read from the input selected now, so switching
        // inputs or changing a signal shows at once without touching the stored register.
        const uint32_t input = slave.regs[kDecoderInputRegister] & 0x0F;
        const bool noSignal = (s_->decoderNoSignal >> input) & 1;
        return static_cast<uint8_t>((slave.regs[reg] & ~kDecoderNoSignalBit) | (noSignal ? kDecoderNoSignalBit : 0));
    }
    return slave.regs[reg];
}

void IicBusModel::WriteSlaveRegister(int index, uint8_t reg, uint8_t value) {
    if (index == kDecoder && reg == kDecoderStatusRegister) return;  // read only
    if (index == kEeprom) {
        // Stuck bits are ORed into the stored byte: writing 0x01 with 0x80 stuck leaves 0x81. The
        // dirty flag puts off saving until the STOP, so a multi-byte write is saved once.
        if (s_->eepromStuckBits != 0 && reg == s_->eepromStuckOffset)
            value |= static_cast<uint8_t>(s_->eepromStuckBits);
        s_->eepromDirty = 1;
    }
    s_->slaves[index].regs[reg] = value;
}

// Takes one byte from the master and returns whether a slave acknowledges it. Both pin mode and
// engine mode go through here and so share the addressing rules.
bool IicBusModel::SlaveReceive(uint8_t byte) {
    switch (s_->byteRole) {
        case 0: {
            const int index = FindSlave(byte);
            if (index < 0) {
                s_->byteRole = 3;
                return false;
            }
            s_->selected = index;
            s_->reading = byte & 1;
            // After a read address the slave sends, so no further byte is accepted. The register
            // pointer is kept across a START: a read begins where an earlier write transfer left
            // it.
            s_->byteRole = s_->reading != 0 ? 3 : 1;
            return true;
        }
        case 1:
            s_->slaves[s_->selected].pointer = byte;
            s_->byteRole = 2;
            return true;
        case 2: {
            IicSlaveState& slave = s_->slaves[s_->selected];
            WriteSlaveRegister(s_->selected, slave.pointer, byte);
            ++slave.pointer;  // wraps within the 256 registers
            return true;
        }
        default:
            return false;
    }
}

// Moves the pointer on after each byte, so consecutive reads return consecutive registers. Without
// a slave selected for reading the released line reads as 0xFF.
uint8_t IicBusModel::SlaveFetch() {
    if (s_->selected < 0 || s_->reading == 0) return 0xFF;  // nobody drives SDA
    IicSlaveState& slave = s_->slaves[s_->selected];
    const uint8_t value = ReadSlaveRegister(s_->selected, slave.pointer);
    ++slave.pointer;
    return value;
}

void IicBusModel::AddTrace(IicTraceKind kind, uint8_t value, uint8_t ack, uint8_t read, IicPath path) {
    IicTraceEntry& e = s_->trace[s_->traceCount % kIicTraceEntries];
    e = IicTraceEntry{};
    e.pid = static_cast<uint32_t>(::getpid());
    e.kind = kind;
    e.value = value;
    e.ack = ack;
    e.read = read;
    e.path = path;
    ++s_->traceCount;
}

void IicBusModel::BusStart(IicPath path) {
    // Traced before inTransfer is set, so value 1 marks a repeated START inside a running
    // transfer.
    AddTrace(IicTraceKind::Start, s_->inTransfer != 0 ? 1 : 0, 0, 0, path);
    s_->inTransfer = 1;
    s_->phase = kRecv;
    s_->bitCount = 0;
    s_->shift = 0;
    s_->selected = -1;
    s_->reading = 0;
    s_->byteRole = 0;
    s_->slaveSda = 1;
}

void IicBusModel::BusStop(IicPath path) {
    AddTrace(IicTraceKind::Stop, 0, 0, 0, path);
    s_->inTransfer = 0;
    s_->phase = kIdle;
    s_->selected = -1;
    s_->reading = 0;
    s_->byteRole = 3;
    s_->slaveSda = 1;
    if (s_->eepromDirty != 0) SaveEeprom();  // the write cycle starts with the stop
}

void IicBusModel::SaveEeprom() {
    // The dirty flag is cleared and the save counted even when there is no store to write to.
    s_->eepromDirty = 0;
    ++s_->eepromSaves;
    if (store_ == nullptr) return;
    if (store_->save != nullptr) {
        store_->save(store_->context, s_->slaves[kEeprom].regs);
    } else if (!store_->path.empty()) {
        SaveFile(store_->path, s_->slaves[kEeprom].regs);
    }
}

// ======================================================================== pin mode

namespace {

// Bit 1 releases the line, which then reads high whatever bit 0 holds; with bit 1 clear the master
// drives bit 0.
uint32_t MasterSda(uint32_t pins) { return (pins & 0x2) != 0 ? 1u : (pins & 0x1); }

}  // namespace

// Applies the three lines as one step: bits 0 and 1 for SDA, bit 2 for SCL. SDA is the AND of
// master and slave, so either can pull it low. With the slave's side released, going from 5 to 4
// lowers SDA under a high clock and is a START; 4 to 5 is a STOP.
void IicBusModel::ApplyPins(uint32_t pins) {
    s_->appliedPins = pins & 0x7;
    const uint32_t newScl = (pins >> 2) & 1;
    // SDA first, on the clock as it was.
    const uint32_t newSda = MasterSda(pins) & s_->slaveSda;
    if (newSda != s_->sda) {
        s_->sda = newSda;
        if (s_->scl != 0) {
            if (newSda == 0) {
                BusStart(IicPath::Pins);
            } else {
                BusStop(IicPath::Pins);
            }
        }
    }
    if (newScl != s_->scl) {
        // SDA is worked out again after the clock edge without the START and STOP test, so a slave
        // changing its output here is not taken for either.
        s_->scl = newScl;
        if (newScl != 0) {
            Rising();
        } else {
            Falling();
        }
        // The slave changes its output only while the clock is low.
        s_->sda = MasterSda(s_->appliedPins) & s_->slaveSda;
    }
}

// On the rising clock data is sampled; Falling changes what the slave drives. Bytes come in with
// the highest bit first.
void IicBusModel::Rising() {
    const uint8_t sda = static_cast<uint8_t>(s_->sda);
    if (s_->traceBits != 0 && s_->phase != kIdle) AddTrace(IicTraceKind::Bit, sda, 0, 0, IicPath::Pins);
    switch (s_->phase) {
        case kRecv:
            if (s_->bitCount < 8) {
                s_->shift = (s_->shift << 1) | sda;
                ++s_->bitCount;
            }
            break;
        case kSend:
            if (s_->bitCount < 8) ++s_->bitCount;
            break;
        case kAckIn: {
            // SDA low means the master wants another byte; high ends the read, and the slave stays
            // silent until START or STOP. The byte is traced here because its acknowledge is known
            // only now.
            const bool ack = sda == 0;
            AddTrace(IicTraceKind::Byte, static_cast<uint8_t>(s_->sendByte), ack ? 1 : 0, 1, IicPath::Pins);
            s_->phase = ack ? kAckInMore : kIgnore;
            break;
        }
        default:
            break;
    }
}

void IicBusModel::Falling() {
    switch (s_->phase) {
        case kRecv:
            // The clock fall right after a START arrives with bitCount 0 and does nothing; the one
            // after the eighth bit hands the byte over and starts the acknowledge.
            if (s_->bitCount == 8) {
                const uint8_t byte = static_cast<uint8_t>(s_->shift);
                const bool ack = SlaveReceive(byte);
                AddTrace(IicTraceKind::Byte, byte, ack ? 1 : 0, 0, IicPath::Pins);
                s_->phase = ack ? kAckOut : kIgnore;
                s_->slaveSda = ack ? 0 : 1;
            }
            break;
        case kAckOut:
            s_->slaveSda = 1;
            s_->bitCount = 0;
            s_->shift = 0;
            // The fall that ends the acknowledge must already put out bit 7 of the first byte, as
            // the master samples it on the next rising clock.
            if (s_->reading != 0) {
                s_->sendByte = SlaveFetch();
                s_->phase = kSend;
                s_->slaveSda = (s_->sendByte >> 7) & 1;
            } else {
                s_->phase = kRecv;
            }
            break;
        case kSend:
            if (s_->bitCount >= 8) {
                s_->slaveSda = 1;  // the master acknowledges
                s_->phase = kAckIn;
            } else {
                // bitCount is the number of bits already sampled: after three of them bit 7 - 3 =
                // 4 goes out.
                s_->slaveSda = (s_->sendByte >> (7 - s_->bitCount)) & 1;
            }
            break;
        case kAckInMore:
            s_->sendByte = SlaveFetch();
            s_->bitCount = 0;
            s_->phase = kSend;
            s_->slaveSda = (s_->sendByte >> 7) & 1;
            break;
        default:
            break;
    }
}

// ======================================================================== engine mode

void IicBusModel::EngineCommand(uint32_t word) {
    // Counted before any test, so commands refused by a stuck engine or lacking the go bit are
    // included.
    ++s_->engineCommands;
    if (s_->engineStuckBits != 0) return;  // a stuck engine takes no command
    if ((word & 0x01) == 0) return;
    const uint8_t byte = static_cast<uint8_t>(word >> 8);
    // One command moves a whole byte. START with address goes before write, and write before read,
    // if several bits are set. The word 0x1251 sends data byte 0x12 and then a STOP.
    if ((word & 0x80) != 0) {
        BusStart(IicPath::Engine);
        const bool ack = SlaveReceive(byte);
        AddTrace(IicTraceKind::Byte, byte, ack ? 1 : 0, 0, IicPath::Engine);
    } else if ((word & 0x10) != 0) {
        const bool ack = SlaveReceive(byte);
        AddTrace(IicTraceKind::Byte, byte, ack ? 1 : 0, 0, IicPath::Engine);
    } else if ((word & 0x20) != 0) {
        const uint8_t value = SlaveFetch();
        s_->engineRx = value;
        // For a read the traced acknowledge is the master's, and bit 3 of the command withholds
        // it.
        AddTrace(IicTraceKind::Byte, value, (word & 0x08) != 0 ? 0 : 1, 1, IicPath::Engine);
    }
    // Done after the byte, so that an EEPROM byte written by this same command is part of the
    // save.
    if ((word & 0x40) != 0) BusStop(IicPath::Engine);
}

// ======================================================================== register 96 and 108

uint32_t IicBusModel::ReadRegister96(bool engineMode) const {
    // The byte last received sits from bit 16 up: 0x5A reads as 0x5A0000 when no bits are stuck.
    if (engineMode) return (s_->engineRx << 16) | s_->engineStuckBits;
    return (s_->pinWord & 0xF) | (s_->sda << 4) | (s_->strobeDone << 5);
}

void IicBusModel::WriteRegister96(bool engineMode, uint32_t value) {
    if (engineMode) {
        EngineCommand(value);
        return;
    }
    // Bit 3 is a strobe and the lines move when it falls: writing 0xD and then 0x5 applies 5 and
    // sets the done flag. Without a strobe before it, a write changes just the value read back in
    // bits 0 to 3.
    if ((value & 0x8) != 0) {
        s_->strobeDone = 0;
    } else if ((s_->pinWord & 0x8) != 0) {
        ApplyPins(value & 0x7);
        s_->strobeDone = 1;
    }
    s_->pinWord = value & 0xF;
}

void IicBusModel::WriteRegister108(uint32_t value) {
    const uint32_t old = s_->l3Lines;
    const uint32_t lines = value & 0x7;
    s_->l3Lines = lines;
    const uint32_t mode = lines & 1;
    if ((old & 1) != mode) {  // a MODE edge starts a new byte
        s_->l3BitCount = 0;
        s_->l3Shift = 0;
    }
    if ((old & 2) != 0 || (lines & 2) == 0) return;  // only the rising clock latches
    // Unlike the IIC bus, L3 sends the lowest bit first: 0, 0, 1, 0, 1, 0, 0, 0 makes 0x14.
    s_->l3Shift |= ((lines >> 2) & 1) << s_->l3BitCount;
    if (++s_->l3BitCount < 8) return;
    const uint8_t byte = static_cast<uint8_t>(s_->l3Shift);
    s_->l3BitCount = 0;
    s_->l3Shift = 0;
    L3LogEntry& e = s_->l3Log[s_->l3LogCount % kL3LogEntries];
    e.byte = byte;
    e.address = mode == 0 ? 1 : 0;
    ++s_->l3LogCount;
    // A byte sent with MODE low is an address, which stays in force for the data bytes after it.
    // Data for another address is logged but stored nowhere.
    if (mode == 0) {
        s_->l3Address = byte;
    } else if (s_->l3Address == kL3StatusAddress) {
        s_->codecStatus = byte;
    } else if (s_->l3Address == kL3DataAddress) {
        // The top two bits pick one of four registers and the byte is kept whole: 0x85 goes to
        // entry 2.
        s_->codecData[byte >> 6] = byte;
    }
}

// ======================================================================== faults and inspection

void IicBusModel::SetEngineStuck(uint32_t bits) {
    // Bits outside the two status bits are masked off so that they cannot mix with the received
    // byte in register 96. Passing 0 lets the engine take commands again.
    s_->engineStuckBits = bits & (kIicEngineBusyBit | kIicEngineStateBit);
}

void IicBusModel::SetEepromStuckBits(uint8_t offset, uint8_t bits) {
    s_->eepromStuckOffset = offset;
    s_->eepromStuckBits = bits;
}

std::vector<IicTraceEntry> IicBusModel::Trace() const {
    std::vector<IicTraceEntry> out;
    const uint32_t count = s_->traceCount;
    // Once the buffer has wrapped, the oldest surviving entry is the total less the buffer size,
    // so the result runs from oldest to newest.
    const uint32_t first = count > kIicTraceEntries ? count - kIicTraceEntries : 0;
    for (uint32_t i = first; i < count; ++i) out.push_back(s_->trace[i % kIicTraceEntries]);
    return out;
}

void IicBusModel::ClearTrace() { s_->traceCount = 0; }

void IicBusModel::SetTraceBits(bool on) { s_->traceBits = on ? 1 : 0; }

// Leaves the slave's pointer and the trace alone, so looking at a register does not disturb a
// transfer. An address nobody answers gives 0xFF.
uint8_t IicBusModel::PeekRegister(uint8_t address, uint8_t reg) const {
    const int index = FindSlave(address);
    return index < 0 ? 0xFF : ReadSlaveRegister(index, reg);
}

bool IicBusModel::PokeRegister(uint8_t address, uint8_t reg, uint8_t value) {
    const int index = FindSlave(address);
    if (index < 0) return false;
    // Written directly, past the stuck bits and the read-only status register. The EEPROM is saved
    // at once, since no STOP follows to do it.
    s_->slaves[index].regs[reg] = value;
    if (index == kEeprom) SaveEeprom();
    return true;
}

void IicBusModel::SetDecoderSignal(uint32_t input, bool present) {
    // One bit per input, 0 to 15, matching the four bits ReadSlaveRegister takes from the
    // decoder's input register.
    if (input >= 16) return;
    if (present) {
        s_->decoderNoSignal &= ~(1u << input);
    } else {
        s_->decoderNoSignal |= 1u << input;
    }
}

uint8_t IicBusModel::CodecStatus() const { return s_->codecStatus; }

uint8_t IicBusModel::CodecData(uint32_t index) const { return index < 4 ? s_->codecData[index] : 0; }

std::vector<L3LogEntry> IicBusModel::L3Log() const {
    std::vector<L3LogEntry> out;
    const uint32_t count = s_->l3LogCount;
    const uint32_t first = count > kL3LogEntries ? count - kL3LogEntries : 0;
    for (uint32_t i = first; i < count; ++i) out.push_back(s_->l3Log[i % kL3LogEntries]);
    return out;
}

// Resetting the count is enough, because readers take the valid entries from it and new ones
// overwrite the old.
void IicBusModel::ClearL3Log() { s_->l3LogCount = 0; }

}  // namespace qn::cardsim
