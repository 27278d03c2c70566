// The push sources over a scripted recorder: the types they offer and take,
// their sizes, and what a fill makes of the recorded frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <mutex>
#include <vector>

#include "filters/pushsource/PushSource.h"
#include "imaging/core/ImagePrimitives.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/Allocator.h"
#include "tests/filters/ScriptedExchange.h"
#include "tests/platform/graph/ToyFilters.h"

using namespace qn::filters;
using namespace qn::filters::test;
using qn::com::ComPtr;

namespace {

// Recorded frames: each fetch answers 0 for the next `gaps` asks, then writes
// a frame of `fill` bytes (a gradient for video) and the next stamp.
class Recorder final : public ExchangeScript {
public:
    uint32_t RecorderGetOneVideoFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        return Answer(frame, bytes, true);
    }
    uint32_t RecorderGetOneAudioFrame(MediaFrame* frame, uint32_t bytes, uint32_t) override {
        return Answer(frame, bytes, false);
    }
    std::mutex mutex;
    int gaps = 0;
    int frames = -1;  // frames to give before answering 0 for ever; -1: no end
    int waitMs = 0;   // how long an empty answer waits first (the SDK's wait)
    int asks = 0;
    std::vector<uint32_t> byteCounts;
    REFERENCE_TIME next = 123456789;

private:
    uint32_t Answer(MediaFrame* frame, uint32_t bytes, bool video) {
        std::unique_lock<std::mutex> lock(mutex);
        ++asks;
        byteCounts.push_back(bytes);
        if (gaps > 0 || frames == 0) {
            gaps = gaps > 0 ? gaps - 1 : 0;
            const int wait = waitMs;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            return 0;
        }
        if (frames > 0) --frames;
        auto* data = static_cast<uint8_t*>(frame->data);
        const uint32_t n = video ? 829440u : bytes;
        for (uint32_t i = 0; i < n; ++i) data[i] = video ? static_cast<uint8_t>((i / 1440) + (i % 1440) / 8) : 7;
        frame->time = next;
        next += 400000;
        return 1;
    }
};

// A source over the scripted exchange, held through its filter interface.
template <class Source>
struct Made {
    ComPtr<IBaseFilter> filter;
    Source* source = nullptr;
    Source* operator->() const { return source; }
};

template <class Source>
Made<Source> Make() {
    HRESULT hr = S_OK;
    CUnknown* made = Source::CreateInstance(nullptr, &hr, ScriptedExchange());
    EXPECT_EQ(hr, S_OK);
    Made<Source> m;
    EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, m.filter.PutVoid()), S_OK);
    m.source = static_cast<Source*>(made);
    return m;
}

// A committed allocator of one buffer of the pin's decided size.
ComPtr<IMemAllocator> Decide(CPushPin* pin, HRESULT* decided) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CMemAllocator::Create(allocator.Put()), S_OK);
    ALLOCATOR_PROPERTIES request{};
    *decided = pin->DecideBufferSize(allocator.Get(), &request);
    if (SUCCEEDED(*decided)) {
        EXPECT_EQ(allocator->Commit(), S_OK);
    }
    return allocator;
}

TEST(PushSources, OfferTheRecordersOwnFormats) {
    auto video = Make<CVideoPushSource>();
    auto audio = Make<CAudioPushSource>();
    CMediaType type;
    EXPECT_EQ(video->Pin()->GetMediaType(-1, &type), E_INVALIDARG);
    EXPECT_EQ(audio->Pin()->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(type.FormatLength(), 0u);  // untouched

    ASSERT_EQ(video->Pin()->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_YUY2);
    ASSERT_EQ(type.FormatLength(), 1128u);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    EXPECT_EQ(info->AvgTimePerFrame, 400000);
    EXPECT_EQ(info->bmiHeader.biWidth, 720);
    EXPECT_EQ(info->bmiHeader.biHeight, 576);
    EXPECT_EQ(info->bmiHeader.biBitCount, 16);
    EXPECT_EQ(info->bmiHeader.biCompression, 0x32595559u);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 829440u);
    EXPECT_EQ(type.GetSampleSize(), 829440u);

    ASSERT_EQ(audio->Pin()->GetMediaType(0, &type), S_OK);
    ASSERT_EQ(type.FormatLength(), 18u);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    EXPECT_EQ(wave->wFormatTag, 1);
    EXPECT_EQ(wave->nChannels, 2);
    EXPECT_EQ(wave->nSamplesPerSec, 48000u);
    EXPECT_EQ(wave->nAvgBytesPerSec, 192000u);
    EXPECT_EQ(wave->nBlockAlign, 4);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    EXPECT_EQ(wave->cbSize, 0);
    EXPECT_EQ(type.GetSampleSize(), 7680u);
    EXPECT_EQ(audio->Pin()->CheckMediaType(&type), S_OK);
    // 44.1 kHz is not what the recorder delivers.
    reinterpret_cast<WAVEFORMATEX*>(type.Format())->nSamplesPerSec = 44100;
    EXPECT_EQ(audio->Pin()->CheckMediaType(&type), E_INVALIDARG);
}

