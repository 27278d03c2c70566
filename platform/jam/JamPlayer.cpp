// The JTAG byte-code player.
#include "platform/jam/JamPlayer.h"

#include <string_view>

namespace qn::jam {
namespace {

uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift. As an int, a top byte of 0x80 or more
    // would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The running hash comes in and goes out, so CheckValue can carry on over the payload after
// skipping the check field.
uint32_t Fnv(uint32_t h, const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

uint32_t ActionBit(const char* action) {
    if (action == nullptr) return 0;
    const std::string_view a(action);
    if (a == "READ") return kActionRead;
    if (a == "PROGRAM") return kActionProgram;
    if (a == "VERIFY") return kActionVerify;
    return 0;
}

// Checks the header; returns the offset of the first bad field, or -1.
int32_t CheckHeader(const uint8_t* p, uint32_t size) {
    // The length test comes first so that the reads below stay inside the data. The offset
    // reported is where the file ends.
    if (size < kHeaderBytes) return static_cast<int32_t>(size);
    if (Get32(p) != kMagic) return 0;
    if (Get16(p + 4) != kVersion) return 4;
    if (Get16(p + 6) != kHeaderBytes) return 6;
    // A 40-byte program must state a payload of 8, so both truncated and trailing data fail here.
    if (Get32(p + 24) != size - kHeaderBytes) return 24;
    if (Get32(p + 28) != CheckValue(p, size)) return 28;
    return -1;
}

}  // namespace

uint32_t CheckValue(const uint8_t* program, uint32_t size) {
    if (program == nullptr || size < kHeaderBytes) return 0;
    const uint32_t h = Fnv(2166136261u, program, 28);
    return Fnv(h, program + kHeaderBytes, size - kHeaderBytes);
}

int32_t Execute(const uint8_t* program, uint32_t size, const char* action, const Host& host, uint32_t* idcode,
                int32_t* errorOffset) {
    // The outputs are set before the first exit, so an early return leaves defined values in them.
    if (idcode != nullptr) *idcode = 0;
    if (errorOffset != nullptr) *errorOffset = -1;
    if (program == nullptr || host.jtagIo == nullptr) return kExitBadArgument;
    const int32_t bad = CheckHeader(program, size);
    if (bad >= 0) {
        if (errorOffset != nullptr) *errorOffset = bad;
        return kExitBadFile;
    }
    const uint32_t wanted = ActionBit(action);
    if (wanted == 0 || (Get32(program + 16) & wanted) == 0) return kExitUnknownAction;

    auto io = [&](uint32_t tms, uint32_t tdi, uint32_t read) { return host.jtagIo(host.context, tms, tdi, read); };
    // Test-Logic-Reset, then Run-Test/Idle.
    for (int i = 0; i < 5; ++i) io(1, 0, 0);
    io(0, 0, 0);
    const uint32_t settle = Get32(program + 20);
    // The wait happens in Run-Test/Idle and is skipped when the host supplies no delay routine.
    if (settle != 0 && host.delay != nullptr) host.delay(host.context, settle);
    // The reset selects the IDCODE register: Select-DR, Capture-DR, Shift-DR.
    io(1, 0, 0);
    io(0, 0, 0);
    io(0, 0, 0);
    uint32_t id = 0;
    // Bits arrive lowest first. TMS goes high with bit 31, so the last shift also moves the TAP to
    // Exit1-DR; held low, it would stay in Shift-DR.
    for (uint32_t bit = 0; bit < 32; ++bit) {
        const uint32_t tdo = io(bit == 31 ? 1 : 0, 1, 1);
        id |= (tdo & 1u) << bit;
    }
    // Exit1-DR, Update-DR, Run-Test/Idle.
    io(1, 0, 0);
    io(0, 0, 0);
    // Stored before the comparison, so a mismatch still tells the caller which IDCODE was read.
    if (idcode != nullptr) *idcode = id;
    const uint32_t mask = Get32(program + 12);
    // Only bits set in the mask count: 0x0FFFFFFF ignores the top four, and 0 accepts any IDCODE.
    if ((id & mask) != (Get32(program + 8) & mask)) return kExitIdcodeMismatch;
    return kExitSuccess;
}

std::vector<uint8_t> BuildProgram(const ProgramInfo& info) {
    std::vector<uint8_t> v;
    Put32(v, kMagic);
    Put16(v, kVersion);
    Put16(v, static_cast<uint16_t>(kHeaderBytes));
    Put32(v, info.idcode);
    Put32(v, info.idcodeMask);
    Put32(v, info.actions);
    Put32(v, info.settleMicroseconds);
    Put32(v, static_cast<uint32_t>(info.payload.size()));
    // Keeps the place of the check value at offset 28, which is filled in once the payload is
    // present. CheckValue skips these 4 bytes, so their content does not affect the result.
    Put32(v, 0);
    v.insert(v.end(), info.payload.begin(), info.payload.end());
    const uint32_t check = CheckValue(v.data(), static_cast<uint32_t>(v.size()));
    for (int i = 0; i < 4; ++i) v[28 + i] = static_cast<uint8_t>(check >> (8 * i));
    return v;
}

}  // namespace qn::jam
