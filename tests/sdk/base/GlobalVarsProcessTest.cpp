#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "sdk/base/GlobalVars.h"
#include "tests/support/NamespaceEnvironment.h"
#include "tests/support/Subprocess.h"

QN_TEST_NAMESPACE_ENVIRONMENT("apitest");

namespace {

struct ProbeLine {
    bool existed = false;
    std::string wait;
};

// Runs the probe process on cards 0 and 1: name -> (existed, wait result).
std::map<std::string, ProbeLine> Probe() {
    qn::test::Subprocess probe(QN_API_MUTEX_PROBE, {"0", "1"});
    const std::string output = probe.ReadAll();
    EXPECT_EQ(probe.Wait(), 0) << output;
    std::map<std::string, ProbeLine> lines;
    std::istringstream in(output);
    std::string name, wait;
    int existed;
    while (in >> name >> existed >> wait) lines[name] = ProbeLine{existed != 0, wait};
    return lines;
}

// A second process opening cards 0 and 1 gets the same eight kernel objects:
// it finds them existing, and the two this process holds are busy there.
TEST(GlobalVarsProcessTest, SecondProcessSharesTheCardMutexes) {
    CVq8800playGlobalVars card0(0), card1(1);
    card0.SetName("QuarnelVq8800play");
    card1.SetName("QuarnelVq8800play");
    ASSERT_EQ(card0.CreateMutexes(), 1u);
    ASSERT_EQ(card1.CreateMutexes(), 1u);
    ASSERT_EQ(card0.GetFpgaMutex()->Lock(), qn::os::WaitResult::Signaled);
    ASSERT_EQ(card1.GetIicMasterMutex1()->Lock(), qn::os::WaitResult::Signaled);

    std::map<std::string, ProbeLine> seen = Probe();
    ASSERT_EQ(seen.size(), 8u);
    for (const CGlobalVars* g : {&card0, &card1}) {
        for (CNamedMutex* m : {g->GetMcuMutex(), g->GetFpgaMutex(), g->GetIicMasterMutex0(), g->GetIicMasterMutex1()}) {
            SCOPED_TRACE(m->GetName());
            ASSERT_EQ(seen.count(m->GetName()), 1u);
            EXPECT_TRUE(seen[m->GetName()].existed);
            const bool heldHere = m == card0.GetFpgaMutex() || m == card1.GetIicMasterMutex1();
            EXPECT_EQ(seen[m->GetName()].wait, heldHere ? "timeout" : "acquired");
        }
    }

    // Once released here, the other process gets them.
    EXPECT_TRUE(card0.GetFpgaMutex()->Unlock());
    EXPECT_TRUE(card1.GetIicMasterMutex1()->Unlock());
    seen = Probe();
    ASSERT_EQ(seen.size(), 8u);
    for (const auto& [name, line] : seen) EXPECT_EQ(line.wait, "acquired") << name;

    card0.ReleaseMutexes();
    card1.ReleaseMutexes();
}

}  // namespace
