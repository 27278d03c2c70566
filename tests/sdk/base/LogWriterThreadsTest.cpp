/*
 * Stress test for one log writer shared by many threads: eight writers use both write calls while
 * a ninth thread keeps switching the file name. Afterwards all the files are read back and each
 * line is parsed and counted by thread and line number. A torn line fails the parse, a lost one
 * leaves a key out, and a doubled one raises its count above 1.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/base/LogWriter.h"
#include "tests/support/NamespaceEnvironment.h"
#include "tests/support/TempDir.h"

QN_TEST_NAMESPACE_ENVIRONMENT("apitest");

namespace fs = std::filesystem;

namespace {

// Eight threads write whole lines through both writes while another thread keeps
// renaming the file: every line lands whole in one of the files.
TEST(LogWriterThreadsTest, EightThreadsWriteWholeLines) {
    qn::test::TempDir dir("qn-api");
    ::setenv("QN_LOG_DIR", dir.path().c_str(), 1);
    CLogWriter log;
    // Named before any thread starts, because a write without a file name returns 0 and would
    // count as a failure.
    ASSERT_EQ(log.OpenNamed(L"threads_a"), 1u);

    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string padding(300, '.');
    std::atomic<bool> done{false};
    // Stamps have a resolution of one second, so the same two paths come back many times within
    // it. Returning to a path must therefore append to the file and never empty it.
    std::thread renamer([&] {
        int i = 0;
        while (!done.load()) {
            log.OpenNamed(i++ % 2 == 0 ? L"threads_b" : L"threads_a");
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            const std::wstring widePadding(padding.begin(), padding.end());
            for (int n = 0; n < kLines; ++n) {
                uint32_t r;
                // Even lines take the formatted write and odd ones the plain write, so the two
                // also run against each other.
                if (n % 2 == 0) {
                    r = log.WriteFormat("thread %d line %d %s end", t, n, padding.c_str());
                } else {
                    const std::wstring text =
                        L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(n) + L" " + widePadding + L" end";
                    r = log.WriteLine(text.c_str());
                }
                if (r != 1) failures++;
            }
        });
    }
    for (auto& w : writers) w.join();
    // Set only once all writers have ended, so the renaming goes on during the whole of their
    // work.
    done = true;
    renamer.join();
    ::unsetenv("QN_LOG_DIR");
    EXPECT_EQ(failures.load(), 0);

    std::map<std::pair<int, int>, int> seen;
    for (const auto& entry : fs::directory_iterator(dir.path() + "/Logfile")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text;
        while (std::getline(in, text)) {
            // "%m/%d/%Y %H:%M:%S : thread T line N <padding> end" + CR
            int mon, day, year, h, m, sec, t, n, used = -1;
            // %n is not counted in the result, so 8 stands for the six time fields plus t and n.
            // The space before it skips the blank, so used is the index of the first padding
            // character; it stays -1 when parsing stops early.
            const int got = std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d : thread %d line %d %n", &mon, &day,
                                        &year, &h, &m, &sec, &t, &n, &used);
            ASSERT_TRUE(got == 8 && used > 0 && text.substr(static_cast<std::size_t>(used)) == padding + " end\r")
                << entry.path() << ": " << text.substr(0, 80);
            seen[{t, n}]++;
        }
    }
    // 8 threads with 200 lines each make 1600 different keys.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key.first << "/" << key.second;
}

}  // namespace
