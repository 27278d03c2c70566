// Threads, critical sections, interlocked operations, time, memory, diagnostics,
// the host program, text conversion and the object namespace.
#include "platform/os/os.h"
#include "platform/os/os_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace qn::os {
namespace detail {

// Gives the program Windows-style system calls on top of Linux: threads, locks, time, page memory,
// debug output, text conversion and a folder for named objects. Threads are reference-counted
// objects behind handles, and a start routine passes the thread id, exit code and end event back
// to them. Debug text and log lines meet in one locked sink that feeds an optional capture, stderr
// and hooks. The page table and the object folder cache have locks of their own, while priorities
// set through the current-thread handle live in thread locals. Text conversion replaces invalid
// input with U+FFFD instead of failing.
int32_t CurrentTid() {
    thread_local int32_t tid = static_cast<int32_t>(::syscall(SYS_gettid));
    return tid;
}

}  // namespace detail

using namespace detail;

// ------------------------------------------------------------------ threads

namespace {

// The object behind a thread handle. Waiting on the thread is really waiting on ended_, which the
// thread sets as its last step. The handle and the running thread each hold a reference, so
// closing the handle early doesn't pull the object from under the thread.
class ThreadObject final : public Object {
public:
    ThreadObject() : Object(ObjectKind::Thread) { ended_ = CreateEvent(nullptr, true, false); }
    ~ThreadObject() override { CloseHandle(ended_); }

    WaitResult Acquire(const Deadline& deadline) override {
        // The remaining time is rounded up to whole milliseconds so that a wait doesn't end before
        // its deadline: 15000 units of 100 ns become 2 ms, not 1. The cap at kInfinite - 1 keeps a
        // very long finite wait from being taken for an endless one.
        const uint64_t remaining = deadline.Remaining100ns();
        const uint32_t ms = deadline.Infinite()
                                ? kInfinite
                                : static_cast<uint32_t>(std::min<uint64_t>((remaining + 9999) / 10000, kInfinite - 1));
        return WaitForSingleObject(ended_, ms);
    }
    WaitResult TryAcquire() override { return WaitForSingleObject(ended_, 0); }

    // A pthread must be joined or detached exactly once, and the exchange on detachedOrJoined_
    // lets just one caller do it. A finished thread is joined, which takes only as long as its
    // last few steps; a running one is detached so that closing its handle doesn't block.
    void OnClose() override {
        // A thread that has ended is joined, so nothing of it runs after its handle is gone.
        bool expected = false;
        if (finished_.load(std::memory_order_acquire)) {
            if (detachedOrJoined_.compare_exchange_strong(expected, true)) {
                pthread_join(thread_, nullptr);
            }
        } else if (detachedOrJoined_.compare_exchange_strong(expected, true)) {
            pthread_detach(thread_);
        }
    }

    // pthread_create passes a single raw pointer, so CreateThread sends a heap-allocated
    // shared_ptr. It is moved into a local and the carrier deleted; the local then keeps the
    // object alive until the thread returns.
    static void* Trampoline(void* p) {
        auto* self = static_cast<std::shared_ptr<ThreadObject>*>(p);
        std::shared_ptr<ThreadObject> obj = std::move(*self);
        delete self;
        // Published before proc_ runs, because CreateThread spins until this is non-zero and would
        // otherwise wait for the whole thread routine.
        obj->tid_.store(CurrentTid(), std::memory_order_release);
        const uint32_t code = obj->proc_(obj->arg_);
        // The order matters: the exit code is stored before finished_, so a reader who sees
        // finished_ also sees the code. The event comes last, so a waiter woken by it finds that
        // GetExitCodeThread succeeds.
        obj->exitCode_.store(code, std::memory_order_release);
        obj->finished_.store(true, std::memory_order_release);
        SetEvent(obj->ended_);
        return nullptr;
    }

