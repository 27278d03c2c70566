// Opening a media file into a playback graph (CFilterGraph::Open, with the
// playback filters and the test renderers) against opening the same file
// with libavformat alone (open and stream information), per fixture format,
// as the median of 20 runs and their ratio (goal: at most 2.0 for the MPEG-2
// program stream and MP4). The split of Open's time: the probe (file source
// loaded, its subtype read), the demultiplexer opened behind it, and the
// rest (decoders, renderers and connections) as the difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/imaging/BenchRatio.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/FilterGraph.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempRegistry.h"

namespace {

using qn::com::ComPtr;
using qn::test::MediaFixture;

class Environment {
public:
    static Environment& Get() {
        static Environment e;
        return e;
    }
    const std::string& Error() const { return error_; }

private:
    Environment() {
        for (const char* module : {QN_AVFILTERS_MODULE, QN_TEST_RENDERERS_MODULE}) {
            qn::test::Subprocess tool(QN_REGSVR, {module});
            if (tool.Wait(60000) != 0) {
                error_ = std::string("qn-regsvr could not register ") + module;
            }
        }
    }
    qn::com::test::TempRegistry registry_;
    std::string error_;
};

std::string PathOf(MediaFixture fixture) {
    static_cast<void>(Environment::Get());
    return qn::test::MediaFixturePath(fixture);
}

const MediaFixture kFixtures[] = {MediaFixture::Mpeg2Program420, MediaFixture::Mp4, MediaFixture::AviDv,
                                  MediaFixture::Mpeg1System, MediaFixture::Wmv};

void BM_Libavformat(benchmark::State& state) {
    const std::string path = PathOf(kFixtures[state.range(0)]);
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0 ||
            avformat_find_stream_info(context, nullptr) < 0) {
            state.SkipWithError("libavformat cannot open the file");
            avformat_close_input(&context);
            break;
        }
        benchmark::DoNotOptimize(context->duration);
        avformat_close_input(&context);
    }
}

void BM_Open(benchmark::State& state) {
    if (!Environment::Get().Error().empty()) {
        state.SkipWithError(Environment::Get().Error().c_str());
        return;
    }
    const std::wstring path = qn::os::Utf8ToWide(PathOf(kFixtures[state.range(0)]));
    CFilterGraph graph(0, 0);
    if (!graph.Init(0, 0, 0)) {
        state.SkipWithError("no graph");
        return;
    }
    for (auto _ : state) {
        if (!graph.Open(path.c_str())) {
            state.SkipWithError("the open failed");
            break;
        }
        state.PauseTiming();
        graph.Reset();  // what the next open would do first, outside the measure
        state.ResumeTiming();
    }
    graph.Close();
}

// The file source loaded and its subtype read, as Open's first step.
void BM_OpenProbe(benchmark::State& state) {
    const std::wstring path = qn::os::Utf8ToWide(PathOf(kFixtures[state.range(0)]));
    CFilterGraph graph(0, 0);
    graph.Init(0, 0, 0);
    for (auto _ : state) {
        ComPtr<IBaseFilter> source;
        ComPtr<IFileSourceFilter> file;
        LPOLESTR name = nullptr;
        AM_MEDIA_TYPE type{};
        if (graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", source.Put()) != S_OK ||
            source.As(&file) != S_OK || file->Load(path.c_str(), nullptr) != S_OK ||
            file->GetCurFile(&name, &type) != S_OK) {
            state.SkipWithError("the file source failed");
            break;
        }
        CoTaskMemFree(name);
        FreeMediaType(type);
        state.PauseTiming();
        graph.RemoveAllFilters();
        state.ResumeTiming();
    }
    graph.Close();
}

