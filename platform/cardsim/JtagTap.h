// A simulated JTAG test access port (IEEE 1149.1 state machine) with a 10-bit
// instruction register, the IDCODE instruction (selected by a reset) and
// BYPASS. TMS and TDI are sampled on the rising edge of TCK, TDO changes on the
// falling edge. The state is a plain record without pointers.
#pragma once

#include <cstdint>

namespace qn::cardsim {

inline constexpr uint32_t kJtagIrLength = 10;
inline constexpr uint32_t kJtagIdcodeInstruction = 0x006;
inline constexpr uint32_t kJtagBypassInstruction = 0x3FF;

enum class TapState : uint32_t {
    TestLogicReset = 0,
    RunTestIdle,
    SelectDr,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIr,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};

struct JtagTapState {
    uint32_t state;  // TapState
    uint32_t tck;
    uint32_t tdo;
    uint32_t idcode;
    uint32_t ir;
    uint32_t irShift;
    uint64_t drShift;
    uint32_t drLength;
    uint32_t resets;  // entries into Test-Logic-Reset
    uint32_t idcodeCaptures;
    uint32_t reserved;
};

void JtagPowerOn(JtagTapState& s, uint32_t idcode);
// The pins after a change; returns TDO.
uint32_t JtagPins(JtagTapState& s, uint32_t tck, uint32_t tms, uint32_t tdi);

}  // namespace qn::cardsim
