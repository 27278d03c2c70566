// Filters and helpers for the graph manager's tests, beside the toy filters of
// the base-class tests: a converter between two video subtypes (registrable
// by class id with a merit), a seekable source of numbered frames, a file
// source for an extension of its own, a filter that serves a clock, and a
// graph made by class id.
#pragma once

#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Runtime.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/platform/graph/ToyFilters.h"

namespace qn::graph::test {

// ------------------------------------------------------------------ converter

// Where a filter's state changes are written down, in order ("Stop c2").
struct StateJournal {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

// Takes video of one subtype, gives the same frames as another.
class Converter final : public CTransformFilter {
public:
    Converter(REFCLSID clsid, const GUID& in, const GUID& out, std::string name = {}, StateJournal* journal = nullptr);
    static Converter* Create(const GUID& in, const GUID& out, std::string name = {}, StateJournal* journal = nullptr);
    IBaseFilter* Filter() { return this; }

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

private:
    GUID in_;
    GUID out_;
    std::string name_;
    StateJournal* journal_;
};

// Converter classes the tests register by class id.
enum class Kind { Normal, Preferred, DoNotUse, Stage, Count };
inline constexpr CLSID CLSID_ConverterNormal = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E01}");
inline constexpr CLSID CLSID_ConverterPreferred = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E02}");
inline constexpr CLSID CLSID_ConverterDoNotUse = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E03}");
inline constexpr CLSID CLSID_ConverterStage = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E04}");
inline constexpr CLSID CLSID_ToyFileSource = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E05}");
inline constexpr CLSID CLSID_SeekableSource = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E06}");
inline constexpr CLSID CLSID_ClockFilter = Guid("{7A41E3B0-55C2-4B8E-9D17-1C2B3A4D5E07}");

// Normal, Preferred and DoNotUse turn UYVY into YUY2 (merits 0x600000,
// 0x800000, 0x200000); Stage turns Y411 into UYVY. The file source opens
// ".toy" files and offers UYVY. Registered in the process and in the
// registry while the object lives.
class RegisteredFilters {
public:
    explicit RegisteredFilters(std::vector<Kind> kinds, bool fileSource = false);
    ~RegisteredFilters();
    RegisteredFilters(const RegisteredFilters&) = delete;
    RegisteredFilters& operator=(const RegisteredFilters&) = delete;

private:
    std::vector<DWORD> cookies_;
};

// ------------------------------------------------------------------ sources

// Frames of kFrame each up to a duration, numbered by their frame index,
// with times relative to the last seek at the present rate. Seeking while
// active flushes downstream and starts a new segment.
class SeekableSource;

class SeekablePin final : public CSourceStream, public IMediaSeeking {
public:
    SeekablePin(SeekableSource* filter, HRESULT* result, const wchar_t* name);
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadStartPlay() override;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    // What the graph asked of the source.
    struct Seek {
        LONGLONG current;
        DWORD flags;
    };
    std::vector<Seek> Seeks();
    std::atomic<int> flushes{0};

private:
    SeekableSource* source_;
    LONGLONG start_ = 0;
    LONGLONG stop_;
    double rate_ = 1.0;
    int frame_ = 0;
    std::vector<Seek> seeks_;
};

class SeekableSource final : public CSource {
public:
    explicit SeekableSource(LONGLONG duration, GUID subtype = MEDIASUBTYPE_YUY2);
    static SeekableSource* Create(LONGLONG duration, GUID subtype = MEDIASUBTYPE_YUY2);
    IBaseFilter* Filter() { return this; }
    SeekablePin* Pin() { return pin_; }
    LONGLONG Duration() const { return duration_; }
    const GUID& Subtype() const { return subtype_; }

private:
    LONGLONG duration_;
    GUID subtype_;
    SeekablePin* pin_;
};

// A filter with no pins that serves a manual clock as its own.
class ClockFilter final : public CBaseFilter {
public:
    ClockFilter();
    ~ClockFilter() override;
    static ClockFilter* Create();
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    IBaseFilter* Filter() { return this; }
    IReferenceClock* Clock();

private:
    qn::os::CriticalSection lock_;
    CManualClock* clock_;
};

// ------------------------------------------------------------------ graph

// A graph manager made by class id, with its interfaces.
struct Graph {
    Graph();
    com::ComPtr<IGraphBuilder> builder;
    com::ComPtr<IMediaControl> control;
    com::ComPtr<IMediaEventEx> events;
    com::ComPtr<IMediaSeeking> seeking;
    com::ComPtr<IMediaFilter> filter;

    HRESULT Add(IBaseFilter* f, const wchar_t* name) { return builder->AddFilter(f, name); }
    // The filters' names and class ids in enumeration order.
    std::vector<std::wstring> Names();
    std::vector<CLSID> Classes();
    // Every event waiting now, by code.
    std::vector<LONG> Drain();
    FILTER_STATE State(LONG timeoutMs = 0, HRESULT* result = nullptr);
};

IPin* InputOf(CBaseFilter* filter);
IPin* OutputOf(CBaseFilter* filter, int index = 0);

}  // namespace qn::graph::test
