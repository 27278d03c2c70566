// The analysed file information: an MPEG file's time stamps checked by the
// stream analyser, then the file opened in an analysis graph and its duration
// compared with the analysed one (once more with the second demultiplexer when
// the first attempt fails). The media graph manager calls it on its analysis
// graph, which holds no file between calls.
#pragma once

#include <cstdint>
#include <functional>

#include "sdk/graphs/FilterGraph.h"

namespace qn::graphs {

// Status words of the analysed information beside the analyser's own codes.
inline constexpr uint32_t kAnalysedNotOpened = 4104;          // 0x1008: the file did not open
inline constexpr uint32_t kAnalysedDurationDisagrees = 4105;  // 0x1009: opened and analysed durations apart
// The largest difference of the two durations that still agrees (4 s), and
// the largest ratio of it to the analysed duration.
inline constexpr int64_t kAgreeingDifference = 40000000;
inline constexpr double kAgreeingRatio = 0.5;

// How the analysed information reaches the analyser: the status code of the
// analysis (0 good) and the analysed duration (100 ns).
using MpegAnalysis = std::function<uint32_t(const wchar_t* path, uint32_t scanPercent, int64_t* duration)>;

// Analyses the file (`analyse`, CFilterGraph::AnalyseMpegFile by default),
// opens it in `graph` and fills `info` with its record and status 0: 1. On
// failure `info` is cleared and its status word (cell 0) says why: the
// analysis code, kAnalysedNotOpened or kAnalysedDurationDisagrees; 0. Only
// "mpg", "dat" and "vob" files have their durations compared. Once a retry
// has happened the graph keeps demultiplexer number 1. The graph is reset
// before the call returns, except after a failed analysis (nothing opened).
uint32_t GetAnalyzedFileInformation(CFilterGraph& graph, const wchar_t* path, uint32_t scanPercent,
                                    GraphFileInformation* info, const MpegAnalysis& analyse = {});

// Whether the opened file's record agrees with the analysed duration.
bool DurationsAgree(const GraphFileInformation& opened, int64_t analysedDuration);

// The extension after the path's last "." in lower case (the whole path when
// it has none).
std::wstring LowerExtension(const wchar_t* path);

}  // namespace qn::graphs
