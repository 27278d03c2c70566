// The MPEG analysis entry (which files are analysed, on real files) and the
// analysed file information over an analysis graph object of the test's own:
// its Open is scripted attempt by attempt (opens or not, at which duration),
// adds a filter as an open would and records the demultiplexer number it
// opened with; the analysis is scripted through the seam.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/graphs/AnalysedInformation.h"
#include "sdk/graphs/TimeCode.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/graphs/ScriptedFilter.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;
using qn::graphs::GetAnalyzedFileInformation;
using qn::graphs::kAnalysedDurationDisagrees;
using qn::graphs::kAnalysedNotOpened;

namespace {

constexpr int64_t kNoOpen = -1;  // an attempt that fails

// An analysis graph whose opens follow a script.
class ScriptedOpens final : public CFilterGraph {
public:
    ScriptedOpens() : CFilterGraph(0, 0) {}

    BOOL Open(const wchar_t*) override {
        demuxAtOpen.push_back(m_nDemuxNumber);
        ComPtr<IBaseFilter> source;
        source.Attach(static_cast<IBaseFilter*>(ScriptedFilter::Create({})));
        AddFilter(source.Get(), L"scripted source");
        m_pSourceFilter = source;
        const size_t attempt = demuxAtOpen.size() - 1;
        if (attempt >= durations.size() || durations[attempt] == kNoOpen) {
            return 0;
        }
        // The record as an open writes it.
        const MediaTimeCode length = qn::graphs::UnitsToTimeCode(durations[attempt], kFrameTime);
        m_FileInfo = GraphFileInformation{};
        m_FileInfo.cells[0] = 77;  // not the status: the analysed form writes it
        m_FileInfo.cells[1] = length.hours;
        m_FileInfo.cells[2] = length.minutes;
        m_FileInfo.cells[3] = length.seconds;
        m_FileInfo.cells[4] = length.frames;
        m_FileInfo.cells[6] = 9;
        SetAverageFrameTime(kFrameTime);
        m_FileInfo.cells[20] = m_nDemuxNumber;
        m_llDuration = durations[attempt];
        m_bOpened = 1;
        return 1;
    }

    int FiltersHeld() {
        ComPtr<IEnumFilters> filters;
        if (GetGraph() == nullptr || FAILED(GetGraph()->EnumFilters(filters.Put()))) {
            return -1;
        }
        int n = 0;
        ComPtr<IBaseFilter> filter;
        while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
            ++n;
        }
        return n;
    }

    std::vector<int64_t> durations;  // of each attempt; kNoOpen: it fails
    std::vector<uint32_t> demuxAtOpen;
};

struct AnalysedCase {
    const char* name;
    const wchar_t* path;
    uint32_t analysis;  // the analyser's status
    int64_t analysed;   // its duration
    std::vector<int64_t> opens;
    uint32_t result;
    uint32_t status;
    std::vector<uint32_t> demuxAtOpen;
};

const AnalysedCase kCases[] = {
    // A WMV is not analysed (the entry gives 0) and its duration not compared.
    {"WmvOpens", L"/clips/news.wmv", 0, 0, {65 * kSecond}, 1, 0, {0}},
    {"MpgApartRetriesThenFails",
     L"/clips/a.mpg",
     0,
     60 * kSecond,
     {65 * kSecond, 65 * kSecond},
     0,
     kAnalysedDurationDisagrees,
     {0, 1}},
    {"MpgWithinFourSeconds", L"/clips/a.mpg", 0, 60 * kSecond, {63 * kSecond}, 1, 0, {0}},
    {"UpperCaseIsCompared",
     L"/clips/A.MPG",
     0,
     60 * kSecond,
     {65 * kSecond, 65 * kSecond},
     0,
     kAnalysedDurationDisagrees,
     {0, 1}},
    {"RetryAgrees", L"/clips/a.vob", 0, 60 * kSecond, {70 * kSecond, 61 * kSecond}, 1, 0, {0, 1}},
    {"RatioAboveOneHalf",
     L"/clips/a.dat",
     0,
     6 * kSecond,
     {95 * kSecond / 10, 95 * kSecond / 10},
     0,
     kAnalysedDurationDisagrees,
     {0, 1}},
    {"M2pIsNotCompared", L"/clips/a.m2p", 0, 60 * kSecond, {65 * kSecond}, 1, 0, {0}},
    {"AnalysisFailure", L"/clips/a.mpg", 0x1002, 0, {60 * kSecond}, 0, 0x1002, {}},
    {"OpensInNeitherAttempt", L"/clips/a.vob", 0, 60 * kSecond, {kNoOpen, kNoOpen}, 0, kAnalysedNotOpened, {0, 1}},
    {"RetryOpens", L"/clips/a.dat", 0, 60 * kSecond, {kNoOpen, 60 * kSecond}, 1, 0, {0, 1}},
    {"NoAnalysedDurationAgreesWithNone", L"/clips/a.mpg", 0, 0, {0}, 1, 0, {0}},
    {"NoAnalysedDurationAgainstTwoSeconds",
     L"/clips/a.mpg",
     0,
     0,
     {2 * kSecond, 2 * kSecond},
     0,
     kAnalysedDurationDisagrees,
     {0, 1}},
};