    ThreadProc proc_ = nullptr;
    void* arg_ = nullptr;
    pthread_t thread_{};
    Handle ended_ = kNullHandle;
    std::atomic<int32_t> tid_{0};
    std::atomic<uint32_t> exitCode_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> detachedOrJoined_{false};
    std::atomic<int> priority_{kThreadPriorityNormal};
    // Guards granted_, a string that SetThreadPriority may replace while GrantedScheduling copies
    // it.
    std::mutex grantedLock_;
    std::string granted_ = "normal";
};

// The requested priority and the granted scheduling of the calling thread when it uses
// kCurrentThread. They are separate from priority_ and granted_ in ThreadObject, so a value set
// through one kind of handle is not read back through the other.
thread_local int tlsRequestedPriority = kThreadPriorityNormal;
thread_local std::string tlsGranted = "normal";
std::atomic<bool> g_priorityLogged{false};

// Applies a priority to a thread; returns what was granted.
std::string ApplyPriority(pthread_t thread, int32_t tid, int priority) {
    // Anything below kThreadPriorityHighest shares the ordinary time-sharing policy, whose static
    // priority has to be 0.
    if (priority < kThreadPriorityHighest) {
        sched_param sp{};
        sp.sched_priority = 0;
        pthread_setschedparam(thread, SCHED_OTHER, &sp);
        return "normal";
    }
    std::string granted;
    sched_param sp{};
    const int maxPrio = sched_get_priority_max(SCHED_FIFO);
    const int minPrio = sched_get_priority_min(SCHED_FIFO);
    // With the usual Linux FIFO range of 1 to 99, time-critical gets 98 and the level below it
    // gets (1 + 99) / 2 = 50. Staying one under the maximum leaves a level above these threads.
    sp.sched_priority = priority >= kThreadPriorityTimeCritical ? maxPrio - 1 : (minPrio + maxPrio) / 2;
    if (pthread_setschedparam(thread, SCHED_FIFO, &sp) == 0) {
        granted = "realtime";
    } else {
        // Not permitted: the lowest nice value the process may use.
        const int target = priority >= kThreadPriorityTimeCritical ? -20 : -10;
        granted = "normal";
        // setpriority takes an id of 0 to mean the caller, so an unknown tid must not be passed
        // on. On Linux a thread id here changes that thread alone.
        if (tid != 0) {
            // Climbs from the strongest wish towards 0 and stops at the first value the system
            // accepts. If it permits nothing below -5, a time-critical request fails from -20 to
            // -6 and is reported as "nice -5"; if every negative value is refused, the result
            // stays "normal".
            for (int nice = target; nice < 0; ++nice) {
                if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) {
                    granted = "nice " + std::to_string(nice);
                    break;
                }
            }
        }
    }
    bool expected = false;
    // Logs the first time-critical grant in the process only. The priority test comes first, so
    // lesser requests don't use up the flag.
    if (priority >= kThreadPriorityTimeCritical && g_priorityLogged.compare_exchange_strong(expected, true)) {
        LogLine("Time-critical thread priority granted as " + granted);
    }
    return granted;
}

}  // namespace

// Returns a null handle for a missing routine or a failed pthread_create. In the second case the
// carrier is deleted here, since no thread exists to take it over, and the object goes with its
// last reference.
Handle CreateThread(ThreadProc proc, void* arg, uint32_t* threadId) {
    if (proc == nullptr) {
        return kNullHandle;
    }
    auto obj = std::make_shared<ThreadObject>();
    obj->proc_ = proc;
    obj->arg_ = arg;
    auto* carrier = new std::shared_ptr<ThreadObject>(obj);
    if (pthread_create(&obj->thread_, nullptr, &ThreadObject::Trampoline, carrier) != 0) {
        delete carrier;
        return kNullHandle;
    }
    // The thread id is known before the handle is handed out.
    while (obj->tid_.load(std::memory_order_acquire) == 0) {
        // The new thread stores its id as its first action, so this wait is short; yielding gives
        // it the processor.
        sched_yield();
    }
    if (threadId != nullptr) {
        *threadId = static_cast<uint32_t>(obj->tid_.load());
    }
    return Register(obj);
}

bool GetExitCodeThread(Handle thread, uint32_t* exitCode) {
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return false;
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    // A running thread has no exit code yet: the result is false and *exitCode is left untouched.
    if (!t->finished_.load(std::memory_order_acquire)) {
        return false;
    }
    if (exitCode != nullptr) {
        *exitCode = t->exitCode_.load();
    }
    return true;
}

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(CurrentTid()); }

