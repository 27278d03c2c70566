// Decoding through the playback filters against the ffmpeg command line: a
// 10 s 1920x1080 H.264 file (MP4) and a 10 s 720x576 MPEG-2 program stream,
// written at start-up, each played in a graph of the graph manager (the
// demultiplexer and the decoder the playback graphs use for them) into a null
// renderer that takes the YUY2 pictures as fast as they come, against
// `ffmpeg -i FILE -pix_fmt yuyv422 -f null -`. Both use their default decoder threads; each timing is the
// whole run, from building the graph (or starting the program) to its end.
// The null renderer checks that every picture arrived, in order, at its time.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "bench/imaging/BenchRatio.h"
#include "platform/com/ComPtr.h"
#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/com/Runtime.h"
#include "platform/graph/Graph.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempRegistry.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

using qn::com::ComPtr;

constexpr double kSeconds = 10.0;
constexpr int kFrameRate = 25;
constexpr int kFrames = static_cast<int>(kSeconds * kFrameRate);
constexpr REFERENCE_TIME kFrameTime = 10000000 / kFrameRate;
constexpr int kPlayTimeoutMs = 120000;

// ------------------------------------------------------------------ the files

struct BenchFile {
    std::string path;
    const CLSID* demux = nullptr;  // reads the file itself, or behind the file source
    bool demuxLoads = false;
    const CLSID* decoder = nullptr;
    std::string error;  // why the file is missing
};

qn::test::MuxRecipe Recipe(const std::string& muxer, AVCodecID codec, int width, int height) {
    qn::test::MuxRecipe m;
    m.muxer = muxer;
    m.seconds = kSeconds;
    m.frameRate = kFrameRate;
    m.hasVideo = true;
    m.video.codec = codec;
    m.video.width = width;
    m.video.height = height;
    m.video.moving = true;
    return m;
}

// The module registered in a registry of the benchmark's own, and the files,
// made once.
class Environment {
public:
    static Environment& Get() {
        static Environment e;
        return e;
    }

    const BenchFile& H264() const { return h264_; }
    const BenchFile& Mpeg2() const { return mpeg2_; }
    const std::string& RegistrationError() const { return registration_; }

private:
    Environment() {
        qn::test::Subprocess tool(QN_REGSVR, {QN_AVFILTERS_MODULE});
        if (tool.Wait(60000) != 0) {
            registration_ = "qn-regsvr could not register the playback filters";
        }
        if (qn::graph::RegisterManagerClasses() != S_OK) {
            registration_ = "the graph manager's classes did not register";
        }
        // Broadcast H.264 as a contribution encoder might send it.
        qn::test::MuxRecipe h264 = Recipe("mp4", AV_CODEC_ID_H264, 1920, 1080);
        h264.video.encoder = "libx264";
        h264.video.gop = 50;
        h264.video.options = {{"preset", "veryfast"}, {"crf", "21"}};
        h264_.demux = &CLSID_ContainerSource;
        h264_.demuxLoads = true;
        h264_.decoder = &CLSID_H264Decoder;
        Write(h264, "h264-1080.mp4", &h264_);
        // MPEG-2 as DVDs and SD playout carry it.
        qn::test::MuxRecipe mpeg2 = Recipe("vob", AV_CODEC_ID_MPEG2VIDEO, 720, 576);
        mpeg2.video.bitRate = 8000000;
        mpeg2.video.maxBFrames = 2;
        mpeg2_.demux = &CLSID_ElecardMpegDemultiplexer;
        mpeg2_.decoder = &CLSID_QuarnelMpegVideoDecoder;
        Write(mpeg2, "mpeg2-576.mpg", &mpeg2_);
    }

    void Write(const qn::test::MuxRecipe& recipe, const std::string& name, BenchFile* file) {
        const std::string path = folder_.path() + "/" + name;
        if (qn::test::WriteMuxRecipe(recipe, path, &file->error)) {
            file->path = path;
        }
    }

    qn::com::test::TempRegistry registry_;
    qn::test::TempDir folder_{"qn-bench-decode"};
    std::string registration_;
    BenchFile h264_;
    BenchFile mpeg2_;
};

