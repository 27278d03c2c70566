// The module of the test push sources (TestPushSources.h): one source base
// that keeps the journal and the frame count, a video and an audio source on
// it with the kit's push-source interfaces, and the factory table that serves
// them under the push sources' class ids.
#include "tests/support/graphs/TestPushSources.h"

#include <atomic>
#include <mutex>

#include "filters/interfaces/PrivateInterfaces.h"
#include "platform/com/ModuleEntry.h"
#include "platform/graph/Graph.h"
#include "platform/graph/Source.h"
#include "tests/support/FrameCode.h"
#include "tests/support/graphs/TestModuleParts.h"

namespace qn::graphs::test {

namespace {

// In 100 ns units, so 400000 is 40 ms, or 25 frames a second. The audio source uses the same step
// because 1,920 samples at 48 kHz also last 40 ms.
constexpr REFERENCE_TIME kFrameTime = 400000;
constexpr int kAudioRate = 48000;
// Four bytes per sample frame (two channels of 16 bits), so 1,920 x 4 = 7,680 bytes a buffer.
constexpr long kAudioFrameBytes = kTestPushAudioSamples * 4;

// Declared ahead because pin and source refer to each other. The pin's bodies come after the
// source class, as they call into it.
class TestPushSource;

// The single output pin. It keeps no streaming state of its own: format, picture size and next
// frame number are all asked of the source, so the test steers the pin through the source.
class TestPushPin final : public CSourceStream {
public:
    TestPushPin(TestPushSource* source, HRESULT* result);
    using CSourceStream::GetMediaType;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    TestPushSource* source_;
};

// Holds what the test's calls and the streaming thread share. The private-interface calls write
// the journal and size, the pin reads the size and advances the count, and the probe reads the
// results back.
class TestPushSource : public CSource, public ITestPushProbe {
public:
    TestPushSource(REFCLSID clsid, bool video, HRESULT* result)
        : CSource(video ? L"test video push source" : L"test audio push source", nullptr, clsid, result),
          video_(video) {
        // The base constructor of the pin enters it in the source's pin list, so it needs no
        // delete here. A failure lands in the same `result`, on which MakeTestObject deletes the
        // whole filter.
        pin_ = new TestPushPin(this, result);
    }

    void STDMETHODCALLTYPE Calls(std::vector<std::string>* calls) override {
        std::lock_guard<std::mutex> hold(lock_);
        *calls = calls_;
    }
    void STDMETHODCALLTYPE SetFrames(int frames) override { frames_ = frames; }
    int STDMETHODCALLTYPE Sent() override { return sent_.load(); }

    bool Video() const { return video_; }
    // Both values are read under one lock, so a SetFrameSize running meanwhile can't yield a new
    // width with an old height.
    void Size(int* width, int* height) {
        std::lock_guard<std::mutex> hold(lock_);
        *width = width_;
        *height = height_;
    }
    // The next frame's number, or -1 after the last.
    int Next() {
        // Only looks at the count; Filled moves it on. With 100 frames set, counts 0 to 99 give
        // their own number and 100 gives -1. The count is not reset, so a later run goes on from
        // where the last one stopped.
        const int n = sent_.load();
        return n < frames_.load() ? n : -1;
    }
    void Filled() { ++sent_; }

protected:
    // Second step of the interface lookup: TestPushFilter tests its private interface first, then
    // this tests the probe and leaves the rest to CSource.
    HRESULT Probe(REFIID riid, void** object) {
        if (riid == IID_ITestPushProbe) {
            return GetInterface(static_cast<ITestPushProbe*>(this), object);
        }
        return CSource::NonDelegatingQueryInterface(riid, object);
    }
    // Journals a call and gives the 0 that the private-interface methods return.
    uint32_t Note(const std::string& call) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(call);
        return 0;
    }
    // Journal entry and size change under one lock. The new size reaches types and buffer sizes
    // asked for from now on, not a connection already made.
    uint32_t NoteSize(uint32_t width, uint32_t height) {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(Call("SetFrameSize", width, height));
        width_ = static_cast<int>(width);
        height_ = static_cast<int>(height);
        return 0;
    }

private:
    const bool video_;
    TestPushPin* pin_ = nullptr;  // owned through the base's pin list
    // Guards calls_, width_ and height_. The two counters are atomic instead, as the streaming
    // thread reads them for each frame.
    std::mutex lock_;
    std::vector<std::string> calls_;
    int width_ = 720;
    int height_ = 576;
    std::atomic<int> frames_{kTestPushFrames};
    std::atomic<int> sent_{0};
};

// YUY2 takes two bytes a pixel with no row padding: 720 x 576 gives 829,440.
long PictureBytes(int width, int height) { return static_cast<long>(width) * 2 * height; }

TestPushPin::TestPushPin(TestPushSource* source, HRESULT* result)
    : CSourceStream(L"test push pin", result, source, L"Out"), source_(source) {}

// Offers one type, built from the source's kind and its present size. The format block comes from
// AllocFormatBuffer, so it belongs to `type`.
HRESULT TestPushPin::GetMediaType(CMediaType* type) {
    type->InitMediaType();
    if (!source_->Video()) {
        type->SetType(&MEDIATYPE_Audio);
        type->SetSubtype(&MEDIASUBTYPE_PCM);
        type->SetFormatType(&FORMAT_WaveFormatEx);
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(type->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        if (wave == nullptr) {
            return E_OUTOFMEMORY;
        }
        *wave = WAVEFORMATEX{};
        wave->wFormatTag = WAVE_FORMAT_PCM;
        wave->nChannels = 2;
        wave->nSamplesPerSec = kAudioRate;
        wave->wBitsPerSample = 16;
        // Two channels of two bytes make a block of 4, hence 48,000 x 4 = 192,000 bytes a second.
        // These fields must change together with kAudioFrameBytes.
        wave->nBlockAlign = 4;
        wave->nAvgBytesPerSec = kAudioRate * 4;
        type->SetSampleSize(kAudioFrameBytes);
        return S_OK;
    }
    int width = 0;
    int height = 0;
    source_->Size(&width, &height);
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_YUY2);
    type->SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) {
        return E_OUTOFMEMORY;
    }
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = kFrameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    // For a FOURCC subtype such as YUY2, the first GUID field is the FOURCC itself, which is what
    // biCompression holds.
    info->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(PictureBytes(width, height));
    type->SetSampleSize(info->bmiHeader.biSizeImage);
    return S_OK;
}

