/*
 * Plays a filter graph from `script`: nearly every interface method goes through Call, which
 * journals the call and looks up a scripted failure, and on success the method reads or changes
 * `script`. A setter's value therefore comes back from the matching getter, and the test can alter
 * the script between calls. QueryInterface writes to the journal itself and takes its refusals
 * from `withheld`, while AddRef and Release leave no entry. A filter enumerator holds a reference
 * on the graph and reads the live filter list, so the graph must outlive it. Nothing here locks
 * `script`.
 */
#include "tests/support/graphs/ScriptedGraph.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Os.h"

namespace qn::graphs::test {

using qn::com::ComPtr;

namespace {

// Searches a fixed table and falls back to "other", so a query for an interface outside the table
// is journaled as "QueryInterface other". IMediaEvent and IMediaEventEx keep separate names
// although QueryInterface answers both with the same pointer.
std::string InterfaceName(REFIID riid) {
    static const struct {
        const IID* iid;
        const char* name;
    } kNames[] = {
        {&IID_IUnknown, "IUnknown"},           {&IID_IFilterGraph, "IFilterGraph"},
        {&IID_IGraphBuilder, "IGraphBuilder"}, {&IID_IMediaControl, "IMediaControl"},
        {&IID_IMediaEvent, "IMediaEvent"},     {&IID_IMediaEventEx, "IMediaEventEx"},
        {&IID_IMediaSeeking, "IMediaSeeking"}, {&IID_IMediaFilter, "IMediaFilter"},
        {&IID_IBasicVideo, "IBasicVideo"},     {&IID_IBasicAudio, "IBasicAudio"},
        {&IID_IVideoWindow, "IVideoWindow"},
    };
    for (const auto& n : kNames) {
        if (*n.iid == riid) {
            return n.name;
        }
    }
    return "other";
}

// Null becomes "-", which keeps a position left out apart from a position of 0 in the journal and
// avoids reading through the pointer.
std::string Number(const LONGLONG* value) { return value == nullptr ? "-" : std::to_string(*value); }

// Walks the script's filter list as it is at each call.
class ScriptedFilterEnum final : public IEnumFilters {
public:
    // The reference taken here shows in the graph's Refs until the enumerator goes, so a leaked
    // enumerator appears as a leaked graph reference. The enumerator's own count starts at 1,
    // which belongs to whoever receives it from EnumFilters.
    explicit ScriptedFilterEnum(ScriptedGraph* graph) : graph_(graph) { graph_->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IEnumFilters) {
            *object = static_cast<IEnumFilters*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result of the atomic decrement is kept in a local because no member may be read
        // after `delete this`.
        const ULONG left = --refs_;
        if (left == 0) {
            // Must come before the delete, since graph_ is itself a member.
            graph_->Release();
            delete this;
        }
        return left;
    }
    // Hands out filters from the current position until `count` is met or the list ends. With
    // three filters, position 2 and count 2, it gives one filter, sets `fetched` to 1 and returns
    // S_FALSE; a count of 0 gives nothing and returns S_OK.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        ULONG given = 0;
        // The list is looked up afresh at each call, so removals shift what follows. With A, B, C
        // and position 1, removing A makes the next filter C, and B is passed over.
        const auto& list = graph_->script.filters;
        while (given < count && position_ < list.size()) {
            filters[given] = list[position_++].Get();
            // The caller owns this reference and must release it.
            filters[given]->AddRef();
            ++given;
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        return given == count ? S_OK : S_FALSE;
    }
    // Landing exactly on the end is still S_OK; going beyond it is S_FALSE. Skip(5) from the start
    // of three filters leaves the position at 5, and Next then gives nothing until Reset.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        position_ += count;
        return position_ <= graph_->script.filters.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFilters**) override { return E_NOTIMPL; }

private:
    // Private, so that an enumerator can only live on the heap and end through Release.
    ~ScriptedFilterEnum() = default;

