// Kernel-object layer: the operating-system services the kit runs on.
//
// Named objects (mutexes, events, sections) are shared by every process of the
// same user and live as long as some live process holds them; when the last
// holder closes them or dies, the next creator gets a fresh, zeroed object and is
// told that it created it. Names are escaped before they reach the operating
// system, so no name can leave the kit's namespace; objects are owner-only.
// The environment variable QN_OS_NAMESPACE (if set) is added to the namespace,
// which keeps parallel test runs apart.
//
// Objects are reached through opaque handles that the layer validates on every
// use: a handle that is unknown or already closed fails and touches nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn::os {

// ---------------------------------------------------------------- handles

using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult : int {
    Signaled = 0,   // the object (the index-th one for WaitForMultiple) was acquired
    Abandoned = 1,  // a mutex whose owner died: acquired, and its state may be inconsistent
    Timeout = 2,
    Failed = 3,  // bad handle or system failure
};

struct WaitOutcome {
    WaitResult result = WaitResult::Failed;
    uint32_t index = 0;  // which object, for WaitForMultiple
};

// Closes any handle. Returns false (touching nothing) for an unknown handle.
bool CloseHandle(Handle h);

// Is this a live handle of this layer?
bool IsValidHandle(Handle h);

// Waits for a mutex (acquire), an event (auto-reset ones are consumed) or a
// thread (its end). Time-out in milliseconds, or kInfinite.
WaitResult WaitForSingleObject(Handle h, uint32_t timeoutMs);

// Waits for one (waitAll false) or all of up to 64 objects.
WaitOutcome WaitForMultipleObjects(const Handle* handles, uint32_t count, bool waitAll, uint32_t timeoutMs);

// ---------------------------------------------------------------- mutexes

// Creates or opens a mutex; name null or empty for an unnamed one. `existed`
// (optional) tells whether the named mutex already existed. Returns kNullHandle on
// failure (also when the name belongs to an object of another kind).
Handle CreateMutex(const char* name, bool initialOwner, bool* existed = nullptr);
Handle OpenMutex(const char* name);  // kNullHandle when it does not exist
// Releases one level of recursion; false when the calling thread does not own it.
bool ReleaseMutex(Handle h);

// ---------------------------------------------------------------- events

Handle CreateEvent(const char* name, bool manualReset, bool initialState, bool* existed = nullptr);
Handle OpenEvent(const char* name);  // kNullHandle when it does not exist
bool SetEvent(Handle h);
bool ResetEvent(Handle h);

// ---------------------------------------------------------------- sections

// Creates or opens a named (or, with no name, private) shared section of `size`
// bytes, zeroed when created. An existing section keeps its size.
Handle CreateSection(const char* name, std::size_t size, bool* existed = nullptr);
Handle OpenSection(const char* name);
// Maps a view of the whole section into this process; nullptr on failure. The
// section stays alive while a view is mapped, even after its handle is closed.
void* MapView(Handle section);
std::size_t SectionSize(Handle section);
bool UnmapView(void* view);

// ---------------------------------------------------------------- threads

using ThreadProc = uint32_t (*)(void* arg);

// Starts a thread running proc(arg). Its handle is signaled when it ends.
Handle CreateThread(ThreadProc proc, void* arg, uint32_t* threadId = nullptr);
bool GetExitCodeThread(Handle thread, uint32_t* exitCode);  // false while running
uint32_t GetCurrentThreadId();
// Pseudo handle of the calling thread (for SetThreadPriority / GetThreadPriority);
// it needs no closing.
inline constexpr Handle kCurrentThread = static_cast<Handle>(-2);

// Windows-style priority levels.
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;

// Requests a priority. Time-critical asks for real-time scheduling where the
// process may use it, otherwise the best allowed; one log line says which.
// Returns true when the request was recorded (even if only a lesser scheduling
// was granted).
bool SetThreadPriority(Handle thread, int priority);
// The priority last requested for the thread (kThreadPriorityNormal by default).
int GetThreadPriority(Handle thread);
// What the system actually granted for the last time-critical request:
// "realtime", "nice" or "normal".
std::string GrantedScheduling(Handle thread);

// ---------------------------------------------------------------- synchronisation in a process

// A recursive critical section.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    bool TryEnter();
    void Leave();

private:
    struct Impl;
    Impl* impl_;
};

// Holds a critical section for a scope: entered on construction, left on
// destruction (also when the code inside throws).
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    explicit ScopedLock(CriticalSection* section) : ScopedLock(*section) {}
    ~ScopedLock() { section_.Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& section_;
};

int32_t InterlockedExchange(volatile int32_t* target, int32_t value);
int32_t InterlockedIncrement(volatile int32_t* target);
int32_t InterlockedDecrement(volatile int32_t* target);
int32_t InterlockedCompareExchange(volatile int32_t* target, int32_t exchange, int32_t comparand);

// ---------------------------------------------------------------- time

