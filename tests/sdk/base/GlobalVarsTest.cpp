/*
 * Exercises how a card's globals object names, creates, keeps and releases its four named mutexes,
 * and how one named mutex behaves alone. SetName has to come before CreateMutexes, because the
 * name becomes the front part of each mutex name and the card index its end. Mutexes are found by
 * name, so the tests that create them use different card indexes or suffixes to stay apart.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sdk/base/GlobalVars.h"
#include "tests/support/NamespaceEnvironment.h"

QN_TEST_NAMESPACE_ENVIRONMENT("apitest");

namespace {

const char* const kCardName = "QuarnelVq8800play";

// Null entries stay in the list. The order must match the suffixes array below, which is indexed
// in step with it.
std::vector<CNamedMutex*> MutexesOf(const CGlobalVars& g) {
    return {g.GetMcuMutex(), g.GetFpgaMutex(), g.GetIicMasterMutex0(), g.GetIicMasterMutex1()};
}

TEST(GlobalVarsTest, ConstructionDefaults) {
    CVq8800playGlobalVars g(5);
    EXPECT_EQ(g.GetCardIndex(), 5u);
    EXPECT_EQ(g.GetName(), "");
    EXPECT_EQ(g.GetDefaultCardVersion(), 0x10000u);
    EXPECT_EQ(g.GetCardKind(), 0u);
    EXPECT_FALSE(g.GetNoHardware());
    for (CNamedMutex* m : MutexesOf(g)) EXPECT_EQ(m, nullptr);
}

TEST(GlobalVarsTest, TwoCardsHaveEightDistinctMutexes) {
    CVq8800playGlobalVars card0(0), card1(1);
    card0.SetName(kCardName);
    card1.SetName(kCardName);
    ASSERT_EQ(card0.CreateMutexes(), 1u);
    ASSERT_EQ(card1.CreateMutexes(), 1u);

    const char* const suffixes[] = {"McuMutex_", "FpgaMutex_", "IicMasterMutex0_", "IicMasterMutex1_"};
    std::set<std::string> names;
    std::set<qn::os::Handle> handles;
    for (const CGlobalVars* g : {&card0, &card1}) {
        const auto mutexes = MutexesOf(*g);
        for (std::size_t i = 0; i < mutexes.size(); ++i) {
            ASSERT_NE(mutexes[i], nullptr);
            EXPECT_TRUE(mutexes[i]->IsValid());
            // For card 1 and i = 1 this expects "QuarnelVq8800play" + "FpgaMutex_" + "1".
            EXPECT_EQ(mutexes[i]->GetName(), std::string(kCardName) + suffixes[i] + std::to_string(g->GetCardIndex()));
            names.insert(mutexes[i]->GetName());
            handles.insert(mutexes[i]->GetHandle());
        }
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(handles.size(), 8u);
    EXPECT_EQ(card1.MutexName("FpgaMutex_%d"), "QuarnelVq8800playFpgaMutex_1");
}

TEST(GlobalVarsTest, ReleaseTwiceFindsNothingTheSecondTime) {
    CVq8800playGlobalVars g(2);
    g.SetName(kCardName);
    ASSERT_EQ(g.CreateMutexes(), 1u);
    // A second create keeps the mutexes it has.
    CNamedMutex* fpga = g.GetFpgaMutex();
    ASSERT_EQ(g.CreateMutexes(), 1u);
    EXPECT_EQ(g.GetFpgaMutex(), fpga);

    // Closing while this thread holds the FPGA mutex once gives it up.
    ASSERT_EQ(fpga->Lock(), qn::os::WaitResult::Signaled);
    EXPECT_EQ(g.ReleaseMutexes(), 1u);
    for (CNamedMutex* m : MutexesOf(g)) EXPECT_EQ(m, nullptr);
    // Releasing with no mutexes left still reports 1, so callers need not track whether they
    // already released.
    EXPECT_EQ(g.ReleaseMutexes(), 1u);
    for (CNamedMutex* m : MutexesOf(g)) EXPECT_EQ(m, nullptr);

    // The objects were given back: a new creator is the first again.
    CNamedMutex again(std::string(kCardName).append("FpgaMutex_2"));
    EXPECT_TRUE(again.IsValid());
    // A named mutex lives as long as a handle to it is open, so this shows that the release closed
    // the handle and did not merely clear the pointer.
    EXPECT_FALSE(again.Existed());
}

TEST(GlobalVarsTest, LockIsRecursiveForTheOwner) {
    CNamedMutex m("QuarnelVq8800playTestMutex_0");
    ASSERT_TRUE(m.IsValid());
    EXPECT_EQ(m.Lock(), qn::os::WaitResult::Signaled);
    // The zero time-out shows that the owner never waits for itself. Each Lock needs its own
    // Unlock, so two succeed below and the third fails.
    EXPECT_EQ(m.Lock(0), qn::os::WaitResult::Signaled);
    EXPECT_TRUE(m.Unlock());
    EXPECT_TRUE(m.Unlock());
    EXPECT_FALSE(m.Unlock());  // not held any more
    { CNamedMutexLock hold(&m); }
    CNamedMutexLock none(nullptr);  // a missing mutex is not locked
}

}  // namespace
