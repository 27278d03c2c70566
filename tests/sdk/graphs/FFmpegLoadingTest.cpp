// How the recorder loads FFmpeg: only the three names it knows, each as a
// file of one folder by its full path, every function checked at load; a
// failure shows one message box (the full path and " failed!", or the missing
// function's name), keeps what loaded before until UnloadFFmpeg, and a second
// load reuses what the first one took.
//
// This program does not link FFmpeg, so whether a library is in the process
// tells what the recorder holds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/graphs/recorder/FFmpegEncoderPro.h"
#include "sdk/graphs/recorder/FFmpegLibraries.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qn::recorder::FFmpegFileName;
using qn::recorder::FFmpegLibrary;

std::mutex g_boxLock;
std::vector<std::string> g_boxes;

// The message boxes shown while it lives.
class MessageBoxes {
public:
    MessageBoxes() {
        std::lock_guard<std::mutex> lock(g_boxLock);
        g_boxes.clear();
        qn::os::SetMessageBoxHook([](const std::string& text, const std::string&) {
            std::lock_guard<std::mutex> lock(g_boxLock);
            g_boxes.push_back(text);
        });
    }
    ~MessageBoxes() { qn::os::SetMessageBoxHook(nullptr); }
    std::vector<std::string> Shown() const {
        std::lock_guard<std::mutex> lock(g_boxLock);
        return g_boxes;
    }
};

bool InProcess(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}

std::set<std::string> LoadedObjects() {
    std::set<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
            }
            return 0;
        },
        &names);
    return names;
}

