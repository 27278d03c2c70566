// The wrapper's life: creating or attaching a graph, querying its interfaces,
// releasing them, and the graph's entry in the running-object table.
#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <utility>

#include "platform/com/RunningObjectTable.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/DXGraph.h"

using qn::com::ComPtr;

namespace {

// A number of the calling thread that no other thread of the process ever
// has (thread ids are used again once a thread has ended).
uint64_t ThisThread() {
    static std::atomic<uint64_t> last{0};
    thread_local const uint64_t self = ++last;
    return self;
}

}  // namespace

CDXGraph::CDXGraph() = default;

CDXGraph::~CDXGraph() {
    CDXGraph::Release();
    // Only the initialisation Create made, and only on its own thread: a
    // thread this object did not initialise keeps its own count.
    if (m_threadInitialised && m_initialisedThread == ThisThread()) {
        CoUninitialize();
    }
}

BOOL CDXGraph::JoinApartment() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 0;  // the thread belongs to the multithreaded apartment
    }
    if (!m_threadInitialised) {
        m_threadInitialised = true;
        m_initialisedThread = ThisThread();
    } else {
        // The wrapper keeps one initialisation only, the one its destructor
        // gives back; this call's own count goes back at once.
        CoUninitialize();
    }
    return 1;
}

BOOL CDXGraph::Create() {
    if (!JoinApartment()) {
        return 0;
    }
    if (m_pGraph) {
        return 0;
    }
    // The graph classes serve from this process.
    qn::graph::RegisterManagerClasses();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_pGraph.PutVoid()))) {
        m_pGraph = nullptr;
        return 0;
    }
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_ICaptureGraphBuilder2,
                                m_pCaptureBuilder.PutVoid()))) {
        m_pCaptureBuilder = nullptr;
        m_pGraph = nullptr;
        return 0;
    }
    m_pCaptureBuilder->SetFiltergraph(m_pGraph.Get());
    AddToRot();
    return QueryGraphInterfaces();
}

BOOL CDXGraph::QueryGraphInterfaces() {
    if (!m_pGraph) {
        return 0;
    }
    IGraphBuilder* graph = m_pGraph.Get();
    HRESULT combined = S_OK;
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pMediaControl.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pMediaEvent.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pBasicVideo.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pBasicAudio.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pVideoWindow.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pMediaSeeking.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pMediaFilter.Put()));
    combined |= graph->QueryInterface(QN_IID_PPV_ARGS(m_pFilterGraph.Put()));
    if (m_pMediaSeeking) {
        m_pMediaSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    }
    return SUCCEEDED(combined) ? 1 : 0;
}

void CDXGraph::Release() {
    m_pMediaSeeking = nullptr;
    m_pMediaControl = nullptr;
    m_pMediaEvent = nullptr;
    m_pBasicVideo = nullptr;
    m_pBasicAudio = nullptr;
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(0);
        m_pVideoWindow->put_MessageDrain(0);
        m_pVideoWindow->put_Owner(0);
        m_pVideoWindow = nullptr;
    }
    m_pMediaFilter = nullptr;
    m_pCaptureBuilder = nullptr;
    m_pFilterGraph = nullptr;
    RemoveFromRot();
    m_pGraph = nullptr;
}

BOOL CDXGraph::Attach(IGraphBuilder* graph) {
    // Held before the release, which may drop the last other reference (the
    // graph held now attached again).
    ComPtr<IGraphBuilder> attached(graph);
    Release();
    if (!attached) {
        return 1;
    }
    m_pGraph = std::move(attached);
    AddToRot();
    return QueryGraphInterfaces();
}

void CDXGraph::AddToRot() {
    if (!m_pGraph) {
        return;
    }
    // One entry per wrapper: a registration held already goes first.
    RemoveFromRot();
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.Put()))) {
        return;
    }
    wchar_t name[256];
    std::swprintf(name, sizeof name / sizeof name[0], kTableNameFormat,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_pGraph.Get())),
                  static_cast<unsigned>(::getpid()));
    ComPtr<IMoniker> moniker;
    if (SUCCEEDED(CreateItemMoniker(L"!", name, moniker.Put()))) {
        DWORD entry = 0;
        if (SUCCEEDED(table->Register(0, m_pGraph.Get(), moniker.Get(), &entry))) {
            m_dwObjectTableEntry = entry;
        }
    }
}

void CDXGraph::RemoveFromRot() {
    if (m_dwObjectTableEntry == 0) {
        return;
    }
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table.Put()))) {
        table->Revoke(m_dwObjectTableEntry);
        m_dwObjectTableEntry = 0;
    }
}
