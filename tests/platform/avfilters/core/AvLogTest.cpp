// FFmpeg's messages reach the installed sink at its level and go nowhere
// without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/avfilters/core/AvLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qn::av {
namespace {

std::vector<std::string> g_lines;

void Collect(int, const char* line) { g_lines.emplace_back(line); }

TEST(AvLogTest, MessagesGoToTheSinkAtItsLevel) {
    SetAvLogSink(Collect, AV_LOG_WARNING);
    av_log(nullptr, AV_LOG_ERROR, "damaged block %d\n", 7);
    av_log(nullptr, AV_LOG_INFO, "chatter\n");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "damaged block 7");
    SetAvLogSink(nullptr, AV_LOG_ERROR);
    av_log(nullptr, AV_LOG_ERROR, "dropped\n");
    EXPECT_EQ(g_lines.size(), 1u);
}

}  // namespace
}  // namespace qn::av
