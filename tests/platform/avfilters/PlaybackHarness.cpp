/*
 * Gives the filter tests just enough of a filter graph to play media. Free functions create
 * filters, list their pins and join them; Sink is a renderer that ends a branch and measures its
 * samples; Harness holds the filters and moves them between states. PlayAll ties these together: a
 * decoder and a sink per chosen pin, pause, run, wait for the sinks to finish, stop, then copies
 * of their records. Samples arrive on streaming threads, so Sink guards its record with lock_.
 * Harness starts filters in reverse order of Add, so they must be added from source to sink.
 */
#include "tests/platform/avfilters/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Runtime.h"
#include "platform/os/Os.h"
#include "tests/support/FrameCode.h"
#include "tests/support/RegisteredModules.h"

namespace qn::av::test {

namespace {

// Only the side effect matters: the environment is registered during static initialisation, before
// the tests run. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kModule =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(QN_REGSVR, {QN_AVFILTERS_MODULE}));

}  // namespace

ComPtr<IBaseFilter> Create(REFCLSID clsid, HRESULT* result) {
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
    if (result != nullptr) {
        *result = hr;
    }
    return filter;
}

// A null filter or a failed enumeration gives an empty list, so callers check for emptiness and
// get no error code. Each entry carries only the first type its pin offers, or a default one if it
// offers none.
std::vector<PinView> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<PinView> pins;
    ComPtr<IEnumPins> e;
    if (filter == nullptr || FAILED(filter->EnumPins(e.Put()))) {
        return pins;
    }
    IPin* pin = nullptr;
    // Compared with S_OK because the end of the list is S_FALSE, which SUCCEEDED would accept.
    while (e->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> held;
        // Takes over the reference counted by Next, so it is released even when the pin is skipped
        // below.
        held.Attach(pin);
        PIN_DIRECTION d{};
        held->QueryDirection(&d);
        if (d != direction) {
            continue;
        }
        PinView v;
        v.pin = held;
        LPWSTR id = nullptr;
        if (SUCCEEDED(held->QueryId(&id))) {
            v.id = id;
            CoTaskMemFree(id);
        }
        ComPtr<IEnumMediaTypes> types;
        AM_MEDIA_TYPE* t = nullptr;
        if (SUCCEEDED(held->EnumMediaTypes(types.Put())) && types->Next(1, &t, nullptr) == S_OK) {
            v.type = *t;
            DeleteMediaType(t);
        }
        pins.push_back(std::move(v));
    }
    return pins;
}

// The call goes to the output pin, which leads the negotiation. A null type leaves the choice to
// the two pins.
HRESULT Connect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (output == nullptr || input == nullptr) {
        return E_POINTER;
    }
    return output->Connect(input, type);
}

HRESULT ConnectFirst(IBaseFilter* up, IBaseFilter* down) {
    auto outs = PinsOf(up, PINDIR_OUTPUT);
    auto ins = PinsOf(down, PINDIR_INPUT);
    if (outs.empty() || ins.empty()) {
        return VFW_E_NOT_FOUND;
    }
    return Connect(outs[0].pin.Get(), ins[0].pin.Get());
}

SourceChain OpenThrough(REFCLSID demuxClsid, const std::string& path) {
    SourceChain c;
    c.source = Create(CLSID_AsyncReader);
    c.demux = Create(demuxClsid);
    if (!c.source || !c.demux) {
        return c;
    }
    ComPtr<IFileSourceFilter> file;
    if (FAILED(c.source->QueryInterface(QN_IID_PPV_ARGS(file.Put())))) {
        return c;
    }
    // The file has to be loaded first, because the source shows no output pin until then. The
    // connected field ends up with the load error or, after a good load, the result of connecting.
    c.connected = file->Load(qn::os::Utf8ToWide(path).c_str(), nullptr);
    if (SUCCEEDED(c.connected)) {
        c.connected = ConnectFirst(c.source.Get(), c.demux.Get());
    }
    return c;
}

// The result first holds the creation code and is replaced by Load's code once the file has been
// tried.
ComPtr<IBaseFilter> LoadSource(REFCLSID clsid, const std::string& path, HRESULT* result) {
    ComPtr<IBaseFilter> f = Create(clsid, result);
    ComPtr<IFileSourceFilter> file;
    if (!f || FAILED(f->QueryInterface(QN_IID_PPV_ARGS(file.Put())))) {
        return nullptr;
    }
    const HRESULT hr = file->Load(qn::os::Utf8ToWide(path).c_str(), nullptr);
    if (result != nullptr) {
        *result = hr;
    }
    return SUCCEEDED(hr) ? f : nullptr;
}

// ------------------------------------------------------------------ sink