// The libraries libavformat needs (libavcodec, libavutil and theirs) keep, for
// the life of the process, what their initialisers allocate. Unloaded with
// libavformat, that would show as leaks nobody can place (their code is gone);
// so they stay in this process, and libavformat alone comes and goes.
void KeepTheLibrariesAvformatNeeds() {
    const std::string format = qn::recorder::DefaultFFmpegFolder() + "/" + FFmpegFileName(FFmpegLibrary::Format);
    const std::set<std::string> before = LoadedObjects();
    void* h = ::dlopen(format.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << ::dlerror();
    for (const std::string& name : LoadedObjects()) {
        if (before.count(name) != 0 || name == format) continue;
        if (::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) ADD_FAILURE() << name;
    }
    ::dlclose(h);
    ASSERT_FALSE(InProcess(format));
}

uint32_t Load(CFFmpegEncoderPro& recorder) {
    return recorder.LoadFFmpeg(L"avformat.dll", L"avcodec.dll", L"avutil.dll");
}

const FFmpegLibrary kAll[] = {FFmpegLibrary::Format, FFmpegLibrary::Codec, FFmpegLibrary::Utility};

// A folder of stand-ins, one copy of its own for each library.
struct StandInFolder {
    explicit StandInFolder(bool codecWithoutSendFrame) {
        for (const FFmpegLibrary library : kAll) {
            const bool lacking = codecWithoutSendFrame && library == FFmpegLibrary::Codec;
            fs::copy_file(lacking ? QN_STANDIN_LACKING : QN_STANDIN, Path(library));
        }
    }
    std::string Path(FFmpegLibrary library) const { return dir.path() + "/" + FFmpegFileName(library); }
    qn::test::TempDir dir{"qn-ffmpeg-standin"};
};

TEST(FFmpegLoading, TheFileNamesAreTheSonamesOfTheHeadersBuiltAgainst) {
    EXPECT_EQ(FFmpegFileName(FFmpegLibrary::Format), "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    EXPECT_EQ(FFmpegFileName(FFmpegLibrary::Codec), "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(FFmpegFileName(FFmpegLibrary::Utility), "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(qn::recorder::DefaultFFmpegFolder().front(), '/');
}

TEST(FFmpegLoading, AFolderWithOnlyAvformatFailsOnAvcodecAndKeepsAvformatUntilUnload) {
    KeepTheLibrariesAvformatNeeds();
    qn::test::TempDir dir("qn-ffmpeg-only-format");
    const std::string format = dir.path() + "/" + FFmpegFileName(FFmpegLibrary::Format);
    fs::create_symlink(qn::recorder::DefaultFFmpegFolder() + "/" + FFmpegFileName(FFmpegLibrary::Format), format);
    CFFmpegEncoderPro recorder(nullptr);
    recorder.SetLibraryFolder(dir.path());
    {
        MessageBoxes boxes;
        EXPECT_EQ(Load(recorder), 0u);
        EXPECT_EQ(boxes.Shown(),
                  std::vector<std::string>{dir.path() + "/" + FFmpegFileName(FFmpegLibrary::Codec) + " failed!"});
    }
    ASSERT_NE(recorder.Libraries(), nullptr);
    EXPECT_NE(recorder.Libraries()->Handle(FFmpegLibrary::Format), nullptr);
    EXPECT_EQ(recorder.Libraries()->Handle(FFmpegLibrary::Codec), nullptr);
    EXPECT_TRUE(InProcess(format));
    EXPECT_EQ(recorder.OpenFile(qn::os::Utf8ToWide(dir.path() + "/x.mpg").c_str()), 0u)
        << "nothing opens on a half loaded recorder";
    EXPECT_FALSE(fs::exists(dir.path() + "/x.mpg"));
    EXPECT_EQ(recorder.UnloadFFmpeg(), 1u);
    EXPECT_FALSE(InProcess(format));
}

TEST(FFmpegLoading, ALibraryLackingAFunctionFailsTheLoadNamingIt) {
    StandInFolder folder(true);
    CFFmpegEncoderPro recorder(nullptr);
    recorder.SetLibraryFolder(folder.dir.path());
    MessageBoxes boxes;
    EXPECT_EQ(Load(recorder), 0u);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::string text = boxes.Shown()[0];
    EXPECT_NE(text.find(folder.Path(FFmpegLibrary::Codec)), std::string::npos) << text;
    EXPECT_NE(text.find("avcodec_send_frame"), std::string::npos) << text;
    EXPECT_FALSE(recorder.Libraries()->Loaded());
    recorder.UnloadFFmpeg();
    for (const FFmpegLibrary library : kAll) EXPECT_FALSE(InProcess(folder.Path(library)));
}

TEST(FFmpegLoading, TwoLoadsHoldOneSetOfHandles) {
    StandInFolder folder(false);
    CFFmpegEncoderPro recorder(nullptr);
    recorder.SetLibraryFolder(folder.dir.path());
    MessageBoxes boxes;
    ASSERT_EQ(Load(recorder), 1u);
    ASSERT_TRUE(recorder.Libraries()->Loaded());
    std::vector<void*> first;
    for (const FFmpegLibrary library : kAll) first.push_back(recorder.Libraries()->Handle(library));
    EXPECT_EQ(recorder.LoadFFmpeg(L"AVFORMAT.DLL", L"AvCodec.dll", L"avutil.DLL"), 1u) << "any case of the names";
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(recorder.Libraries()->Handle(kAll[i]), first[i]);
    EXPECT_TRUE(boxes.Shown().empty());
    // One reference each: a single unload lets them go.
    recorder.UnloadFFmpeg();
    for (const FFmpegLibrary library : kAll) EXPECT_FALSE(InProcess(folder.Path(library))) << FFmpegFileName(library);
    EXPECT_EQ(Load(recorder), 1u) << "loads again after an unload";
    for (const FFmpegLibrary library : kAll) EXPECT_TRUE(InProcess(folder.Path(library)));
}

TEST(FFmpegLoading, OtherNamesAndRelativeFoldersLoadNothing) {
    struct Case {
        const wchar_t* names[3];
        std::string shown;
    };
    const Case cases[] = {
        {{L"evil.dll", L"avcodec.dll", L"avutil.dll"}, "evil.dll failed!"},
        {{L"avformat.dll", L"avutil.dll", L"avutil.dll"}, "avutil.dll failed!"},
        {{L"avformat.dll", L"avcodec.dll", L"../avutil.dll"}, "../avutil.dll failed!"},
        {{L"avformat.dll", nullptr, L"avutil.dll"}, "(none) failed!"},
    };
    for (const Case& c : cases) {
        CFFmpegEncoderPro recorder(nullptr);
        MessageBoxes boxes;
        EXPECT_EQ(recorder.LoadFFmpeg(c.names[0], c.names[1], c.names[2]), 0u) << c.shown;
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.shown});
        EXPECT_EQ(recorder.Libraries(), nullptr);
    }
    CFFmpegEncoderPro recorder(nullptr);
    recorder.SetLibraryFolder("relative/folder");
    MessageBoxes boxes;
    EXPECT_EQ(Load(recorder), 0u);
    EXPECT_EQ(boxes.Shown(),
              std::vector<std::string>{"relative/folder/" + FFmpegFileName(FFmpegLibrary::Format) + " failed!"});
}

}  // namespace