    ScriptedGraph* graph_;
    // An index and not an iterator: it stays usable when AddFilter or RemoveFilter changes the
    // vector during a walk.
    std::size_t position_ = 0;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

// Formats not tested here, TIME_FORMAT_SAMPLE for one, all come out as "other", so the journal
// cannot tell them apart.
std::string TimeFormatName(const GUID& format) {
    if (format == TIME_FORMAT_MEDIA_TIME) {
        return "MEDIA_TIME";
    }
    if (format == TIME_FORMAT_FRAME) {
        return "FRAME";
    }
    if (format == TIME_FORMAT_FIELD) {
        return "FIELD";
    }
    if (format == TIME_FORMAT_BYTE) {
        return "BYTE";
    }
    return "other";
}

// Matches plain text, not whole names: "Run" finds both "Run" and "Run start", and "Render" also
// finds "RenderFile" entries. An empty prefix matches every call.
std::vector<std::string> ScriptedGraph::CallsOf(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : journal.Calls()) {
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        if (call.rfind(prefix, 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

// The entry is written before the failure is looked up, so calls made to fail are journaled too. A
// failure stays in force until the test removes it from the map.
HRESULT ScriptedGraph::Call(const std::string& name, const std::string& arguments) {
    journal.Add(arguments.empty() ? name : name + " " + arguments);
    // The key is the bare name without arguments: an entry for "SetRate" fails every rate.
    // Overloads that pass the same name, such as the two RenderFile methods, share one entry.
    const auto failure = script.failures.find(name);
    return failure == script.failures.end() ? S_OK : failure->second;
}

HRESULT ScriptedGraph::QueryInterface(REFIID riid, void** object) {
    // Journaled first, so refused queries and queries with a null `object` leave an entry as well.
    journal.Add("QueryInterface " + InterfaceName(riid));
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // Checked ahead of the interfaces below, so a test can take away one the graph otherwise
    // serves. The match is by exact id: withholding IID_IMediaEvent still leaves IID_IMediaEventEx
    // answered.
    if (std::find(script.withheld.begin(), script.withheld.end(), riid) != script.withheld.end()) {
        return E_NOINTERFACE;
    }
    // The class inherits IUnknown through several bases, so one must be chosen. Going through
    // IGraphBuilder each time gives the same IUnknown pointer, as COM identity requires.
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder) {
        *object = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IFilterGraph) {
        *object = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaControl) {
        *object = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) {
        *object = static_cast<IMediaEventEx*>(this);
    } else if (riid == IID_IMediaSeeking) {
        *object = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IMediaFilter) {
        *object = static_cast<IMediaFilter*>(this);
    } else if (riid == IID_IBasicVideo) {
        *object = static_cast<IBasicVideo*>(this);
    } else if (riid == IID_IBasicAudio) {
        *object = static_cast<IBasicAudio*>(this);
    } else if (riid == IID_IVideoWindow) {
        *object = static_cast<IVideoWindow*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Reached only when an interface was given, so refused queries leave Refs unchanged.
    AddRef();
    return S_OK;
}

// ------------------------------------------------------------------ filters

HRESULT ScriptedGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    const HRESULT hr = Call("AddFilter", name != nullptr ? qn::os::WideToUtf8(name) : "-");
    // A null filter is journaled but not listed. There is no check for duplicates: adding the same
    // filter twice lists it twice. The name goes to the journal only.
    if (SUCCEEDED(hr) && filter != nullptr) {
        script.filters.emplace_back(filter);
    }
    return hr;
}

HRESULT ScriptedGraph::RemoveFilter(IBaseFilter* filter) {
    const HRESULT hr = Call("RemoveFilter");
    if (FAILED(hr)) {
        return hr;
    }
    // Tested before the list is searched, so a stuck filter answers E_FAIL whether or not it is
    // listed, and stays listed if it was.
    if (std::find(script.stuck.begin(), script.stuck.end(), filter) != script.stuck.end()) {
        return E_FAIL;
    }
    auto& list = script.filters;
    // Compares raw pointers and finds the first match, so a filter listed twice needs two
    // removals.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const ComPtr<IBaseFilter>& f) { return f.Get() == filter; });
    if (it == list.end()) {
        return VFW_E_NOT_FOUND;
    }
    list.erase(it);
    return S_OK;
}

// The caller receives the enumerator's first reference. Until its last Release the graph's count
// is one higher.
HRESULT ScriptedGraph::EnumFilters(IEnumFilters** filters) {
    const HRESULT hr = Call("EnumFilters");
    if (FAILED(hr)) {
        return hr;
    }
    *filters = new ScriptedFilterEnum(this);
    return S_OK;
}

HRESULT ScriptedGraph::FindFilterByName(LPCWSTR, IBaseFilter**) { return Call("FindFilterByName"); }
// The journal says only whether a media type was given. No pins are joined.
HRESULT ScriptedGraph::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE* type) {
    return Call("ConnectDirect", type == nullptr ? "-" : "type");
}
HRESULT ScriptedGraph::Reconnect(IPin*) { return Call("Reconnect"); }
HRESULT ScriptedGraph::Disconnect(IPin*) { return Call("Disconnect"); }
HRESULT ScriptedGraph::SetDefaultSyncSource() { return Call("SetDefaultSyncSource"); }
HRESULT ScriptedGraph::Connect(IPin*, IPin*) { return Call("Connect"); }
HRESULT ScriptedGraph::Render(IPin*) { return Call("Render"); }
// A null file is journaled as "-", and a play list adds only the word "list": file a.avi with a
// list gives "RenderFile a.avi list".
HRESULT ScriptedGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
    return Call("RenderFile", qn::os::WideToUtf8(file != nullptr ? file : L"-") + (playList == nullptr ? "" : " list"));
}
HRESULT ScriptedGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) { return Call("AddSourceFilter"); }
HRESULT ScriptedGraph::SetLogFile(DWORD_PTR) { return Call("SetLogFile"); }
HRESULT ScriptedGraph::Abort() { return Call("Abort"); }
HRESULT ScriptedGraph::ShouldOperationContinue() { return Call("ShouldOperationContinue"); }

// ------------------------------------------------------------------ control

HRESULT ScriptedGraph::Run() {
    const HRESULT hr = Call("Run");
    // A scripted failure leaves the old state in place. Otherwise the change is immediate; a slow
    // transition is played through `stateResult` instead.
    if (SUCCEEDED(hr)) {
        script.state = State_Running;
    }
    return hr;
}

HRESULT ScriptedGraph::Pause() {
    const HRESULT hr = Call("Pause");
    if (SUCCEEDED(hr)) {
        script.state = State_Paused;
    }
    return hr;
}

HRESULT ScriptedGraph::Stop() {
    const HRESULT hr = Call("Stop");
    if (SUCCEEDED(hr)) {
        script.state = State_Stopped;
    }
    return hr;
}

// The timeout is journaled but never waited for.
HRESULT ScriptedGraph::GetState(LONG timeoutMs, OAFilterState* state) {
    const HRESULT hr = Call("GetState", std::to_string(timeoutMs));
    if (FAILED(hr)) {
        return hr;
    }
    *state = script.state;
    // The state is filled in whatever this result is, so a test can pair a state with
    // VFW_S_STATE_INTERMEDIATE.
    return script.stateResult;
}

HRESULT ScriptedGraph::RenderFile(BSTR) { return Call("RenderFile"); }
HRESULT ScriptedGraph::StopWhenReady() { return Call("StopWhenReady"); }

HRESULT ScriptedGraph::GetClassID(CLSID* clsid) {
    *clsid = CLSID_FilterGraph;
    return Call("GetClassID");
}
// Journaled under a name of its own, so it fails separately from the Run without arguments. It
// does not touch `script.state`.
HRESULT ScriptedGraph::Run(REFERENCE_TIME) { return Call("Run start"); }
// The cast selects the LONG overload, which does the journaling. INFINITE turns into -1 there and
// reads "GetState -1". When that call fails early, `s` keeps its starting value and the caller
// sees State_Stopped.
HRESULT ScriptedGraph::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    OAFilterState s = State_Stopped;
    const HRESULT hr = GetState(static_cast<LONG>(timeoutMs), &s);
    *state = static_cast<FILTER_STATE>(s);
    return hr;
}
// The clock is not kept; GetSyncSource gives null whatever was set here.
HRESULT ScriptedGraph::SetSyncSource(IReferenceClock* clock) { return Call("SetSyncSource", clock ? "clock" : "-"); }
HRESULT ScriptedGraph::GetSyncSource(IReferenceClock** clock) {
    *clock = nullptr;
    return Call("GetSyncSource");
}

