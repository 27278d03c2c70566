// Intelligent connection: a direct connection first; then through filters
// already in the graph that have a free input; then through registered
// filters (merit above MERIT_DO_NOT_USE, best merit first) whose inputs take
// a type the output offers. A chain is at most four filters long; every step
// of an attempt is journalled, and a failed attempt is undone, so a failure
// leaves the graph as it was.
#include <algorithm>

#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"
#include "platform/graph/manager/FilterGraph.h"
#include "platform/graph/manager/PinHelpers.h"

namespace qn::graph {

using com::ComPtr;

namespace {

// Counts filters joined after the starting output. Extend begins with 4, a filter it joins carries
// on with 3, and at 0 nothing but a direct connection to the end of the chain is tried.
constexpr int kMaxChain = 4;

// GUID_NULL in a registered type is a wildcard for its half of the pair: a major type with
// GUID_NULL as subtype fits an offered type of that major type whatever its subtype. Both halves
// must fit the same offered type.
bool TypeMatches(const std::pair<GUID, GUID>& registered, const std::vector<CMediaType>& offered) {
    if (offered.empty()) {
        return true;  // the output names no type: let the pins negotiate
    }
    return std::any_of(offered.begin(), offered.end(), [&](const CMediaType& t) {
        return (registered.first == GUID_NULL || registered.first == t.majortype) &&
               (registered.second == GUID_NULL || registered.second == t.subtype);
    });
}

// A cheap test on registration data, made before a filter is created. An input pin registered
// without types qualifies when the output offers none either; once the output does name types,
// such a pin is passed over.
bool TakesAnyOf(const com::RegisteredFilter& filter, const std::vector<CMediaType>& offered) {
    for (const com::RegisteredPin& pin : filter.pins) {
        if (pin.output) {
            continue;
        }
        if (pin.types.empty() && offered.empty()) {
            return true;
        }
        for (const auto& type : pin.types) {
            if (TypeMatches(type, offered)) {
                return true;
            }
        }
    }
    return false;
}

// Connected outputs count too, so a filter whose outputs are all in use is still not taken for a
// renderer.
bool HasOutputs(IBaseFilter* filter) { return !PinsOf(filter, PINDIR_OUTPUT).empty(); }

// The list shows the pins as they are at the call; a pin connected afterwards stays in it.
std::vector<ComPtr<IPin>> FreePins(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<ComPtr<IPin>> free;
    for (ComPtr<IPin>& pin : PinsOf(filter, direction)) {
        if (!IsConnected(pin.Get())) {
            free.push_back(std::move(pin));
        }
    }
    return free;
}

// The extension of a path's last name, with its dot ("" when it has none).
std::wstring ExtensionOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    const std::size_t dot = path.find_last_of(L'.');
    // A dot before the last separator belongs to a directory: "a.b/clip" has its dot at 1 and its
    // slash at 3, so the result is empty. With several dots the last one counts: "clip.tar.gz"
    // gives ".gz".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) {
        return std::wstring();
    }
    return path.substr(dot);
}

}  // namespace

// The null type leaves the choice of media type to the two pins. A connection made outside this
// method would be missing from the journal, and Rollback could not undo it.
HRESULT CFilterGraph::ConnectDirectLogged(IPin* output, IPin* input, Journal* journal) {
    const HRESULT hr = output->Connect(input, nullptr);
    if (SUCCEEDED(hr)) {
        journal->push_back({ComPtr<IPin>(output), ComPtr<IPin>(input), nullptr});
    }
    return hr;
}

// `mark` is a journal length taken earlier, and 0 undoes the whole attempt. Steps are undone
// newest first, so the connections made to an added filter come apart before the filter itself is
// removed.
void CFilterGraph::Rollback(Journal* journal, std::size_t mark) {
    while (journal->size() > mark) {
        Step step = std::move(journal->back());
        journal->pop_back();
        if (step.added) {
            RemoveFilterLocked(step.added.Get());
        } else {
            // Both ends are told, because a pin's Disconnect releases its own side of the
            // connection and leaves the other pin as it was.
            step.input->Disconnect();
            step.output->Disconnect();
        }
    }
}

// Extend and this method call each other, with depth falling by one for each filter joined. The
// caller has already connected an input of `filter`. A filter that has outputs but no free one
// fails here, since nothing can lead on from it.
HRESULT CFilterGraph::ContinueFrom(IBaseFilter* filter, const Target& target, int depth, Journal* journal) {
    if (target.render && !HasOutputs(filter)) {
        return S_OK;  // a renderer ends the chain
    }
    bool any = false;
    for (const ComPtr<IPin>& out : FreePins(filter, PINDIR_OUTPUT)) {
        const std::size_t mark = journal->size();
        if (SUCCEEDED(Extend(out.Get(), target, depth, journal))) {
            if (!target.render) {
                return S_OK;
            }
            // When rendering, one output that succeeds is enough. With two free outputs of which
            // the second fails, the second is undone to its own mark, the first stays connected,
            // and the result is S_OK.
            any = true;
        } else {
            Rollback(journal, mark);
        }
    }
    return any ? S_OK : VFW_E_CANNOT_CONNECT;
}

