/*
 * Checks the log writer's file naming, line format, message limit, size rollover and refusals by
 * reading back what it put on disk. A test names a file first, which only sets the path, and then
 * writes; the file appears with the first line. The fixture points QN_LOG_DIR at a temporary
 * folder, and the writer works in a "Logfile" folder below it. Times and stamps vary from run to
 * run, so paths and contents are compared with their digits masked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "tests/support/NamespaceEnvironment.h"
#include "tests/support/TempDir.h"

QN_TEST_NAMESPACE_ENVIRONMENT("apitest");

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing folder gives an empty list, because the error code keeps the iterator's constructor
// from throwing. Sorting is needed since directory order is unspecified.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every digit turned into '9', so texts with times and stamps compare exactly.
std::string Masked(std::string s) {
    // Digits of the message are masked too, so "value 42" has to be expected as "value 99".
    for (char& c : s)
        if (c >= '0' && c <= '9') c = '9';
    return s;
}

const std::string kStamp = "99999999-999999";            // "%Y%m%d-%H%M%S"
// This prefix is 22 characters long (10 for the date, a space, 8 for the time, 3 for the
// separator), the offset the message limit test skips.
const std::string kLineTime = "99/99/9999 99:99:99 : ";  // "%m/%d/%Y %H:%M:%S" + " : "

// Each test gets its own log folder through QN_LOG_DIR and a fresh writer.
class LogWriterTest : public ::testing::Test {
protected:
    // The member log_ is built before SetUp runs, so the tests depend on the writer reading
    // QN_LOG_DIR when a file is named and not in its constructor.
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ::setenv("QN_LOG_DIR", dir_.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so the setting must not reach later tests.
    void TearDown() override { ::unsetenv("QN_LOG_DIR"); }
    std::string Folder() const { return dir_.path() + "/Logfile/"; }

    // Declared before log_, so it is destroyed after it and the folder outlives the writer.
    qn::test::TempDir dir_{"qn-api"};
    CLogWriter log_;
};

TEST_F(LogWriterTest, WritesBeforeAnyNameReturnZeroAndCreateNothing) {
    EXPECT_EQ(log_.GetPath(), "");
    EXPECT_TRUE(log_.GetWriteFlag());
    // The write flag is on, yet there is no path to write to, so both writes fail with 0.
    EXPECT_EQ(log_.WriteLine(L"early"), 0u);
    EXPECT_EQ(log_.WriteFormat("early %d", 1), 0u);
    EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

TEST_F(LogWriterTest, FileNamesAndLineFormat) {
    EXPECT_EQ(log_.OpenDefault(), 1u);
    const std::string title = qn::os::HostProgramTitle();
    const std::string defaultPath = log_.GetPath();
    ASSERT_EQ(defaultPath.substr(0, Folder().size()), Folder());
    // The program title is masked as well, because it may hold digits of its own.
    EXPECT_EQ(Masked(defaultPath.substr(Folder().size())), Masked(title) + "_" + kStamp + ".log");
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_TRUE(FilesIn(Folder()).empty()) << "setting a name creates no file";

    EXPECT_EQ(log_.OpenNamed(L"test"), 1u);
    const std::string path = log_.GetPath();
    EXPECT_EQ(path.substr(0, Folder().size()), Folder());
    EXPECT_EQ(Masked(path.substr(Folder().size())), "test_" + kStamp + ".log");

    // WriteLine takes plain text, so "%d" has to reach the file unchanged; only WriteFormat
    // expands it.
    EXPECT_EQ(log_.WriteLine(L"plain %d text"), 1u);
    EXPECT_EQ(log_.WriteFormat("value %d, %s", 42, "ok"), 1u);
    // The single LF inside this message must come out as CR LF, with the spaces around it kept.
    EXPECT_EQ(log_.WriteLine(L" \n CardDeviceInitial fail !!"), 1u);
    EXPECT_EQ(log_.WriteLine(L"Gr\u00fc\u00dfe"), 1u);
    const std::string content = ReadFile(path);
    // Local time, " : ", the message, CR LF; the message's own line ends become CR LF too.
    EXPECT_EQ(Masked(content), kLineTime + "plain %d text\r\n" + kLineTime + "value 99, ok\r\n" + kLineTime +
                                   " \r\n CardDeviceInitial fail !!\r\n" + kLineTime + "Gr\u00fc\u00dfe\r\n");
    // Only the second name is listed: the default path was replaced before any line was written,
    // so its file never came to exist.
    EXPECT_EQ(FilesIn(Folder()), std::vector<std::string>{path.substr(Folder().size())});
}

TEST_F(LogWriterTest, LongMessagesAreCutTo2999Bytes) {
    ASSERT_EQ(log_.OpenNamed(L"long"), 1u);
    const std::wstring wide(3500, L'w');
    const std::string narrow(3500, 'n');
    ASSERT_EQ(log_.WriteLine(wide.c_str()), 1u);
    ASSERT_EQ(log_.WriteFormat("%s", narrow.c_str()), 1u);
    // A cut never splits a character: 2998 bytes of 'a' then a two-byte letter.
    const std::wstring mixed = std::wstring(2998, L'a') + L"\u00e9\u00e9";
    ASSERT_EQ(log_.WriteLine(mixed.c_str()), 1u);
    // getline removes the LF but leaves the CR. Each message is therefore the line without its 22
    // leading characters and one trailing, 23 in all.
    std::istringstream lines(ReadFile(log_.GetPath()));
    std::string line;
    std::vector<std::string> messages;
    while (std::getline(lines, line)) messages.push_back(line.substr(22, line.size() - 23));  // time, " : ", CR
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], std::string(2999, 'w'));
    EXPECT_EQ(messages[1], std::string(2999, 'n'));
    EXPECT_EQ(messages[2], std::string(2998, 'a'));
}

TEST_F(LogWriterTest, WritingOffLeavesTheFileAlone) {
    ASSERT_EQ(log_.OpenNamed(L"off"), 1u);
    ASSERT_EQ(log_.WriteLine(L"first"), 1u);
    const std::string before = ReadFile(log_.GetPath());
    EXPECT_EQ(log_.SetWriteFlag(0), 1u);
    // With writing off both writes still return 1, so the result does not tell a caller that the
    // line was dropped.
    EXPECT_EQ(log_.WriteLine(L"hidden"), 1u);
    EXPECT_EQ(log_.WriteFormat("hidden %d", 2), 1u);
    EXPECT_EQ(ReadFile(log_.GetPath()), before);
    // Naming a file turns writing on again.
    ASSERT_EQ(log_.OpenNamed(L"off"), 1u);
    EXPECT_TRUE(log_.GetWriteFlag());
}

TEST_F(LogWriterTest, NullArgumentsAreRefused) {
    ASSERT_EQ(log_.OpenNamed(L"null"), 1u);
    EXPECT_EQ(log_.WriteLine(nullptr), 0u);
    const char* noFormat = nullptr;
    // The argument list is null too, so the format has to be refused before the list is used.
    EXPECT_EQ(log_.WriteFormatV(noFormat, nullptr), 0u);
    EXPECT_EQ(log_.OpenNamed(static_cast<const wchar_t*>(nullptr)), 0u);
}

TEST_F(LogWriterTest, OnlyPlainFileNamesAreTaken) {
    ASSERT_EQ(log_.OpenNamed(L"keep"), 1u);
    const std::string kept = log_.GetPath();
    // A name that is taken turns writing on again. Switching it off first lets the loop see that a
    // refused name changes neither the flag nor the path.
    log_.SetWriteFlag(0);
    // Both kinds of slash are refused, although a backslash is an ordinary file name character on
    // this platform.
    for (const wchar_t* bad : {L"../x", L"..", L".", L"", L"a/b", L"/tmp/x", L"a\\b", L"..\\x"}) {
        SCOPED_TRACE(qn::os::WideToUtf8(bad));
        EXPECT_EQ(log_.OpenNamed(bad), 0u);
        EXPECT_EQ(log_.GetPath(), kept);
        EXPECT_FALSE(log_.GetWriteFlag());
    }
    // No file was made beside the log folder, as "../x" would have done.
    EXPECT_TRUE(FilesIn(dir_.path()) == std::vector<std::string>{"Logfile"});
    // Dots are refused only when they are the whole name or come with a slash; inside or in front
    // of a name they are fine.
    for (const wchar_t* good : {L"a..b", L"Kanal_1", L".hidden", L"K\u00e4rte"}) {
        SCOPED_TRACE(qn::os::WideToUtf8(good));
        EXPECT_EQ(log_.OpenNamed(good), 1u);
        EXPECT_EQ(fs::path(log_.GetPath()).parent_path().string() + "/", Folder());
    }
}

// A name is taken only when the file it names can be made: one too long for the
// file system, or holding a control character, leaves the log where it was, and
// the log says why. No line is lost: what follows a refusal goes to the old file.
TEST_F(LogWriterTest, NamesWhoseFileCannotBeMadeAreRefusedAndLogged) {
    // The stamp has 15 characters, so "_", stamp and ".log" take 20 and leave 235 bytes for the
    // name.
    const std::size_t longest = 255 - std::string("_" + kStamp + ".log").size();
    struct Case {
        std::wstring name;
        const char* refusal;  // null: taken
    };
    const Case cases[] = {
        {L"first", nullptr},
        {std::wstring(longest, L'n'), nullptr},  // a file name of 255 bytes
        {std::wstring(longest + 1, L'n'), "longer than the file system allows"},
        {std::wstring(255, L'n'), "longer than the file system allows"},
        {std::wstring(256, L'n'), "longer than the file system allows"},
        {std::wstring(longest - 1, L'n') + L"\u00e9", "longer than the file system allows"},  // bytes, not letters
        {L"line\nbreak", "it holds a control character"},
        {L"colour\x1b[31m", "it holds a control character"},
        {L"tab\tname", "it holds a control character"},
        {L"c1\u009bcontrol", "it holds a control character"},
        {L"delete\x7f", "it holds a control character"},
        {L"after-refusals", nullptr},
    };
    std::string current;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(log_.OpenNamed(c.name.c_str()), c.refusal == nullptr ? 1u : 0u);
        if (c.refusal == nullptr) {
            EXPECT_NE(log_.GetPath(), current);
            current = log_.GetPath();
        } else {
            EXPECT_EQ(log_.GetPath(), current);
        }
        // The case number makes each line unique, so finding it proves that this write went to the
        // current file.
        const std::wstring line = L"line after case " + std::to_wstring(i);
        ASSERT_EQ(log_.WriteLine(line.c_str()), 1u) << "the file could not be made";
        const std::string content = ReadFile(current);
        EXPECT_NE(content.find(qn::os::WideToUtf8(line)), std::string::npos);
        if (c.refusal != nullptr) {
            // The reason is looked for in the file that was current before the refusal, since that
            // one stays in use.
            EXPECT_NE(content.find("Log file name refused (" + std::string(c.refusal) + ")"), std::string::npos)
                << content;
        }
    }
    // The refusal lines show control characters escaped, never raw.
    for (const std::string& file : FilesIn(Folder())) {
        const std::string content = ReadFile(Folder() + file);
        EXPECT_EQ(content.find('\x1b'), std::string::npos) << file;
        // These two bytes are U+009B in UTF-8, the control character from the "c1" case.
        EXPECT_EQ(content.find("\xC2\x9B"), std::string::npos) << file;
    }
    EXPECT_EQ(FilesIn(Folder()).size(), 3u);  // "first", the 255-byte one, "after-refusals"
}

TEST_F(LogWriterTest, FormattedWriteRollsOverPastEightMillionBytes) {
    ASSERT_EQ(log_.OpenNamed(L"roll"), 1u);
    const std::string first = log_.GetPath();
    ASSERT_EQ(log_.WriteLine(L"start"), 1u);

    // At exactly 8,000,000 bytes the file is not too large yet.
    ASSERT_EQ(::truncate(first.c_str(), 8000000), 0);
    // The size is judged before the line is added, so a file of exactly 8,000,000 bytes still
    // takes it and only then passes the limit.
    ASSERT_EQ(log_.WriteFormat("at the limit"), 1u);
    EXPECT_EQ(log_.GetPath(), first);
    EXPECT_GT(fs::file_size(first), 8000000u);

    // The new file's time stamp must differ from the first one's.
    const std::time_t named = std::time(nullptr);
    while (std::time(nullptr) == named) qn::os::Sleep(20);

    // The line write never starts a new file.
    ASSERT_EQ(log_.WriteLine(L"still here"), 1u);
    EXPECT_EQ(log_.GetPath(), first);
    // Taken after the last write meant for the first file, so any later growth would show.
    const auto bigSize = fs::file_size(first);

    // The first file is now past the limit, so this write moves to a new one and puts its own line
    // there.
    ASSERT_EQ(log_.WriteFormat("after %s", "rollover"), 1u);
    const std::string second = log_.GetPath();
    EXPECT_NE(second, first);
    EXPECT_EQ(fs::file_size(first), bigSize);
    // Cuts at the last underscore, in front of the stamp: the rollover keeps folder and name and
    // changes only the time.
    const std::string head = first.substr(0, first.rfind('_'));
    EXPECT_EQ(second.substr(0, head.size()), head);
    EXPECT_EQ(Masked(second.substr(head.size())), "_" + kStamp + ".log");
    EXPECT_EQ(Masked(ReadFile(second)), kLineTime + "after rollover\r\n");
    // Later lines stay in the new file.
    ASSERT_EQ(log_.WriteLine(L"next"), 1u);
    EXPECT_EQ(fs::file_size(first), bigSize);
}

TEST_F(LogWriterTest, UnopenableFileLosesTheLineAndSaysSo) {
    // The log folder cannot be made: a plain file stands where it should be.
    const std::string blocker = dir_.path() + "/blocked";
    std::ofstream(blocker) << "x";
    ::setenv("QN_LOG_DIR", blocker.c_str(), 1);
    // Naming still returns 1 although the folder cannot be made; the failure shows when a line is
    // written.
    ASSERT_EQ(log_.OpenNamed(L"lost"), 1u);
    EXPECT_EQ(log_.WriteLine(L"lost line"), 0u);
    // Started after the first failed write, so the captured text comes from the formatted write
    // alone.
    qn::os::StartDebugCapture();
    EXPECT_EQ(log_.WriteFormat("lost %d", 1), 0u);
    const std::string said = qn::os::StopDebugCapture();
    // Compared letter for letter, spelling included, so a change to the message text has to be
    // made here too.
    EXPECT_NE(said.find("\n Open file " + log_.GetPath() + "faild!!"), std::string::npos) << said;
}

TEST_F(LogWriterTest, ProcessWideWriterLogsMessageBoxes) {
    // The writer is one object for the whole process, so the name set here stays in place after
    // this test.
    CLogWriter& global = GetLogWriter();
    EXPECT_EQ(&global, &GetLogWriter());
    ASSERT_EQ(global.OpenNamed(L"boxes"), 1u);
    // The message box has to reach the shared writer by itself, as nothing here passes the text
    // on.
    qn::os::MessageBox("FPGA version too old", "Card");
    const std::string content = ReadFile(global.GetPath());
    EXPECT_EQ(Masked(content), kLineTime + "MessageBox [Card]: FPGA version too old\r\n");
}

}  // namespace
