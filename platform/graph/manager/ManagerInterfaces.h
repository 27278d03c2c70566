// Interfaces of the graph manager, the capture graph builder and the device
// enumerator, the class ids of the synthetic capture device, and the calls
// that make the manager's classes available in the process.
//
// Applications reach the manager through these interfaces only: create it by
// class id (CLSID_FilterGraph) and query what it serves.
#pragma once

#include <string>

#include "platform/com/Automation.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/graph/DeviceInterfaces.h"
#include "platform/graph/StreamInterfaces.h"

#define QN_MANAGER_API __attribute__((visibility("default")))

// Filter state as the control interface reports it (the FILTER_STATE values).
using OAFilterState = LONG;
// An event handle of the kernel-object layer (qn::os::Handle).
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;

// A run of the graph starts this long after the clock's present time, so that
// every filter is running before the first sample is due.
inline constexpr REFERENCE_TIME kGraphStartLead = 100000;  // 10 ms

// Builds graphs: intelligent connection through converters, rendering a pin
// or a file.
struct IGraphBuilder : IFilterGraph {
    // Joins an output pin to an input pin, through filters of the graph and
    // registered filters where no direct connection works.
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) = 0;
    // Connects an output pin through to a filter without outputs.
    virtual HRESULT STDMETHODCALLTYPE Render(IPin* output) = 0;
    // Adds the source of a file and renders each of its outputs (`playList` must be null).
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    // Adds the source of a file without rendering it.
    virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;

protected:
    ~IGraphBuilder() = default;
};

// Runs, pauses and stops the whole graph.
struct IMediaControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The state the graph is changing to; VFW_S_STATE_INTERMEDIATE while a
    // filter has not completed the change within `timeoutMs`.
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE RenderFile(BSTR file) = 0;
    // Pauses, then stops once every renderer has cued.
    virtual HRESULT STDMETHODCALLTYPE StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};

// Events of the graph's filters, one at a time.
struct IMediaEvent : IUnknown {
    // A manual-reset event, set while events wait.
    virtual HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* handle) = 0;
    // The oldest event; E_ABORT when none comes within `timeoutMs`.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
    // Waits for EC_COMPLETE (or an abort) while the graph runs.
    virtual HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG timeoutMs, LONG* code) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG code) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG code) = 0;
    // Releases what an event's parameters hold (the kit's events hold nothing).
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEvent() = default;
};

struct IMediaEventEx : IMediaEvent {
    // Kept; no window message is ever posted.
    virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* flags) = 0;

protected:
    ~IMediaEventEx() = default;
};

// Picture properties of the video path (none are served: every call gives E_NOTIMPL).
struct IBasicVideo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_AvgTimePerFrame(double* seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoWidth(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VideoHeight(LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentImage(LONG* size, LONG* image) = 0;

protected:
    ~IBasicVideo() = default;
};

// Volume and balance of the audio path (E_NOTIMPL).
struct IBasicAudio : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) = 0;

protected:
    ~IBasicAudio() = default;
};

// The window of a video renderer (E_NOTIMPL: the kit's renderers have none).
struct IVideoWindow : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Visible(LONG visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Visible(LONG* visible) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Left(LONG left) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Top(LONG top) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(LONG width) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Height(LONG height) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* mode) = 0;

protected:
    ~IVideoWindow() = default;
};

// Builds capture graphs over a graph manager.
struct ICaptureGraphBuilder2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** graph) = 0;
    // An interface on the filter's output pins of the pin category and major
    // type (either null: any), else on the filters upstream of the filter;
    // E_NOINTERFACE when nothing answers.
    virtual HRESULT STDMETHODCALLTYPE FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter,
                                                    REFIID riid, void** object) = 0;
    // Connects the source's pin of the category and type through an optional
    // intermediate filter to the sink (null: rendered).
    virtual HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                                   IBaseFilter* intermediate, IBaseFilter* sink) = 0;
    // The num-th pin of the direction, category and type (unconnected only when asked).
    virtual HRESULT STDMETHODCALLTYPE FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category,
                                              const GUID* type, BOOL unconnected, int num, IPin** pin) = 0;

protected:
    ~ICaptureGraphBuilder2() = default;
};

// Enumerates the devices of a category.
struct ICreateDevEnum : IUnknown {
    // S_FALSE and a null enumerator when the category holds no device.
    virtual HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers,
                                                            DWORD flags) = 0;

protected:
    ~ICreateDevEnum() = default;
};

// What a pin carries by purpose: PIN_CATEGORY_CAPTURE, _PREVIEW or _STILL.
struct IPinCategory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCategory(GUID* category) = 0;

protected:
    ~IPinCategory() = default;
};

// A device filter takes its settings from its device entry when bound.
struct IDeviceSetup : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Load(IPropertyBag* settings) = 0;

protected:
    ~IDeviceSetup() = default;
};

inline constexpr IID IID_IPinCategory = Guid("{5C1E0A34-93F2-4D0B-8E6A-2B7F61C0D901}");
inline constexpr IID IID_IDeviceSetup = Guid("{5C1E0A34-93F2-4D0B-8E6A-2B7F61C0D902}");
// The synthetic capture device: numbered frames at 25 a second.
inline constexpr CLSID CLSID_SyntheticCaptureDevice = Guid("{5C1E0A34-93F2-4D0B-8E6A-2B7F61C0D910}");

QN_COM_INTERFACE_ID(IGraphBuilder, IID_IGraphBuilder);
QN_COM_INTERFACE_ID(IMediaControl, IID_IMediaControl);
QN_COM_INTERFACE_ID(IMediaEvent, IID_IMediaEvent);
QN_COM_INTERFACE_ID(IMediaEventEx, IID_IMediaEventEx);
QN_COM_INTERFACE_ID(IBasicVideo, IID_IBasicVideo);
QN_COM_INTERFACE_ID(IBasicAudio, IID_IBasicAudio);
QN_COM_INTERFACE_ID(IVideoWindow, IID_IVideoWindow);
QN_COM_INTERFACE_ID(ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
QN_COM_INTERFACE_ID(ICreateDevEnum, IID_ICreateDevEnum);
QN_COM_INTERFACE_ID(IPinCategory, IID_IPinCategory);
QN_COM_INTERFACE_ID(IDeviceSetup, IID_IDeviceSetup);

namespace qn::graph {

// Registers the manager's classes in this process (graph, capture builder,
// device enumerator, synthetic device, system clock). Runs when the library
// loads; a further call does nothing and gives the first call's result.
QN_MANAGER_API HRESULT RegisterManagerClasses();

// A synthetic capture device's entry in the video input category.
struct SyntheticDeviceSettings {
    std::wstring friendlyName;
    // "Capture", or "Preview" and "Still" (no capture pin).
    bool capturePin = true;
    // MEDIASUBTYPE_YUY2 or MEDIASUBTYPE_RGB24.
    GUID subtype = MEDIASUBTYPE_YUY2;
    // FORMAT_VideoInfo or FORMAT_VideoInfo2.
    GUID formatType = FORMAT_VideoInfo;
    LONG width = 720;
    LONG height = 576;
};

// Writes a device entry into the registry (the registry file this process
// uses); S_OK, or the registry's failure as E_FAIL.
QN_MANAGER_API HRESULT RegisterSyntheticDevice(const SyntheticDeviceSettings& settings);
// Removes every device entry of the video input category.
QN_MANAGER_API HRESULT RemoveVideoInputDevices();

}  // namespace qn::graph