// Asks for three buffers of one whole frame each. An allocator may grant other values than
// requested, so success alone isn't enough: a smaller granted buffer fails the connection, since
// FillBuffer writes a full frame.
HRESULT TestPushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    int width = 0;
    int height = 0;
    source_->Size(&width, &height);
    request->cBuffers = 3;
    request->cbBuffer = source_->Video() ? PictureBytes(width, height) : kAudioFrameBytes;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    return FAILED(hr) ? hr : actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TestPushPin::FillBuffer(IMediaSample* sample) {
    const int n = source_->Next();
    if (n < 0) {
        // S_FALSE makes the base's streaming loop send end of stream and stop asking for frames.
        return S_FALSE;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (source_->Video()) {
        // The size of the connection, which a later SetFrameSize does not change.
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(CurrentMediaType().Format());
        const int width = info->bmiHeader.biWidth;
        const int height = info->bmiHeader.biHeight;
        qn::test::FillYuy2Frame(data, width, height, n);
        sample->SetActualDataLength(PictureBytes(width, height));
    } else {
        // The last argument is the position in the tone, so it runs on unbroken across buffers:
        // frame 3 begins at sample 5,760.
        qn::test::FillTone(reinterpret_cast<int16_t*>(data), kTestPushAudioSamples, 2, kAudioRate,
                           static_cast<int64_t>(n) * kTestPushAudioSamples);
        sample->SetActualDataLength(kAudioFrameBytes);
    }
    // Frame 2 runs from 800,000 to 1,200,000; each end equals the next start, leaving no gaps.
    REFERENCE_TIME start = n * kFrameTime;
    REFERENCE_TIME end = start + kFrameTime;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    // Counted once the sample is complete but before the base delivers it, so Sent can be one
    // ahead of what has arrived downstream.
    source_->Filled();
    return S_OK;
}

// A test source answering one of the push sources' private interfaces, whose
// first four methods the two share.
template <class Interface>
class TestPushFilter : public TestPushSource, public Interface {
public:
    TestPushFilter(REFCLSID clsid, bool video, HRESULT* result) : TestPushSource(clsid, video, result) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        // The interface id follows from the template argument, so one body serves both sources.
        if (riid == qn::com::IidOf<Interface>()) {
            return GetInterface(static_cast<Interface*>(this), object);
        }
        return Probe(riid, object);
    }
    uint32_t STDMETHODCALLTYPE SetCardIndex(int32_t card) override { return Note(Call("SetCardIndex", card)); }
    uint32_t STDMETHODCALLTYPE SetReservedValue1(int32_t value) override {
        return Note(Call("SetReservedValue1", value));
    }
    uint32_t STDMETHODCALLTYPE SetReservedValue2(int32_t value) override {
        return Note(Call("SetReservedValue2", value));
    }
    uint32_t STDMETHODCALLTYPE Reserved(uint32_t first, uint32_t second) override {
        return Note(Call("Reserved", first, second));
    }
};

class TestVideoPushSource final : public TestPushFilter<IQuarnelVideoPushSource> {
public:
    explicit TestVideoPushSource(HRESULT* result) : TestPushFilter(CLSID_QuarnelVideoPushSource, true, result) {}
    // The one method beyond the shared four, which only the video interface has.
    uint32_t STDMETHODCALLTYPE SetFrameSize(uint32_t width, uint32_t height) override {
        return NoteSize(width, height);
    }
};

class TestAudioPushSource final : public TestPushFilter<IQuarnelAudioPushSource> {
public:
    explicit TestAudioPushSource(HRESULT* result) : TestPushFilter(CLSID_QuarnelAudioPushSource, false, result) {}
};

// Maps each class id to its creation function; both sources are thus made with aggregation
// refused.
const qn::com::FactoryEntry kFactories[] = {
    {L"QNVQ8K VideoPushSource Filter", &CLSID_QuarnelVideoPushSource, &MakeTestObject<TestVideoPushSource>, nullptr},
    {L"QNVQ8K AudioPushSource Filter", &CLSID_QuarnelAudioPushSource, &MakeTestObject<TestAudioPushSource>, nullptr},
};

}  // namespace

}  // namespace qn::graphs::test

QN_COM_MODULE(qn::graphs::test::kFactories);
