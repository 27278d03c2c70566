// The overlay section across real processes, through the library on the
// simulated card: a client needs an owner; an engine opened on its own refuses
// a section another process holds; an owner killed with -9 while a client
// holds the section is followed by a new owner that adopts it, with the
// client's drawing and what is drawn later, and with the channel objects that
// put its frames on air; a second live owner is still refused.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/engine/EngineFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/support/CardHolder.h"

QN_SIM_TEST_ENVIRONMENT("engproc", 1);

namespace {

constexpr uint32_t kOwner = 1;
constexpr uint32_t kClient = 2;
const char* const kSectionName = "QuarnelVq8800playMainFuncCgBufferObject0";
const char* const kAnswerName = "QuarnelVq8800playSecondUpdateCgEvent0";

// A helper process that holds card 0.
class CardHolder : public qn::test::CardHolder {
public:
    CardHolder() : qn::test::CardHolder(QN_SDK_CARD_HELPER) {}
    uint32_t Open(uint32_t mode) { return qn::test::CardHolder::Open(mode, 0); }
};

// The section as an application of a client process reaches it: by name.
class SectionByName : public qn::test::SectionByName {
public:
    SectionByName() : qn::test::SectionByName(kSectionName) {}
};

// Whether the card put a video frame of `byte` on air within `limitMs`.
bool PlayedOut(uint8_t byte, int limitMs) {
    using namespace qn::cardsim;
    const std::vector<uint8_t> frame(RingFrameBytes(FpgaRing::VideoPlayback), byte);
    const uint64_t hash = HashCardFrame(frame.data(), static_cast<uint32_t>(frame.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    do {
        for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) {
            if (e.hash == hash) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// An engine of this process, opened as an owner without the card's admission.
uint32_t OpenEngineOnItsOwn() {
    qn::test::FakeMediaGraphFactory graphs;
    qn::test::EngineTestBoard board;
    qn::test::TestEngine engine(&board, 0);
    engine.SetOpenMode(kOwner);
    const uint32_t opened = engine.Open(0, 1);
    EXPECT_EQ(engine.Section(), qn::os::kNullHandle);
    engine.Close(1, 1);
    return opened;
}

TEST(EngineAcrossProcesses, AClientWithoutAnOwnerIsRefused) {
    CardHolder client;
    ASSERT_TRUE(client.ready());
    EXPECT_EQ(client.Open(kClient), 0u);
    SectionByName section;
    EXPECT_EQ(section.pixels(), nullptr) << "nothing was created";
}

TEST(EngineAcrossProcesses, AnEngineOnItsOwnRefusesASectionThatExists) {
    CardHolder owner;
    ASSERT_TRUE(owner.ready());
    ASSERT_EQ(owner.Open(kOwner), 1u);
    SectionByName section;
    ASSERT_NE(section.pixels(), nullptr);
    section.pixels()[7] = 0x01020304;
    EXPECT_EQ(OpenEngineOnItsOwn(), 0u);
    EXPECT_EQ(owner.Pixel(7), "pixel 1020304") << "the owner is undisturbed";
    EXPECT_EQ(owner.Close(), 1u);
}

TEST(EngineAcrossProcesses, AnOwnerAdmittedAfterAKilledOneAdoptsTheClientsSection) {
    CardHolder client;
    ASSERT_TRUE(client.ready());
    {
        CardHolder first;
        ASSERT_TRUE(first.ready());
        ASSERT_EQ(first.Open(kOwner), 1u);
        ASSERT_EQ(client.Open(kClient), 1u);
        first.Kill();
    }
    // The client's application draws while no owner lives.
    SectionByName section;
    ASSERT_NE(section.pixels(), nullptr);
    section.pixels()[0] = 0xFF00FF00;
    section.pixels()[720 * 576 - 1] = 0x80402010;

    CardHolder next;
    ASSERT_TRUE(next.ready());
    ASSERT_EQ(next.Open(kOwner), 1u) << "the card admits the only live owner, and its engine adopts the section";
    EXPECT_EQ(next.Pixel(0), "pixel ff00ff00");
    EXPECT_EQ(next.Pixel(720 * 576 - 1), "pixel 80402010");
    section.pixels()[1000] = 0x12345678;
    EXPECT_EQ(next.Pixel(1000), "pixel 12345678") << "later drawing reaches the new owner";
    const qn::os::Handle answer = qn::os::OpenEvent(kAnswerName);
    ASSERT_NE(answer, qn::os::kNullHandle);
    EXPECT_EQ(qn::os::WaitForSingleObject(answer, 5000), qn::os::WaitResult::Signaled)
        << "its snapshot thread takes the kept drawing and answers";
    qn::os::CloseHandle(answer);

    // It drives the card as the first owner did: its channel objects exist, and
    // a frame written through its playback channel goes on air.
    EXPECT_EQ(next.Channels(), "channels 4");
    ASSERT_EQ(next.PlayFrame(0x5A), 1u);
    EXPECT_TRUE(PlayedOut(0x5A, 5000)) << "the frame reaches the card's play-out log";

    // A second owner, through the card or on its own, is still refused.
    CardHolder third;
    ASSERT_TRUE(third.ready());
    EXPECT_EQ(third.Open(kOwner), 0u);
    EXPECT_EQ(OpenEngineOnItsOwn(), 0u);

    EXPECT_EQ(next.Close(), 1u);
    EXPECT_EQ(client.Close(), 1u);
}

}  // namespace