// Sleeps for ms milliseconds; 0 yields the processor.
void Sleep(uint32_t ms);
// The 32-bit millisecond counter (wraps every 49.7 days like the Windows one).
uint32_t TimeGetTime();
// Moves the millisecond counter by `offsetMs` (tests of the wrap).
void SetTickOffsetForTesting(uint32_t offsetMs);
// A 64-bit monotonic clock in 100-ns units.
uint64_t MonotonicTime100ns();
// A 64-bit monotonic clock in milliseconds.
uint64_t MonotonicTimeMs();

// ---------------------------------------------------------------- memory

// Page-granular zeroed allocation that remembers its size. nullptr on failure.
void* PageAlloc(std::size_t size);
bool PageFree(void* p);             // false for a pointer PageAlloc did not return
std::size_t PageAllocationCount();  // live page allocations in this process

// Aligned allocation (alignment a power of two). nullptr on failure.
void* AlignedAlloc(std::size_t size, std::size_t alignment);
void AlignedFree(void* p);             // ignores nullptr
std::size_t AlignedAllocationCount();  // live aligned allocations in this process

// ---------------------------------------------------------------- diagnostics

// Debugger output: never blocks. Goes to the debug sink: standard error when
// QN_DEBUG_STDERR is set to a non-empty value other than "0", and to the capture
// of tests.
void OutputDebugString(std::string_view utf8);
void OutputDebugStringW(const wchar_t* text);

// A message box: never blocks; the caption and text go to the debug sink and to
// the message-box hook (the log writer installs one). Returns kIdOk.
inline constexpr int kIdOk = 1;
int MessageBox(std::string_view text, std::string_view caption);
int MessageBoxW(const wchar_t* text, const wchar_t* caption);
using MessageBoxHook = void (*)(const std::string& text, const std::string& caption);
void SetMessageBoxHook(MessageBoxHook hook);

// Lines meant for the log file (such as the scheduling granted to a time-critical
// thread) go to this hook when one is installed (the log writer installs one), and
// to the debug sink.
using LogHook = void (*)(const std::string& line);
void SetLogHook(LogHook hook);
// Writes one line for the log: to the log hook and the debug sink.
void LogLine(std::string_view line);

// Test capture of the debug sink: while enabled, every line is also kept.
void StartDebugCapture();
std::string StopDebugCapture();  // returns what was captured, one line per output

// ---------------------------------------------------------------- host program and files

// Folder of the running executable (no trailing separator) and its title (file
// name without extension).
std::string HostProgramFolder();
std::string HostProgramTitle();
// The executable's file name with its extension.
std::string HostProgramFileName();
// Creates a directory and its parents (mode 0700 for what it creates).
bool MakeDirectories(const std::string& path);

// ---------------------------------------------------------------- outside libraries

// A loaded library; null for none.
using ModuleHandle = void*;
// The file a library name stands for: "X.dll" (any case of the extension) or
// "X" is "libX.so". Empty for a name with a path separator, or an empty one.
std::string ModuleFileName(std::string_view name);
// folder + "/" + ModuleFileName(name); empty unless the folder is absolute and
// the name is plain.
std::string ModulePath(const std::string& folder, std::string_view name);
// Loads the library of `name` from `folder` by its absolute path only (never
// through the library search path or the working directory); null when the
// name or folder is refused or the file cannot be loaded. Each successful load
// takes one reference, which FreeModule gives back.
ModuleHandle LoadModule(const std::string& folder, std::string_view name);
// Loads the library file at `path`, which must be absolute (a file name such
// as a versioned soname is taken as it is: no "lib" or ".so" is added); null
// for a relative or empty path or a file that cannot be loaded. Takes one
// reference, which FreeModule gives back.
ModuleHandle LoadModuleFile(const std::string& path);
// An export of a loaded library by name; null when it has none.
void* GetModuleExport(ModuleHandle module, const char* exportName);
bool FreeModule(ModuleHandle module);
// Whether the library of `name` in `folder` is loaded in this process (takes no reference).
bool IsModuleLoaded(const std::string& folder, std::string_view name);

// ---------------------------------------------------------------- text

// wchar_t <-> UTF-8. Invalid input is replaced by U+FFFD, never a crash.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// ---------------------------------------------------------------- namespace (for tests and tools)

// The folder in which named objects of this user and namespace live.
std::string ObjectDirectory();
// The file name a given object name is escaped to.
std::string EscapeObjectName(std::string_view name);

// Names that applications choose (the events they name through the exports)
// live in a namespace of their own inside the kit's: the name is prefixed with
// kApplicationNamePrefix, which no name of the kit's own objects begins with
// (they begin with the card's name, "QuarnelVq8800play", "QuarnelPciBridge" or
// "QnCardSim."), so an application's name can never name, open or block one of
// the kit's objects.
// The same application name gives the same object in every process. An empty
// name stays empty (an unnamed object).
inline constexpr std::wstring_view kApplicationNamePrefix = L"QuarnelApplication/";
std::wstring ApplicationObjectName(std::wstring_view name);

}  // namespace qn::os
