// The card lifecycle across real processes: the open-mode rules with the shared
// block's counts after every step, board initialisation and shutdown by the
// first and last opener of the system, an owner killed without closing, the one
// board-information mutex of every card, the library staying mapped while a
// card is open, and the card-info example on the simulated card.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "tests/support/CardHolder.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Subprocess.h"

QN_SIM_TEST_ENVIRONMENT("sdkproc", 2);

namespace {

// No hardware: the rules and counts do not depend on the card, and it is fast.
constexpr uint32_t kNoHw = 0x8000;

class Holder : public qn::test::CardHolder {
public:
    Holder() : CardHolder(QN_SDK_CARD_HELPER) {}
};

std::string Counts(uint32_t open, uint32_t owner, uint32_t client) {
    return "counts " + std::to_string(open) + " " + std::to_string(owner) + " " + std::to_string(client);
}

// The whole rule table: for each state of the system, what a further process
// gets for modes 1, 2 and 0; every accepted probe closes again.
TEST(CardAcrossProcesses, OpenModeRuleTable) {
    struct Row {
        const char* state;
        bool accepted[3];  // mode 1, mode 2, mode 0
    };
    const uint32_t modes[3] = {1, 2, 0};
    auto probe = [&](Holder& c, const Row& row, const std::string& before) {
        for (int i = 0; i < 3; ++i) {
            const uint32_t result = c.Open(kNoHw | modes[i]);
            EXPECT_EQ(result, row.accepted[i] ? 1u : 0u) << row.state << ", mode " << modes[i];
            if (result) {
                EXPECT_EQ(c.Close(), 1u);
            }
            EXPECT_EQ(c.Counts(), before) << row.state << ", after mode " << modes[i];
        }
    };

    Holder a, b, c;
    ASSERT_TRUE(a.ready() && b.ready() && c.ready());

    const Row none{"no opener", {true, false, true}};
    probe(c, none, Counts(0, 0, 0));

    ASSERT_EQ(a.Open(kNoHw | 1), 1u);
    EXPECT_EQ(a.Counts(), Counts(1, 1, 0));
    const Row owner{"an owner", {false, true, false}};
    probe(c, owner, Counts(1, 1, 0));

    ASSERT_EQ(b.Open(kNoHw | 2), 1u);
    EXPECT_EQ(b.Counts(), Counts(2, 1, 1));
    const Row both{"an owner and a client", {false, false, false}};
    probe(c, both, Counts(2, 1, 1));

    ASSERT_EQ(a.Close(), 1u);
    EXPECT_EQ(b.Counts(), Counts(1, 0, 1));
    const Row clientOnly{"a client whose owner closed", {true, false, false}};
    probe(c, clientOnly, Counts(1, 0, 1));

    ASSERT_EQ(b.Close(), 1u);
    EXPECT_EQ(b.Counts(), Counts(0, 0, 0));

    ASSERT_EQ(a.Open(kNoHw | 0), 1u);
    EXPECT_EQ(a.Counts(), Counts(1, 1, 1));
    const Row modeZero{"a mode-0 open", {false, false, false}};
    probe(c, modeZero, Counts(1, 1, 1));
    ASSERT_EQ(a.Close(), 1u);
    EXPECT_EQ(a.Counts(), Counts(0, 0, 0));
}

TEST(CardAcrossProcesses, FirstOpenerInitialisesAndLastCloserShutsDown) {
    Holder owner, client;
    ASSERT_TRUE(owner.ready() && client.ready());
    ASSERT_EQ(owner.Open(kNoHw | 1), 1u);
    ASSERT_EQ(client.Open(kNoHw | 2), 1u);
    EXPECT_EQ(owner.Stats(), "stats 1 0");
    EXPECT_EQ(client.Stats(), "stats 0 0");
    // The overlay client closes first: the owner's close is the system's last.
    ASSERT_EQ(client.Close(), 1u);
    EXPECT_EQ(client.Stats(), "stats 0 0");
    ASSERT_EQ(owner.Close(), 1u);
    EXPECT_EQ(owner.Stats(), "stats 1 1");

    // And the other way round.
    ASSERT_EQ(owner.Open(kNoHw | 1), 1u);
    ASSERT_EQ(client.Open(kNoHw | 2), 1u);
    ASSERT_EQ(owner.Close(), 1u);
    EXPECT_EQ(owner.Stats(), "stats 2 1");
    ASSERT_EQ(client.Close(), 1u);
    EXPECT_EQ(client.Stats(), "stats 0 1");
}

// A process killed while it holds the card does not keep its role.
TEST(CardAcrossProcesses, KilledOwnerLeavesNoCountBehind) {
    Holder client;
    ASSERT_TRUE(client.ready());
    {
        Holder owner;
        ASSERT_TRUE(owner.ready());
        ASSERT_EQ(owner.Open(kNoHw | 1), 1u);
        ASSERT_EQ(client.Open(kNoHw | 2), 1u);
        EXPECT_EQ(client.Counts(), Counts(2, 1, 1));
        owner.Kill();
    }
    Holder next;
    ASSERT_TRUE(next.ready());
    EXPECT_EQ(next.Open(kNoHw | 1), 1u);  // the dead owner no longer counts
    EXPECT_EQ(next.Counts(), Counts(2, 1, 1));
    EXPECT_EQ(next.Close(), 1u);
    EXPECT_EQ(client.Close(), 1u);
    EXPECT_EQ(client.Counts(), Counts(0, 0, 0));

    // A lone owner killed: the block goes with it, the next one is first in the system.
    {
        Holder owner;
        ASSERT_TRUE(owner.ready());
        ASSERT_EQ(owner.Open(kNoHw | 1), 1u);
        owner.Kill();
    }
    Holder again;
    ASSERT_TRUE(again.ready());
    EXPECT_EQ(again.Open(kNoHw | 1), 1u);
    EXPECT_EQ(again.Stats(), "stats 1 0");
    EXPECT_EQ(again.Close(), 1u);
}

// Opens and closes of every card, in every process, wait for the one
// board-information mutex.
TEST(CardAcrossProcesses, CardsOfTwoProcessesSerialiseOnOneMutex) {
    Holder first, second;
    ASSERT_TRUE(first.ready() && second.ready());
    const qn::os::Handle mutex = qn::os::CreateMutex("QuarnelVq8800playCardBoardInfMutex", false);
    ASSERT_NE(mutex, qn::os::kNullHandle);
    ASSERT_EQ(qn::os::WaitForSingleObject(mutex, qn::os::kInfinite), qn::os::WaitResult::Signaled);
    first.Send("open " + std::to_string(kNoHw | 1) + " 0");
    second.Send("open " + std::to_string(kNoHw | 1) + " 1");
    EXPECT_EQ(first.Answer(300), "");
    EXPECT_EQ(second.Answer(300), "");
    ASSERT_TRUE(qn::os::ReleaseMutex(mutex));
    EXPECT_EQ(first.Answer(20000), "open 1");
    EXPECT_EQ(second.Answer(20000), "open 1");

    ASSERT_EQ(qn::os::WaitForSingleObject(mutex, qn::os::kInfinite), qn::os::WaitResult::Signaled);
    first.Send("close 0");
    EXPECT_EQ(first.Answer(300), "");
    ASSERT_TRUE(qn::os::ReleaseMutex(mutex));
    EXPECT_EQ(first.Answer(20000), "close 1");
    EXPECT_EQ(second.Close(1), 1u);
    qn::os::CloseHandle(mutex);
}

// Unloading the library while a card is open must not unmap code that the
// card's threads may run: the library stays mapped.
TEST(CardAcrossProcesses, LibraryStaysLoadedWhileACardIsOpen) {
    void* lib = ::dlopen(QN_SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using OpenFn = uint32_t (*)(uint32_t, uint32_t);
    using CloseFn = uint32_t (*)(uint32_t);
    auto open = reinterpret_cast<OpenFn>(::dlsym(lib, "Quarnel_OpenCard"));
    auto close = reinterpret_cast<CloseFn>(::dlsym(lib, "Quarnel_CloseCard"));
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open(kNoHw | 1, 5), 1u);
    ::dlclose(lib);
    void* still = ::dlopen(QN_SDK_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(still, nullptr) << "the library was unmapped with a card open";
    EXPECT_EQ(close(5), 1u);
    ::dlclose(still);
}

// Runs the example with the given card settings in a card registry of its own.
std::string RunCardInfo(const std::string& suffix, const std::vector<std::pair<std::string, std::string>>& settings,
                        int* exitCode) {
    const std::string saved = std::getenv("QN_SIM_NAMESPACE");
    ::setenv("QN_SIM_NAMESPACE", (saved + suffix).c_str(), 1);
    for (const auto& [name, value] : settings) ::setenv(name.c_str(), value.c_str(), 1);
    qn::test::Subprocess example(QN_CARD_INFO_EXAMPLE, {});
    ::setenv("QN_SIM_NAMESPACE", saved.c_str(), 1);
    ::setenv("QN_SIM_CARDS", "2", 1);
    for (const auto& [name, value] : settings) {
        if (name != "QN_SIM_CARDS") ::unsetenv(name.c_str());
    }
    std::string output, line;
    while (example.ReadLine(&line, 30000)) output += line + "\n";
    *exitCode = example.Wait(30000);
    return output;
}

TEST(CardInfoExample, WithoutACardOpensWithoutHardware) {
    int exitCode = -1;
    const std::string output = RunCardInfo("-none", {{"QN_SIM_CARDS", "0"}}, &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("0 card(s)"), std::string::npos) << output;
    EXPECT_NE(output.find("card 0 (no hardware)"), std::string::npos) << output;
}

TEST(CardInfoExample, PrintsTheSimulatedCardsVersions) {
    int exitCode = -1;
    const std::string output = RunCardInfo("-one",
                                           {{"QN_SIM_CARDS", "1"},
                                            {"QN_SIM_FPGA_VERSION", "0x20304"},
                                            {"QN_SIM_SERIAL", "0x12345678"},
                                            {"QN_SIM_DRIVER_VERSION", "2.3.4"}},
                                           &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("SDK version 0x00040000"), std::string::npos) << output;
    EXPECT_NE(output.find("1 card(s)"), std::string::npos) << output;
    EXPECT_NE(output.find("FPGA version    0x00020304"), std::string::npos) << output;
    EXPECT_NE(output.find("driver version  0x00020304"), std::string::npos) << output;
    EXPECT_NE(output.find("serial number   0x12345678"), std::string::npos) << output;
    EXPECT_NE(output.find("video mode      625 lines"), std::string::npos) << output;
}

}  // namespace
