#include "platform/cardsim/CardDevices.h"

#include <cstring>

#include "platform/cardsim/Registry.h"
#include "platform/cardsim/Settings.h"

namespace qn::cardsim::detail {

const char* CardStateDirectory(const CardState* card) {
    // Card records follow the registry header at a fixed stride.
    const auto* base =
        reinterpret_cast<const uint8_t*>(card) - static_cast<std::size_t>(card->cardId) * kCardStride - kHeaderBytes;
    return reinterpret_cast<const RegistryHeader*>(base)->stateDirectory;
}

CardIic::CardIic(CardState* card) : bus_(&card->iic, &store_) {
    const char* folder = CardStateDirectory(card);
    if (folder[0] != '\0') {
        store_.path = EepromFilePath(folder, card->cardId);
    }
}

namespace {

// The file of the card's flash contents (nullptr when there is no state folder).
const char* FlashPath(const CardState* card, char* path, uint32_t size) {
    return FlashFilePath(CardStateDirectory(card), card->cardId, path, size) ? path : nullptr;
}

void OnFpgaReload(void* context) { ReloadFpgaLocked(*static_cast<FpgaContext*>(context)); }

}  // namespace

void PowerOnDevicesLocked(CardState* card) {
    CardIic iic(card);
    iic->PowerOn();
    char path[1100];
    ConfigPinsPowerOn(card->pins, SettingFlashId(card->cardId), SettingJtagIdcode(card->cardId),
                      FlashPath(card, path, sizeof path));
}

void ReloadFpgaLocked(FpgaContext& ctx) {
    FpgaState& f = ctx.card->fpga;
    // The pin window is the bridge's path to the pins, not the FPGA's: its record stays.
    uint32_t window[kPinWindowBytes / 4];
    std::memcpy(window, f.pinWindow, sizeof window);
    const uint32_t writes = f.pinWrites;
    GetFpgaModel().PowerOn(ctx);
    std::memcpy(f.pinWindow, window, sizeof window);
    f.pinWrites = writes;
    CardIic iic(ctx.card);
    iic->ResetBus();
}

void WriteConfigPinsLocked(FpgaContext& ctx, uint32_t offset) {
    char path[1100];
    ConfigPinsHost host;
    host.now100ns = ctx.cardTime100ns;
    host.flashPath = FlashPath(ctx.card, path, sizeof path);
    host.onFpgaReload = &OnFpgaReload;
    host.context = &ctx;
    const uint32_t level = ConfigPinsWrite(ctx.card->pins, offset, host);
    uint32_t& reg = ctx.card->bridge.registers[kBridgeRegControl / 4];
    reg = level != 0 ? reg | (1u << kUserInputBit) : reg & ~(1u << kUserInputBit);
}

}  // namespace qn::cardsim::detail
