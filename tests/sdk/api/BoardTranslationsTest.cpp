// Translation tables of the card-setting exports.
#include "sdk/api/BoardTranslations.h"

#include <gtest/gtest.h>

namespace {

using namespace qn::api;

// Checks the code translations between application and board in both directions, each test looping
// over a table of Rows. A Row's in is the code passed and out the code expected, so which side is
// the application's changes with the direction under test.
struct Row {
    uint32_t in;
    uint32_t out;
};

TEST(BoardTranslations, SyncBothWays) {
    for (Row r : {Row{0, 0x80}, {1, 0x10}, {2, 0x00}, {3, 0x80}, {5, 0x80}, {0xFFFFFFFFu, 0x80}})
        EXPECT_EQ(SyncToBoard(r.in), r.out) << "application code " << r.in;
    // Whole values are matched, not single bits: 0x11 contains 0x10 yet gives 0, while 0x00 and
    // 0x01 both give 2.
    for (Row r : {Row{0x80, 0}, {0x00, 2}, {0x01, 2}, {0x10, 1}, {0x11, 0}, {0x02, 0}, {0xFF, 0}})
        EXPECT_EQ(SyncFromBoard(r.in), r.out) << "board code " << r.in;
    // A refused code is stored as internal sync and reads back as internal.
    EXPECT_EQ(SyncFromBoard(SyncToBoard(5)), 0u);
    for (uint32_t code : {0u, 1u, 2u}) EXPECT_EQ(SyncFromBoard(SyncToBoard(code)), code);
}

TEST(BoardTranslations, VideoSourceFromBoard) {
    // 0x80000007 must give 0, not 2, so the code may not be cut to its low byte before matching.
    for (Row r : {Row{7, 2},
                  {1, 1},
                  {0, 0},
                  {kCaptureDevice720, 10},
                  {kCaptureDevice1080, 11},
                  {5, 0},
                  {6, 0},
                  {2, 0},
                  {0x10, 0},
                  {0x80000007u, 0}})
        EXPECT_EQ(VideoSourceFromBoard(r.in), r.out) << "board code " << r.in;
}

TEST(BoardTranslations, VideoSourceToBoardPlainAndWithCaptureDevices) {
    // The plain form knows the decoder inputs only; capture devices become 0.
    for (Row r : {Row{0, 0}, {1, 1}, {2, 7}, {3, 0}, {7, 0}, {10, 0}, {11, 0}})
        EXPECT_EQ(VideoSourceToBoard(r.in), r.out) << "application code " << r.in;
    for (Row r : {Row{0, 0}, {1, 1}, {2, 7}, {3, 0}, {10, kCaptureDevice720}, {11, kCaptureDevice1080}, {12, 0}})
        EXPECT_EQ(VideoSourceExToBoard(r.in), r.out) << "application code " << r.in;
    // Only the Ex form round-trips all five codes; the plain one turns 10 and 11 into 0.
    for (uint32_t code : {0u, 1u, 2u, 10u, 11u}) EXPECT_EQ(VideoSourceFromBoard(VideoSourceExToBoard(code)), code);
}

TEST(BoardTranslations, VideoOutputBothWays) {
    for (Row r : {Row{1, 0}, {0, 0}, {10, kCaptureDevice720}, {11, kCaptureDevice1080}, {2, 0}})
        EXPECT_EQ(VideoOutputToBoard(r.in), r.out) << "application code " << r.in;
    // Unknown board codes fall back to 1 here, not 0. Application 0 therefore does not survive a
    // round trip: 0 becomes board 0, which reads back as 1.
    for (Row r : {Row{0, 1}, {kCaptureDevice720, 10}, {kCaptureDevice1080, 11}, {5, 1}, {0x10, 1}})
        EXPECT_EQ(VideoOutputFromBoard(r.in), r.out) << "board code " << r.in;
}

}  // namespace
