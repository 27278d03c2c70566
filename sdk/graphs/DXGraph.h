// The graph wrapper: the base of every media graph the SDK builds.
//
// A CDXGraph owns one graph manager and one capture graph builder, holds the
// graph's control interfaces and registers the graph in the process's
// running-object table. It offers small, uniform operations over them, and
// the filter, pin and connection operations the graph builders assemble their
// graphs from. Operations report 1 for success and 0 for failure, or pass a
// result code through; none logs.
//
// Every operation that needs one of the graph's interfaces checks that it is
// held and fails without a call otherwise. The wrapper has no lock: the media
// graph manager serialises every call on its graphs with its own lock, from
// whichever thread it runs on.
//
// Files: DXGraphLifecycle.cpp (creation, attachment, release, the object
// table), DXGraphState.cpp (run, pause, stop, state, events),
// DXGraphSeeking.cpp (positions, time formats, rate), DXGraphPictures.cpp
// (frame time and snapshots), DXGraphWindow.cpp (video window), DXGraphAudio.cpp
// (volume and balance), DXGraphFilters.cpp (adding, removing, rendering),
// DXGraphPins.cpp (pin searches and a pin's media types),
// DXGraphInterfaces.cpp (interfaces across the graph), DXGraphConnections.cpp
// (connecting), DXGraphDevices.cpp (capture devices and property pages),
// MediaTypeText.cpp (the media-type message).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "sdk/api/Vq8800play.h"

class CDXGraph {
public:
    // The window message of graph events (SetEventWindow): WM_USER + 20.
    static constexpr LONG GraphEventMessage = 1044;
    // Room of the pin and subtype lists the graph builders collect into.
    static constexpr int kPinListCapacity = 16;
    // The running-object table entry of a graph: "FilterGraph " + the graph's
    // address in 16 hexadecimal digits + " pid " + the process id in 8.
    static constexpr const wchar_t* kTableNameFormat = L"FilterGraph %016llX pid %08x";

    CDXGraph();
    // Releases the graph, then gives back the thread initialisation Create
    // made, when it runs on that thread.
    virtual ~CDXGraph();
    CDXGraph(const CDXGraph&) = delete;
    CDXGraph& operator=(const CDXGraph&) = delete;

    // ---------------------------------------------------------------- lifecycle

    // Joins the calling thread to a single-threaded apartment (0 on a thread
    // of the multithreaded one), then creates the graph manager and the
    // capture builder, registers the graph in the object table and queries
    // its interfaces. 0 when a graph is held already (it is kept).
    virtual BOOL Create();
    // Releases every interface and the table entry; the wrapper is empty, and
    // Create or Attach may run again.
    virtual void Release();
    // Releases, then holds `graph` (one reference of its own), registers it
    // and queries its interfaces; a null graph leaves the wrapper empty (1).
    // No capture builder is made.
    virtual BOOL Attach(IGraphBuilder* graph);

    // Fills the control, event, picture, audio, window, seeking, filter and
    // graph interfaces from the graph and selects media time; 1 when every
    // query succeeded.
    BOOL QueryGraphInterfaces();
    // No reference added.
    IGraphBuilder* GetGraph() const { return m_pGraph.Get(); }
    IMediaEventEx* GetMediaEvent() const { return m_pMediaEvent.Get(); }
    // Registers the graph in the object table (silently nothing on failure),
    // and revokes that registration.
    void AddToRot();
    void RemoveFromRot();

    // ---------------------------------------------------------------- state and events

    // 1 at once when the graph is in that state already, else the media
    // control's call, 1 when it succeeds.
    BOOL Run();
    BOOL Pause();
    BOOL Stop();
    // The state the graph reports within 10 ms (a change still under way
    // counts: its target state is reported).
    BOOL IsRunning();
    BOOL IsPaused();
    BOOL IsStopped();
    // *code: 1 paused, 2 running, 3 stopped; 0 (and result 0) on failure.
    BOOL GetState(int* code);

