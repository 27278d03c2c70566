/*
 * Fills the function table in two stages: Load opens the libraries in enum order, one handle
 * apiece, and Resolve then looks up each listed function in its own library. Load can be called
 * again after a failure and goes on with the handles still null. complete_ is set only when the
 * whole table resolved, and from then on Load returns at once.
 */
#include "sdk/graphs/recorder/FFmpegLibraries.h"

#include <string>

namespace qn::recorder {

namespace {

// Each stem ends in the dot that the major version follows, so a major of N gives
// "libavformat.so.N". The order of both arrays must match the FFmpegLibrary values that index
// them.
const char* const kStems[kFFmpegLibraries] = {"libavformat.so.", "libavcodec.so.", "libavutil.so."};
const int kMajors[kFFmpegLibraries] = {LIBAVFORMAT_VERSION_MAJOR, LIBAVCODEC_VERSION_MAJOR, LIBAVUTIL_VERSION_MAJOR};

void ShowFailure(const std::string& text) { qn::os::MessageBoxW(qn::os::Utf8ToWide(text).c_str(), nullptr); }

}  // namespace

std::string FFmpegFileName(FFmpegLibrary library) {
    const int i = static_cast<int>(library);
    return kStems[i] + std::to_string(kMajors[i]);
}

std::string DefaultFFmpegFolder() { return QN_FFMPEG_LIBDIR; }

FFmpegLibraries::~FFmpegLibraries() {
    for (qn::os::ModuleHandle& h : handles_) {
        if (h != nullptr) qn::os::FreeModule(h);
        h = nullptr;
    }
}

std::string FFmpegLibraries::Path(FFmpegLibrary library) const {
    const std::string file = FFmpegFileName(library);
    if (folder_.empty()) return file;
    return folder_.back() == '/' ? folder_ + file : folder_ + "/" + file;
}

bool FFmpegLibraries::Load() {
    if (complete_) return true;
    for (int i = 0; i < kFFmpegLibraries; ++i) {
        if (handles_[i] != nullptr) continue;
        const std::string path = Path(static_cast<FFmpegLibrary>(i));
        // By its full path only: a relative folder is refused like a missing file.
        handles_[i] = qn::os::LoadModuleFile(path);
        if (handles_[i] == nullptr) {
            ShowFailure(path + " failed!");
            return false;
        }
    }
    complete_ = Resolve();
    return complete_;
}

bool FFmpegLibraries::Resolve() {
    // Filled locally and copied to api_ only at the end, so a missing function never leaves a
    // half-filled table in the member.
    FFmpegApi api;
#define QN_FFMPEG_RESOLVE(library, name)                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(                                         \
        qn::os::GetModuleExport(handles_[static_cast<int>(FFmpegLibrary::library)], #name)); \
    if (api.name == nullptr) {                                                               \
        ShowFailure(Path(FFmpegLibrary::library) + " has no " #name ", failed!");            \
        return false;                                                                        \
    }
    QN_FFMPEG_FUNCTIONS(QN_FFMPEG_RESOLVE)
#undef QN_FFMPEG_RESOLVE
    api_ = api;
    return true;
}

}  // namespace qn::recorder
