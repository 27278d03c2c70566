// Interfaces of filters and pins, the graph a filter joins, and the clock
// that paces them. Method order is this layer's own; every module of the kit
// uses these declarations.
//
// Pin directions: PINDIR_INPUT 0, PINDIR_OUTPUT 1. Filter states: stopped,
// paused (data cued, nothing rendered on a clock), running.
#pragma once

#include <cstdint>

#include "platform/com/MediaType.h"
#include "platform/com/Unknown.h"
#include "platform/graph/GraphResults.h"

using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
// An event of the kernel-object layer (qn::os::Handle), set by a clock advise.
using HEVENT = uintptr_t;

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

inline constexpr int MAX_PIN_NAME = 128;
inline constexpr int MAX_FILTER_NAME = 128;

struct IBaseFilter;
struct IEnumFilters;
struct IEnumMediaTypes;
struct IEnumPins;
struct IFilterGraph;
struct IPin;
struct IReferenceClock;

// What a pin says of itself; pFilter carries one reference for the caller.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

// What a filter says of itself; pGraph (when not null) carries one reference.
struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

// A time source in 100-ns units that never goes back, and timed events.
struct IReferenceClock : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) = 0;
    // Sets `event` once the clock reaches baseTime + streamTime (at once when it
    // has); the cookie cancels it.
    virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                                 DWORD_PTR* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                     HEVENT semaphore, DWORD_PTR* cookie) = 0;
    // S_OK, or S_FALSE when the advise is unknown or has fired.
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) = 0;

protected:
    ~IReferenceClock() = default;
};

// The state of a filter and the clock it runs on.
struct IMediaFilter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    // Runs with stream time 0 at reference time `start`.
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) = 0;
    // The state; VFW_S_STATE_INTERMEDIATE when a change has not completed
    // within `timeoutMs`.
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) = 0;

protected:
    ~IMediaFilter() = default;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) = 0;
    // Joins (graph not null) or leaves (null) a graph; the filter keeps no
    // reference to it.
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) = 0;

protected:
    ~IBaseFilter() = default;
};

// A filter the graph pauses only to change a running stream (its position or
// its rate): the graph runs it again at once, so what reaches the filter in
// between belongs to that run. A renderer shows nothing of it as the paused
// picture; a filter without this interface is paused as usual.
struct IPauseForChange : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE PauseForChange() = 0;

protected:
    ~IPauseForChange() = default;
};

struct IPin : IUnknown {
    // Called on an output pin: connects to `receivePin` with `type` (a full
    // type, a partial one whose null fields match any, or null).
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    // Called by the connecting pin on the receiving one, with a full type.
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    // Breaks this side of the connection only.
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) = 0;
    // The pin's id in task memory.
    virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) = 0;
    // S_OK when the pin would accept the type, S_FALSE otherwise.
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    // The samples that follow are of media times start..stop played at `rate`.
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    ~IPin() = default;
};

// Enumerators: Next hands out up to `count` items (S_FALSE when fewer were
// left; `fetched` may be null only for one item), Skip passes items (S_FALSE
// past the end), Clone copies the position. After the enumerated set changed,
// every call but Reset fails with VFW_E_ENUM_OUT_OF_SYNC.
struct IEnumPins : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) = 0;

protected:
    ~IEnumPins() = default;
};

// Types are handed out in task memory (DeleteMediaType).
struct IEnumMediaTypes : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** copy) = 0;

protected:
    ~IEnumFilters() = default;
};

// The graph a filter belongs to (the graph manager implements it).
struct IFilterGraph : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Connects two pins without filters between them.
    virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) = 0;
    // Breaks one side of a connection.
    virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraph() = default;
};

// Where filters send events (EC_COMPLETE, EC_ERRORABORT, ...).
struct IMediaEventSink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEventSink() = default;
};

QN_COM_INTERFACE_ID(IReferenceClock, IID_IReferenceClock);
QN_COM_INTERFACE_ID(IMediaFilter, IID_IMediaFilter);
QN_COM_INTERFACE_ID(IBaseFilter, IID_IBaseFilter);
QN_COM_INTERFACE_ID(IPin, IID_IPin);
QN_COM_INTERFACE_ID(IEnumPins, IID_IEnumPins);
QN_COM_INTERFACE_ID(IEnumMediaTypes, IID_IEnumMediaTypes);
QN_COM_INTERFACE_ID(IEnumFilters, IID_IEnumFilters);
QN_COM_INTERFACE_ID(IFilterGraph, IID_IFilterGraph);
QN_COM_INTERFACE_ID(IMediaEventSink, IID_IMediaEventSink);
QN_COM_INTERFACE_ID(IPauseForChange, IID_IPauseForChange);