TEST(PushSources, TheVideoSizeIsBoundedAndNamesTheOfferedType) {
    auto video = Make<CVideoPushSource>();
    CMediaType at720;
    ASSERT_EQ(video->Pin()->GetMediaType(0, &at720), S_OK);
    EXPECT_EQ(video->SetFrameSize(1921, 1080), 1u);
    EXPECT_EQ(video->SetFrameSize(1920, 1081), 1u);
    EXPECT_EQ(video->SetFrameSize(0, 576), 1u);
    EXPECT_EQ(video->SetFrameSize(1920, 1080), 0u);
    CMediaType type;
    ASSERT_EQ(video->Pin()->GetMediaType(0, &type), S_OK);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    EXPECT_EQ(info->bmiHeader.biWidth, 1920);
    EXPECT_EQ(info->bmiHeader.biHeight, 1080);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 4147200u);
    EXPECT_EQ(video->Pin()->CheckMediaType(&type), S_OK);
    EXPECT_EQ(video->Pin()->CheckMediaType(&at720), E_INVALIDARG);  // another size
    EXPECT_EQ(video->Pin()->SetMediaType(&at720), E_INVALIDARG);
    // A type without a format block is refused as unexpected.
    CMediaType bare(&MEDIATYPE_Video);
    bare.SetSubtype(&MEDIASUBTYPE_YUY2);
    EXPECT_EQ(video->Pin()->CheckMediaType(&bare), E_INVALIDARG);
    EXPECT_EQ(video->Pin()->SetMediaType(&bare), E_UNEXPECTED);
}

// Grants buffers of at most 4,096 bytes.
class SmallAllocator final : public CMemAllocator {
public:
    SmallAllocator() : CMemAllocator(L"small allocator", nullptr, &made_) {}
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        ALLOCATOR_PROPERTIES smaller = *request;
        smaller.cbBuffer = std::min<LONG>(smaller.cbBuffer, 4096);
        return CMemAllocator::SetProperties(&smaller, actual);
    }

private:
    HRESULT made_ = S_OK;
};

TEST(PushSources, ASmallerGrantThanTheSampleFails) {
    auto audio = Make<CAudioPushSource>();
    auto* small = new SmallAllocator;
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(small->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.PutVoid()), S_OK);
    ALLOCATOR_PROPERTIES request{};
    EXPECT_EQ(audio->Pin()->DecideBufferSize(allocator.Get(), &request), E_FAIL);
    EXPECT_EQ(audio->Pin()->AgreedBytes(), 0u);
    EXPECT_EQ(audio->Pin()->DecideBufferSize(nullptr, &request), E_POINTER);
}

TEST(PushSources, AFillWaitsOutTheGapsAndStampsTheRecordedTime) {
    Recorder recorder;
    ScopedScript scoped(recorder);
    auto audio = Make<CAudioPushSource>();
    ASSERT_EQ(audio->SetCardIndex(1), 0u);
    HRESULT decided = E_FAIL;
    ComPtr<IMemAllocator> allocator = Decide(audio->Pin(), &decided);
    ASSERT_EQ(decided, S_OK);
    EXPECT_EQ(audio->Pin()->AgreedBytes(), 7680u);
    recorder.gaps = 3;
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(audio->Pin()->FillBuffer(sample.Get()), S_OK);
    EXPECT_EQ(recorder.asks, 4);  // one sample for three empty answers and a frame
    for (uint32_t bytes : recorder.byteCounts) EXPECT_EQ(bytes, 7680u);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    ASSERT_EQ(sample->GetTime(&start, &end), S_OK);
    EXPECT_EQ(start, 123456789);
    EXPECT_EQ(end, 123456789 + 400000);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 7680);
    sample.Reset();
    allocator->Decommit();
}

TEST(PushSources, AtAnotherSizeTheFrameIsScaledIntoTheSample) {
    Recorder recorder;
    ScopedScript scoped(recorder);
    auto video = Make<CVideoPushSource>();
    ASSERT_EQ(video->SetFrameSize(360, 288), 0u);
    CMediaType type;
    ASSERT_EQ(video->Pin()->GetMediaType(0, &type), S_OK);
    ASSERT_EQ(video->Pin()->SetMediaType(&type), S_OK);
    HRESULT decided = E_FAIL;
    ComPtr<IMemAllocator> allocator = Decide(video->Pin(), &decided);
    ASSERT_EQ(decided, S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(video->Pin()->FillBuffer(sample.Get()), S_OK);
    EXPECT_EQ(recorder.byteCounts.at(0), 829440u);  // the SDK refuses less
    // The same frame through the primitives.
    std::vector<uint8_t> frame(829440);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / 1440) + (i % 1440) / 8);
    std::vector<uint8_t> expected(720 * 288);
    qn::imaging::ResizeYuyvImage(frame.data(), 720, 576, 1440, 0, 0, 720, 576, expected.data(), 720, 360, 288, 0.5, 0.5,
                                 qn::imaging::kInterpLinear);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 720 * 288);
    EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
    sample.Reset();
    allocator->Decommit();
}