class AnalysedInformation : public ::testing::TestWithParam<AnalysedCase> {};

TEST_P(AnalysedInformation, ReportsTheOpenedRecordOrWhyNot) {
    const AnalysedCase& c = GetParam();
    OnThread([&] {
        ScriptedOpens graph;
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        graph.durations = c.opens;
        int analyses = 0;
        std::wstring analysedPath;
        auto analyse = [&](const wchar_t* path, uint32_t percent, int64_t* duration) -> uint32_t {
            ++analyses;
            analysedPath = path;
            EXPECT_EQ(percent, 40u);
            *duration = c.analysed;
            return c.analysis;
        };
        GraphFileInformation info;
        std::memset(&info, 0xAB, sizeof info);

        EXPECT_EQ(GetAnalyzedFileInformation(graph, c.path, 40, &info, analyse), c.result);
        EXPECT_EQ(analyses, 1);
        EXPECT_EQ(analysedPath, c.path);
        EXPECT_EQ(info.cells[0], c.status);
        EXPECT_EQ(graph.demuxAtOpen, c.demuxAtOpen);
        if (c.result == 1) {
            // The opened record, with the status word written.
            EXPECT_EQ(info.cells[6], 9u);
            EXPECT_EQ(info.cells[20], c.demuxAtOpen.back());
        } else {
            for (uint32_t cell = 1; cell < GraphFileInformation::kCells; ++cell) {
                EXPECT_EQ(info.cells[cell], 0u) << "cell " << cell;
            }
        }
        EXPECT_EQ(graph.FiltersHeld(), 0);
        EXPECT_EQ(graph.GetFileInformation(&info), 0);  // nothing stays open
        graph.Close();
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysedInformation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysedInformationRetry, TheSecondDemultiplexerStaysAfterARetry) {
    OnThread([] {
        ScriptedOpens graph;
        ASSERT_EQ(graph.Init(0, 0, 0), 1);
        graph.durations = {kNoOpen, 60 * kSecond, 60 * kSecond};
        auto analyse = [](const wchar_t*, uint32_t, int64_t* duration) -> uint32_t {
            *duration = 60 * kSecond;
            return 0;
        };
        GraphFileInformation info;
        EXPECT_EQ(GetAnalyzedFileInformation(graph, L"a.mpg", 100, &info, analyse), 1);
        EXPECT_EQ(GetAnalyzedFileInformation(graph, L"b.mpg", 100, &info, analyse), 1);
        EXPECT_EQ(graph.demuxAtOpen, (std::vector<uint32_t>{0, 1, 1}));
        graph.Close();
    });
}

// ------------------------------------------------------------------ the analysis entry

TEST(AnalyseMpegFile, OnlyMpegExtensionsAreAnalysed) {
    qn::test::TempDir folder("qn-analyse");
    const struct {
        const char* name;
        uint32_t percent;
        uint32_t status;  // of a file that is not there
    } kCases[] = {
        {"missing.mpg", 100, kAnalysisCannotOpen},
        {"missing.MPG", 100, kAnalysisCannotOpen},
        {"missing.Dat", 0, kAnalysisCannotOpen},
        {"missing.vob", 50, kAnalysisCannotOpen},
        {"missing.m2p", 100, kAnalysisCannotOpen},
        {"mpg", 100, kAnalysisCannotOpen},
        {"missing.mpg", 101, 0},
        {"missing.mpeg", 100, 0},
        {"missing.avi", 100, 0},
        {"missing.mpg.avi", 100, 0},
        {"missing", 100, 0},
    };
    for (const auto& c : kCases) {
        // A name without a dot is its own extension, so that row has no folder.
        const std::string name = std::string(c.name) == "mpg" ? c.name : folder.path() + "/" + c.name;
        const std::wstring path = qn::os::Utf8ToWide(name);
        int64_t duration = -7;
        EXPECT_EQ(CFilterGraph::AnalyseMpegFile(path.c_str(), c.percent, &duration), c.status)
            << c.name << " " << c.percent;
        if (c.status == 0) {
            EXPECT_EQ(duration, -7) << c.name << ": not analysed";
        }
    }
}

TEST(AnalyseMpegFile, AProgramStreamPassesWithItsDuration) {
    const std::wstring path = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::ProgramStream20s));
    int64_t duration = 0;
    EXPECT_EQ(CFilterGraph::AnalyseMpegFile(path.c_str(), 100, &duration), 0u);
    // The span of its time stamps: within a second of its 20 s.
    EXPECT_NEAR(static_cast<double>(duration), 20.0 * kSecond, 1.0 * kSecond);
}

}  // namespace