// ------------------------------------------------------------------ null renderer

// Takes YUY2 pictures at once and checks them: numbered in order from 0, each
// at its frame's time.
class NullVideoRenderer final : public CBaseRenderer {
public:
    static NullVideoRenderer* Make() {
        auto* r = new NullVideoRenderer();
        r->NonDelegatingAddRef();
        return r;
    }

    HRESULT CheckMediaType(const CMediaType* type) override {
        int width = 0;
        int height = 0;
        REFERENCE_TIME frame = 0;
        if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_YUY2 ||
            !qn::av::filters::VideoGeometry(*type, &width, &height, &frame)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        std::lock_guard<std::mutex> hold(lock_);
        width_ = width;
        height_ = height;
        return S_OK;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        std::lock_guard<std::mutex> hold(lock_);
        const int expected = pictures_++;
        if (data == nullptr || sample->GetActualDataLength() < width_ * height_ * 2) {
            Fault("a picture short of its size");
        } else if (qn::test::ReadFrameNumber(data, width_ * 2, 2, width_, height_) != expected) {
            Fault("picture " + std::to_string(expected) + " out of order");
        }
        if (!timed || start != expected * kFrameTime) {
            Fault("picture " + std::to_string(expected) + " not at its time");
        }
        return S_OK;
    }

    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }

    int Pictures() {
        std::lock_guard<std::mutex> hold(lock_);
        return pictures_;
    }
    std::string FirstFault() {
        std::lock_guard<std::mutex> hold(lock_);
        return fault_;
    }

private:
    NullVideoRenderer() : CBaseRenderer(GUID_NULL, L"null video renderer", nullptr, nullptr) {}
    void Fault(const std::string& what) {
        if (fault_.empty()) {
            fault_ = what;
        }
    }

    std::mutex lock_;
    int width_ = 0;
    int height_ = 0;
    int pictures_ = 0;
    std::string fault_;
};

ComPtr<IBaseFilter> Make(REFCLSID clsid) {
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
    return filter;
}

// The first pin of a direction whose first type has the major type (any major type when null).
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* major = nullptr) {
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Put()))) {
        return nullptr;
    }
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> held;
        held.Attach(pin);
        PIN_DIRECTION d{};
        held->QueryDirection(&d);
        if (d != direction) {
            continue;
        }
        if (major == nullptr) {
            return held;
        }
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* type = nullptr;
        if (SUCCEEDED(held->EnumMediaTypes(types.Put())) && types->Next(1, &type, nullptr) == S_OK) {
            const bool match = type->majortype == *major;
            DeleteMediaType(type);
            if (match) {
                return held;
            }
        }
    }
    return nullptr;
}

// A graph of the file's demultiplexer (behind the file source when it does not
// read the file itself), its decoder and the null renderer.
std::string Build(const BenchFile& file, IGraphBuilder* builder, IBaseFilter* renderer) {
    const std::wstring path(file.path.begin(), file.path.end());
    ComPtr<IBaseFilter> demux = Make(*file.demux);
    ComPtr<IBaseFilter> decoder = Make(*file.decoder);
    if (!demux || !decoder) {
        return "the playback filters are not registered";
    }
    if (FAILED(builder->AddFilter(demux.Get(), L"demultiplexer")) ||
        FAILED(builder->AddFilter(decoder.Get(), L"decoder")) ||
        FAILED(builder->AddFilter(renderer, L"Video Renderer"))) {
        return "a filter did not join the graph";
    }
    if (file.demuxLoads) {
        ComPtr<IFileSourceFilter> load;
        if (FAILED(demux->QueryInterface(QN_IID_PPV_ARGS(load.Put()))) || FAILED(load->Load(path.c_str(), nullptr))) {
            return "the demultiplexer did not open the file";
        }
    } else {
        ComPtr<IBaseFilter> source;
        if (FAILED(builder->AddSourceFilter(path.c_str(), L"file source", source.Put())) ||
            FAILED(builder->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(),
                                          PinOf(demux.Get(), PINDIR_INPUT).Get(), nullptr))) {
            return "the demultiplexer did not take the file";
        }
    }
    if (FAILED(builder->ConnectDirect(PinOf(demux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video).Get(),
                                      PinOf(decoder.Get(), PINDIR_INPUT).Get(), nullptr))) {
        return "the decoder did not take the video";
    }
    if (FAILED(builder->ConnectDirect(PinOf(decoder.Get(), PINDIR_OUTPUT).Get(), PinOf(renderer, PINDIR_INPUT).Get(),
                                      nullptr))) {
        return "the renderer did not take the pictures";
    }
    return {};
}

