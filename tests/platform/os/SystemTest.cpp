// Threads, time, memory, diagnostics, host program and text conversion.
#include "platform/os/Os.h"
#include "tests/support/Subprocess.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace qn::os;

namespace {

// Tests threads, locks, clocks, memory, diagnostics, module loading and text conversion within one
// process. Small thread routines receive their state through the void pointer and return a value
// that the tests read back as the exit code. That state lives on the creator's stack, so a thread
// has to end before its creator's scope does. Hooks, the tick offset and the main thread's
// priority outlast a single call, so the tests put them back.
uint32_t AddOne(void* arg) {
    auto* counter = static_cast<std::atomic<int>*>(arg);
    ++*counter;
    return 42;
}

// Parks the thread until the event behind the pointer is set. The wait has no limit, so a test
// that skips the SetEvent leaves the thread running.
uint32_t WaitForGo(void* arg) {
    auto* go = static_cast<Handle*>(arg);
    WaitForSingleObject(*go, kInfinite);
    return 7;
}

TEST(OsThreads, StartWaitAndExitCode) {
    std::atomic<int> counter{0};
    uint32_t id = 0;
    Handle t = CreateThread(&AddOne, &counter, &id);
    ASSERT_NE(t, kNullHandle);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WaitResult::Signaled);
    EXPECT_EQ(WaitForSingleObject(t, 0), WaitResult::Signaled);  // stays signalled
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(CloseHandle(t));
}

// Records the id as seen inside the new thread, to be compared with the one CreateThread gave its
// creator.
uint32_t StoreOwnId(void* arg) {
    static_cast<std::atomic<uint32_t>*>(arg)->store(GetCurrentThreadId());
    return 0;
}

// The id handed back is the new thread's own, also when several threads
// create threads at once and each new thread ends at once.
TEST(OsThreads, TheIdHandedBackIsTheNewThreadsOwn) {
    constexpr int kCreators = 4;
    constexpr int kEach = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> creators;
    for (int c = 0; c < kCreators; ++c) {
        creators.emplace_back([&wrong] {
            for (int i = 0; i < kEach; ++i) {
                std::atomic<uint32_t> seen{0};
                uint32_t id = 0;
                Handle t = CreateThread(&StoreOwnId, &seen, &id);
                // The order of the conditions matters: seen is read only after the wait has shown
                // that the thread ended. Failures are counted over all 4 * 50 = 200 threads and
                // checked once at the end.
                if (t == kNullHandle || WaitForSingleObject(t, 30000) != WaitResult::Signaled || id == 0 ||
                    id != seen.load() || id == GetCurrentThreadId()) {
                    ++wrong;
                }
                CloseHandle(t);
            }
        });
    }
    for (std::thread& c : creators) c.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(OsThreads, WaitForSeveralWithTimeoutAndPriority) {
    // Manual-reset, so that one SetEvent lets all three threads go; an auto-reset event would
    // release one.
    Handle go = CreateEvent(nullptr, true, false);
    Handle threads[3];
    for (auto& t : threads) {
        t = CreateThread(&WaitForGo, &go);
        ASSERT_NE(t, kNullHandle);
    }
    EXPECT_EQ(WaitForMultipleObjects(threads, 3, true, 30).result, WaitResult::Timeout);
    uint32_t code = 0;
    EXPECT_FALSE(GetExitCodeThread(threads[0], &code));  // still running

    EXPECT_EQ(GetThreadPriority(threads[0]), kThreadPriorityNormal);
    EXPECT_TRUE(SetThreadPriority(threads[0], kThreadPriorityTimeCritical));
    EXPECT_EQ(GetThreadPriority(threads[0]), kThreadPriorityTimeCritical);
    // What the system grants depends on its permissions, so three outcomes pass, while
    // GetThreadPriority reports the level that was asked for.
    const std::string granted = GrantedScheduling(threads[0]);
    EXPECT_TRUE(granted == "realtime" || granted.rfind("nice", 0) == 0 || granted == "normal") << granted;

    SetEvent(go);
    EXPECT_EQ(WaitForMultipleObjects(threads, 3, true, 5000).result, WaitResult::Signaled);
    for (Handle t : threads) {
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 7u);
        CloseHandle(t);
    }
    CloseHandle(go);
    EXPECT_FALSE(SetThreadPriority(threads[0], kThreadPriorityTimeCritical));  // closed handle

    EXPECT_TRUE(SetThreadPriority(kCurrentThread, kThreadPriorityHighest));
    EXPECT_EQ(GetThreadPriority(kCurrentThread), kThreadPriorityHighest);
    // The test itself runs on this thread, so the raised priority would otherwise carry over into
    // later tests.
    SetThreadPriority(kCurrentThread, kThreadPriorityNormal);
}

