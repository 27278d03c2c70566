// The registry seen from several processes: settings, sharing, a dead lock holder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/os/Os.h"
#include "tests/support/SimTestEnv.h"
#include "tests/support/Subprocess.h"

// A helper program is run as a second process to check that simulated cards can be set up by
// environment variables, that both processes work on the same card, and that the lock of a killed
// process does not block the next user. The helper answers in lines of text, and reading them is
// what puts its work and the checks here in order.
QN_SIM_TEST_ENVIRONMENT("cardsimproc", 1);

namespace {

using namespace qn::cardsim;
using qn::test::Subprocess;

TEST(CardSimProcess, SettingsComeFromTheEnvironmentOfTheFirstUser) {
    // A registry of its own for the helper, made from these settings.
    const std::string own = std::string(std::getenv("QN_SIM_NAMESPACE")) + "-settings";
    ::setenv("QN_SIM_NAMESPACE", own.c_str(), 1);
    ::setenv("QN_SIM_CARDS", "3", 1);
    ::setenv("QN_SIM_FPGA_VERSION", "0x20210", 1);
    ::setenv("QN_SIM_CARD1_FPGA_VERSION", "0x20600", 1);
    ::setenv("QN_SIM_CARD2_DEVICE_ID", "0x2200", 1);
    ::setenv("QN_SIM_CARD2_DRIVER", "PlxDma", 1);
    ::setenv("QN_SIM_CARD0_SERIAL", "1234", 1);
    ::setenv("QN_SIM_CARD_TYPE", "bogus", 1);
    Subprocess helper(CARDSIM_HELPER, {"identity"});
    ASSERT_TRUE(helper.started());
    std::string line;
    std::vector<std::string> lines;
    while (helper.ReadLine(&line) && line != "end") {
        lines.push_back(line);
    }
    EXPECT_EQ(helper.Wait(), 0);
    // Settings for one card win over those for all: card 1 shows 20600, the others 20210. The last
    // column is the serial number in hex, so 1234 appears as 4d2. The unparsable card type leaves
    // 5110 on all three.
    const std::vector<std::string> want = {"card 0 2000 VQ8KPLAY 20210 5110 4d2",
                                           "card 1 2000 VQ8KPLAY 20600 5110 10000002",
                                           "card 2 2200 PlxDma 20210 5110 10000003"};
    EXPECT_EQ(lines, want);
}

TEST(CardSimProcess, ProcessesShareOneCard) {
    ASSERT_EQ(CardCount(), 1u);
    Subprocess helper(CARDSIM_HELPER, {"poke", "80", "0x5a5a"});
    std::string line;
    ASSERT_TRUE(helper.ReadLine(&line));
    EXPECT_EQ(line, "done");
    EXPECT_EQ(helper.Wait(), 0);
    EXPECT_EQ(PeekFpgaRegister(0, 80), 0x5A5Au);
}

TEST(CardSimProcess, LockOfADeadHolderIsTakenOver) {
    ASSERT_EQ(CardCount(), 1u);
    Subprocess helper(CARDSIM_HELPER, {"holdlock"});
    std::string line;
    ASSERT_TRUE(helper.ReadLine(&line));
    ASSERT_EQ(line, "held");
    // Signal 9 cannot be caught, so the helper gets no chance to release the lock.
    helper.Kill(9);
    helper.Wait();
    EXPECT_TRUE(PokeFpgaRegister(0, 80, 1));
    EXPECT_EQ(PeekFpgaRegister(0, 80), 1u);
}

}  // namespace
