#include "platform/cardsim/CardDevices.h"

#include "platform/cardsim/Registry.h"

namespace qn::cardsim::detail {

const char* CardStateDirectory(const CardState* card) {
    // Card records follow the registry header at a fixed stride.
    const auto* base = reinterpret_cast<const uint8_t*>(card) - static_cast<std::size_t>(card->cardId) * kCardStride -
                       kHeaderBytes;
    return reinterpret_cast<const RegistryHeader*>(base)->stateDirectory;
}

CardIic::CardIic(CardState* card) : bus_(&card->iic, &store_) {
    const char* folder = CardStateDirectory(card);
    if (folder[0] != '\0') {
        store_.path = EepromFilePath(folder, card->cardId);
    }
}

void PowerOnDevicesLocked(CardState* card) {
    CardIic iic(card);
    iic->PowerOn();
}

}  // namespace qn::cardsim::detail
