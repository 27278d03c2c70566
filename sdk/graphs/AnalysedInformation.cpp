// The MPEG analysis entry of a graph and the analysed file information.
#include "sdk/graphs/AnalysedInformation.h"

#include <cstring>
#include <cwctype>
#include <string>

#include "platform/os/Os.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

namespace qn::graphs {

namespace {

// Checks an MPEG file twice, by its time stamps and by opening it in a graph, and reports both in
// one record. The path's extension decides whether the default analysis runs and whether its
// duration is held against the opened one. GetAnalyzedFileInformation drives this: analysis first,
// then one or two opens that fill the same record, with the status cell settled at the end.
constexpr uint32_t kStatusCell = 0;
constexpr uint32_t kHoursCell = 1;
constexpr uint32_t kMinutesCell = 2;
constexpr uint32_t kSecondsCell = 3;
constexpr uint32_t kFramesCell = 4;
constexpr int64_t kSecond = 10000000;

bool AnalysedExtension(const std::wstring& extension) {
    return extension == L"mpg" || extension == L"dat" || extension == L"vob" || extension == L"m2p";
}

// The files whose opened duration is compared with the analysed one.
bool ComparedExtension(const std::wstring& extension) {
    // Leaves out "m2p": such a file is analysed, and a bad code still fails it, but its duration
    // is not compared.
    return extension == L"mpg" || extension == L"dat" || extension == L"vob";
}

// Clears the whole record first, since an attempt that opened the file but disagreed has already
// filled it.
void Fail(GraphFileInformation* info, uint32_t status) {
    std::memset(info, 0, sizeof *info);
    info->cells[kStatusCell] = status;
}

}  // namespace

std::wstring LowerExtension(const wchar_t* path) {
    std::wstring text = path != nullptr ? std::wstring(path) : std::wstring();
    // The last dot counts even inside a folder name: "a.b/clip" gives "b/clip", which matches none
    // of the extensions.
    const size_t dot = text.rfind(L'.');
    if (dot != std::wstring::npos) {
        text.erase(0, dot + 1);
    }
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

bool DurationsAgree(const GraphFileInformation& opened, int64_t analysedDuration) {
    const int64_t frameTime =
        qn::filters::JoinHalves(static_cast<int32_t>(opened.cells[GraphFileInformation::kFrameTimeLow]),
                                static_cast<int32_t>(opened.cells[GraphFileInformation::kFrameTimeHigh]));
    const int64_t seconds = static_cast<int64_t>(opened.cells[kHoursCell]) * 3600 +
                            static_cast<int64_t>(opened.cells[kMinutesCell]) * 60 + opened.cells[kSecondsCell];
    // In 100 ns units: 0:01:10 and 5 frames of 400000 give 700000000 + 2000000 = 702000000.
    const int64_t duration = seconds * kSecond + static_cast<int64_t>(opened.cells[kFramesCell]) * frameTime;
    const int64_t difference = duration > analysedDuration ? duration - analysedDuration : analysedDuration - duration;
    if (difference > kAgreeingDifference) {
        return false;
    }
    // No analysed duration: only an equal one agrees (no division by 0).
    if (analysedDuration == 0) {
        return difference == 0;
    }
    // Short files need this second limit: 5 s opened against 2 s analysed is within 4 s, but the
    // ratio 1.5 fails. Exactly 0.5 still agrees.
    return !(static_cast<double>(difference) / static_cast<double>(analysedDuration) > kAgreeingRatio);
}

uint32_t GetAnalyzedFileInformation(CFilterGraph& graph, const wchar_t* path, uint32_t scanPercent,
                                    GraphFileInformation* info, const MpegAnalysis& analyse) {
    if (info == nullptr) {
        return 0;
    }
    if (path == nullptr) {
        Fail(info, kAnalysedNotOpened);
        return 0;
    }
    const std::wstring extension = LowerExtension(path);
    int64_t analysed = 0;
    // The default analysis also returns 0 for a file it does not handle, so that file goes on to
    // be opened with `analysed` still 0.
    const uint32_t code =
        analyse ? analyse(path, scanPercent, &analysed) : CFilterGraph::AnalyseMpegFile(path, scanPercent, &analysed);
    if (code != 0) {
        Fail(info, code);
        return 0;
    }
    const bool compared = ComparedExtension(extension);
    // One open of the file: 0 when it opened and agrees, else the status.
    auto attempt = [&]() -> uint32_t {
        if (!graph.Open(path)) {
            return kAnalysedNotOpened;
        }
        graph.GetFileInformation(info);
        return !compared || DurationsAgree(*info, analysed) ? 0 : kAnalysedDurationDisagrees;
    };
    uint32_t status = attempt();
    if (status != 0) {
        // After a disagreement the file is still open in the graph, so it is reset before the
        // demultiplexer changes and the file is opened again.
        graph.Reset();
        graph.SetDemultiplexerNumber(1);
        status = attempt();
    }
    if (status != 0) {
        Fail(info, status);
    } else {
        info->cells[kStatusCell] = 0;
    }
    graph.Reset();
    return status == 0 ? 1 : 0;
}

}  // namespace qn::graphs

uint32_t CFilterGraph::AnalyseMpegFile(const wchar_t* path, uint32_t scanPercent, int64_t* duration) {
    if (path == nullptr || !qn::graphs::AnalysedExtension(qn::graphs::LowerExtension(path)) || scanPercent > 100) {
        return 0;
    }
    const std::string extension = qn::os::WideToUtf8(qn::graphs::LowerExtension(path));
    CMpegStreamAnalyser analyser{std::wstring_view(path)};
    int64_t ignored = 0;
    return analyser.AnalyseFile(extension, scanPercent, duration != nullptr ? duration : &ignored);
}
