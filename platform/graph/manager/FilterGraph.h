// The graph manager: the filters of one graph, their connections, the
// graph's state and clock, its events and its position.
//
// Works on filters through their interfaces only, so any filter built on the
// graph base classes (or not) takes part. The graph lock serialises every
// call from applications; filters reach the graph from their streaming
// threads only through Notify, which takes the event queue's lock alone, so
// a state change that waits for a streaming thread never waits on itself.
//
// Files: FilterGraph.cpp (the object and its filter list), GraphBuilding.cpp
// (intelligent connection and rendering), GraphControl.cpp (states and the
// clock), GraphSeeking.cpp (positions and rate), GraphEvents.cpp (events).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectBase.h"
#include "platform/graph/manager/EventQueue.h"
#include "platform/graph/manager/ManagerInterfaces.h"

namespace qn::graph {

class CFilterGraph final : public CUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IMediaSeeking,
                           public IMediaFilter,
                           public IBasicVideo,
                           public IBasicAudio,
                           public IVideoWindow {
public:
    CFilterGraph(IUnknown* outer, HRESULT* result);
    ~CFilterGraph() override;
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // ---- IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) override;
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;

    // ---- IGraphBuilder
    HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) override;
    HRESULT STDMETHODCALLTYPE Render(IPin* output) override;
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override;
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) override;
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) override;
    HRESULT STDMETHODCALLTYPE Abort() override;
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override;

    // ---- IMediaControl (Stop and Pause serve IMediaFilter too)
    HRESULT STDMETHODCALLTYPE Run() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) override;
    HRESULT STDMETHODCALLTYPE RenderFile(BSTR file) override;
    HRESULT STDMETHODCALLTYPE StopWhenReady() override;

    // ---- IMediaFilter
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // ---- IMediaEvent, IMediaEventEx
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* handle) override;
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
    HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeoutMs, LONG* code) override;
    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG code) override;
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG code) override;
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG flags) override;
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* flags) override;

    // ---- IMediaEventSink
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // ---- IMediaSeeking (media time only)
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

    // ---- IBasicVideo, IBasicAudio, IVideoWindow: nothing is served
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Volume(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Volume(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Balance(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Balance(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG*) override { return E_NOTIMPL; }

    // For the filter enumerator: the filters and the list's version.
    struct Snapshot {
        std::vector<com::ComPtr<IBaseFilter>> filters;
        LONG version;
    };
    Snapshot Filters();
    LONG FilterVersion();

private:
    struct Entry {
        com::ComPtr<IBaseFilter> filter;
        com::ComPtr<IUnknown> identity;
        std::wstring name;
    };
    // A step of a connection attempt, undone when the attempt fails.
    struct Step {
        com::ComPtr<IPin> output;  // a connection made
        com::ComPtr<IPin> input;
        com::ComPtr<IBaseFilter> added;  // or a filter added
    };
    using Journal = std::vector<Step>;

    // ---- filter list (graph lock held)
    Entry* FindEntry(IUnknown* object);
    bool InGraph(IPin* pin);
    std::wstring UniqueName(LPCWSTR name);
    HRESULT AddFilterLocked(IBaseFilter* filter, LPCWSTR name, bool* renamed);
    HRESULT RemoveFilterLocked(IBaseFilter* filter);
    // Filters ordered so that each comes before every filter upstream of it.
    std::vector<IBaseFilter*> DownstreamFirst();
    // Filters with a connected input and no output pins.
    std::vector<IBaseFilter*> Renderers();

    // ---- building (GraphBuilding.cpp)
    // How far a chain may go, and what ends it.
    struct Target {
        IPin* input = nullptr;  // a given input pin (Connect), or
        bool render = false;    // any filter without outputs (Render)
    };
    HRESULT ConnectDirectLogged(IPin* output, IPin* input, Journal* journal);
    // Connects `output` to the target through at most `depth` more filters.
    HRESULT Extend(IPin* output, const Target& target, int depth, Journal* journal);
    // Continues a chain from a filter just joined: one output to the target
    // (Connect), or every output rendered (Render; at least one).
    HRESULT ContinueFrom(IBaseFilter* filter, const Target& target, int depth, Journal* journal);
    void Rollback(Journal* journal, std::size_t mark);
    HRESULT CreateSource(LPCWSTR file, LPCWSTR name, IBaseFilter** filter);

    // ---- control (GraphControl.cpp)
    // forChange: a pause to change the running stream's position or rate,
    // run again at once (filters that tell such a pause apart are told so).
    HRESULT PauseLocked(bool forChange = false);
    HRESULT RunLocked(REFERENCE_TIME start, bool startGiven);
    HRESULT StopLocked();
    HRESULT StateLocked(DWORD timeoutMs, FILTER_STATE* state);
    // Chooses the default clock when none was chosen, and hands it to every filter.
    void EnsureClockLocked();
    void DistributeClockLocked();
    // The clock's time, 0 without one.
    REFERENCE_TIME ClockTime();
    void ArmCompletion();

    // ---- seeking (GraphSeeking.cpp)
    std::vector<com::ComPtr<IMediaSeeking>> RendererSeeking();
    HRESULT PositionLocked(LONGLONG* current);
    HRESULT StopPositionLocked(LONGLONG* stop);
    // Passes absolute positions to the renderers; S_OK when one took them.
    HRESULT PassPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    HRESULT SeekLocked(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);

    std::recursive_mutex lock_;
    std::vector<Entry> filters_;
    LONG version_ = 1;

    FILTER_STATE state_ = State_Stopped;
    com::ComPtr<IReferenceClock> clock_;
    bool clockChosen_ = false;      // by SetSyncSource (null included) or by default
    bool clockDefault_ = false;     // chosen by default: chosen again after a change of filters
    REFERENCE_TIME start_ = 0;      // reference time of stream time 0
    REFERENCE_TIME pausedAt_ = 0;   // stream time when the run paused
    bool resumeFromPause_ = false;  // the next run keeps the stream time
    LONGLONG heldPosition_ = 0;     // the position kept while stopped
    LONGLONG seekStart_ = 0;        // the position of the last seek
    double rate_ = 1.0;

    EventQueue events_;
    OAHWND notifyWindow_ = 0;
    LONG notifyMessage_ = 0;
    LONG_PTR notifyData_ = 0;
    LONG notifyFlags_ = 0;
};

}  // namespace qn::graph
