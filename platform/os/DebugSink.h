// The debug sink shared by the diagnostics of the kernel-object layer: where
// debugger output, log lines and message boxes go.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/os/Os.h"

namespace qn::os::detail {

struct DebugSink {
    std::mutex lock;
    bool capturing = false;
    std::string captured;
    MessageBoxHook messageBoxHook = nullptr;
    LogHook logHook = nullptr;
    int toStderr = -1;  // -1: not yet read from the environment
};

// The process's sink (never destroyed, so that output at exit still works).
DebugSink& Sink();

// One line to the sink: kept while a test captures, and to standard error when
// QN_DEBUG_STDERR asks for it.
void EmitDebug(std::string_view text);

}  // namespace qn::os::detail