    // Events are told to `window` with GraphEventMessage (kept; no message is
    // posted on this platform).
    BOOL SetEventWindow(QnWindow window);
    // Takes every waiting event without acting on it, freeing its parameters.
    void DrainEvents(uintptr_t wParam, intptr_t lParam);

    // ---------------------------------------------------------------- video window

    // Makes `window` (may be null) the owner of the video window, placed over
    // the window's client area (empty here), and shows it when not null; 1.
    BOOL SetVideoWindowOwner(QnWindow window);
    // Hides the window while it moves, then restores its visibility.
    BOOL MoveVideoWindow(LONG left, LONG top, LONG width, LONG height);
    BOOL SetFullScreen(BOOL on);
    BOOL IsFullScreen();

    // ---------------------------------------------------------------- seeking

    // The seeking time format, when the graph supports it exactly (S_OK).
    BOOL SelectTimeFormat(GUID format);
    // Positions in seconds (media time).
    BOOL GetCurrentSeconds(double* seconds);
    BOOL GetStopSeconds(double* seconds);
    // A key-frame seek to the position; the stop position stays.
    BOOL SeekToSeconds(double seconds);
    BOOL SetRangeSeconds(double start, double stop);
    // *field := the field of a frame number; 0 written on failure.
    BOOL ConvertFrameToField(LONGLONG* field, LONGLONG frame);
    BOOL SetRate(double rate);
    BOOL GetRate(double* rate);

    // Operations in another time format: each switches the seeking format,
    // makes its call and switches back to the format it found, also when the
    // call fails (then 0), so later operations read media time again.
    BOOL StepOneFrame();
    // Forward only: the count is added as an unsigned value.
    BOOL StepFrames(uint32_t count);
    BOOL SeekToFrame(LONGLONG frame);
    BOOL GetCurrentFrame(LONGLONG* frame);
    BOOL GetFrameCount(LONGLONG* frames);
    BOOL SeekToByte(LONGLONG offset);
    BOOL GetMediaPositions(LONGLONG* current, LONGLONG* stop);
    // A stop of 0 (or none) leaves the stop position as it is.
    BOOL SetMediaPositions(LONGLONG* current, LONGLONG* stop);
    // A delta of 0 makes no call (1).
    BOOL SeekRelative(LONGLONG* delta);
    BOOL SeekToMediaTime(LONGLONG time);
    BOOL GetMediaDuration(LONGLONG* duration);

    // ---------------------------------------------------------------- audio

    BOOL SetVolume(LONG volume);
    // 0 when absent or failed.
    LONG GetVolume();
    BOOL SetBalance(LONG balance);
    LONG GetBalance();

    // ---------------------------------------------------------------- pictures

    BOOL GetAverageFrameTime(double* seconds);
    // The current picture as a packed bitmap (header, colour table, pixels):
    // *size := its size, then the picture into `buffer`, which must hold at
    // least the size the renderer reports.
    BOOL GetCurrentImage(LONG* size, LONG* buffer);
    // The current picture as a bitmap file at `path`; 0, with no file written,
    // when the picture cannot be had or the file cannot be created.
    BOOL SaveCurrentImage(const wchar_t* path);

    // ---------------------------------------------------------------- filters