// One run of the file through a new graph; empty, or what went wrong.
std::string PlayOnce(const BenchFile& file) {
    ComPtr<IGraphBuilder> builder;
    if (FAILED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, builder.PutVoid()))) {
        return "no graph manager";
    }
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEventEx> events;
    ComPtr<IMediaFilter> filter;
    if (FAILED(builder.As(&control)) || FAILED(builder.As(&events)) || FAILED(builder.As(&filter))) {
        return "the graph lacks its control interfaces";
    }
    ComPtr<NullVideoRenderer> renderer;
    renderer.Attach(NullVideoRenderer::Make());
    const std::string built = Build(file, builder.Get(), renderer.Get());
    if (!built.empty()) {
        return built;
    }
    filter->SetSyncSource(nullptr);
    if (FAILED(control->Run())) {
        return "the graph did not run";
    }
    LONG code = 0;
    const HRESULT waited = events->WaitForCompletion(kPlayTimeoutMs, &code);
    control->Stop();
    if (FAILED(waited) || code != EC_COMPLETE) {
        return "the graph did not complete";
    }
    if (renderer->Pictures() != kFrames) {
        return std::to_string(renderer->Pictures()) + " of " + std::to_string(kFrames) + " pictures";
    }
    return renderer->FirstFault();
}

void Ours(benchmark::State& state, const BenchFile& file) {
    const Environment& env = Environment::Get();
    if (!env.RegistrationError().empty()) {
        state.SkipWithError(env.RegistrationError().c_str());
        return;
    }
    if (file.path.empty()) {
        state.SkipWithError(("no file: " + file.error).c_str());
        return;
    }
    for (auto _ : state) {
        const std::string fault = PlayOnce(file);
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void Ffmpeg(benchmark::State& state, const BenchFile& file) {
    if (file.path.empty()) {
        state.SkipWithError(("no file: " + file.error).c_str());
        return;
    }
    for (auto _ : state) {
        qn::test::Subprocess ffmpeg("/usr/bin/ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                                        file.path, "-pix_fmt", "yuyv422", "-f", "null", "-"});
        if (!ffmpeg.started() || ffmpeg.Wait(kPlayTimeoutMs) != 0) {
            state.SkipWithError("the ffmpeg program did not decode the file (is it installed?)");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_OurDecodeH264Hd(benchmark::State& s) { Ours(s, Environment::Get().H264()); }
void BM_FfmpegDecodeH264Hd(benchmark::State& s) { Ffmpeg(s, Environment::Get().H264()); }
void BM_OurDecodeMpeg2Sd(benchmark::State& s) { Ours(s, Environment::Get().Mpeg2()); }
void BM_FfmpegDecodeMpeg2Sd(benchmark::State& s) { Ffmpeg(s, Environment::Get().Mpeg2()); }

}  // namespace

BENCHMARK(BM_OurDecodeH264Hd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegDecodeH264Hd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OurDecodeMpeg2Sd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegDecodeMpeg2Sd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The names as the library reports runs of a fixed count in real time.
QN_BENCH_RATIO(BM_OurDecodeH264Hd / iterations : 3 / real_time, BM_FfmpegDecodeH264Hd / iterations : 3 / real_time);
QN_BENCH_RATIO(BM_OurDecodeMpeg2Sd / iterations : 3 / real_time, BM_FfmpegDecodeMpeg2Sd / iterations : 3 / real_time);
