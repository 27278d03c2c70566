// The builder of a transport-stream graph: it makes the graph, adds the "TS
// Source" and the "Demux" and connects them; finds the demultiplexer's output
// pins of program 0's PIDs once the stream runs; then adds a decoder and a
// renderer for each and connects them. It owns the filters it added (one
// reference each) and removes them from the graph again in ReleaseAll.
//
// The source, the demultiplexer and the video renderer are outside filters
// made by their class ids (CLSID_TsSource, CLSID_TsDemultiplexer,
// CLSID_TsVideoRenderer), which the system filters serve: a source of the
// card's recorder output in memory, a demultiplexer on libavformat, and the
// kit's video renderer under that id. The decoders are the system filters'
// MPEG video decoder and audio decoders, the audio renderer the kit's own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/graph/manager/ManagerInterfaces.h"
#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/TsSourceControl.h"

class CLogWriter;

class CCreateTSGraph : public CGraphAuxiliary {
public:
    // How long FindOutputPins waits for the demultiplexer's pins.
    static constexpr uint32_t kPinWaitMs = 5000;
    // The demultiplexer's name of an output pin: PID, then program number.
    static constexpr const char* kPinNameFormat = "PID %d @ Prog# %d";

    using FilterList = std::vector<qn::com::ComPtr<IBaseFilter>>;

    CCreateTSGraph();
    // Releases everything (ReleaseAll).
    ~CCreateTSGraph() override;

    void SetProgramInfo(const TsProgramInfo& info) { m_Info = info; }
    void SetSourceCardIndex(int32_t card) { m_nCardIndex = card; }
    void SetPacketSize(int32_t size) { m_nPacketSize = size; }
    void SetLogWriter(CLogWriter* log) { m_pLog = log; }

    // Makes the graph, adds the source (configured through its control
    // interface when it has one) and the demultiplexer and connects them: 0,
    // with a log line naming the step, when there is no program or a step
    // fails (what was added stays until ReleaseAll).
    BOOL ConnectSource();
    // Waits up to kPinWaitMs, in 1 ms steps, for the demultiplexer's free
    // output pins of program 0's audio PID, then its video PID: 1 when both
    // were found, 0 when the time ran out.
    BOOL FindOutputPins();
    // Adds the decoders and renderers of each program and connects the pins
    // found to them (the second audio decoder when the first refuses the
    // pin): 0, with a log line, at the first step that fails.
    BOOL ConnectFilters();

    // No reference added.
    IGraphBuilder* GetGraph() const { return m_pGraph.Get(); }
    const FilterList& GetVideoDecoders() const { return m_VideoDecoders; }
    const FilterList& GetAudioDecoders() const { return m_AudioDecoders; }
    const FilterList& GetVideoRenderers() const { return m_VideoRenderers; }
    const FilterList& GetAudioRenderers() const { return m_AudioRenderers; }
    IBaseFilter* GetSource() const { return m_pSource.Get(); }
    IBaseFilter* GetDemultiplexer() const { return m_pDemux.Get(); }

    // Tells the source to stop ("StopCapture!!"): 1 when it has its control
    // interface, else 0.
    BOOL StopSource();
    // The source's status value; 0 without its control interface.
    LONG GetSourceStatus();
    // Removes every filter it added from the graph and releases them and the
    // graph; 1.
    BOOL ReleaseAll();
    // The graph is never put in the running-object table: 0.
    BOOL AddToRot() { return 0; }
    void RemoveFromRot() { m_dwRotCookie = 0; }

    // The first free pin of `direction` whose name contains `name` (the first
    // free pin of it for a null name): the graph wrapper's search. S_OK with
    // the pin (one reference), or E_FAIL.
    static HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, const char* name, IPin** pin) {
        return CDXGraph::FindFreePinByName(filter, direction == PINDIR_INPUT ? 1 : 0, name, pin);
    }
    // Connects `output` to the first free input of `filter` that takes it
    // (converters may come between): 1 when connected.
    BOOL ConnectPinToFilter(IPin* output, IBaseFilter* filter);
    // Each pin of `from` in turn to `to`, until one connects.
    BOOL ConnectFilterToFilter(IBaseFilter* from, IBaseFilter* to);

private:
    void Log(const char* line) const;
    // Makes a filter of the class and adds it under the name: null on failure.
    qn::com::ComPtr<IBaseFilter> AddFilter(REFCLSID clsid, const wchar_t* name);
    // `count` filters of the class into the list; false at the first failure.
    bool AddFilters(REFCLSID clsid, const wchar_t* name, FilterList* list, int count);
    bool AddVideoDecoders(int count);
    void RemoveList(FilterList* list);
    int ProgramCount() const;

    FilterList m_VideoDecoders;
    FilterList m_AudioDecoders;
    FilterList m_VideoRenderers;
    FilterList m_AudioRenderers;
    // The demultiplexer's pins found (its own; no reference of their own is
    // needed while it is held, but they are held all the same).
    std::vector<qn::com::ComPtr<IPin>> m_AudioPins;
    std::vector<qn::com::ComPtr<IPin>> m_VideoPins;
    DWORD m_dwRotCookie = 0;
    qn::com::ComPtr<IBaseFilter> m_pSource;
    qn::com::ComPtr<IBaseFilter> m_pDemux;
    qn::com::ComPtr<IGraphBuilder> m_pGraph;
    int32_t m_nCardIndex = -1;
    int32_t m_nPacketSize = 188;
    qn::com::ComPtr<ITsSourceControl> m_pSourceControl;
    TsProgramInfo m_Info{};
    CLogWriter* m_pLog = nullptr;
};
