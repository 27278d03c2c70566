/*
 * Manages which filters belong to the graph, what they are called and how they are linked, all
 * under one recursive lock. Each entry pairs a filter with its COM identity and a unique name;
 * each addition or removal raises version_, by which enumerators notice that their position no
 * longer holds. Adding makes the filter join before it is listed, and removing stops, unlinks and
 * detaches it before its entry goes. DownstreamFirst and Renderers work out the graph's shape from
 * the pin connections at each call, so nothing has to be updated when pins connect.
 */
#include "platform/graph/manager/FilterGraph.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "platform/com/Runtime.h"
#include "platform/graph/manager/PinHelpers.h"

namespace qn::graph {

using com::ComPtr;

namespace {

// The graph's filters in order of addition; out of sync once the list changed.
class CEnumFilters final : public CUnknown, public IEnumFilters {
public:
    // graph_ is a plain pointer, valid because owner_ holds a reference to the object that
    // controls the graph's lifetime.
    CEnumFilters(CFilterGraph* graph, IUnknown* owner, std::size_t position, LONG version)
        : CUnknown(L"filter enumerator", nullptr),
          graph_(graph),
          owner_(owner),
          position_(position),
          version_(version) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IEnumFilters) {
            return GetInterface(static_cast<IEnumFilters*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (filters == nullptr || (fetched == nullptr && count != 1)) {
            return E_POINTER;
        }
        // Set before the version check, so a caller sees zero filters when the enumerator is out
        // of sync.
        if (fetched != nullptr) {
            *fetched = 0;
        }
        // List and version come from one locked snapshot, so the check speaks for exactly the
        // filters copied below, even if another thread changes the graph meanwhile.
        CFilterGraph::Snapshot now = graph_->Filters();
        if (now.version != version_) {
            return VFW_E_ENUM_OUT_OF_SYNC;
        }
        ULONG n = 0;
        while (n < count && position_ < now.filters.size()) {
            now.filters[position_++].CopyTo(&filters[n]);
            ++n;
        }
        if (fetched != nullptr) {
            *fetched = n;
        }
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (graph_->FilterVersion() != version_) {
            return VFW_E_ENUM_OUT_OF_SYNC;
        }
        const std::size_t size = graph_->Filters().filters.size();
        position_ += count;
        if (position_ > size) {
            position_ = size;
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        // Taking the current version is what makes an enumerator usable again after
        // VFW_E_ENUM_OUT_OF_SYNC; the walk restarts at the first filter.
        version_ = graph_->FilterVersion();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** copy) override {
        if (copy == nullptr) {
            return E_POINTER;
        }
        // A copy of a stale position would be of no use, so the caller has to Reset first.
        if (graph_->FilterVersion() != version_) {
            return VFW_E_ENUM_OUT_OF_SYNC;
        }
        auto* e = new (std::nothrow) CEnumFilters(graph_, owner_.Get(), position_, version_);
        if (e == nullptr) {
            return E_OUTOFMEMORY;
        }
        return GetInterface(static_cast<IEnumFilters*>(e), reinterpret_cast<void**>(copy));
    }

private:
    CFilterGraph* graph_;
    ComPtr<IUnknown> owner_;  // keeps the graph alive
    std::size_t position_;
    LONG version_;
};

// Leaves room for the terminating null in a buffer of MAX_FILTER_NAME characters.
constexpr std::size_t kNameLimit = MAX_FILTER_NAME - 1;

}  // namespace

CFilterGraph::CFilterGraph(IUnknown* outer, HRESULT* result) : CUnknown(L"filter graph", outer) {
    // A constructor cannot return a failure, so a missing event handle is reported through result,
    // and CreateInstance then deletes the graph.
    if (events_.Handle() == qn::os::kNullHandle && result != nullptr) {
        *result = E_OUTOFMEMORY;
    }
}

CFilterGraph::~CFilterGraph() {
    // Streaming ends before the list is taken apart, because active pins refuse to disconnect.
    StopLocked();
    // Filters leave the graph in reverse order, unlinked from each other.
    while (!filters_.empty()) {
        RemoveFilterLocked(filters_.back().filter.Get());
    }
    clock_.Reset();
}

CUnknown* CFilterGraph::CreateInstance(IUnknown* outer, HRESULT* result) {
    HRESULT hr = S_OK;
    auto* graph = new (std::nothrow) CFilterGraph(outer, &hr);
    if (graph == nullptr) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(hr)) {
        delete graph;
        *result = hr;
        return nullptr;
    }
    return graph;
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (riid == IID_IGraphBuilder) {
        return GetInterface(static_cast<IGraphBuilder*>(this), object);
    }
    // IFilterGraph is reached through IGraphBuilder, the same way as in AddFilterLocked, so
    // callers and filters get the same pointer.
    if (riid == IID_IFilterGraph) {
        return GetInterface(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)), object);
    }
    if (riid == IID_IMediaControl) {
        return GetInterface(static_cast<IMediaControl*>(this), object);
    }
    if (riid == IID_IMediaEventEx) {
        return GetInterface(static_cast<IMediaEventEx*>(this), object);
    }
    if (riid == IID_IMediaEvent) {
        return GetInterface(static_cast<IMediaEvent*>(static_cast<IMediaEventEx*>(this)), object);
    }
    if (riid == IID_IMediaEventSink) {
        return GetInterface(static_cast<IMediaEventSink*>(this), object);
    }
    if (riid == IID_IMediaSeeking) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    if (riid == IID_IMediaFilter) {
        return GetInterface(static_cast<IMediaFilter*>(this), object);
    }
    if (riid == IID_IBasicVideo) {
        return GetInterface(static_cast<IBasicVideo*>(this), object);
    }
    if (riid == IID_IBasicAudio) {
        return GetInterface(static_cast<IBasicAudio*>(this), object);
    }
    if (riid == IID_IVideoWindow) {
        return GetInterface(static_cast<IVideoWindow*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, object);
}