// ------------------------------------------------------------------ events

HRESULT ScriptedGraph::GetEventHandle(OAEVENT* handle) {
    *handle = 0;
    return Call("GetEventHandle");
}

HRESULT ScriptedGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
    const HRESULT hr = Call("GetEvent", std::to_string(timeoutMs));
    if (FAILED(hr)) {
        return hr;
    }
    // An empty queue answers E_ABORT at once, without waiting out the timeout, so a caller's loop
    // that drains events ends here.
    if (script.events.empty()) {
        return E_ABORT;
    }
    // Copied before the pop, because a reference to the front element would dangle afterwards.
    // Events come out in the order queued, each once.
    const ScriptedEvent e = script.events.front();
    script.events.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT ScriptedGraph::WaitForCompletion(LONG, LONG*) { return Call("WaitForCompletion"); }
HRESULT ScriptedGraph::CancelDefaultHandling(LONG) { return Call("CancelDefaultHandling"); }
HRESULT ScriptedGraph::RestoreDefaultHandling(LONG) { return Call("RestoreDefaultHandling"); }
// Frees nothing; the entry lets a test match it to the event delivered. An event with code 1 and
// parameters 7 and 0 should show as "FreeEventParams 1 7 0".
HRESULT ScriptedGraph::FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) {
    return Call("FreeEventParams", std::to_string(code) + " " + std::to_string(param1) + " " + std::to_string(param2));
}
HRESULT ScriptedGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
    return Call("SetNotifyWindow",
                std::to_string(window) + " " + std::to_string(message) + " " + std::to_string(instanceData));
}
HRESULT ScriptedGraph::SetNotifyFlags(LONG) { return Call("SetNotifyFlags"); }
HRESULT ScriptedGraph::GetNotifyFlags(LONG* flags) {
    *flags = 0;
    return Call("GetNotifyFlags");
}