Sink::Sink(bool video, bool clocked)
    : CBaseRenderer(GUID_NULL, L"test sink", nullptr, nullptr), video_(video), clocked_(clocked) {}

Sink* Sink::Make(bool video, bool clocked) {
    auto* s = new Sink(video, clocked);
    // A new base-class object starts with a count of 0. This raises it to 1, and the caller adopts
    // that reference with Attach.
    s->NonDelegatingAddRef();
    return s;
}

// Accepts YUY2 video or 16-bit PCM, depending on video_, and notes the format that DoRenderSample
// later uses to interpret the bytes. The last accepted type wins.
HRESULT Sink::CheckMediaType(const CMediaType* type) {
    if (video_) {
        if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_YUY2) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        const BITMAPINFOHEADER* bmi = nullptr;
        if (*type->FormatType() == FORMAT_VideoInfo2 && type->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
            bmi = &reinterpret_cast<const VIDEOINFOHEADER2*>(type->Format())->bmiHeader;
        } else if (*type->FormatType() == FORMAT_VideoInfo && type->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
            bmi = &reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
        } else {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        std::lock_guard<std::mutex> hold(lock_);
        record_.width = bmi->biWidth;
        record_.height = bmi->biHeight;
        return S_OK;
    }
    if (*type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM ||
        type->FormatLength() < sizeof(WAVEFORMATEX)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    WAVEFORMATEX wf;
    std::memcpy(&wf, type->Format(), sizeof(wf));
    // The sample count in DoRenderSample assumes two bytes per sample.
    if (wf.wBitsPerSample != 16) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    std::lock_guard<std::mutex> hold(lock_);
    record_.rate = static_cast<int>(wf.nSamplesPerSec);
    record_.channels = wf.nChannels;
    return S_OK;
}

HRESULT Sink::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    std::lock_guard<std::mutex> hold(lock_);
    if (!video_) {
        // Counts sample frames: 4608 bytes of stereo are 4608 / (2 x 2) = 1152. With no channels
        // known nothing is added, which avoids a division by zero.
        record_.samples += record_.channels > 0 ? length / (2 * record_.channels) : 0;
        if (timed) {
            record_.times.push_back(start);
        }
        return S_OK;
    }
    const int w = record_.width;
    const int h = record_.height;
    // A short buffer is left out entirely, since the code below reads w x h x 2 bytes.
    if (length < w * h * 2) {
        return S_OK;
    }
    const bool large = w >= 64 && h >= 64;
    // Pictures under 64 pixels either way get -1 instead of a number, so numbers and times keep
    // one entry per picture and stay in step.
    record_.numbers.push_back(large ? qn::test::ReadFrameNumber(data, w * 2, 2, w, h) : -1);
    record_.times.push_back(timed ? start : -1);
    if (record_.first.empty()) {
        record_.first.assign(data, data + w * h * 2);
    }
    if (!large) {
        return S_OK;
    }
    double box = 0;
    // The box is centred and starts three quarters down. For 720 x 576 it is 180 x 72 pixels at x
    // 270, y 432. From 64 rows up it ends inside the picture, so dividing by bw x bh gives a true
    // mean.
    const int bw = std::max(16, w / 4) & ~1;
    const int bh = std::max(8, h / 8) & ~1;
    const int bx = (w - bw) / 2;
    const int by = h * 3 / 4;
    for (int y = by; y < by + bh && y < h; ++y) {
        for (int x = bx; x < bx + bw; ++x) {
            box += data[static_cast<size_t>(y) * w * 2 + static_cast<size_t>(x) * 2];
        }
    }
    record_.boxLuma.push_back(box / (bw * bh));
    // Zero means not measured yet, so normally only the first large picture is averaged.
    if (record_.meanLuma == 0) {
        double luma = 0;
        double chroma = 0;
        for (int i = 0; i < w * h * 2; i += 2) {
            luma += data[i];
            // In YUY2 the even bytes are luma and the odd ones chroma. Chroma is taken as the
            // distance from 128, so a grey picture gives 0.
            chroma += std::abs(static_cast<int>(data[i + 1]) - 128);
        }
        record_.meanLuma = luma / (w * h);
        record_.meanChroma = chroma / (w * h);
    }
    return S_OK;
}

HRESULT Sink::ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (clocked_) {
        return CBaseRenderer::ShouldDrawSampleNow(sample, start, end);
    }
    // S_OK asks the base class to render at once, so an unclocked sink plays as fast as data
    // arrives.
    return S_OK;
}

Sink::Record Sink::Snapshot() {
    std::lock_guard<std::mutex> hold(lock_);
    return record_;
}

// ------------------------------------------------------------------ harness

