/*
 * Hands FFmpeg's log lines to an installable function: the callback is registered once per
 * process, while the sink and level are atomics read for each message, so they may change while
 * other threads log.
 */
#include "platform/avfilters/core/AvLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace qn::av {

namespace {

std::atomic<AvLogSink> g_sink{nullptr};
std::atomic<int> g_level{AV_LOG_ERROR};

void Forward(void* context, int level, const char* format, va_list args) {
    AvLogSink sink = g_sink.load();
    if (sink == nullptr || level > g_level.load()) {
        return;
    }
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    for (char* p = line; *p != 0; ++p) {
        if (*p == '\n' && p[1] == 0) {
            *p = 0;
        }
    }
    sink(level, line);
}

}  // namespace

void RouteAvLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(Forward); });
}

void SetAvLogSink(AvLogSink sink, int level) {
    RouteAvLog();
    // The level is stored before the sink, so a message that finds the new sink is already
    // filtered by the new level.
    g_level = level;
    g_sink = sink;
}

}  // namespace qn::av