// ------------------------------------------------------------------ filter list

CFilterGraph::Snapshot CFilterGraph::Filters() {
    // The snapshot holds its own references: its filters stay alive after the lock is released,
    // even if they are removed from the graph.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    Snapshot s{{}, version_};
    for (const Entry& e : filters_) {
        s.filters.push_back(e.filter);
    }
    return s;
}

LONG CFilterGraph::FilterVersion() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return version_;
}

// Compares IUnknown identities, since COM promises one fixed pointer per object only for IUnknown.
// The result points into filters_ and is void once a filter is added or removed. The caller holds
// lock_.
CFilterGraph::Entry* CFilterGraph::FindEntry(IUnknown* object) {
    const ComPtr<IUnknown> identity = IdentityOf(object);
    if (!identity) {
        return nullptr;
    }
    for (Entry& e : filters_) {
        if (e.identity.Get() == identity.Get()) {
            return &e;
        }
    }
    return nullptr;
}

bool CFilterGraph::InGraph(IPin* pin) {
    const ComPtr<IBaseFilter> filter = FilterOf(pin);
    return filter && FindEntry(filter.Get()) != nullptr;
}

std::wstring CFilterGraph::UniqueName(LPCWSTR name) {
    // A null or empty name becomes "Filter"; a long one is cut to the limit before it is compared.
    std::wstring base = name != nullptr && name[0] != L'\0' ? name : L"Filter";
    if (base.size() > kNameLimit) {
        base.resize(kNameLimit);
    }
    auto taken = [&](const std::wstring& candidate) {
        return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == candidate; });
    };
    if (!taken(base)) {
        return base;
    }
    // "name 0001", "name 0002", ... within the name limit.
    for (int n = 1; n < 10000; ++n) {
        // Room for a space, four digits and the terminator.
        wchar_t suffix[8];
        std::swprintf(suffix, 8, L" %04d", n);
        // Five characters are kept free for the suffix: a second "Tee" becomes "Tee 0001", and a
        // base longer than the limit less five loses its tail.
        std::wstring candidate = base.substr(0, kNameLimit - 5) + suffix;
        if (!taken(candidate)) {
            return candidate;
        }
    }
    // All 9999 numbers are taken; AddFilterLocked reads the empty string as VFW_E_DUPLICATE_NAME.
    return std::wstring();
}

