// The bridge driver stand-in: device search, open, BAR mappings, notifications.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "platform/plx/PlxApi.h"
#include "tests/support/SimTestEnv.h"

// Drives the driver calls in the order a client makes them: DeviceFind completes a key from a few
// set fields, DeviceOpen ties a Device to that key, and the Device then carries BAR mappings,
// register access, DMA and notifications until DeviceClose. What the calls report is checked
// against the cardsim inspection functions, which see the same simulated cards from the other
// side.
QN_SIM_TEST_ENVIRONMENT("plx", 3);

namespace {

using namespace qn::plx;
namespace cardsim = qn::cardsim;

// Only the two ids are set, so the search leaves the other fields open. Each search starts from a
// new key because DeviceFind fills in the rest, and those values would narrow the next search.
DeviceKey CardKey() {
    DeviceKey key;
    key.vendorId = 0x514E;
    key.deviceId = 0x2000;
    return key;
}

TEST(Plx, DeviceNumbersCountAcrossTheDriverListInOrder) {
    ASSERT_TRUE(cardsim::SetDriverName(0, "Plx9054"));
    ASSERT_TRUE(cardsim::SetDriverName(2, "VQ8KIO"));
    struct Case {
        uint16_t number;
        uint32_t card;
        const char* driver;
    };
    // Numbers run through the cards of one driver before going on to the next. Card 1 keeps the
    // name VQ8KPLAY and comes first, then card 2 under VQ8KIO, then card 0 under Plx9054, so
    // number 0 is card 1 and number 2 is card 0.
    for (const Case& c : {Case{0, 1, "VQ8KPLAY"}, Case{1, 2, "VQ8KIO"}, Case{2, 0, "Plx9054"}}) {
        DeviceKey key = CardKey();
        ASSERT_EQ(DeviceFind(&key, c.number), kSuccess) << c.number;
        EXPECT_EQ(key.cardId, c.card);
        EXPECT_STREQ(key.driverName, c.driver);
        cardsim::CardIdentity id{};
        ASSERT_TRUE(cardsim::GetIdentity(c.card, &id));
        EXPECT_EQ(key.bus, id.location.bus) << "the key is completed";
        EXPECT_EQ(key.subVendorId, id.subVendorId);
    }
    DeviceKey key = CardKey();
    EXPECT_EQ(DeviceFind(&key, 3), kNotFound);

    // A set field narrows the search; a wrong id finds nothing.
    cardsim::CardIdentity id{};
    ASSERT_TRUE(cardsim::GetIdentity(0, &id));
    key = CardKey();
    // Card 0 is number 2 in the open search but number 0 here, because numbers count only the
    // cards that match.
    key.bus = id.location.bus;
    ASSERT_EQ(DeviceFind(&key, 0), kSuccess);
    EXPECT_EQ(key.cardId, 0u);
    key = CardKey();
    key.deviceId = 0x2200;
    EXPECT_EQ(DeviceFind(&key, 0), kNotFound);
    EXPECT_EQ(DeviceFind(nullptr, 0), kNullParameter);
}

TEST(Plx, DeviceObjectsOpenOnceAndCountBarMappings) {
    DeviceKey key = CardKey();
    ASSERT_EQ(DeviceFind(&key, 0), kSuccess);
    Device a{}, b{};
    ASSERT_EQ(DeviceOpen(&key, &a), kSuccess);
    // The refusal belongs to the Device object, not to the card: a is in use, while b opens with
    // the same key.
    EXPECT_EQ(DeviceOpen(&key, &a), kAlreadyOpen);
    EXPECT_EQ(DeviceOpen(&key, &b), kSuccess) << "another object may open the same card";

    uintptr_t first = 0, second = 0;
    ASSERT_EQ(BarMap(&a, 3, &first), kSuccess);
    ASSERT_EQ(BarMap(&a, 3, &second), kSuccess);
    EXPECT_EQ(first, second);
    ASSERT_EQ(BarWrite32(&a, 3, 80, 0x77), kSuccess);
    // The offset 80 is in bytes, so it is element 20 of the 32-bit view.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(first)[80 / 4], 0x77u) << "the mapping shows the registers";
    uintptr_t bogus = first + 4;
    // Only the exact address BarMap returned is accepted, not one inside the mapping.
    EXPECT_EQ(BarUnmap(&a, &bogus), kNotMapped);
    EXPECT_EQ(BarUnmap(&a, &first), kSuccess);
    EXPECT_EQ(first, 0u);
    // Two maps made the count 2 and one unmap leaves 1. The address is cleared when the last
    // mapping goes.
    EXPECT_EQ(a.barMapCount[3], 1u);
    EXPECT_EQ(BarUnmap(&a, &second), kSuccess);
    EXPECT_EQ(a.barAddress[3], 0u);
    uintptr_t address = 0;
    EXPECT_EQ(BarMap(&a, 1, &address), kFailed) << "no memory BAR 1";
    // BAR 1 is a valid index without memory behind it, BAR 6 is no index at all, and the two give
    // different codes.
    EXPECT_EQ(BarMap(&a, 6, &address), kInvalidArgument);

    EXPECT_EQ(DeviceClose(&a), kSuccess);
    EXPECT_EQ(DeviceClose(&a), kInvalidHandle);
    uint32_t v = 0;
    EXPECT_EQ(BarRead32(&a, 3, 80, &v), kInvalidHandle);
    EXPECT_EQ(BarRead32(&b, 3, 80, &v), kSuccess);
    EXPECT_EQ(DeviceClose(&b), kSuccess);
}

TEST(Plx, DmaDoneNotifications) {
    DeviceKey key = CardKey();
    ASSERT_EQ(DeviceFind(&key, 0), kSuccess);
    Device device{};
    ASSERT_EQ(DeviceOpen(&key, &device), kSuccess);
    DmaProperties properties;
    ASSERT_EQ(DmaChannelOpen(&device, 0, &properties), kSuccess);
    Interrupt dma;
    dma.dmaDone = 1;
    ASSERT_EQ(InterruptEnable(&device, &dma), kSuccess);

    Notification n{};
    const uint64_t start = qn::os::MonotonicTimeMs();
    EXPECT_EQ(NotificationWait(&device, &n, 5000), kFailed) << "not registered";
    // The wait has to be refused at once and not after its 5000 ms.
    EXPECT_LT(qn::os::MonotonicTimeMs() - start, 1000u);
    ASSERT_EQ(NotificationRegister(&device, &dma, &n), kSuccess);
    EXPECT_EQ(NotificationWait(&device, &n, 0), kWaitTimeout);

    uint32_t words[16] = {};
    DmaParams params;
    params.userAddress = reinterpret_cast<uintptr_t>(words);
    params.byteCount = sizeof words;
    ASSERT_EQ(DmaTransferUserBuffer(&device, 0, &params, 1000), kSuccess);
    // The transfer has already returned, so its completion must be visible to a wait of zero
    // length.
    EXPECT_EQ(NotificationWait(&device, &n, 0), kSuccess);
    EXPECT_EQ(NotificationWait(&device, &n, 0), kWaitTimeout) << "a successful wait resets it";

    ASSERT_EQ(NotificationCancel(&device, &n), kSuccess);
    EXPECT_EQ(n.registered, 0u);
    EXPECT_EQ(NotificationWait(&device, &n, 0), kFailed);
    EXPECT_EQ(NotificationCancel(&device, &n), kFailed);

    // Closing the device cancels what was registered through it.
    ASSERT_EQ(NotificationRegister(&device, &dma, &n), kSuccess);
    ASSERT_EQ(DeviceClose(&device), kSuccess);
    // DeviceClose writes into the caller's n, so that structure must stay alive for as long as it
    // is registered.
    EXPECT_EQ(n.registered, 0u);
    EXPECT_EQ(n.event, qn::os::kNullHandle);
}

}  // namespace