// The probe and the demultiplexer of the format connected behind the source
// (for the self-loading readers of MP4 and WMV: the reader loaded).
void BM_OpenDemultiplexer(benchmark::State& state) {
    const MediaFixture fixture = kFixtures[state.range(0)];
    const std::wstring path = qn::os::Utf8ToWide(PathOf(fixture));
    const CLSID* demux = nullptr;
    bool loads = false;
    switch (fixture) {
        case MediaFixture::Mpeg2Program420:
            demux = &CLSID_ElecardMpegDemultiplexer;
            break;
        case MediaFixture::Mpeg1System:
            demux = &CLSID_QuarnelMpegDemultiplexer;
            break;
        case MediaFixture::AviDv:
            demux = &CLSID_AviSplitter;
            break;
        case MediaFixture::Mp4:
            demux = &CLSID_ContainerSource;
            loads = true;
            break;
        default:
            demux = &CLSID_AsfReader;
            loads = true;
            break;
    }
    CFilterGraph graph(0, 0);
    graph.Init(0, 0, 0);
    for (auto _ : state) {
        ComPtr<IBaseFilter> source;
        ComPtr<IFileSourceFilter> file;
        ComPtr<IBaseFilter> splitter;
        bool ok = graph.AddFilterByCLSID(CLSID_AsyncReader, L"AsyncReader", source.Put()) == S_OK &&
                  source.As(&file) == S_OK && file->Load(path.c_str(), nullptr) == S_OK;
        if (ok && loads) {
            graph.RemoveFilter(source.Get());
            ComPtr<IFileSourceFilter> reader;
            ok = graph.AddFilterByCLSID(*demux, L"Reader", splitter.Put()) == S_OK && splitter.As(&reader) == S_OK &&
                 reader->Load(path.c_str(), nullptr) == S_OK;
        } else if (ok) {
            ok = graph.AddFilterByCLSID(*demux, L"Demultiplexer", splitter.Put()) == S_OK &&
                 graph.ConnectFilters(source.Get(), splitter.Get()) == S_OK;
        }
        if (!ok) {
            state.SkipWithError("the demultiplexer failed");
            break;
        }
        state.PauseTiming();
        graph.RemoveAllFilters();
        state.ResumeTiming();
    }
    graph.Close();
}

void FixtureArguments(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < static_cast<int>(std::size(kFixtures)); ++i) {
        b->Arg(i);
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(20)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_Libavformat)->Apply(FixtureArguments);
BENCHMARK(BM_Open)->Apply(FixtureArguments);
BENCHMARK(BM_OpenProbe)->Apply(FixtureArguments);
BENCHMARK(BM_OpenDemultiplexer)->Apply(FixtureArguments);
// Arguments: 0 MPEG-2 program stream, 1 MP4, 2 AVI (DV), 3 MPEG-1 system
// stream, 4 WMV. The names are the repeated runs' (their median counts);
// on a busy machine the CPU-time lines say more than the wall-time ones.
QN_BENCH_RATIO(BM_Open / 0 / repeats : 20 / real_time, BM_Libavformat / 0 / repeats : 20 / real_time);
QN_BENCH_RATIO_CPU(BM_Open / 0 / repeats : 20 / real_time, BM_Libavformat / 0 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenProbe / 0 / repeats : 20 / real_time, BM_Open / 0 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenDemultiplexer / 0 / repeats : 20 / real_time, BM_Open / 0 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_Open / 1 / repeats : 20 / real_time, BM_Libavformat / 1 / repeats : 20 / real_time);
QN_BENCH_RATIO_CPU(BM_Open / 1 / repeats : 20 / real_time, BM_Libavformat / 1 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenProbe / 1 / repeats : 20 / real_time, BM_Open / 1 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenDemultiplexer / 1 / repeats : 20 / real_time, BM_Open / 1 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_Open / 2 / repeats : 20 / real_time, BM_Libavformat / 2 / repeats : 20 / real_time);
QN_BENCH_RATIO_CPU(BM_Open / 2 / repeats : 20 / real_time, BM_Libavformat / 2 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenProbe / 2 / repeats : 20 / real_time, BM_Open / 2 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenDemultiplexer / 2 / repeats : 20 / real_time, BM_Open / 2 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_Open / 3 / repeats : 20 / real_time, BM_Libavformat / 3 / repeats : 20 / real_time);
QN_BENCH_RATIO_CPU(BM_Open / 3 / repeats : 20 / real_time, BM_Libavformat / 3 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenProbe / 3 / repeats : 20 / real_time, BM_Open / 3 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenDemultiplexer / 3 / repeats : 20 / real_time, BM_Open / 3 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_Open / 4 / repeats : 20 / real_time, BM_Libavformat / 4 / repeats : 20 / real_time);
QN_BENCH_RATIO_CPU(BM_Open / 4 / repeats : 20 / real_time, BM_Libavformat / 4 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenProbe / 4 / repeats : 20 / real_time, BM_Open / 4 / repeats : 20 / real_time);
QN_BENCH_RATIO(BM_OpenDemultiplexer / 4 / repeats : 20 / real_time, BM_Open / 4 / repeats : 20 / real_time);