Harness::~Harness() {
    // Must come first, because the pins of a running filter refuse to disconnect.
    Stop();
    for (auto& f : filters_) {
        ComPtr<IEnumPins> e;
        if (SUCCEEDED(f->EnumPins(e.Put()))) {
            IPin* pin = nullptr;
            while (e->Next(1, &pin, nullptr) == S_OK) {
                ComPtr<IPin> held;
                held.Attach(pin);
                held->Disconnect();
            }
        }
        f->SetSyncSource(nullptr);
        // Filters keep no counted reference to their graph, so the pointer to events_ has to be
        // cleared before that member is destroyed.
        f->JoinFilterGraph(nullptr, nullptr);
    }
}

void Harness::Add(IBaseFilter* filter) {
    // Joining makes events_ the filter's graph, which is how WaitComplete gets to see its events.
    filter->JoinFilterGraph(&events_, L"filter");
    filters_.emplace_back(filter);
}

// Reaches only the filters added so far, so it belongs after the last Add.
void Harness::SetClock(IReferenceClock* clock) {
    for (auto& f : filters_) {
        f->SetSyncSource(clock);
    }
}

// Goes from the last filter added to the first, so the sinks are ready before anything upstream
// sends data. A renderer may answer S_FALSE while it waits for its first sample; that is no
// failure, and the result is still S_OK.
HRESULT Harness::Pause() {
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        const HRESULT hr = (*it)->Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT Harness::Run() {
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        const HRESULT hr = (*it)->Run(0);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Unlike Pause and Run it carries on after a failure, so the remaining filters are stopped too,
// and it returns the last error.
HRESULT Harness::Stop() {
    HRESULT result = S_OK;
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
        const HRESULT hr = (*it)->Stop();
        if (FAILED(hr)) {
            result = hr;
        }
    }
    return result;
}

// Each renderer reports its own end, so count should be the number of sinks.
bool Harness::WaitComplete(int count, int ms) {
    return qn::graph::test::WaitUntil([&] { return events_.Count(EC_COMPLETE) >= count; }, ms);
}

// ------------------------------------------------------------------ playing

Played PlayAll(IBaseFilter* demux, REFCLSID videoDecoder, REFCLSID audioDecoder, int audioLimit, bool strict) {
    Played played;
    Harness h;
    h.Add(demux);
    std::vector<ComPtr<Sink>> videoSinks;
    std::vector<ComPtr<Sink>> audioSinks;
    int audios = 0;
    for (const PinView& out : PinsOf(demux, PINDIR_OUTPUT)) {
        // Subpicture pins also have the major type Video, so they are told apart by subtype and
        // kept from the video decoder.
        const bool video = *out.type.Type() == MEDIATYPE_Video && *out.type.Subtype() != MEDIASUBTYPE_DVD_SUBPICTURE;
        const bool audio = *out.type.Type() == MEDIATYPE_Audio;
        const GUID& clsid = video ? videoDecoder : audioDecoder;
        if ((!video && !audio) || clsid == GUID_NULL || (audio && audios >= audioLimit)) {
            continue;
        }
        // Counted before connecting, so an audio pin that the decoder refuses still uses up part
        // of audioLimit.
        audios += audio ? 1 : 0;
        ComPtr<IBaseFilter> decoder = Create(clsid);
        if (!decoder) {
            ADD_FAILURE() << "decoder not created";
            return played;
        }
        auto ins = PinsOf(decoder.Get(), PINDIR_INPUT);
        const HRESULT connected = Connect(out.pin.Get(), ins[0].pin.Get());
        // Without strict, a pin the decoder refuses is left unconnected and gets no sink; with
        // strict it is reported as a failure.
        if (!strict && FAILED(connected)) {
            continue;
        }
        EXPECT_EQ(connected, S_OK);
        h.Add(decoder.Get());
        ComPtr<Sink> sink;
        sink.Attach(Sink::Make(video));
        h.Add(sink->Filter());
        EXPECT_EQ(ConnectFirst(decoder.Get(), sink->Filter()), S_OK);
        (video ? videoSinks : audioSinks).push_back(sink);
    }
    // Only sinks that were made are waited for. With none at all the wait is met at once and
    // complete is true.
    const int sinks = static_cast<int>(videoSinks.size() + audioSinks.size());
    EXPECT_EQ(h.Pause(), S_OK);
    EXPECT_EQ(h.Run(), S_OK);
    played.complete = h.WaitComplete(sinks);
    // Stopped before the snapshots, so the records have stopped growing when they are copied.
    h.Stop();
    for (auto& s : videoSinks) {
        played.video.push_back(s->Snapshot());
    }
    for (auto& s : audioSinks) {
        played.audio.push_back(s->Snapshot());
    }
    return played;
}

}  // namespace qn::av::test
