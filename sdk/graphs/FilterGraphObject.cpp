// The graph object's life: construction, set-up, closing and destruction, and
// the small operations on its fields.
#include <chrono>
#include <new>

#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

// A failed profile manager leaves the pointer null and the object usable. The constructor has no
// way to return the failure, so code that needs the manager has to test the pointer.
CFilterGraph::CFilterGraph(uint32_t pushSourceReserved, uint32_t renderChannel)
    : m_nPushSourceReserved(pushSourceReserved), m_nRenderChannel(renderChannel) {
    // A manager that cannot be made shows later, when a recording profile is built.
    if (FAILED(WMCreateProfileManager(m_pProfileManager.Put()))) {
        m_pProfileManager = nullptr;
    }
}

CFilterGraph::~CFilterGraph() = default;

// The card index and the two reserved values are stored before Create runs. When Create fails the
// result is 0 and the media events interface is not fetched.
BOOL CFilterGraph::Init(uint32_t cardIndex, uint32_t reserved1, uint32_t reserved2) {
    m_nCardIndex = cardIndex;
    m_nReserved1 = reserved1;
    m_nReserved2 = reserved2;
    // Neither allocation is checked here. A null pointer is tolerated later: Open tests both media
    // types before it reads or copies them.
    m_pFileMediaType.reset(new (std::nothrow) CMediaType());
    m_pSourceMediaType.reset(new (std::nothrow) CMediaType());
    if (!Create()) {
        return 0;
    }
    m_pMediaEvents = ComPtr<IMediaEventEx>(GetMediaEvent());
    return 1;
}

// The result tells only whether the graph came to a stop. The filters are removed either way, so 0
// does not mean that the graph still holds its file. The two media types are gone afterwards and
// only Init makes them again.
BOOL CFilterGraph::Close() {
    m_pFileMediaType.reset();
    m_pSourceMediaType.reset();
    // Stop waits itself; a Stop that gave up has waited its time already.
    bool stopped = Stop() != 0;
    if (stopped) {
        stopped = WaitUntilStopped("Close");
    }
    // Removing the filters stops each of them.
    Reset();
    return stopped ? 1 : 0;
}

// Polls about once a millisecond until the graph is stopped or kStateWaitMs has passed. The state
// is tested before the deadline, so a graph that is already stopped returns at once. The steady
// clock keeps the wait right when the system time is changed.
bool CFilterGraph::WaitUntilStopped(const char* who) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMs);
    while (!IsStopped()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            GetLogWriter().WriteFormat("CFilterGraph::%s: the graph of card %u, channel %u did not stop within %u ms",
                                       who, m_nCardIndex, m_nRenderChannel, kStateWaitMs);
            return false;
        }
        qn::os::Sleep(1);
    }
    return true;
}

// A null field or an empty pointer counts as success, so callers may pass filters that were never
// added. When the removal fails the field keeps its reference, and the caller can still reach the
// filter.
BOOL CFilterGraph::RemoveAndReleaseFilter(ComPtr<IBaseFilter>* field) {
    if (field == nullptr || !*field) {
        return 1;
    }
    if (!RemoveFilter(field->Get())) {
        return 0;
    }
    field->Reset();
    return 1;
}

// Accepts 0 and 1; a larger value is refused and the old one stays. The value is only stored here
// and reaches the renderer when ConfigureVideoRenderer runs during Open.
BOOL CFilterGraph::SetVideoStandard(uint32_t standard) {
    if (standard > 1) {
        return 0;
    }
    m_nVideoStandard = standard;
    return 1;
}

// Builds a mutual exclusion of the bitrate type that holds stream 1. The profile must therefore
// already have a stream of that number. The first failing step ends the work with its own code,
// before the exclusion is added to the profile.
HRESULT CFilterGraph::AddBitrateMutualExclusion(IWMProfile* profile) {
    if (profile == nullptr) {
        return E_POINTER;
    }
    ComPtr<IWMMutualExclusion> exclusion;
    HRESULT hr = profile->CreateNewMutualExclusion(exclusion.Put());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IWMStreamConfig> stream;
    hr = profile->GetStreamByNumber(1, stream.Put());
    if (FAILED(hr)) {
        return hr;
    }
    WORD length = 0;
    // With a null buffer the call reports the length the name needs; the second call fills the
    // buffer.
    hr = stream->GetStreamName(nullptr, &length);
    if (FAILED(hr)) {
        return hr;
    }
    std::unique_ptr<WCHAR[]> name(new (std::nothrow) WCHAR[length > 0 ? length : 1]);
    if (!name) {
        return E_OUTOFMEMORY;
    }
    hr = stream->GetStreamName(name.get(), &length);
    if (FAILED(hr)) {
        return hr;
    }
    hr = exclusion->AddStream(1);
    if (FAILED(hr)) {
        return hr;
    }
    hr = exclusion->SetType(CLSID_WMMUTEX_Bitrate);
    if (FAILED(hr)) {
        return hr;
    }
    // The exclusion is added last, once its stream and type are set.
    return profile->AddMutualExclusion(exclusion.Get());
}

// Without a crossbar there is nothing to show, and the result is 0.
BOOL CFilterGraph::ShowCrossbarPropertyPages() {
    return m_pCrossbar ? ShowPropertyPagesUntitled(m_pCrossbar.Get(), nullptr) : 0;
}

// The frame time is 64 bits wide but the file information has 32-bit cells, so it lies in two of
// them. A frame time of 400000 (25 frames a second in 100 ns units) has 400000 in the low cell and
// 0 in the high one.
int64_t CFilterGraph::AverageFrameTime() const {
    return qn::filters::JoinHalves(static_cast<int32_t>(m_FileInfo.cells[GraphFileInformation::kFrameTimeLow]),
                                   static_cast<int32_t>(m_FileInfo.cells[GraphFileInformation::kFrameTimeHigh]));
}

void CFilterGraph::SetAverageFrameTime(int64_t frameTime) {
    const qn::filters::Halves halves = qn::filters::SplitHalves(frameTime);
    m_FileInfo.cells[GraphFileInformation::kFrameTimeLow] = static_cast<uint32_t>(halves.low);
    m_FileInfo.cells[GraphFileInformation::kFrameTimeHigh] = static_cast<uint32_t>(halves.high);
}
