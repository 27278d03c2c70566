/*
 * Makes numbered pictures and tone frames, pushes them into a writer and steps the filters through
 * their states by hand. A PushSource describes its stream once, in Type, and its PushPin offers
 * that type, sizes the buffers to match and fills one sample per call on the streaming thread. The
 * pin's atomic counter is the state shared with the tests, which read it to follow progress and
 * reset it to start over. Recording keeps the filters in the order they were added and changes
 * their states in that order, so MakeChain adds the writer before the sources that push into it.
 */
#include "tests/platform/avfilters/recording/RecordingFixture.h"

#include <vector>

#include "platform/avfilters/recording/AsfWriter.h"
#include "platform/avfilters/recording/AviMux.h"
#include "platform/avfilters/recording/FileWriter.h"
#include "platform/avfilters/recording/MpegEncoder.h"
#include "tests/support/FrameCode.h"
#include "tests/support/MediaFixtures.h"

namespace qn::rec::test {

namespace {

constexpr CLSID kPushSourceClass = Guid("{5E0B7C41-2D9A-4F63-8B1E-6C3A9D2F7E10}");

// YUY2 takes two bytes a pixel, and each row is rounded up to a multiple of four bytes: 720 x 576
// gives 1440 * 576 = 829,440.
long ImageBytes(int width, int height) { return ((width * 2 + 3) & ~3) * height; }

}  // namespace

PushPin::PushPin(PushSource* source, HRESULT* result)
    : CSourceStream(L"push pin", result, source, L"Out"), source_(source) {}

HRESULT PushPin::GetMediaType(CMediaType* type) {
    *type = source_->Type();
    return S_OK;
}

HRESULT PushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const PushSettings& s = source_->Settings();
    request->cBuffers = 3;
    request->cbBuffer = s.video ? ImageBytes(s.width, s.height) : kAudioFrameBytes;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    // An allocator may succeed and still grant smaller buffers. That counts as a failure, because
    // FillBuffer writes a whole picture or audio frame without checking the size.
    return FAILED(hr) ? hr : actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT PushPin::FillBuffer(IMediaSample* sample) {
    const PushSettings& s = source_->Settings();
    const int n = filled.load();
    // S_FALSE tells the base class to end the stream, so exactly s.frames samples are sent,
    // numbered from 0.
    if (n >= s.frames) {
        return S_FALSE;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (s.video) {
        qn::test::FillYuy2Frame(data, s.width, s.height, n);
        sample->SetActualDataLength(ImageBytes(s.width, s.height));
    } else {
        // The tone starts at the sample position of frame n, so it runs on without a jump: frame 2
        // begins at sample 3840.
        qn::test::FillTone(reinterpret_cast<int16_t*>(data), kSamplesPerFrame, 2, 48000,
                           static_cast<int64_t>(n) * kSamplesPerFrame);
        sample->SetActualDataLength(kAudioFrameBytes);
    }
    // Only the stated length changes; the buffer has been filled whole by now. This is how a test
    // sends samples shorter than their type promises.
    if (s.bytes > 0) {
        sample->SetActualDataLength(s.bytes);
    }
    // Each sample ends where the next one starts. Frame 25 starts 25 * 400000 = 10,000,000 units
    // of 100 ns, one second, after kCardTime.
    REFERENCE_TIME start = kCardTime + n * kFrameTime;
    REFERENCE_TIME end = start + kFrameTime;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    // Counted once the sample is filled, before it is delivered, so a reader of the counter may be
    // ahead of what the writer has received.
    filled = n + 1;
    return S_OK;
}

PushSource::PushSource(const PushSettings& settings)
    : CSource(L"push source", nullptr, kPushSourceClass), settings_(settings) {
    HRESULT hr = S_OK;
    // The base class adds the pin to its source and the source deletes it, so pin_ is only a
    // borrowed pointer.
    pin_ = new PushPin(this, &hr);
}

CMediaType PushSource::Type() const {
    if (!settings_.video) {
        CMediaType type = qn::graph::test::AudioType();
        type.SetSampleSize(kAudioFrameBytes);
        return type;
    }
    CMediaType type = qn::graph::test::VideoType(MEDIASUBTYPE_YUY2);
    // The size is written into the type's own format block. The image size must agree with
    // ImageBytes, which also sets the buffer size and the sample length.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
    info->bmiHeader.biWidth = settings_.width;
    info->bmiHeader.biHeight = settings_.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biSizeImage = ImageBytes(settings_.width, settings_.height);
    type.SetSampleSize(ImageBytes(settings_.width, settings_.height));
    return type;
}

Recording::~Recording() {
    // The streaming threads have to end first, and pins refuse to disconnect while their filter is
    // not stopped.
    Stop();
    // Connected pins hold their peers' filters: every side lets go first, as
    // a graph does when it removes its filters.
    for (CBaseFilter* f : filters_) {
        for (int i = 0; i < f->GetPinCount(); ++i) {
            f->GetPin(i)->Disconnect();
        }
    }
    for (CBaseFilter* f : filters_) {
        // The filter forgets the graph while graph_ still exists, then loses the reference taken
        // in AddFilter.
        f->JoinFilterGraph(nullptr, nullptr);
        f->NonDelegatingRelease();
    }
}

void Recording::AddFilter(CBaseFilter* filter, const wchar_t* name) {
    filter->NonDelegatingAddRef();
    filters_.push_back(filter);
    filter->JoinFilterGraph(&graph_, name);
}

HRESULT Recording::Connect(CBaseFilter* up, int upPin, CBaseFilter* down, int downPin) {
    return qn::graph::test::ConnectFilters(up, upPin, down, downPin);
}

// Stops at the first failure and leaves the filters before it paused; Stop brings them back.
HRESULT Recording::Pause() {
    for (CBaseFilter* f : filters_) {
        const HRESULT hr = f->Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT Recording::Run() {
    for (CBaseFilter* f : filters_) {
        const HRESULT hr = f->Run(0);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

::testing::AssertionResult Recording::RecordToTheEnd() {
    HRESULT hr = Pause();
    if (hr == S_OK) {
        hr = Run();
    }
    if (hr != S_OK) {
        return ::testing::AssertionFailure() << "state change: " << std::hex << hr;
    }
    // The filters are stopped whether or not the event came, so a caller finds the recording ended
    // before it reads the file.
    const bool complete = graph_.WaitForEvent(EC_COMPLETE, 60000);
    Stop();
    if (!complete) {
        return ::testing::AssertionFailure() << "no EC_COMPLETE";
    }
    return ::testing::AssertionSuccess();
}

void Recording::Stop() {
    for (CBaseFilter* f : filters_) {
        f->Stop();
    }
}

std::string OutputPath(const std::string& name) { return qn::test::MediaFixtureFolder() + "/" + name; }

Chain MakeChain(Recording& recording, WriterKind kind, const PushSettings& video, const PushSettings& audio) {
    Chain c;
    CBaseFilter* inputs = nullptr;
    // Video has to connect first: the multiplexer shows its second input, pin 1, only once pin 0
    // is taken.
    int videoPin = 0;
    int audioPin = 1;
    switch (kind) {
        case WriterKind::Avi: {
            auto* file = recording.Add(new FileWriter(), L"FileWriter");
            auto* mux = recording.Add(new AviMux(), L"AVI Mux");
            c.writer = file;
            c.sink = file;
            inputs = mux;
            break;
        }
        case WriterKind::Mpeg: {
            auto* encoder = recording.Add(new MpegEncoder(false), L"Mpeg Encoder");
            c.writer = encoder;
            c.sink = encoder;
            inputs = encoder;
            break;
        }
        case WriterKind::Asf: {
            auto* asf = recording.Add(new AsfWriter(), L"WM Asf Writer");
            c.writer = asf;
            c.sink = asf;
            inputs = asf;
            break;
        }
    }
    c.video = recording.Add(new PushSource(video), L"video");
    c.audio = recording.Add(new PushSource(audio), L"audio");
    EXPECT_EQ(Recording::Connect(c.video, 0, inputs, videoPin), S_OK);
    EXPECT_EQ(Recording::Connect(c.audio, 0, inputs, audioPin), S_OK);
    // With both inputs taken the multiplexer's output is pin 2. Before the first connection it was
    // pin 1, so this step comes last.
    if (kind == WriterKind::Avi) {
        EXPECT_EQ(Recording::Connect(inputs, 2, c.writer, 0), S_OK);
    }
    return c;
}

// The names become part of test names and file names, so they must differ from each other and hold
// only letters and digits.
std::string KindName(WriterKind kind) {
    switch (kind) {
        case WriterKind::Avi:
            return "Avi";
        case WriterKind::Mpeg:
            return "Mpeg";
        case WriterKind::Asf:
            return "Asf";
    }
    return "Unknown";
}

}  // namespace qn::rec::test
