/*
 * Reads the simulation's settings from the environment, afresh on each call. Card settings are
 * looked up by CardEnv, under the card's own name first and then under the common one, and numbers
 * pass through ParseNumber. A missing, malformed or too large value quietly gives the default,
 * except that too high a card count is cut to the maximum.
 */
#include "platform/cardsim/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qn::cardsim::detail {
namespace {

// A variable set to an empty string counts as unset, so it falls through to the next source or the
// default.
const char* Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

// The card's own setting QN_SIM_CARD<n>_<key>, else the common QN_SIM_<key>.
const char* CardEnv(uint32_t cardId, const char* key) {
    char name[64];
    std::snprintf(name, sizeof name, "QN_SIM_CARD%u_%s", cardId, key);
    if (const char* v = Env(name)) {
        return v;
    }
    std::snprintf(name, sizeof name, "QN_SIM_%s", key);
    return Env(name);
}

// The fallback replaces whatever text CardEnv picked: with QN_SIM_CARD0_SERIAL=abc and
// QN_SIM_SERIAL=5, card 0 gets its default and not 5.
uint64_t CardNumber(uint32_t cardId, const char* key, uint64_t fallback, uint64_t max) {
    uint64_t v = 0;
    const char* text = CardEnv(cardId, key);
    return text != nullptr && ParseNumber(text, &v) && v <= max ? v : fallback;
}

}  // namespace

bool ParseNumber(const char* text, uint64_t* value) {
    // strtoull would accept a sign and turn -1 into the largest value, so signs are refused first.
    if (text == nullptr || text[0] == '\0' || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    // The base is given explicitly, so 010 is ten and not octal eight.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long long v = std::strtoull(hex ? text + 2 : text, &end, hex ? 16 : 10);
    // An end at the start means no digits, as in 0x alone; anything left over, as in 12k, rejects
    // the whole text.
    if (errno != 0 || end == (hex ? text + 2 : text) || *end != '\0') {
        return false;
    }
    *value = v;
    return true;
}

uint32_t SettingCardCount() {
    uint64_t n = 1;
    const char* text = Env("QN_SIM_CARDS");
    if (text != nullptr && ParseNumber(text, &n)) {
        // Zero is a valid count and gives no cards; only a missing or unreadable value gives one.
        return n > kMaxCards ? kMaxCards : static_cast<uint32_t>(n);
    }
    return 1;
}

CardIdentity SettingIdentity(uint32_t cardId) {
    CardIdentity id{};
    id.vendorId = kVendorId;
    // Set before the others because the subsystem id and the default driver name follow from it.
    id.deviceId = static_cast<uint16_t>(CardNumber(cardId, "DEVICE_ID", kDevicePlay, 0xFFFF));
    id.subVendorId = kVendorId;
    id.subDeviceId = id.deviceId;
    id.revision = 1;
    id.location.bus = static_cast<uint8_t>(1 + cardId);
    id.location.slot = 0;
    id.location.function = 0;
    const char* driver = CardEnv(cardId, "DRIVER");
    if (driver == nullptr) {
        driver = id.deviceId == kDevicePlay ? "VQ8KPLAY" : "VQ8KIO";
    }
    std::snprintf(id.driverName, sizeof id.driverName, "%s", driver);
    unsigned major = 2, minor = 1, revision = 0;
    if (const char* v = CardEnv(cardId, "DRIVER_VERSION")) {
        unsigned a = 0, b = 0, c = 0;
        // Taken only as a whole, and only with parts that fit in a byte: both 2.5 and 2.5.300
        // leave the default 2.1.0.
        if (std::sscanf(v, "%u.%u.%u", &a, &b, &c) == 3 && a < 256 && b < 256 && c < 256) {
            major = a, minor = b, revision = c;
        }
    }
    id.driverMajor = static_cast<uint8_t>(major);
    id.driverMinor = static_cast<uint8_t>(minor);
    id.driverRevision = static_cast<uint8_t>(revision);
    id.fpgaVersion = static_cast<uint32_t>(CardNumber(cardId, "FPGA_VERSION", 0x20301, 0xFFFFFFFF));
    id.cardType = static_cast<uint32_t>(CardNumber(cardId, "CARD_TYPE", 0x5110, 0xFFFFFFFF));
    // The default differs from card to card, but a common QN_SIM_SERIAL gives all cards the same
    // number.
    id.serialNumber = static_cast<uint32_t>(CardNumber(cardId, "SERIAL", 0x10000001u + cardId, 0xFFFFFFFF));
    return id;
}

uint16_t SettingHostBridgeDevice() {
    uint64_t v = 0;
    const char* text = Env("QN_SIM_HOST_BRIDGE");
    return text != nullptr && ParseNumber(text, &v) && v <= 0xFFFF ? static_cast<uint16_t>(v) : 0x2580;
}

// The first variable that is set wins. Only the path is built here; nothing is created or checked
// on disk.
std::string SettingStateDirectory() {
    if (const char* dir = Env("QN_SIM_STATE_DIR")) {
        return dir;
    }
    if (const char* state = Env("XDG_STATE_HOME")) {
        return std::string(state) + "/quarnel-cardsim";
    }
    if (const char* home = Env("HOME")) {
        return std::string(home) + "/.local/state/quarnel-cardsim";
    }
    return "/tmp/quarnel-cardsim";
}

uint32_t SettingFlashId(uint32_t cardId) {
    return static_cast<uint32_t>(CardNumber(cardId, "FLASH_ID", 0x12, 0xFF));  // EPCS4
}

uint32_t SettingJtagIdcode(uint32_t cardId) {
    return static_cast<uint32_t>(CardNumber(cardId, "JTAG_IDCODE", 0x1A2B3C4D, 0xFFFFFFFF));
}

bool SettingManualClock() {
    uint64_t v = 0;
    const char* text = Env("QN_SIM_MANUAL_CLOCK");
    // Only the number 1 switches it on; true, yes or 2 leave it off.
    return text != nullptr && ParseNumber(text, &v) && v == 1;
}

std::string SettingNamespace() {
    const char* ns = Env("QN_SIM_NAMESPACE");
    return ns != nullptr ? ns : "";
}

}  // namespace qn::cardsim::detail
