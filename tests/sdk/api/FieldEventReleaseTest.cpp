// Field events that a program leaves registered go with the card's close: over
// many rounds of open, register, close nothing piles up, and a handle the close
// released fails cleanly when the program closes it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/Os.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/Vq8800play.h"
#include "tests/sdk/api/QuickSettleFactory.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("fieldrelease", 1);

namespace {

constexpr uint32_t kCard = 0;

class FieldEventRelease : public ::testing::Test {
protected:
    void SetUp() override { SetCardComponentFactory(&factory_); }
    void TearDown() override { SetCardComponentFactory(nullptr); }
    qn::test::QuickSettleFactory factory_;
};

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// One round: open, three field events, close without closing them.
void Round(QnHandle* handles) {
    ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_BOTH | QN_OPEN_NO_HARDWARE, kCard), 1u);
    for (int i = 0; i < 3; ++i) {
        const std::wstring name = L"release-" + std::to_wstring(i);
        ASSERT_EQ(Quarnel_InitialFieldEvent(name.c_str(), &handles[i], kCard), 1u);
    }
    ASSERT_EQ(Quarnel_CloseCard(kCard), 1u);
}

// Each round opens the card as its owner, which allocates its 200 pool frames
// and paints the output thread's work buffers: a round takes about half a
// second on a quiet machine, so there are rounds enough to show a leak that
// grows with them, and no more.
constexpr int kRounds = 25;

TEST_F(FieldEventRelease, RoundsOfOpenRegisterCloseLeaveDescriptorsAndPagesAsTheyWere) {
    QnHandle handles[3] = {};
    Round(handles);  // the first round makes what lives as long as the process
    const std::size_t descriptors = OpenDescriptors();
    const std::size_t pages = qn::os::PageAllocationCount();
    for (int round = 0; round < kRounds; ++round) {
        Round(handles);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
}

TEST_F(FieldEventRelease, HandleReleasedByTheCloseFailsCleanlyLater) {
    QnHandle released[3] = {};
    Round(released);
    for (QnHandle h : released) {
        EXPECT_FALSE(qn::os::IsValidHandle(h));
        EXPECT_EQ(Quarnel_CloseFieldEvent(h, kCard), 0u);  // the card is closed
    }

    // On the card opened again the stale handle is nobody's: closing it leaves
    // the new registration alone.
    ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_BOTH | QN_OPEN_NO_HARDWARE, kCard), 1u);
    QnHandle current = 0;
    ASSERT_EQ(Quarnel_InitialFieldEvent(L"release-current", &current, kCard), 1u);
    EXPECT_EQ(Quarnel_CloseFieldEvent(released[0], kCard), 1u);  // its fixed result
    EXPECT_TRUE(qn::os::IsValidHandle(current));
    EXPECT_EQ(qn::os::WaitForSingleObject(current, 2000), qn::os::WaitResult::Signaled) << "still set every field";
    EXPECT_EQ(Quarnel_CloseCard(kCard), 1u);
    EXPECT_FALSE(qn::os::IsValidHandle(current));
}

TEST_F(FieldEventRelease, SecondHandleOfOneNameGoesWithTheCard) {
    ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_BOTH | QN_OPEN_NO_HARDWARE, kCard), 1u);
    QnHandle first = 0;
    QnHandle second = 0;
    ASSERT_EQ(Quarnel_InitialFieldEvent(L"release-twice", &first, kCard), 1u);
    ASSERT_EQ(Quarnel_InitialFieldEvent(L"release-twice", &second, kCard), 1u);
    ASSERT_NE(first, second);
    // Closing the handle the name maps to stops the field thread while the
    // second handle is still in the table.
    EXPECT_EQ(Quarnel_CloseFieldEvent(first, kCard), 1u);
    EXPECT_TRUE(qn::os::IsValidHandle(second));
    EXPECT_EQ(Quarnel_CloseCard(kCard), 1u);
    EXPECT_FALSE(qn::os::IsValidHandle(second));
}

}  // namespace