// ------------------------------------------------------------------ seeking

HRESULT ScriptedGraph::GetCapabilities(DWORD* capabilities) {
    *capabilities = 0xFF;
    return Call("GetCapabilities");
}
HRESULT ScriptedGraph::CheckCapabilities(DWORD*) { return Call("CheckCapabilities"); }

HRESULT ScriptedGraph::IsFormatSupported(const GUID* format) {
    const HRESULT hr = Call("IsFormatSupported", TimeFormatName(*format));
    if (FAILED(hr)) {
        return hr;
    }
    const auto& f = script.formats;
    // S_FALSE is a success code, so callers must compare with S_OK. With the default formats,
    // FRAME gives S_OK and FIELD gives S_FALSE.
    return std::find(f.begin(), f.end(), *format) != f.end() ? S_OK : S_FALSE;
}

HRESULT ScriptedGraph::QueryPreferredFormat(GUID* format) {
    *format = TIME_FORMAT_MEDIA_TIME;
    return Call("QueryPreferredFormat");
}

HRESULT ScriptedGraph::GetTimeFormat(GUID* format) {
    const HRESULT hr = Call("GetTimeFormat");
    if (SUCCEEDED(hr)) {
        *format = script.timeFormat;
    }
    return hr;
}

HRESULT ScriptedGraph::IsUsingTimeFormat(const GUID* format) {
    Call("IsUsingTimeFormat");
    return *format == script.timeFormat ? S_OK : S_FALSE;
}

HRESULT ScriptedGraph::SetTimeFormat(const GUID* format) {
    const HRESULT hr = Call("SetTimeFormat", TimeFormatName(*format));
    if (FAILED(hr)) {
        return hr;
    }
    const auto& f = script.formats;
    // A format outside the list is refused and the current one stays. An accepted format does not
    // convert the stored positions, which keep their numbers.
    if (std::find(f.begin(), f.end(), *format) == f.end()) {
        return VFW_E_NO_TIME_FORMAT;
    }
    script.timeFormat = *format;
    return S_OK;
}