// Keeps this rule: on failure the journal is as long as it was on entry, since each branch that
// connected or added something rolls back to its mark. On success the steps stay in the journal,
// so an outer attempt that fails later can still undo them.
HRESULT CFilterGraph::Extend(IPin* output, const Target& target, int depth, Journal* journal) {
    const ComPtr<IBaseFilter> from = FilterOf(output);
    const ComPtr<IBaseFilter> to = target.input != nullptr ? FilterOf(target.input) : nullptr;

    // The end of the chain, directly.
    if (target.input != nullptr) {
        if (SUCCEEDED(ConnectDirectLogged(output, target.input, journal))) {
            return S_OK;
        }
    } else {
        // Renderers already in the graph with a free input are used before a new one is created.
        // The filter that owns `output` is left out, so a chain does not end in the filter it
        // comes from.
        for (const Entry& e : std::vector<Entry>(filters_)) {
            if (SameObject(e.filter.Get(), from.Get()) || HasOutputs(e.filter.Get())) {
                continue;
            }
            for (const ComPtr<IPin>& in : FreePins(e.filter.Get(), PINDIR_INPUT)) {
                if (SUCCEEDED(ConnectDirectLogged(output, in.Get(), journal))) {
                    return S_OK;
                }
            }
        }
    }
    // Checked after the direct attempt, so a chain that has used up its filters can still be
    // joined to its end.
    if (depth <= 0) {
        return VFW_E_CANNOT_CONNECT;
    }

    // Through a filter of the graph with a free input.
    for (const Entry& e : std::vector<Entry>(filters_)) {
        // The target's own filter is left out because the chain must arrive at the given input
        // pin, not pass through that filter by another one. Renderers are left out because they
        // lead nowhere and were tried above.
        if (SameObject(e.filter.Get(), from.Get()) || SameObject(e.filter.Get(), to.Get()) ||
            !HasOutputs(e.filter.Get())) {
            continue;
        }
        for (const ComPtr<IPin>& in : FreePins(e.filter.Get(), PINDIR_INPUT)) {
            const std::size_t mark = journal->size();
            if (FAILED(ConnectDirectLogged(output, in.Get(), journal))) {
                continue;
            }
            // This call can add filters to filters_ and take them out again, which would
            // invalidate iterators into it; that is why the loop walks a copy.
            if (SUCCEEDED(ContinueFrom(e.filter.Get(), target, depth - 1, journal))) {
                return S_OK;
            }
            Rollback(journal, mark);
        }
    }

    // Through a registered filter, best merit first.
    std::vector<com::RegisteredFilter> registered;
    // An unreadable registration list ends the attempt like a list without a match.
    if (FAILED(com::ReadRegisteredFilters(&registered))) {
        return VFW_E_CANNOT_CONNECT;
    }
    const std::vector<CMediaType> offered = TypesOf(output);
    std::vector<const com::RegisteredFilter*> candidates;
    for (const com::RegisteredFilter& r : registered) {
        // Merit must be strictly above the limit: a filter registered at exactly MERIT_DO_NOT_USE
        // is not picked here.
        if (r.merit > MERIT_DO_NOT_USE && TakesAnyOf(r, offered)) {
            candidates.push_back(&r);
        }
    }
    // Stable, so filters of equal merit are tried in the order they were read.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const com::RegisteredFilter* a, const com::RegisteredFilter* b) { return a->merit > b->merit; });
    for (const com::RegisteredFilter* r : candidates) {
        // A class this attempt has added already is not tried again below itself.
        const bool inChain = std::any_of(journal->begin(), journal->end(), [&](const Step& s) {
            CLSID clsid{};
            // Steps that record a connection have no `added` filter and are skipped. Filters that
            // were in the graph before the attempt are not journalled, so another instance of
            // their class may still be created.
            return s.added && SUCCEEDED(s.added->GetClassID(&clsid)) && clsid == r->clsid;
        });
        if (inChain) {
            continue;
        }
        ComPtr<IBaseFilter> filter;
        // A registered class that cannot be created does not end the search; the next candidate
        // gets its turn.
        if (FAILED(CoCreateInstance(r->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())) ||
            !filter) {
            continue;
        }
        // Two marks are kept. With 2 steps journalled, `mark` is 2, adding the filter makes 3, and
        // `connected` is 3. A failed input rolls back to 3 and leaves the filter for its next
        // input; when no input leads on, going back to 2 removes the filter.
        const std::size_t mark = journal->size();
        bool renamed = false;
        if (FAILED(AddFilterLocked(filter.Get(), r->name.c_str(), &renamed))) {
            continue;
        }
        journal->push_back({nullptr, nullptr, filter});
        for (const ComPtr<IPin>& in : FreePins(filter.Get(), PINDIR_INPUT)) {
            const std::size_t connected = journal->size();
            if (FAILED(ConnectDirectLogged(output, in.Get(), journal))) {
                continue;
            }
            if (SUCCEEDED(ContinueFrom(filter.Get(), target, depth - 1, journal))) {
                return S_OK;
            }
            Rollback(journal, connected);
        }
        Rollback(journal, mark);
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Connect(IPin* output, IPin* input) {
    if (output == nullptr || input == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!InGraph(output) || !InGraph(input)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (!DirectionIs(output, PINDIR_OUTPUT) || !DirectionIs(input, PINDIR_INPUT)) {
        return VFW_E_INVALID_DIRECTION;
    }
    if (IsConnected(output) || IsConnected(input)) {
        return VFW_E_ALREADY_CONNECTED;
    }
    Journal journal;
    Target target;
    target.input = input;
    if (SUCCEEDED(Extend(output, target, kMaxChain, &journal))) {
        return S_OK;
    }
    // Extend has undone its own steps by now, so this is a last guard that nothing of the attempt
    // remains.
    Rollback(&journal, 0);
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Render(IPin* output) {
    if (output == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!InGraph(output)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (!DirectionIs(output, PINDIR_OUTPUT)) {
        return VFW_E_INVALID_DIRECTION;
    }
    if (IsConnected(output)) {
        return VFW_E_ALREADY_CONNECTED;
    }
    Journal journal;
    Target target;
    // target.input stays null, which sends Extend to look for a filter without outputs instead of
    // a given pin.
    target.render = true;
    if (SUCCEEDED(Extend(output, target, kMaxChain, &journal))) {
        return S_OK;
    }
    Rollback(&journal, 0);
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::CreateSource(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) {
    *filter = nullptr;
    // The file reader serves paths without an extension and extensions with no source registered
    // for them. The lookup fills a separate variable, so a failed one cannot disturb this default.
    CLSID clsid = CLSID_AsyncReader;
    const std::wstring extension = ExtensionOf(file);
    if (!extension.empty()) {
        CLSID registered{};
        if (SUCCEEDED(com::FindExtensionSource(extension, &registered))) {
            clsid = registered;
        }
    }
    ComPtr<IBaseFilter> source;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IFileSourceFilter> loader;
    hr = source->QueryInterface(QN_IID_PPV_ARGS(loader.Put()));
    if (FAILED(hr)) {
        return hr;
    }
    // The file is loaded before the filter joins the graph, so a file that cannot be opened leaves
    // the filter list untouched and the source is released on return.
    hr = loader->Load(file, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    bool renamed = false;
    // Without a name the file path serves as the filter's name. A name already taken is no
    // failure: the filter is added under another one and the caller gets VFW_S_DUPLICATE_NAME.
    hr = AddFilterLocked(source.Get(), name != nullptr ? name : file, &renamed);
    if (FAILED(hr)) {
        return hr;
    }
    *filter = source.Detach();
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR filterName, IBaseFilter** filter) {
    if (file == nullptr || filter == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return CreateSource(file, filterName, filter);
}

HRESULT CFilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
    if (file == nullptr) {
        return E_POINTER;
    }
    if (playList != nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    ComPtr<IBaseFilter> source;
    const HRESULT hr = CreateSource(file, nullptr, source.Put());
    if (FAILED(hr)) {
        return hr;
    }
    int outputs = 0;
    int rendered = 0;
    Target target;
    target.render = true;
    for (const ComPtr<IPin>& out : FreePins(source.Get(), PINDIR_OUTPUT)) {
        ++outputs;
        // One journal per output, so undoing an output that fails leaves those rendered before it
        // in place.
        Journal journal;
        if (SUCCEEDED(Extend(out.Get(), target, kMaxChain, &journal))) {
            ++rendered;
        } else {
            Rollback(&journal, 0);
        }
    }
    // Also reached when the source has no free output at all. The source was added outside the
    // journals, so it is removed explicitly.
    if (rendered == 0) {
        RemoveFilterLocked(source.Get());
        return VFW_E_CANNOT_RENDER;
    }
    // With 2 outputs and 1 rendered the result is VFW_S_PARTIAL_RENDER, a success code: the source
    // and the working chain stay in the graph.
    return rendered < outputs ? VFW_S_PARTIAL_RENDER : S_OK;
}

HRESULT CFilterGraph::RenderFile(BSTR file) { return RenderFile(static_cast<LPCWSTR>(file), nullptr); }

}  // namespace qn::graph
