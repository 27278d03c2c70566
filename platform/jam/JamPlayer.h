// A small JTAG byte-code player: runs an action ("READ", "PROGRAM" or
// "VERIFY") of a byte-code program for a CPLD over host-supplied JTAG I/O and
// delay routines, and returns an exit code (0 success).
//
// Byte-code file (little-endian):
//   offset  size  field
//   0       4     magic "QNJB"
//   4       2     format version (1)
//   6       2     header bytes (32)
//   8       4     expected IDCODE
//   12      4     IDCODE mask (bits that must match)
//   16      4     actions the program offers (bit 0 READ, 1 PROGRAM, 2 VERIFY)
//   20      4     settle time after the TAP reset, microseconds
//   24      4     payload bytes that follow the header
//   28      4     check value: FNV-1a (32-bit) over bytes 0..27 and the payload
//   32      ...   payload (the device data of the actions)
//
// Every run checks the header, resets the TAP (five TCK cycles with TMS high,
// then Run-Test/Idle), reads the 32-bit IDCODE from the data register that the
// reset selects, and compares it under the mask.
#pragma once

#include <cstdint>
#include <vector>

namespace qn::jam {

enum ExitCode : int32_t {
    kExitSuccess = 0,
    kExitBadFile = 1,        // too short, wrong magic, version, sizes or check value
    kExitUnknownAction = 2,  // not READ, PROGRAM or VERIFY, or not offered by the program
    kExitIdcodeMismatch = 3,
    kExitBadArgument = 4,  // no program or no JTAG routine
};

inline constexpr uint32_t kMagic = 0x424A4E51;  // "QNJB"
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kHeaderBytes = 32;
inline constexpr uint32_t kActionRead = 1u << 0;
inline constexpr uint32_t kActionProgram = 1u << 1;
inline constexpr uint32_t kActionVerify = 1u << 2;

// The host's side of a run.
struct Host {
    // One TCK cycle: TMS and TDI are set, TDO is read before the clock rises when
    // `read` is nonzero; returns the TDO level read (0 when not read).
    uint32_t (*jtagIo)(void* context, uint32_t tms, uint32_t tdi, uint32_t read) = nullptr;
    // A wait of the program.
    void (*delay)(void* context, uint32_t microseconds) = nullptr;
    void* context = nullptr;
};

// Runs `action` of the program. `idcode` (may be null) receives the IDCODE read
// (0 when none was read); `errorOffset` (may be null) the byte offset in the
// program at which a bad file was found, or -1.
int32_t Execute(const uint8_t* program, uint32_t size, const char* action, const Host& host, uint32_t* idcode,
                int32_t* errorOffset);

// The check value of a program (FNV-1a over bytes 0..27 and the payload);
// 0 for a program shorter than its header.
uint32_t CheckValue(const uint8_t* program, uint32_t size);

// Builds a byte-code program (for tools and tests).
struct ProgramInfo {
    uint32_t idcode = 0;
    uint32_t idcodeMask = 0xFFFFFFFFu;
    uint32_t actions = kActionRead | kActionProgram | kActionVerify;
    uint32_t settleMicroseconds = 0;
    std::vector<uint8_t> payload;
};
std::vector<uint8_t> BuildProgram(const ProgramInfo& info);

}  // namespace qn::jam