bool SetThreadPriority(Handle thread, int priority) {
    if (thread == kCurrentThread) {
        tlsRequestedPriority = priority;
        tlsGranted = ApplyPriority(pthread_self(), CurrentTid(), priority);
        return true;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return false;
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    // The wish is recorded even for a thread that has ended, so GetThreadPriority still reports
    // it. The scheduler is called only while finished_ is false.
    t->priority_.store(priority);
    if (t->finished_.load()) {
        return true;
    }
    // The system calls run before the lock is taken, so GrantedScheduling waits only for the
    // string assignment.
    const std::string granted = ApplyPriority(t->thread_, t->tid_.load(), priority);
    std::lock_guard<std::mutex> g(t->grantedLock_);
    t->granted_ = granted;
    return true;
}

int GetThreadPriority(Handle thread) {
    if (thread == kCurrentThread) {
        return tlsRequestedPriority;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return kThreadPriorityNormal;
    }
    return static_cast<ThreadObject*>(obj.get())->priority_.load();
}

std::string GrantedScheduling(Handle thread) {
    if (thread == kCurrentThread) {
        return tlsGranted;
    }
    auto obj = Lookup(thread);
    if (!obj || obj->kind() != ObjectKind::Thread) {
        return "normal";
    }
    auto* t = static_cast<ThreadObject*>(obj.get());
    std::lock_guard<std::mutex> g(t->grantedLock_);
    return t->granted_;
}

// ------------------------------------------------------------------ critical sections

struct CriticalSection::Impl {
    // Recursive, so a thread may enter again a section it already holds. Each Enter and each
    // successful TryEnter needs its own Leave on the same thread.
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : impl_(new Impl()) {}
CriticalSection::~CriticalSection() { delete impl_; }
void CriticalSection::Enter() { impl_->mutex.lock(); }
bool CriticalSection::TryEnter() { return impl_->mutex.try_lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

// Returns the value held before the exchange, whereas InterlockedIncrement and
// InterlockedDecrement return the value after the change.
int32_t InterlockedExchange(volatile int32_t* target, int32_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
int32_t InterlockedIncrement(volatile int32_t* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
int32_t InterlockedDecrement(volatile int32_t* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
// Returns the old value whether or not the swap happened. On a mismatch the builtin writes the
// current value into comparand; on a match comparand already equals it. With comparand 5 and
// exchange 9, a target of 5 becomes 9 and 5 is returned, while a target of 7 stays and 7 is
// returned.
int32_t InterlockedCompareExchange(volatile int32_t* target, int32_t exchange, int32_t comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ------------------------------------------------------------------ time

namespace {
std::atomic<uint32_t> g_tickOffset{0};
}

// Zero only gives up the rest of the time slice. Other values are split for timespec, whose
// nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
void Sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, the unslept time is written back into ts, so the loop
    // goes on with the rest instead of starting over.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

uint64_t MonotonicTime100ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened to 64 bits before multiplying. As an example, 2 s and 500 ns give
    // 20000005 units.
    return static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

uint64_t MonotonicTimeMs() { return MonotonicTime100ns() / 10000u; }

// The count is cut to 32 bits and wraps after about 49.7 days, so callers should compare times by
// unsigned subtraction. The offset is added with the same wrap-around, which lets a test move the
// clock close to the wrap.
uint32_t TimeGetTime() {
    return static_cast<uint32_t>(MonotonicTimeMs()) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickOffsetForTesting(uint32_t offsetMs) { g_tickOffset.store(offsetMs); }

// ------------------------------------------------------------------ memory

namespace {
// The lock and the table are created on first use and never destroyed, so pages can still be freed
// while static objects are being torn down.
std::mutex& PageLock() {
    static auto* m = new std::mutex();
    return *m;
}
std::map<void*, std::size_t>& Pages() {
    static auto* p = new std::map<void*, std::size_t>();
    return *p;
}
}  // namespace

// Returns zero-filled, readable and writable memory, or null for size 0 or a failed mapping. The
// size is recorded because munmap needs it and PageFree receives only the address.
void* PageAlloc(std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    std::lock_guard<std::mutex> g(PageLock());
    Pages().emplace(p, size);
    return p;
}

// Accepts only the exact start address returned by PageAlloc; null, an inner address or a second
// free returns false.
bool PageFree(void* p) {
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> g(PageLock());
        auto it = Pages().find(p);
        if (it == Pages().end()) {
            return false;
        }
        size = it->second;
        // The entry must go before munmap. Once the range is unmapped, another thread's PageAlloc
        // may get the same address, and emplace would not replace a stale entry.
        Pages().erase(it);
    }
    ::munmap(p, size);
    return true;
}

std::size_t PageAllocationCount() {
    std::lock_guard<std::mutex> g(PageLock());
    return Pages().size();
}

void* AlignedAlloc(std::size_t size, std::size_t alignment) {
    // A power of two has one bit set, so value & (value - 1) is zero: 16 & 15 is 0 and passes, 24
    // & 23 is 16 and is refused. posix_memalign also requires at least the size of a pointer.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    void* p = nullptr;
    // A request for 0 bytes is made as 1 byte, so success yields a real pointer that AlignedFree
    // can release.
    if (::posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
        return nullptr;
    }
    return p;
}

void AlignedFree(void* p) { std::free(p); }

// ------------------------------------------------------------------ diagnostics

namespace {

// Process-wide state for debug output. The lock guards every field and is not recursive, so code
// holding it must not call EmitDebug or a hook.
struct DebugSink {
    std::mutex lock;
    bool capturing = false;
    std::string captured;
    MessageBoxHook messageBoxHook = nullptr;
    LogHook logHook = nullptr;
    int toStderr = -1;  // -1: not yet read from the environment
};

DebugSink& Sink() {
    static auto* s = new DebugSink();
    return *s;
}

// Sends one piece of text to the capture, to stderr, to both or to neither. A missing line end is
// added, so empty text becomes a blank line.
void EmitDebug(std::string_view text) {
    DebugSink& s = Sink();
    std::lock_guard<std::mutex> g(s.lock);
    // The environment is read at the first output and the answer kept, so later changes to the
    // variable have no effect. Unset, empty and "0" mean off.
    if (s.toStderr < 0) {
        const char* v = std::getenv("QN_DEBUG_STDERR");
        s.toStderr = (v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0) ? 1 : 0;
    }
    if (s.capturing) {
        s.captured.append(text);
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

}  // namespace

namespace detail {
void LogLine(const std::string& line) {
    EmitDebug(line);
    LogHook hook;
    {
        std::lock_guard<std::mutex> g(Sink().lock);
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // log or install another hook without deadlock.
        hook = Sink().logHook;
    }
    if (hook != nullptr) {
        hook(line);
    }
}
}  // namespace detail

void LogLine(std::string_view line) { detail::LogLine(std::string(line)); }

// Goes to the sink only; the log hook sees nothing of it, unlike text passed to LogLine.
void OutputDebugString(std::string_view utf8) { EmitDebug(utf8); }

void OutputDebugStringW(const wchar_t* text) {
    if (text != nullptr) {
        EmitDebug(WideToUtf8(text));
    }
}

// Shows no window: the text goes to the debug sink and the hook, and the answer is kIdOk in every
// case. The hook is called outside the lock, as in LogLine.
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

void SetLogHook(LogHook hook) {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().logHook = hook;
}

// Starting again while a capture runs throws away what was collected so far.
void StartDebugCapture() {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().capturing = true;
    Sink().captured.clear();
}

std::string StopDebugCapture() {
    std::lock_guard<std::mutex> g(Sink().lock);
    Sink().capturing = false;
    std::string out;
    // Swapping hands the text over without a copy and leaves the sink's string empty.
    out.swap(Sink().captured);
    return out;
}

// ------------------------------------------------------------------ host program and files

namespace {
std::string ExecutablePath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return std::string();
    }
    // readlink adds no terminating zero, so the length comes from its return value.
    return std::string(buf, static_cast<std::size_t>(n));
}
}  // namespace

std::string HostProgramFolder() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file name without its last extension: "/opt/app/tool.v1.bin" gives "tool.v1". A dot at the
// very start is kept, so ".tool" stays whole.
std::string HostProgramTitle() {
    std::string path = ExecutablePath();
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        path = path.substr(slash + 1);
    }
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        path = path.substr(0, dot);
    }
    return path;
}

// Creates each missing level in turn with access for the owner only; existing folders keep their
// mode. For "/a/b" the prefixes are "", "/a" and "/a/b", and the empty one is skipped.
bool MakeDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string partial;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t next = path.find('/', pos);
        const std::size_t end = next == std::string::npos ? path.size() : next;
        partial = path.substr(0, end);
        if (!partial.empty()) {
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    struct stat sb {};
    // mkdir also reports EEXIST for a plain file, so the end result is checked to be a folder.
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// ------------------------------------------------------------------ text

namespace {
// Encodes one code point in one to four bytes; surrogates and values past the Unicode range become
// U+FFFD first. For example, U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Each wchar_t is treated as a whole code point, as on Linux where it has 32 bits. A UTF-16
    // surrogate pair is not joined and yields two replacement characters.
    for (wchar_t wc : text) {
        AppendUtf8(out, static_cast<uint32_t>(wc));
    }
    return out;
}

std::string WideToUtf8(const wchar_t* text) {
    return text == nullptr ? std::string() : WideToUtf8(std::wstring_view(text));
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        std::size_t len = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            cp = b0 & 0x1F;
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            cp = b0 & 0x0F;
            len = 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        // Checks that the whole sequence fits before the loop reads its bytes, so text cut off at
        // the end is treated as invalid.
        bool ok = i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            out.push_back(L'\xFFFD');
            // Only the first byte of a bad sequence is skipped, so a valid character after it is
            // not swallowed: E2 82 41 gives two replacement characters and then "A".
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

// ------------------------------------------------------------------ namespace

std::string EscapeObjectName(std::string_view name) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    if (out.size() > 200) {
        // Long names keep a readable head and a hash of the whole.
        uint64_t h = 1469598103934665603ull;
        // Hashes the original bytes, so names sharing a long head still get different tails in
        // practice. The result is 180 + 17 characters plus the prefix, 199 in all. Escaping never
        // produces "~", so a shortened name can't equal an unshortened one.
        for (char c : name) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        char tail[24];
        std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 180) + tail;
    }
    return "o_" + out;
}

// Returns the private per-user folder for named objects, creating it if needed, or an empty string
// on failure. Only success is cached, so a failed call is tried again next time.
std::string ObjectDirectory() {
    static std::mutex lock;
    static std::string cachedFor;
    static std::string cached;
    const char* nsEnv = std::getenv("QN_OS_NAMESPACE");
    const std::string ns = nsEnv != nullptr ? nsEnv : "";
    std::lock_guard<std::mutex> g(lock);
    // The cache belongs to one namespace value; if the variable changes while the program runs,
    // the folder is worked out anew.
    if (!cached.empty() && cachedFor == ns) {
        return cached;
    }
    struct stat sb {};
    const char* base =
        (::stat("/dev/shm", &sb) == 0 && S_ISDIR(sb.st_mode) && ::access("/dev/shm", W_OK) == 0) ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/quarnel-" + std::to_string(::getuid());
    // A namespace gets a folder of its own. It is escaped like an object name, and substr(2) drops
    // the "o_" prefix.
    if (!ns.empty()) {
        dir += "-" + EscapeObjectName(ns).substr(2);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string();
    }
    // The folder must be ours and private, never a link planted by someone else.
    if (::lstat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || sb.st_uid != ::getuid() || (sb.st_mode & 0077) != 0) {
        // lstat doesn't follow links, so a link fails the folder test. The mask 0077 refuses any
        // group or other permission: mode 0700 passes, 0755 doesn't.
        return std::string();
    }
    cachedFor = ns;
    cached = dir;
    return dir;
}

}  // namespace qn::os