HRESULT CFilterGraph::AddFilterLocked(IBaseFilter* filter, LPCWSTR name, bool* renamed) {
    if (filter == nullptr) {
        return E_POINTER;
    }
    // A filter can be in the graph once, under whichever of its interfaces it is passed.
    if (FindEntry(filter) != nullptr) {
        return E_INVALIDARG;
    }
    Entry entry;
    entry.filter = ComPtr<IBaseFilter>(filter);
    entry.identity = IdentityOf(filter);
    entry.name = UniqueName(name);
    if (entry.name.empty()) {
        return VFW_E_DUPLICATE_NAME;
    }
    *renamed = name != nullptr && entry.name != name;
    // The filter may refuse to join. The list and version_ are changed only afterwards, so a
    // refusal leaves both as they were.
    const HRESULT hr =
        filter->JoinFilterGraph(static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this)), entry.name.c_str());
    if (FAILED(hr)) {
        return hr;
    }
    filters_.push_back(std::move(entry));
    ++version_;
    if (clockDefault_) {
        // A clock chosen by default is chosen again: the new filter may serve one.
        clockChosen_ = false;
    }
    // clockChosen_ with an empty clock_ means that running without a clock was chosen, and the new
    // filter must be told that too.
    if (clockChosen_ || clock_) {
        filter->SetSyncSource(clock_.Get());
    }
    return S_OK;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    bool renamed = false;
    const HRESULT hr = AddFilterLocked(filter, name, &renamed);
    // VFW_S_DUPLICATE_NAME is a success code: the filter is in, under another name than the one
    // given. Cutting a long name also counts as renaming; a null name does not.
    return SUCCEEDED(hr) && renamed ? VFW_S_DUPLICATE_NAME : hr;
}

