// Event names chosen by applications live apart from the kit's own objects:
// field events named like every object of an opened card leave the opens,
// closes and overlay-client opens of this and another process working, and one
// application name registered by two processes is one event.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/CardHolder.h"

QN_SIM_TEST_ENVIRONMENT("appnames", 2);

namespace {

// The card helper, asked for field events as well.
class Helper : public qn::test::CardHolder {
public:
    Helper() : CardHolder(QN_SDK_CARD_HELPER) {}
    std::string Field(const std::string& name, uint32_t card) {
        return Ask("field " + name + " " + std::to_string(card));
    }
};

// The object names behind the files of the kit's namespace folder.
std::set<std::string> LiveObjectNames() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(qn::os::ObjectDirectory())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("o_", 0) != 0 || file.find('~') != std::string::npos) continue;
        std::string name;
        for (std::size_t i = 2; i < file.size(); ++i) {
            if (file[i] == '%' && i + 2 < file.size()) {
                name.push_back(static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                name.push_back(file[i]);
            }
        }
        names.insert(name);
    }
    return names;
}

void ExpectOpenAndCloseWork(uint32_t argument, uint32_t card) {
    EXPECT_EQ(Quarnel_OpenCard(argument, card), 1u) << "argument " << argument << " card " << card;
    EXPECT_EQ(Quarnel_CloseCard(card), 1u) << "argument " << argument << " card " << card;
}

TEST(ApplicationEventNames, FieldEventsNamedLikeTheKitsObjectsBlockNothing) {
    Helper registrar;
    ASSERT_TRUE(registrar.ready());
    // Both cards open, one as owner only and one in both roles, so that every
    // kind of the kit's objects lives: card sections, opener and role slots,
    // the card mutexes, the bridge's DMA mutexes, the overlay objects.
    ASSERT_EQ(registrar.Open(QN_OPEN_OWNER, 0), 1u);
    ASSERT_EQ(registrar.Open(QN_OPEN_BOTH, 1), 1u);
    std::set<std::string> names = LiveObjectNames();
    ASSERT_GT(names.size(), 10u);
    names.insert("QuarnelVq8800playCardBoardInfMutex");  // lives only while an open or close runs
    for (const std::string& name : names) EXPECT_EQ(registrar.Field(name, 0), "field 1") << name;
    ASSERT_EQ(registrar.Close(1), 1u);

    // This process, another one, and the registering one itself.
    ExpectOpenAndCloseWork(QN_OPEN_BOTH, 1);
    ExpectOpenAndCloseWork(QN_OPEN_OVERLAY_CLIENT, 0);
    Helper other;
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.Open(QN_OPEN_BOTH, 1), 1u);
    EXPECT_EQ(other.Close(1), 1u);
    EXPECT_EQ(other.Open(QN_OPEN_OVERLAY_CLIENT, 0), 1u);
    EXPECT_EQ(other.Close(0), 1u);
    EXPECT_EQ(registrar.Open(QN_OPEN_BOTH, 1), 1u);
    EXPECT_EQ(registrar.Close(1), 1u);
    EXPECT_EQ(registrar.Close(0), 1u);
}

TEST(ApplicationEventNames, OneNameFromTwoProcessesIsOneEvent) {
    Helper first, second;
    ASSERT_TRUE(first.ready() && second.ready());
    ASSERT_EQ(first.Open(QN_OPEN_BOTH, 0), 1u);
    ASSERT_EQ(second.Open(QN_OPEN_BOTH, 1), 1u);
    // No field sets the events from here on: only the explicit set below does.
    ASSERT_EQ(first.Ask("freeze"), "freeze 1");
    ASSERT_EQ(second.Ask("freeze"), "freeze 1");
    ASSERT_EQ(first.Field("shared-name", 0), "field 1");
    ASSERT_EQ(second.Field("shared-name", 1), "field 1");
    ASSERT_EQ(second.Field("second-only", 1), "field 1");

    EXPECT_EQ(second.Ask("wait shared-name 0"), "wait 0");
    ASSERT_EQ(first.Ask("set shared-name"), "set 1");
    EXPECT_EQ(second.Ask("wait shared-name 5000"), "wait 1");
    EXPECT_EQ(second.Ask("wait second-only 100"), "wait 0");
    EXPECT_EQ(first.Close(0), 1u);
    EXPECT_EQ(second.Close(1), 1u);
}

}  // namespace
