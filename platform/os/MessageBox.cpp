// Message boxes: they never block; what they say goes to the debug sink and
// to the message-box hook.
#include "platform/os/Os.h"
#include "platform/os/DebugSink.h"

#include <mutex>
#include <string>

namespace qn::os {

using namespace detail;

int MessageBox(std::string_view text, std::string_view caption) {
    EmitDebug("MessageBox [" + std::string(caption) + "]: " + std::string(text));
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> g(Sink().lock);
        hook = Sink().messageBoxHook;
    }
    if (hook != nullptr) {
        hook(std::string(text), std::string(caption));
    }
    return kIdOk;
}

int MessageBoxW(const wchar_t* text, const wchar_t* caption) {
    return MessageBox(text ? WideToUtf8(text) : std::string(), caption ? WideToUtf8(caption) : std::string());
}

void SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().messageBoxHook = hook;
}

}  // namespace qn::os