// The video source streaming into a toy renderer that draws every sample at
// once, in a graph of its own; stopped and taken apart at the end.
struct Streaming {
    Made<CVideoPushSource>& video;
    ComPtr<qn::graph::test::ToyRenderer> renderer;
    qn::graph::test::EventGraph graph;

    explicit Streaming(Made<CVideoPushSource>& source) : video(source) {
        qn::graph::test::RendererSettings settings;
        settings.drawNow = S_OK;
        renderer.Attach(qn::graph::test::ToyRenderer::Create(settings));
        video->JoinFilterGraph(&graph, L"video push source");
        renderer->JoinFilterGraph(&graph, L"renderer");
    }
    void Run() {
        ASSERT_EQ(qn::graph::test::ConnectFilters(video.source, 0, renderer.Get(), 0), S_OK);
        ASSERT_EQ(renderer->Run(0), S_OK);
        ASSERT_EQ(video->Run(0), S_OK);
    }
    ~Streaming() {
        video->Stop();
        renderer->Stop();
        video->Pin()->Disconnect();
        renderer->InputPin()->Disconnect();
        video->JoinFilterGraph(nullptr, nullptr);
        renderer->JoinFilterGraph(nullptr, nullptr);
    }
};

// Through a renderer: a recorder that stops giving frames makes no sample
// more, and a Stop while the fill waits returns within one SDK wait.
TEST(PushSourcesRunning, NoFrameGivesNoSampleAndStopEndsTheWait) {
    Recorder recorder;
    recorder.frames = 2;
    recorder.waitMs = 300;
    ScopedScript scoped(recorder);
    auto video = Make<CVideoPushSource>();
    Streaming streaming(video);
    ASSERT_NO_FATAL_FAILURE(streaming.Run());
    auto& renderer = streaming.renderer;
    ASSERT_TRUE(renderer->WaitRendered(2));
    // The fill is asking again and again meanwhile.
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            if (recorder.asks >= 4) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(renderer->Rendered().size(), 2u);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(video->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300 + 100 + 400));
    renderer->Stop();
    EXPECT_EQ(renderer->Rendered().size(), 2u);
    // At the recorded size every ask names the agreed buffer size.
    EXPECT_EQ(video->Pin()->AgreedBytes(), 829440u);
    std::lock_guard<std::mutex> lock(recorder.mutex);
    for (uint32_t bytes : recorder.byteCounts) EXPECT_EQ(bytes, 829440u);
}

// Settings changed from two threads while the video source streams at
// 360x288: the connection keeps filling at its own size (a sample of the
// size set meanwhile would overrun the buffer), and no setting waits for a
// fill.
TEST(PushSourcesRunning, SettingsChangeWhileStreaming) {
    Recorder recorder;
    recorder.waitMs = 20;
    recorder.gaps = 1 << 30;  // a fill mostly waits, asking again
    ScopedScript scoped(recorder);
    auto video = Make<CVideoPushSource>();
    ASSERT_EQ(video->SetFrameSize(360, 288), 0u);
    Streaming streaming(video);
    ASSERT_NO_FATAL_FAILURE(streaming.Run());
    auto& renderer = streaming.renderer;
    std::atomic<bool> done{false};
    std::atomic<int> settingsMade{0};
    std::thread sizes([&] {
        static constexpr uint32_t kSizes[][2] = {{1920, 1080}, {720, 576}, {360, 288}, {1921, 1}};
        for (int i = 0; !done.load(); ++i) {
            const auto* size = kSizes[i % 4];
            const auto before = std::chrono::steady_clock::now();
            video->SetFrameSize(size[0], size[1]);
            // A fill waits 20 ms an answer; a setting never waits for it.
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
            CMediaType offered;
            EXPECT_EQ(video->Pin()->GetMediaType(0, &offered), S_OK);
            settingsMade.fetch_add(1);
            std::this_thread::yield();
        }
    });
    std::thread others([&] {
        for (int i = 0; !done.load(); ++i) {
            video->SetCardIndex(i % 2);
            video->SetReservedValue1(i);
            video->SetReservedValue2(-i);
            video->Reserved(static_cast<uint32_t>(i), 0);
            std::this_thread::yield();
        }
    });
    // Frames come now and then, between the settings.
    for (int k = 1; k <= 6; ++k) {
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.gaps = 0;
            recorder.frames = 1;
        }
        EXPECT_TRUE(renderer->WaitRendered(static_cast<std::size_t>(k)));
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.gaps = 1 << 30;
    }
    for (int i = 0; i < 5000 && settingsMade.load() < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done.store(true);
    sizes.join();
    others.join();
    EXPECT_GE(settingsMade.load(), 50);
    EXPECT_EQ(video->Stop(), S_OK);
    renderer->Stop();
    EXPECT_GE(renderer->Rendered().size(), 6u);
}

}  // namespace
