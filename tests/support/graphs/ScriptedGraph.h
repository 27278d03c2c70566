// A graph the graph wrapper can attach to: it serves the builder and the
// seven further interfaces the wrapper asks for, records every call in its
// journal ("SetPositions 15000000 5 0 0", "SetTimeFormat FRAME"), and answers
// from a script the test writes: state, time formats, positions, events,
// picture, window, audio, filters, and calls made to fail.
//
// Owned by the test: its count does not delete it (Refs says what the wrapper
// holds).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "tests/support/CallJournal.h"

namespace qn::graphs::test {

struct ScriptedEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

struct GraphScript {
    // Interfaces a query refuses (E_NOINTERFACE).
    std::vector<IID> withheld;
    // GetState's state and answer.
    OAFilterState state = State_Stopped;
    HRESULT stateResult = S_OK;
    // Formats IsFormatSupported and SetTimeFormat take.
    std::vector<GUID> formats{TIME_FORMAT_MEDIA_TIME, TIME_FORMAT_FRAME, TIME_FORMAT_BYTE};
    GUID timeFormat = TIME_FORMAT_MEDIA_TIME;
    // Positions, whatever the format.
    LONGLONG current = 0;
    LONGLONG stop = 0;
    LONGLONG duration = 0;
    double rate = 1.0;
    std::deque<ScriptedEvent> events;
    // The current picture as GetCurrentImage gives it.
    std::vector<uint8_t> picture;
    double frameSeconds = 0.04;
    LONG visible = -1;
    LONG fullScreen = 0;
    LONG volume = 0;
    LONG balance = 0;
    // The graph's filters (EnumFilters, AddFilter, RemoveFilter), and those
    // whose removal fails (E_FAIL).
    std::vector<qn::com::ComPtr<IBaseFilter>> filters;
    std::vector<IBaseFilter*> stuck;
    // Calls that fail, by name, with their answer.
    std::map<std::string, HRESULT> failures;
};

class ScriptedGraph final : public IGraphBuilder,
                            public IMediaControl,
                            public IMediaEventEx,
                            public IMediaSeeking,
                            public IMediaFilter,
                            public IBasicVideo,
                            public IBasicAudio,
                            public IVideoWindow {
public:
    ScriptedGraph() = default;
    ScriptedGraph(const ScriptedGraph&) = delete;
    ScriptedGraph& operator=(const ScriptedGraph&) = delete;

    GraphScript script;
    qn::test::CallJournal journal;
    ULONG Refs() const { return refs_.load(); }
    // The journal's calls that begin with `prefix`, forgetting none.
    std::vector<std::string> CallsOf(const std::string& prefix);
    IGraphBuilder* Builder() { return this; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    // ---- IFilterGraph, IGraphBuilder
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) override;
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override;
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;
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

    // ---- IMediaSeeking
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

    // ---- IBasicVideo
    HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(double* seconds) override;
    HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) override;
    HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) override;
    HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG* size, LONG* image) override;

    // ---- IBasicAudio
    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override;
    HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) override;
    HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) override;

    // ---- IVideoWindow
    HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) override;
    HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) override;
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override;
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override;
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override;
    HRESULT STDMETHODCALLTYPE put_Left(LONG left) override;
    HRESULT STDMETHODCALLTYPE put_Top(LONG top) override;
    HRESULT STDMETHODCALLTYPE put_Width(LONG width) override;
    HRESULT STDMETHODCALLTYPE put_Height(LONG height) override;
    HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG mode) override;
    HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* mode) override;

private:
    // Records the call and gives its scripted failure, or S_OK.
    HRESULT Call(const std::string& name, const std::string& arguments = {});

    std::atomic<ULONG> refs_{0};
};

// The journal's short name of a time format ("MEDIA_TIME", "FRAME", ...).
std::string TimeFormatName(const GUID& format);

}  // namespace qn::graphs::test