TEST(OsSync, CriticalSectionIsRecursiveAndExcludes) {
    CriticalSection cs;
    cs.Enter();
    cs.Enter();
    // Another thread has to try, since the owner would be let in again.
    std::thread other([&] { EXPECT_FALSE(cs.TryEnter()); });
    other.join();
    cs.Leave();
    cs.Leave();

    // A plain integer, so lost updates would show as a total below 4 * 10000. The workers also
    // prove that the two Leave calls above freed the section, or they would block.
    int32_t shared = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                cs.Enter();
                ++shared;
                cs.Leave();
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(shared, 40000);
}

TEST(OsSync, InterlockedOperations) {
    volatile int32_t v = 5;
    // Exchange and compare-exchange return the old value, increment and decrement the new one.
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedIncrement(&v), 10);
    EXPECT_EQ(InterlockedDecrement(&v), 9);
    // The new value comes before the one to compare with: v is 9 and not 3, so 1 is not stored.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 3), 9);  // no match: unchanged
    EXPECT_EQ(v, 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
    EXPECT_EQ(v, 1);
}

TEST(OsTime, ClocksAndSleep) {
    Sleep(0);  // yields, returns
    const uint64_t t0 = MonotonicTime100ns();
    const uint32_t ms0 = TimeGetTime();
    Sleep(30);
    const uint64_t elapsed100ns = MonotonicTime100ns() - t0;
    // 30 ms is 300000 units of 100 ns; the upper bound is 2 s.
    EXPECT_GE(elapsed100ns, 300000u);
    EXPECT_LT(elapsed100ns, 20000000u);
    EXPECT_GE(static_cast<uint32_t>(TimeGetTime() - ms0), 29u);

    // The 32-bit counter wraps like the Windows one; differences stay right.
    const uint32_t now = TimeGetTime();
    // Puts the counter just below its top: now + (0xFFFFFFFF - now - 5) is 0xFFFFFFFA, so it
    // passes zero 6 ms later, well within the sleep.
    SetTickOffsetForTesting(0xFFFFFFFFu - now - 5);
    const uint32_t before = TimeGetTime();
    Sleep(20);
    const uint32_t after = TimeGetTime();
    EXPECT_LT(after, before);  // wrapped
    // Unsigned subtraction works modulo 2^32: from 0xFFFFFFFA to 14 gives 20.
    EXPECT_GE(static_cast<uint32_t>(after - before), 19u);
    SetTickOffsetForTesting(0);
}

