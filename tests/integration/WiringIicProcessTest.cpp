// Two processes on one card's IIC bus at the same time, one talking to the
// video decoder and one to the EEPROM, through the SDK's drivers: the card's
// IIC mutexes keep their transfers apart, so the bus (traced with the pid of
// every access) never carries a transfer of one inside a transfer of the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionIic.h"
#include "tests/support/SimTestEnv.h"
#include "tests/integration/WiringFixture.h"
#include "tests/support/Subprocess.h"

QN_SIM_TEST_ENVIRONMENT("wiringiicproc", 1);

namespace {

using namespace qn::cardsim;

struct ModeCase {
    uint32_t version;
    uint32_t transfers;
};

class TwoProcessesOnTheBus : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TwoProcessesOnTheBus, TransfersNeverInterleave) {
    ASSERT_TRUE(ResetCard(0));
    ASSERT_TRUE(SetFpgaVersion(0, GetParam().version));
    const std::string n = std::to_string(GetParam().transfers);
    qn::test::Subprocess decoder(WIRING_IIC_HELPER, {"decoder", n});
    qn::test::Subprocess eeprom(WIRING_IIC_HELPER, {"eeprom", n});
    ASSERT_TRUE(decoder.started() && eeprom.started());
    std::string line;
    ASSERT_TRUE(decoder.ReadLine(&line));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(eeprom.ReadLine(&line));
    ASSERT_EQ(line, "ready");
    ASSERT_TRUE(ClearIicTrace(0));
    ASSERT_TRUE(decoder.WriteLine("go"));
    ASSERT_TRUE(eeprom.WriteLine("go"));
    ASSERT_TRUE(decoder.ReadLine(&line, 120000));
    EXPECT_EQ(line, "done 0") << "decoder transfers";
    ASSERT_TRUE(eeprom.ReadLine(&line, 120000));
    EXPECT_EQ(line, "done 0") << "EEPROM transfers";
    EXPECT_EQ(decoder.Wait(), 0);
    EXPECT_EQ(eeprom.Wait(), 0);

    const std::vector<IicTraceEntry> trace = GetIicTrace(0);
    ASSERT_LT(trace.size(), kIicTraceEntries) << "the trace must hold the whole run";
    const uint32_t pids[2] = {static_cast<uint32_t>(decoder.pid()), static_cast<uint32_t>(eeprom.pid())};
    uint32_t owner = 0;  // the process whose transfer is on the bus
    uint32_t last = 0;
    uint32_t switches = 0;
    uint32_t transfers[2] = {};
    for (size_t i = 0; i < trace.size(); ++i) {
        const IicTraceEntry& e = trace[i];
        ASSERT_TRUE(e.pid == pids[0] || e.pid == pids[1]) << "entry " << i;
        if (e.kind == IicTraceKind::Start && e.value == 0) {
            ASSERT_EQ(owner, 0u) << "entry " << i << ": a start inside another process's transfer";
            owner = e.pid;
            switches += last != 0 && last != owner;
            last = owner;
            ++transfers[e.pid == pids[1]];
            continue;
        }
        ASSERT_EQ(e.pid, owner) << "entry " << i << " (kind " << static_cast<int>(e.kind) << ") out of its transfer";
        if (e.kind == IicTraceKind::Stop) {
            owner = 0;
        }
    }
    EXPECT_EQ(owner, 0u) << "the last transfer ends";
    EXPECT_GE(transfers[0], GetParam().transfers);
    EXPECT_GE(transfers[1], GetParam().transfers);
    EXPECT_GE(switches, 2u) << "the two processes took turns on the bus";
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoProcessesOnTheBus,
                         ::testing::Values(ModeCase{qn::test::kPinModeVersion, 30},
                                           ModeCase{qn::test::kEngineModeVersion, 60}),
                         [](const auto& info) {
                             return info.param.version == qn::test::kEngineModeVersion ? "Engine" : "Pins";
                         });

}  // namespace