HRESULT ScriptedGraph::GetDuration(LONGLONG* duration) {
    const HRESULT hr = Call("GetDuration");
    if (SUCCEEDED(hr)) {
        *duration = script.duration;
    }
    return hr;
}

HRESULT ScriptedGraph::GetStopPosition(LONGLONG* stop) {
    const HRESULT hr = Call("GetStopPosition");
    if (SUCCEEDED(hr)) {
        *stop = script.stop;
    }
    return hr;
}

HRESULT ScriptedGraph::GetCurrentPosition(LONGLONG* current) {
    const HRESULT hr = Call("GetCurrentPosition");
    if (SUCCEEDED(hr)) {
        *current = script.current;
    }
    return hr;
}

HRESULT ScriptedGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                         const GUID* sourceFormat) {
    // The entry reads target format, source value, source format, for example "ConvertTimeFormat
    // FIELD 150 FRAME", which answers 300. The formats go no further than the journal: the
    // doubling applies to any pair.
    const HRESULT hr = Call("ConvertTimeFormat", TimeFormatName(*targetFormat) + " " + std::to_string(source) + " " +
                                                     TimeFormatName(*sourceFormat));
    if (SUCCEEDED(hr)) {
        *target = source * 2;  // two fields a frame
    }
    return hr;
}

HRESULT ScriptedGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    const HRESULT hr = Call("SetPositions", Number(current) + " " + std::to_string(currentFlags) + " " + Number(stop) +
                                                " " + std::to_string(stopFlags));
    if (FAILED(hr)) {
        return hr;
    }
    // The mask drops modifier bits such as AM_SEEKING_SeekToKeyFrame: flags of 5 reduce to 1,
    // absolute positioning.
    switch (currentFlags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
            script.current = *current;
            break;
        case AM_SEEKING_RelativePositioning:
            // Adds to the stored position without limiting it to the duration: 15000000 moved by
            // -5000000 becomes 10000000.
            script.current += *current;
            break;
        // With no positioning bits the pointer is not read, so `current` may be null in that case.
        default:
            break;
    }
    // The stop position moves only for absolute positioning; other modes leave it alone and do not
    // read `stop`.
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) {
        script.stop = *stop;
    }
    return S_OK;
}

HRESULT ScriptedGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    const HRESULT hr = Call("GetPositions");
    if (SUCCEEDED(hr)) {
        *current = script.current;
        *stop = script.stop;
    }
    return hr;
}

HRESULT ScriptedGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    *earliest = 0;
    *latest = script.duration;
    return Call("GetAvailable");
}

HRESULT ScriptedGraph::SetRate(double rate) {
    // std::to_string writes six decimals, so a rate of 1.5 is journaled as "SetRate 1.500000".
    const HRESULT hr = Call("SetRate", std::to_string(rate));
    if (SUCCEEDED(hr)) {
        script.rate = rate;
    }
    return hr;
}

HRESULT ScriptedGraph::GetRate(double* rate) {
    const HRESULT hr = Call("GetRate");
    if (SUCCEEDED(hr)) {
        *rate = script.rate;
    }
    return hr;
}

HRESULT ScriptedGraph::GetPreroll(LONGLONG* preroll) {
    *preroll = 0;
    return Call("GetPreroll");
}

// ------------------------------------------------------------------ picture

HRESULT ScriptedGraph::get_AvgTimePerFrame(double* seconds) {
    const HRESULT hr = Call("get_AvgTimePerFrame");
    if (SUCCEEDED(hr)) {
        *seconds = script.frameSeconds;
    }
    return hr;
}
HRESULT ScriptedGraph::get_VideoWidth(LONG*) { return Call("get_VideoWidth"); }
HRESULT ScriptedGraph::get_VideoHeight(LONG*) { return Call("get_VideoHeight"); }