TEST(OsMemory, PageAllocationsBalanceAndAlignedAllocations) {
    // Counts are compared with this starting value, so pages already allocated elsewhere do not
    // matter.
    const std::size_t base = PageAllocationCount();
    void* a = PageAlloc(829440);
    void* b = PageAlloc(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4096, 0u);
    // The last byte requested must be reachable and zero.
    EXPECT_EQ(static_cast<unsigned char*>(a)[829439], 0);
    EXPECT_EQ(PageAllocationCount(), base + 2);
    EXPECT_TRUE(PageFree(a));
    // Only an address currently allocated by PageAlloc is accepted; a second free and a stack
    // address return false and leave the count alone.
    EXPECT_FALSE(PageFree(a));
    int local = 0;
    EXPECT_FALSE(PageFree(&local));
    EXPECT_TRUE(PageFree(b));
    EXPECT_EQ(PageAllocationCount(), base);
    EXPECT_EQ(PageAlloc(0), nullptr);

    void* p = AlignedAlloc(100, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    AlignedFree(p);
    AlignedFree(nullptr);
    EXPECT_EQ(AlignedAlloc(16, 24), nullptr);  // not a power of two
}

std::string g_boxText;
std::string g_logLine;

TEST(OsDiagnostics, DebugOutputAndMessageBoxesNeverBlock) {
    StartDebugCapture();
    OutputDebugString("first line");
    OutputDebugStringW(L"wide \u00e9");
    // The hook assigns and does not append, so g_boxText ends up holding only the second box, as
    // caption and then text.
    SetMessageBoxHook([](const std::string& text, const std::string& caption) { g_boxText = caption + "|" + text; });
    EXPECT_EQ(MessageBox("FPGA version is not supported", "Warning"), kIdOk);
    EXPECT_EQ(MessageBoxW(L"wide box", L"Cap"), kIdOk);
    SetMessageBoxHook(nullptr);
    const std::string captured = StopDebugCapture();
    EXPECT_NE(captured.find("first line\n"), std::string::npos);
    // The wide text is captured as UTF-8, where U+00E9 takes the two bytes c3 a9, and a newline is
    // added after it.
    EXPECT_NE(captured.find("wide \xc3\xa9\n"), std::string::npos);
    EXPECT_NE(captured.find("FPGA version is not supported"), std::string::npos);
    EXPECT_EQ(g_boxText, "Cap|wide box");
    OutputDebugString("not captured");
    // The capture has already ended, so the line just written is not in it and a second stop
    // returns nothing.
    EXPECT_EQ(StopDebugCapture(), "");
}

TEST(OsDiagnostics, TimeCriticalGrantIsLoggedOnce) {
    // Appends with a newline, so a second message would show up as a second line.
    SetLogHook([](const std::string& line) { g_logLine += line + "\n"; });
    Handle go = CreateEvent(nullptr, true, false);
    Handle t1 = CreateThread(&WaitForGo, &go);
    Handle t2 = CreateThread(&WaitForGo, &go);
    SetThreadPriority(t1, kThreadPriorityTimeCritical);
    SetThreadPriority(t2, kThreadPriorityTimeCritical);
    SetEvent(go);
    WaitForSingleObject(t1, 5000);
    WaitForSingleObject(t2, 5000);
    CloseHandle(t1);
    CloseHandle(t2);
    CloseHandle(go);
    SetLogHook(nullptr);
    // Position 0 means the log starts with this text. The granted kind that follows varies with
    // the system and is not checked.
    EXPECT_EQ(g_logLine.find("Time-critical thread priority granted as "), 0u) << g_logLine;
    EXPECT_EQ(g_logLine.find('\n'), g_logLine.size() - 1) << g_logLine;  // one line
}

TEST(OsHost, ProgramFolderTitleAndDirectories) {
    // Ties the test to its own binary name; renaming the program breaks both checks.
    EXPECT_EQ(HostProgramTitle(), "os_tests");
    EXPECT_TRUE(std::filesystem::exists(HostProgramFolder() + "/os_tests"));

    // The process id keeps runs that happen at the same time out of each other's folders.
    const std::string root = std::filesystem::temp_directory_path() / ("qn-os-dirs-" + std::to_string(::getpid()));
    EXPECT_TRUE(MakeDirectories(root + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_TRUE(MakeDirectories(root + "/a/b/c"));  // already there
    EXPECT_FALSE(MakeDirectories(""));
    std::filesystem::remove_all(root);
}

TEST(OsModules, AFileLoadsByItsAbsolutePathOnly) {
    Dl_info info{};
    // Asks the loader which file a known function came from, which gives a real library path
    // without fixing one in the test.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::strlen), &info), 0);
    const std::string libc = info.dli_fname;
    ASSERT_EQ(libc.front(), '/');
    ModuleHandle h = LoadModuleFile(libc);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(GetModuleExport(h, "strlen"), nullptr);
    EXPECT_TRUE(FreeModule(h));
    // The bare name, which the loader's search path would find, and a path
    // from the working directory are refused.
    const std::string name = std::filesystem::path(libc).filename();
    EXPECT_EQ(LoadModuleFile(name), nullptr);
    EXPECT_EQ(LoadModuleFile("./" + name), nullptr);
    EXPECT_EQ(LoadModuleFile(""), nullptr);
    // An absolute path is not enough; the file must exist as well.
    EXPECT_EQ(LoadModuleFile("/nonexistent/" + name), nullptr);
}

TEST(OsText, WideUtf8RoundTripAndInvalidInput) {
    // The characters take one, two, three and four bytes in UTF-8, so each sequence length makes
    // the round trip.
    const std::wstring text = L"Logfile \u00fc\u20ac\U0001F600";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    // The cast selects the pointer overload; null gives an empty string.
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");

    struct Case {
        std::string in;
        std::wstring out;
    };
    // In these rows each rejected byte becomes its own U+FFFD, so the three-byte surrogate gives
    // three of them, while the valid "a" before a cut-off sequence is kept.
    const Case cases[] = {
        {"\xff", L"\xFFFD"},                                // never a lead byte
        {"a\xc3", L"a\xFFFD"},                              // cut short
        {"\xc0\xaf", L"\xFFFD\xFFFD"},                      // overlong
        {"\xed\xa0\x80", L"\xFFFD\xFFFD\xFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
    }
    // A lone surrogate and a value past U+10FFFF each become U+FFFD, which is ef bf bd in UTF-8.
    // The closing 0 ends the string.
    const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf8(bad), "x\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
