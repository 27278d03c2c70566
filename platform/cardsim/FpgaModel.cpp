// The FPGA as a register file: storage with bounds-checked offsets and
// read-only identity registers (FPGA version, card type, serial number).
#include "platform/cardsim/FpgaModel.h"

#include <cstring>

#include "platform/cardsim/Registry.h"
#include "platform/plx/plx.h"

namespace qn::cardsim {
namespace {

constexpr uint32_t kRegisterCount = kFpgaRegisterBytes / 4;

bool IsReadOnly(const detail::FpgaState& f, uint32_t index) {
    return (f.readOnly[index / 32] >> (index % 32)) & 1u;
}

class StorageFpgaModel final : public FpgaModel {
public:
    void PowerOn(FpgaContext& ctx) override {
        detail::FpgaState& f = ctx.card->fpga;
        std::memset(f.registers, 0, sizeof f.registers);
        std::memset(f.readOnly, 0, sizeof f.readOnly);
        std::memset(f.pinWindow, 0, sizeof f.pinWindow);
        f.pinWrites = 0;
        SetReadOnly(f, kRegFpgaVersion, ctx.card->identity.fpgaVersion);
        SetReadOnly(f, kRegCardType, ctx.card->identity.cardType);
        SetReadOnly(f, kRegSerialNumber, ctx.card->identity.serialNumber);
    }

    uint32_t Read(FpgaContext& ctx, uint32_t offset, uint32_t* value) override {
        const uint32_t status = Check(offset, kFpgaRegisterBytes);
        if (status == plx::kSuccess) {
            *value = ctx.card->fpga.registers[offset / 4];
        }
        return status;
    }

    uint32_t Write(FpgaContext& ctx, uint32_t offset, uint32_t value) override {
        const uint32_t status = Check(offset, kFpgaRegisterBytes);
        if (status == plx::kSuccess && !IsReadOnly(ctx.card->fpga, offset / 4)) {
            ctx.card->fpga.registers[offset / 4] = value;
        }
        return status;
    }

    uint32_t ReadPinWindow(FpgaContext& ctx, uint32_t offset, uint32_t* value) override {
        const uint32_t status = Check(offset, kPinWindowBytes);
        if (status == plx::kSuccess) {
            *value = ctx.card->fpga.pinWindow[offset / 4];
        }
        return status;
    }

    uint32_t WritePinWindow(FpgaContext& ctx, uint32_t offset, uint32_t value) override {
        const uint32_t status = Check(offset, kPinWindowBytes);
        if (status == plx::kSuccess) {
            ctx.card->fpga.pinWindow[offset / 4] = value;
            ++ctx.card->fpga.pinWrites;
        }
        return status;
    }

    bool FieldInterruptEnabled(FpgaContext& ctx) override {
        return (ctx.card->fpga.registers[kRegGeneralControl / 4] >> kFieldInterruptEnableBit) & 1u;
    }

    bool NtscTiming(FpgaContext& ctx) override {
        return (ctx.card->fpga.registers[kRegGeneralControl / 4] >> kNtscTimingBit) & 1u;
    }

    bool UserInput(FpgaContext& ctx) override {
        return (ctx.card->bridge.registers[kBridgeRegControl / 4] >> kUserInputBit) & 1u;
    }

    void UserOutputChanged(FpgaContext&, bool) override {}

    static void SetReadOnly(detail::FpgaState& f, uint32_t offset, uint32_t value) {
        const uint32_t index = offset / 4;
        f.registers[index] = value;
        f.readOnly[index / 32] |= 1u << (index % 32);
    }

private:
    static uint32_t Check(uint32_t offset, uint32_t size) {
        if (offset % 4 != 0) {
            return plx::kInvalidArgument;
        }
        if (offset >= size) {
            return plx::kOutOfRange;
        }
        return plx::kSuccess;
    }
};

static_assert(kRegisterCount % 32 == 0);

}  // namespace

FpgaModel& GetFpgaModel() {
    static StorageFpgaModel model;
    return model;
}

}  // namespace qn::cardsim
