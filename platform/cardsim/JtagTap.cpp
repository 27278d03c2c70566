// The simulated JTAG test access port.
#include "platform/cardsim/JtagTap.h"

#include <cstring>

namespace qn::cardsim {
namespace {

// The rows follow the order of TapState and the column is TMS, so the enum and the table must
// change together. Five clocks with TMS high reach reset from any state: ShiftDr, Exit1Dr,
// UpdateDr, SelectDr, SelectIr, TestLogicReset.
TapState Next(TapState s, uint32_t tms) {
    using T = TapState;
    static const T next[16][2] = {
        {T::RunTestIdle, T::TestLogicReset},
        {T::RunTestIdle, T::SelectDr},
        {T::CaptureDr, T::SelectIr},
        {T::ShiftDr, T::Exit1Dr},
        {T::ShiftDr, T::Exit1Dr},
        {T::PauseDr, T::UpdateDr},
        {T::PauseDr, T::Exit2Dr},
        {T::ShiftDr, T::UpdateDr},
        {T::RunTestIdle, T::SelectDr},
        {T::CaptureIr, T::TestLogicReset},
        {T::ShiftIr, T::Exit1Ir},
        {T::ShiftIr, T::Exit1Ir},
        {T::PauseIr, T::UpdateIr},
        {T::PauseIr, T::Exit2Ir},
        {T::ShiftIr, T::UpdateIr},
        {T::RunTestIdle, T::SelectDr},
    };
    return next[static_cast<uint32_t>(s)][tms & 1u];
}

}  // namespace

void JtagPowerOn(JtagTapState& s, uint32_t idcode) {
    // Leaves TCK low, so a first call with TCK high already counts as a rising edge.
    std::memset(&s, 0, sizeof s);
    s.idcode = idcode;
    s.ir = kJtagIdcodeInstruction;
    s.state = static_cast<uint32_t>(TapState::TestLogicReset);
}

uint32_t JtagPins(JtagTapState& s, uint32_t tck, uint32_t tms, uint32_t tdi) {
    tck &= 1u;
    // Only an edge of TCK has an effect; a change of TMS or TDI at the same level is ignored.
    if (tck == s.tck) {
        return s.tdo;
    }
    s.tck = tck;
    TapState state = static_cast<TapState>(s.state);
    if (tck == 1) {
        // Acts on the state before the edge and moves afterwards, so the last bit of a scan, sent
        // with TMS high, is still shifted in.
        switch (state) {
            case TapState::CaptureDr:
                if (s.ir == kJtagIdcodeInstruction) {
                    s.drShift = s.idcode;
                    s.drLength = 32;
                    ++s.idcodeCaptures;
                } else {
                    // Every other instruction behaves as BYPASS: one bit, captured as 0, which
                    // delays TDI by one clock.
                    s.drShift = 0;
                    s.drLength = 1;
                }
                break;
            case TapState::ShiftDr:
                // Least significant bit first, with TDI entering at the top (bit 31 for IDCODE).
                // CaptureDr always precedes this state and sets drLength to at least 1.
                s.drShift = (s.drShift >> 1) | (static_cast<uint64_t>(tdi & 1u) << (s.drLength - 1));
                break;
            case TapState::CaptureIr:
                s.irShift = 1;
                break;
            case TapState::ShiftIr:
                s.irShift = (s.irShift >> 1) | ((tdi & 1u) << (kJtagIrLength - 1));
                break;
            default:
                break;
        }
        const TapState next = Next(state, tms);
        // Counts entries only; further clocks in reset add nothing.
        if (next == TapState::TestLogicReset && state != TapState::TestLogicReset) {
            ++s.resets;
        }
        s.state = static_cast<uint32_t>(next);
    } else {
        switch (state) {
            case TapState::TestLogicReset:
                s.ir = kJtagIdcodeInstruction;
                break;
            case TapState::UpdateIr:
                // A new instruction takes effect here, on the falling edge after UpdateIr was
                // entered, not while it is being shifted.
                s.ir = s.irShift & ((1u << kJtagIrLength) - 1);
                break;
            default:
                break;
        }
        if (state == TapState::ShiftDr) {
            // Puts out bit 0 before the next rising edge shifts it away.
            s.tdo = static_cast<uint32_t>(s.drShift & 1u);
        } else if (state == TapState::ShiftIr) {
            s.tdo = s.irShift & 1u;
        } else {
            s.tdo = 0;
        }
    }
    return s.tdo;
}

}  // namespace qn::cardsim