    // Creates the class (in-process) and adds it under `name`; *filter holds
    // it (one reference) on success and is null otherwise, the graph then
    // unchanged. E_POINTER without a graph or an output.
    HRESULT AddFilterByCLSID(REFCLSID clsid, LPCWSTR name, IBaseFilter** filter);
    // The media-object wrapper hosting the object of that class and category,
    // added under `name`; the same outcome as AddFilterByCLSID.
    HRESULT AddDmoFilter(REFCLSID dmo, REFGUID category, LPCWSTR name, IBaseFilter** filter);
    // E_FAIL for a null filter.
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name);
    BOOL RemoveFilter(IBaseFilter* filter);
    BOOL RenderFile(LPCWSTR path);
    BOOL RenderPin(IPin* output);
    // Stops the graph when it is not stopped, then removes every filter. A
    // filter the graph refuses to remove is passed over (its failure is the
    // result); S_OK otherwise.
    HRESULT RemoveAllFilters();
    // Disconnects and removes every filter reachable through the filter's
    // output pins (RemoveDownstream) or input pins (RemoveUpstream), the
    // farthest first; the filter itself stays.
    void RemoveDownstream(IBaseFilter* filter);
    void RemoveUpstream(IBaseFilter* filter);
    // E_POINTER without a graph, media filter or clock.
    HRESULT SetSyncSource(IReferenceClock* clock);

    // ---------------------------------------------------------------- pin searches
    //
    // None needs the graph. A pin is free when it has no peer. A pin found is
    // handed out with one reference; S_OK when found, E_FAIL when not (or the
    // pin walk's own failure, or E_FAIL when a pin's types cannot be listed).

    static HRESULT FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
    // Always S_OK (the pin walk's failure aside).
    static HRESULT CountFreePins(IBaseFilter* filter, PIN_DIRECTION direction, int* count);
    static HRESULT FindFreePinOfMajorType(IBaseFilter* filter, PIN_DIRECTION direction, const GUID* majorType,
                                          IPin** pin);
    // Every free pin of the direction that offers the major type, in order,
    // into `pins` (one reference each), at most `capacity` of them: the pins
    // past that are left alone. *count says how many were collected; S_OK
    // also for none. On E_FAIL no pin is held and *count is 0.
    static HRESULT CollectFreePinsOfMajorType(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType,
                                              int* count, IPin** pins, int capacity);
    // As above; *type becomes the first matching type of each pin collected,
    // so it ends with that of the last one.
    static HRESULT CollectFreePinsOfMajorTypeEx(IBaseFilter* filter, PIN_DIRECTION direction, REFGUID majorType,
                                                CMediaType* type, int* count, IPin** pins, int capacity);
    // The first free output pin offering video that is no DVD sub-picture.
    static HRESULT FindMainVideoPin(IBaseFilter* filter, IPin** pin);
    // The first free pin of the direction (input when `input` is not 0) whose
    // name, as UTF-8 of at most 127 bytes, contains `text` (case counts); a
    // null text takes the first free pin.
    static HRESULT FindFreePinByName(IBaseFilter* filter, BOOL input, const char* text, IPin** pin);
    static HRESULT FindConnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
    // Offering a type of the same major type and subtype.
    static HRESULT FindConnectedPinOfType(IBaseFilter* filter, PIN_DIRECTION direction, const AM_MEDIA_TYPE* type,
                                          IPin** pin);
    // The filter beyond the first connected pin of the direction: S_OK,
    // E_UNEXPECTED when the peer does not say its filter, E_FAIL when no pin
    // is connected, E_POINTER for a null argument.
    static HRESULT GetNeighbourFilter(IBaseFilter* filter, PIN_DIRECTION direction, IBaseFilter** neighbour);
    // Appends the filter beyond each connected pin of the direction to `list`
    // unless it holds that object already; E_UNEXPECTED (the walk stops) when
    // a peer does not say its filter.
    static HRESULT CollectPeerFilters(IBaseFilter* filter, PIN_DIRECTION direction,
                                      std::vector<qn::com::ComPtr<IBaseFilter>>* list);

    // ---------------------------------------------------------------- a pin's media types

    static HRESULT PinOffersType(IPin* pin, const AM_MEDIA_TYPE* type);
    static HRESULT GetAudioSubtype(IPin* pin, GUID* subtype);
    // The subtypes of the pin's audio types in order, at most `capacity`: S_OK
    // for at least one, S_FALSE for none, E_FAIL when the types cannot be
    // listed.
    static HRESULT GetAudioSubtypes(IPin* pin, GUID* subtypes, int* count, int capacity);
    // Sorts by pin id (ordinal, case-sensitive): order 1 ascending, 0
    // descending, any other leaves the pins as they are. S_OK.
    static HRESULT SortPinsById(IPin** pins, int count, int order);

    // ---------------------------------------------------------------- connecting
    //
    // Intelligent connection (converters may be inserted); E_POINTER without a
    // graph or either of the first two arguments; a pin search's failure is
    // the result.

    HRESULT ConnectPinToFilter(IPin* output, IBaseFilter* downstream);
    HRESULT ConnectPinToFilterByMajorType(IPin* output, IBaseFilter* downstream, REFGUID majorType);
    HRESULT ConnectFilters(IBaseFilter* upstream, IBaseFilter* downstream);
    HRESULT ConnectFiltersByMajorType(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID majorType);
    HRESULT ConnectFiltersByMajorTypes(IBaseFilter* upstream, IBaseFilter* downstream, REFGUID outputType,
                                       REFGUID inputType);
    HRESULT ConnectMainVideo(IBaseFilter* upstream, IBaseFilter* downstream);
    // A direct connection (no filters between); `type` may be null.
    BOOL ConnectPins(IPin* output, IPin* input, const AM_MEDIA_TYPE* type);
    void DisconnectPin(IPin* pin);

    // ---------------------------------------------------------------- interfaces across the graph

    // The first filter of the graph that answers the interface; the last
    // query's code.
    HRESULT FindFilterInterface(REFIID riid, void** object);
    // The first pin of the filter that answers it.
    HRESULT FindPinInterface(IBaseFilter* filter, REFIID riid, void** object);
    // Each filter of the graph, then its pins.
    HRESULT FindGraphInterface(REFIID riid, void** object);

    // ---------------------------------------------------------------- devices and property pages

    // The video input devices: S_FALSE with a null enumerator when there are
    // none.
    HRESULT EnumVideoInputDevices(IEnumMoniker** devices);
    // Binds the first device whose friendly name is exactly `name`; E_FAIL
    // when none is.
    HRESULT FindDeviceByName(IEnumMoniker* devices, LPCWSTR name, IBaseFilter** filter);
    // The capture builder's search; E_POINTER when none is held.
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid, void** object);
    // Shows the object's property pages in the property frame (which shows
    // nothing on this platform); 0 for a null object or one without pages.
    BOOL ShowPropertyPages(IBaseFilter* filter, LPCWSTR caption);
    BOOL ShowPropertyPagesUntitled(IUnknown* object, LPCWSTR ignored);

    // A message box naming the type's major type, subtype and format type
    // (MediaTypeText).
    void ShowMediaType(const AM_MEDIA_TYPE& type);

