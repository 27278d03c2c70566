// Small filters on the graph base classes for the tests: a push source with a
// worker, a source the test pushes by hand, a transform that gives a chosen
// number of outputs per input, a renderer that records what it renders, and
// a graph that only takes events.
//
// Samples carry their number in their first 4 bytes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/graph/Graph.h"

namespace qn::graph::test {

inline constexpr CLSID CLSID_ToySource = Guid("{3F8D2C1A-6B7E-4E21-9C55-0A1B2C3D4E01}");
inline constexpr CLSID CLSID_ToyTransform = Guid("{3F8D2C1A-6B7E-4E21-9C55-0A1B2C3D4E02}");
inline constexpr CLSID CLSID_ToyRenderer = Guid("{3F8D2C1A-6B7E-4E21-9C55-0A1B2C3D4E03}");
inline constexpr CLSID CLSID_ManualSource = Guid("{3F8D2C1A-6B7E-4E21-9C55-0A1B2C3D4E04}");
inline constexpr IID IID_IToyRendererProbe = Guid("{3F8D2C1A-6B7E-4E21-9C55-0A1B2C3D4E05}");

inline constexpr REFERENCE_TIME kFrame = 400000;
inline constexpr LONG kSampleBytes = 64;

// A video type of a subtype with a VIDEOINFOHEADER.
CMediaType VideoType(const GUID& subtype);
CMediaType AudioType();

// A pin's types by position: E_INVALIDARG below 0, VFW_S_NO_MORE_ITEMS past the end.
HRESULT TypeAt(const std::vector<CMediaType>& types, int position, CMediaType* type);

// The sample's number (its first 4 bytes), -1 for an empty sample.
int SampleNumber(IMediaSample* sample);
void WriteSampleNumber(IMediaSample* sample, int number);

// Waits up to `ms` for a condition that nothing signals, looking every millisecond.
template <class Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    for (int waited = 0; !pred(); ++waited) {
        if (waited >= ms) {
            return false;
        }
        qn::os::Sleep(1);
    }
    return true;
}

// Waits up to `ms` for a condition, checking it as things change.
class Signal {
public:
    void Notify();
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }
    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// A graph that records the events its filters send. Owned by the test (its
// count does not delete it).
class EventGraph final : public IFilterGraph, public IMediaEventSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    int Count(LONG code);
    bool WaitForEvent(LONG code, int ms = 5000);
    // The parameters of the first event of that code.
    LONG_PTR Param1Of(LONG code);
    LONG_PTR Param2Of(LONG code);
    ULONG Refs() const { return refs_.load(); }

private:
    std::atomic<ULONG> refs_{0};
    Signal signal_;
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    std::vector<Event> events_;
};

// ------------------------------------------------------------------ sources

struct SourceSettings {
    std::vector<CMediaType> offered{VideoType(MEDIASUBTYPE_YUY2)};
    std::vector<CMediaType> accepted;  // beside the offered ones
    int samples = 5;
    HRESULT endWith = S_FALSE;  // FillBuffer's answer after the last sample
    int buffers = 2;
    // FillBuffer waits for this event when not null (and says it waits).
    qn::os::Handle gate = qn::os::kNullHandle;
    // DecideBufferSize fails with E_FAIL when granted less than asked.
    bool strictBufferSize = true;
};

class ToySource;

class ToySourcePin final : public CSourceStream {
public:
    ToySourcePin(ToySource* filter, HRESULT* result, const wchar_t* name);

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

    std::atomic<int> filled{0};
    std::atomic<bool> inFill{false};
    std::atomic<int> threadsCreated{0};
    std::atomic<int> threadsDestroyed{0};
    Signal signal;

private:
    ToySource* source_;
};

class ToySource final : public CSource {
public:
    explicit ToySource(SourceSettings settings);
    // One reference for the caller.
    static ToySource* Create(SourceSettings settings = {});
    ToySourcePin* Pin() { return pin_; }
    ToySourcePin* AddSecondPin();
    const SourceSettings& Settings() const { return settings_; }
    IBaseFilter* Filter() { return this; }

private:
    SourceSettings settings_;
    ToySourcePin* pin_;
};

// An output pin the test pushes samples through by hand (from its own thread
// where the push blocks).
class ManualSource;

class ManualSourcePin final : public CBaseOutputPin {
public:
    ManualSourcePin(ManualSource* filter, HRESULT* result);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
};

class ManualSource final : public CBaseFilter {
public:
    ManualSource();
    ~ManualSource() override;
    static ManualSource* Create();
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
    ManualSourcePin* Pin() { return pin_; }
    IBaseFilter* Filter() { return this; }

    // One numbered sample with the times given (none when start < 0) and,
    // when not null, a changed media type.
    HRESULT Push(int number, REFERENCE_TIME start, REFERENCE_TIME end, const CMediaType* changed = nullptr);

private:
    qn::os::CriticalSection lock_;
    ManualSourcePin* pin_;
};

// ------------------------------------------------------------------ transform

// Gives input i `outputsFor(i)` outputs numbered i * 100 + k.
class ToyTransform final : public CTransformFilter {
public:
    explicit ToyTransform(int (*outputsFor)(int));
    static ToyTransform* Create(int (*outputsFor)(int) = nullptr);
    IBaseFilter* Filter() { return this; }

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    int (*outputsFor_)(int);
};

// ------------------------------------------------------------------ renderer

// What a renderer in another module tells the test.
struct IToyRendererProbe : IUnknown {
    virtual LONG STDMETHODCALLTYPE RenderedCount() = 0;
    virtual LONG STDMETHODCALLTYPE LastRendered() = 0;

protected:
    ~IToyRendererProbe() = default;
};

struct RendererSettings {
    std::vector<GUID> acceptedSubtypes{MEDIASUBTYPE_YUY2};  // empty: any video
    std::vector<CMediaType> offered;                        // its pin's own types
    HRESULT drawNow = S_FALSE;                              // ShouldDrawSampleNow
    bool failCompleteConnect = false;
    bool reconnectWhenActive = false;
    // DoRenderSample waits for the stopping-or-flushing condition (as a wait
    // for a free card frame would) when set.
    bool renderWaitsForAbort = false;
};

class ToyRenderer final : public CBaseRenderer, public IToyRendererProbe {
public:
    explicit ToyRenderer(RendererSettings settings, IUnknown* outer = nullptr);
    static ToyRenderer* Create(RendererSettings settings = {});
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;
    IBaseFilter* Filter() { return this; }

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;
    HRESULT STDMETHODCALLTYPE PauseForChange() override;

    LONG STDMETHODCALLTYPE RenderedCount() override;
    LONG STDMETHODCALLTYPE LastRendered() override;

    std::vector<int> Rendered();
    std::vector<int> FirstSamples();
    bool WaitRendered(std::size_t count, int ms = 5000);
    std::atomic<int> startStreaming{0};
    std::atomic<int> stopStreaming{0};
    std::atomic<int> pausesForChange{0};
    std::atomic<bool> renderSawAbort{false};
    std::atomic<bool> inRender{false};
    Signal signal;

private:
    RendererSettings settings_;
    std::vector<int> rendered_;
    std::vector<int> first_;
};

// Connects output pin 0 of `up` to input pin of `down` (index `downPin`).
HRESULT ConnectFilters(CBaseFilter* up, int upPin, CBaseFilter* down, int downPin, const AM_MEDIA_TYPE* type = nullptr);

}  // namespace qn::graph::test

QN_COM_INTERFACE_ID(qn::graph::test::IToyRendererProbe, qn::graph::test::IID_IToyRendererProbe);
