// A kit call table for the demos' tests: each call is written to a journal as
// "Quarnel_Name(arg, arg, ...)" and forwarded to an inner table (by default the
// library's), unless the test replaced that call.
//
// Arguments are written as: numbers in decimal, a double as "%g", a wide text
// in double quotes (UTF-8), a window (void*) as "0x..." of its address, a
// pointer the call writes through as "out", any other pointer as "in", a null
// pointer as "null" and a frame record as "frame".
//
// One recorder at a time per process (the table's functions find it through
// a process-wide pointer); calls may come from any thread.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "demos/common/KitCalls.h"
#include "platform/os/Os.h"
#include "tests/support/CallJournal.h"

namespace qn::demo::test {

// ---- how an argument is written
template <typename T>
std::string KitArgument(T value) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, const wchar_t*>) {
        return value == nullptr ? "null" : "\"" + qn::os::WideToUtf8(value) + "\"";
    } else if constexpr (std::is_same_v<T, void*>) {
        if (value == nullptr) return "null";
        char text[32];
        std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(value));
        return text;
    } else if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) return "null";
        return std::is_const_v<std::remove_pointer_t<T>> ? "in" : "out";
    } else {
        return "frame";
    }
}

// How a window argument appears in the journal.
inline std::string WindowArgument(void* window) { return KitArgument<void*>(window); }

class KitCallRecorder;

namespace detail {

inline KitCallRecorder*& CurrentRecorder() {
    static KitCallRecorder* recorder = nullptr;
    return recorder;
}

template <auto Member>
struct RecordedCall;

template <typename R, typename... A, R (*KitCalls::*Member)(A...)>
struct RecordedCall<Member> {
    using Function = std::function<R(A...)>;
    static inline const char* name = "";
    static inline std::mutex mutex;
    static inline Function replacement;

    static R Call(A... args);
};

}  // namespace detail

class KitCallRecorder {
public:
    explicit KitCallRecorder(const KitCalls& inner = LibraryKitCalls()) : inner_(inner) {
#define QN_KIT_CALL_RECORDED(call)                                                      \
    detail::RecordedCall<& KitCalls::call>::name = #call;                               \
    {                                                                                   \
        std::lock_guard<std::mutex> lock(detail::RecordedCall<&KitCalls::call>::mutex); \
        detail::RecordedCall<& KitCalls::call>::replacement = nullptr;                  \
    }                                                                                   \
    table_.call = &detail::RecordedCall<&KitCalls::call>::Call;
        QN_KIT_CALLS(QN_KIT_CALL_RECORDED)
#undef QN_KIT_CALL_RECORDED
        detail::CurrentRecorder() = this;
    }
    ~KitCallRecorder() {
        ClearReplacements();
        detail::CurrentRecorder() = nullptr;
    }
    KitCallRecorder(const KitCallRecorder&) = delete;
    KitCallRecorder& operator=(const KitCallRecorder&) = delete;

    // The recording table to hand to the program.
    const KitCalls& Table() const { return table_; }
    const KitCalls& Inner() const { return inner_; }
    qn::test::CallJournal& Journal() { return journal_; }

    // Replaces a call: it is still written to the journal, then `f` runs in
    // place of the inner table's function.
    template <auto Member, typename F>
    void Replace(F f) {
        using Call = detail::RecordedCall<Member>;
        std::lock_guard<std::mutex> lock(Call::mutex);
        Call::replacement = typename Call::Function(std::move(f));
    }
    // Replaces a call by one that only returns `result`.
    template <auto Member, typename R>
    void ReplaceResult(R result) {
        Replace<Member>([result](auto...) { return result; });
    }
    // Lets the call reach the inner table again.
    template <auto Member>
    void Restore() {
        using Call = detail::RecordedCall<Member>;
        std::lock_guard<std::mutex> lock(Call::mutex);
        Call::replacement = nullptr;
    }
    void ClearReplacements() {
#define QN_KIT_CALL_RESTORED(call) Restore<&KitCalls::call>();
        QN_KIT_CALLS(QN_KIT_CALL_RESTORED)
#undef QN_KIT_CALL_RESTORED
    }

private:
    template <auto Member>
    friend struct detail::RecordedCall;

    KitCalls inner_;
    KitCalls table_;
    qn::test::CallJournal journal_;
};

template <typename R, typename... A, R (*KitCalls::*Member)(A...)>
R detail::RecordedCall<Member>::Call(A... args) {
    KitCallRecorder* recorder = CurrentRecorder();
    std::string line = name;
    line += '(';
    bool first = true;
    ((line += (first ? "" : ", ") + KitArgument<A>(args), first = false), ...);
    line += ')';
    Function replaced;
    {
        std::lock_guard<std::mutex> lock(mutex);
        replaced = replacement;
    }
    if (recorder == nullptr) return R{};
    recorder->journal_.Add(line);
    if (replaced) return replaced(args...);
    return (recorder->inner_.*Member)(args...);
}

}  // namespace qn::demo::test