protected:
    // Joins the calling thread to a single-threaded apartment, once for the
    // wrapper (the destructor gives it back); 0 on a thread of the
    // multithreaded one.
    BOOL JoinApartment();

    qn::com::ComPtr<IGraphBuilder> m_pGraph;
    qn::com::ComPtr<IMediaControl> m_pMediaControl;
    qn::com::ComPtr<IMediaEventEx> m_pMediaEvent;
    qn::com::ComPtr<IBasicVideo> m_pBasicVideo;
    qn::com::ComPtr<IBasicAudio> m_pBasicAudio;
    qn::com::ComPtr<IVideoWindow> m_pVideoWindow;
    qn::com::ComPtr<IMediaSeeking> m_pMediaSeeking;
    qn::com::ComPtr<IMediaFilter> m_pMediaFilter;
    qn::com::ComPtr<IFilterGraph> m_pFilterGraph;
    // The object-table registration; 0 when not registered.
    DWORD m_dwObjectTableEntry = 0;
    qn::com::ComPtr<ICaptureGraphBuilder2> m_pCaptureBuilder;

private:
    // 1 when the graph is in `state` (or changing to it), else the control's
    // `change`, 1 when it succeeds.
    BOOL RequestState(OAFilterState state, HRESULT (STDMETHODCALLTYPE IMediaControl::*change)());
    // Runs `call` on the seeking interface in time format `format` (see the
    // time-format operations).
    template <class Call>
    BOOL InTimeFormat(const GUID& format, Call call);

    // The one thread initialisation this wrapper holds (Create's), given back
    // by the destructor on that thread.
    bool m_threadInitialised = false;
    uint64_t m_initialisedThread = 0;
};