HRESULT CFilterGraph::RemoveFilterLocked(IBaseFilter* filter) {
    Entry* entry = FindEntry(filter);
    if (entry == nullptr) {
        return VFW_E_NOT_FOUND;
    }
    // The graph's reference may be the last one, as when the destructor passes its own entry's
    // pointer; held keeps the filter alive until the work below is done.
    const ComPtr<IBaseFilter> held = entry->filter;
    // Active pins refuse to disconnect, and a peer left linked would deliver
    // into a filter that left: a graph that is not stopped stops first.
    if (state_ != State_Stopped) {
        StopLocked();
        // entry points into filters_, so it is looked up afresh after the stop.
        entry = FindEntry(held.Get());
    }
    FILTER_STATE state = State_Stopped;
    // The filter is asked for its own state, because it can be active although the graph counts as
    // stopped. The zero timeout keeps this from waiting for a state change.
    if (SUCCEEDED(held->GetState(0, &state)) && state != State_Stopped) {
        held->Stop();
    }
    for (const ComPtr<IPin>& pin : PinsOf(held.Get())) {
        if (const ComPtr<IPin> peer = PeerOf(pin.Get())) {
            // Disconnect clears one end of a link only, so both pins are told. The peer is held
            // while this happens, since the first call can drop the link's reference to it.
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    // A clock the filter serves goes with it; the next pause chooses again.
    ComPtr<IReferenceClock> own;
    // SameObject compares the objects behind the two pointers. A filter that serves no clock, or
    // one the graph does not use, leaves clock_ as it is.
    if (clock_ && SUCCEEDED(held->QueryInterface(QN_IID_PPV_ARGS(own.Put()))) && SameObject(own.Get(), clock_.Get())) {
        clock_.Reset();
        clockChosen_ = false;
        DistributeClockLocked();
    }
    if (clockDefault_) {
        clockChosen_ = false;
    }
    held->SetSyncSource(nullptr);
    // Null tells the filter that it has left. Filters keep their graph pointer without a
    // reference, so it must be gone before the graph can be.
    held->JoinFilterGraph(nullptr, nullptr);
    // Turns the pointer into an index: the third entry gives 2. This is why entry has to be
    // current at this point.
    filters_.erase(filters_.begin() + (entry - filters_.data()));
    ++version_;
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (filter == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return RemoveFilterLocked(filter);
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters) {
    if (filters == nullptr) {
        return E_POINTER;
    }
    // GetOwner is passed for the enumerator to hold, so an enumerator that outlives the caller's
    // graph pointer still has a graph to ask.
    auto* e = new (std::nothrow) CEnumFilters(this, GetOwner(), 0, FilterVersion());
    if (e == nullptr) {
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumFilters*>(e), reinterpret_cast<void**>(filters));
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (name == nullptr || filter == nullptr) {
        return E_POINTER;
    }
    *filter = nullptr;
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // The match is exact, case included. Names are unique in the list, so the first hit is the
    // only one.
    for (const Entry& e : filters_) {
        if (e.name == name) {
            return e.filter.CopyTo(filter);
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (output == nullptr || input == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Both pins must belong to listed filters; only then are their directions looked at. The
    // output pin does the connecting, no filter is put in between, and type is passed to it as
    // given.
    if (!InGraph(output) || !InGraph(input)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (!DirectionIs(output, PINDIR_OUTPUT) || !DirectionIs(input, PINDIR_INPUT)) {
        return VFW_E_INVALID_DIRECTION;
    }
    return output->Connect(input, type);
}

HRESULT CFilterGraph::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT CFilterGraph::Disconnect(IPin* pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Frees this end only; the caller must disconnect the peer as well, as RemoveFilterLocked
    // does.
    return pin->Disconnect();
}

// For source, decoder and renderer linked in that order, the result is renderer, decoder, source,
// whatever the order of addition. The pointers carry no references, so they hold only while the
// filters stay in the graph.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() {
    std::vector<IBaseFilter*> order;
    std::vector<IUnknown*> visited;
    // Depth first along the outputs: a filter is listed once every filter
    // downstream of it is.
    auto visit = [&](auto&& self, Entry& entry) -> void {
        if (std::find(visited.begin(), visited.end(), entry.identity.Get()) != visited.end()) {
            return;
        }
        // Marked before going deeper, so a loop of connections ends and a filter reached by two
        // branches is listed once.
        visited.push_back(entry.identity.Get());
        for (const ComPtr<IPin>& pin : PinsOf(entry.filter.Get(), PINDIR_OUTPUT)) {
            if (const ComPtr<IPin> peer = PeerOf(pin.Get())) {
                // A peer whose filter is not in the graph gives no entry, and that branch ends
                // there.
                if (Entry* down = FindEntry(FilterOf(peer.Get()).Get())) {
                    self(self, *down);
                }
            }
        }
        order.push_back(entry.filter.Get());
    };
    for (Entry& e : filters_) {
        visit(visit, e);
    }
    return order;
}

// Picks the filters where streams end: at least one connected input and no output pin at all. A
// decoder whose output is unconnected is left out, and so is a renderer that nothing feeds. As in
// DownstreamFirst, the pointers are not referenced.
std::vector<IBaseFilter*> CFilterGraph::Renderers() {
    std::vector<IBaseFilter*> renderers;
    for (const Entry& e : filters_) {
        bool connectedInput = false;
        bool outputs = false;
        for (const ComPtr<IPin>& pin : PinsOf(e.filter.Get())) {
            if (DirectionIs(pin.Get(), PINDIR_OUTPUT)) {
                outputs = true;
            } else if (IsConnected(pin.Get())) {
                connectedInput = true;
            }
        }
        if (connectedInput && !outputs) {
            renderers.push_back(e.filter.Get());
        }
    }
    return renderers;
}

HRESULT CFilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT CFilterGraph::Abort() { return S_OK; }
HRESULT CFilterGraph::ShouldOperationContinue() { return S_OK; }

}  // namespace qn::graph