// Serves the usual pair of calls: a null `image` asks for the size, then a buffer of that size
// receives the picture. `size` is input as well as output in the second call.
HRESULT ScriptedGraph::GetCurrentImage(LONG* size, LONG* image) {
    // The size is read only when there is a buffer, since in the asking call it may not be set
    // yet.
    const HRESULT hr = Call("GetCurrentImage", image == nullptr ? "null" : std::to_string(*size));
    if (FAILED(hr)) {
        return hr;
    }
    const LONG bytes = static_cast<LONG>(script.picture.size());
    if (image == nullptr) {
        *size = bytes;
        return S_OK;
    }
    // Nothing is copied and `size` stays as passed. For a picture of 1064 bytes, a buffer of 1000
    // fails here, while a larger one succeeds and is told 1064.
    if (*size < bytes) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(image, script.picture.data(), script.picture.size());
    *size = bytes;
    return S_OK;
}

// ------------------------------------------------------------------ audio

HRESULT ScriptedGraph::put_Volume(LONG volume) {
    // The level is stored as given, without a range check, so get_Volume returns exactly what was
    // put. Balance works the same way.
    const HRESULT hr = Call("put_Volume", std::to_string(volume));
    if (SUCCEEDED(hr)) {
        script.volume = volume;
    }
    return hr;
}
HRESULT ScriptedGraph::get_Volume(LONG* volume) {
    const HRESULT hr = Call("get_Volume");
    if (SUCCEEDED(hr)) {
        *volume = script.volume;
    }
    return hr;
}
HRESULT ScriptedGraph::put_Balance(LONG balance) {
    const HRESULT hr = Call("put_Balance", std::to_string(balance));
    if (SUCCEEDED(hr)) {
        script.balance = balance;
    }
    return hr;
}
HRESULT ScriptedGraph::get_Balance(LONG* balance) {
    const HRESULT hr = Call("get_Balance");
    if (SUCCEEDED(hr)) {
        *balance = script.balance;
    }
    return hr;
}

// ------------------------------------------------------------------ window

HRESULT ScriptedGraph::put_Visible(LONG visible) {
    // The number is kept as passed, so -1 and 1 stay distinct in both the journal and get_Visible.
    const HRESULT hr = Call("put_Visible", std::to_string(visible));
    if (SUCCEEDED(hr)) {
        script.visible = visible;
    }
    return hr;
}
HRESULT ScriptedGraph::get_Visible(LONG* visible) {
    const HRESULT hr = Call("get_Visible");
    if (SUCCEEDED(hr)) {
        *visible = script.visible;
    }
    return hr;
}
// Owner, drain, style and the four bounds are only journaled, with handles in decimal; tests check
// them through the journal, not the script.
HRESULT ScriptedGraph::put_Owner(OAHWND owner) { return Call("put_Owner", std::to_string(owner)); }
HRESULT ScriptedGraph::put_MessageDrain(OAHWND drain) { return Call("put_MessageDrain", std::to_string(drain)); }
HRESULT ScriptedGraph::put_WindowStyle(LONG style) { return Call("put_WindowStyle", std::to_string(style)); }
HRESULT ScriptedGraph::put_Left(LONG left) { return Call("put_Left", std::to_string(left)); }
HRESULT ScriptedGraph::put_Top(LONG top) { return Call("put_Top", std::to_string(top)); }
HRESULT ScriptedGraph::put_Width(LONG width) { return Call("put_Width", std::to_string(width)); }
HRESULT ScriptedGraph::put_Height(LONG height) { return Call("put_Height", std::to_string(height)); }
HRESULT ScriptedGraph::put_FullScreenMode(LONG mode) {
    const HRESULT hr = Call("put_FullScreenMode", std::to_string(mode));
    // Kept apart from `visible`: changing full screen mode does not alter what get_Visible
    // answers.
    if (SUCCEEDED(hr)) {
        script.fullScreen = mode;
    }
    return hr;
}
HRESULT ScriptedGraph::get_FullScreenMode(LONG* mode) {
    const HRESULT hr = Call("get_FullScreenMode");
    if (SUCCEEDED(hr)) {
        *mode = script.fullScreen;
    }
    return hr;
}

}  // namespace qn::graphs::test
