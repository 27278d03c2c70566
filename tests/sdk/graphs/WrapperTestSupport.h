// Helpers of the graph wrapper's tests: the graph entries of the object
// table, the filters a wrapper's graph holds, a body run on a thread of its
// own, and a wrapper created on the calling thread with toy filters added.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/RunningObjectTable.h"
#include "sdk/graphs/DXGraph.h"

namespace qn::graphs::test {

// The object table's entries of graphs ("!FilterGraph ...").
inline std::vector<std::wstring> GraphTableEntries() {
    std::vector<std::wstring> graphs;
    for (const std::wstring& name : qn::com::RunningObjectNames()) {
        if (name.rfind(L"!FilterGraph ", 0) == 0) {
            graphs.push_back(name);
        }
    }
    return graphs;
}

// The entry a graph at that address has in this process.
inline std::wstring TableEntryOf(const void* graph) {
    char text[64];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(graph)));
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(::getpid()));
    const std::string entry = std::string("!FilterGraph ") + text + " pid " + pid;
    return std::wstring(entry.begin(), entry.end());
}

// The names of the filters in the wrapper's graph, in enumeration order.
inline std::vector<std::wstring> FilterNames(CDXGraph& graph) {
    std::vector<std::wstring> names;
    qn::com::ComPtr<IEnumFilters> filters;
    if (graph.GetGraph() == nullptr || FAILED(graph.GetGraph()->EnumFilters(filters.Put()))) {
        return names;
    }
    qn::com::ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph != nullptr) {
            info.pGraph->Release();
        }
        names.emplace_back(info.achName);
    }
    return names;
}

// Runs `body` on a new thread and waits for it.
template <class Body>
void OnThread(Body body) {
    std::thread thread(body);
    thread.join();
}

}  // namespace qn::graphs::test
