// The debug sink: debugger output, the log hook and the test capture.
#include "platform/os/DebugSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/Os.h"
#include "platform/os/OsInternal.h"

namespace qn::os {
namespace detail {

DebugSink& Sink() {
    static auto* s = new DebugSink();
    return *s;
}

void EmitDebug(std::string_view text) {
    DebugSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    // The environment is read on the first output and the answer kept, so later changes have no
    // effect. Unset, empty and "0" mean off.
    if (s.toStderr < 0) {
        const char* v = std::getenv("QN_DEBUG_STDERR");
        s.toStderr = (v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0) ? 1 : 0;
    }
    if (s.capturing) {
        s.captured.append(text);
        // A line break is added only where the text lacks one, so captured entries stay on
        // separate lines.
        if (text.empty() || text.back() != '\n') {
            s.captured.push_back('\n');
        }
    }
    if (s.toStderr == 1) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (text.empty() || text.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
}

void LogLine(const std::string& line) {
    EmitDebug(line);
    LogHook hook;
    {
        std::lock_guard<std::mutex> g(Sink().lock);
        // The hook is copied under the lock but called outside it, because the mutex is not
        // recursive and a hook that logs would deadlock. A hook being replaced on another thread
        // may therefore still get one more line.
        hook = Sink().logHook;
    }
    if (hook != nullptr) {
        hook(line);
    }
}

}  // namespace detail

using namespace detail;

void LogLine(std::string_view line) { detail::LogLine(std::string(line)); }

void OutputDebugString(std::string_view utf8) { EmitDebug(utf8); }

void OutputDebugStringW(const wchar_t* text) {
    if (text != nullptr) {
        EmitDebug(WideToUtf8(text));
    }
}

void SetLogHook(LogHook hook) {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().logHook = hook;
}

void StartDebugCapture() {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().capturing = true;
    // Text left from an earlier capture is dropped, so each capture starts empty.
    Sink().captured.clear();
}

std::string StopDebugCapture() {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().capturing = false;
    std::string out;
    // The swap hands the text out and leaves the sink empty, so a second stop returns an empty
    // string.
    out.swap(Sink().captured);
    return out;
}

}  // namespace qn::os
