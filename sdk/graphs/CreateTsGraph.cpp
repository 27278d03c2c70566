/*
 * Builds a playback graph for a transport stream in three steps that must run in order:
 * ConnectSource joins source and demultiplexer, FindOutputPins waits for the demultiplexer's audio
 * and video pins, and ConnectFilters adds decoders and renderers behind them. The pin lists link
 * the last two steps, since an empty list means that no filters of that kind are made. Filters are
 * kept in members as well as in the graph, so that ReleaseAll, which the destructor also calls,
 * can take them out again. Steps report failure by returning 0 and leave what they have built in
 * place until then.
 */
#include "sdk/graphs/CreateTsGraph.h"

#include <cstdio>

#include "platform/avfilters/AvFilterInterfaces.h"
#include "platform/com/Runtime.h"
#include "platform/os/Os.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/DXGraph.h"
#include "sdk/graphs/PinWalk.h"

using qn::com::ComPtr;

CCreateTSGraph::CCreateTSGraph() = default;

CCreateTSGraph::~CCreateTSGraph() { ReleaseAll(); }

void CCreateTSGraph::Log(const char* line) const {
    if (m_pLog != nullptr) m_pLog->WriteLineUtf8(line);
}

// Keeps the announced count within 0 to kPrograms, as it decides how many filters are created: -1
// gives 0, and anything above kPrograms gives kPrograms.
int CCreateTSGraph::ProgramCount() const {
    if (m_Info.programCount < 0) return 0;
    return m_Info.programCount > TsProgramInfo::kPrograms ? TsProgramInfo::kPrograms : m_Info.programCount;
}

// Returns null without a graph, when the filter cannot be created, or when the graph refuses it.
// Otherwise the caller holds a reference of its own beside the graph's.
ComPtr<IBaseFilter> CCreateTSGraph::AddFilter(REFCLSID clsid, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    if (!m_pGraph ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())) || !filter) {
        return nullptr;
    }
    if (FAILED(m_pGraph->AddFilter(filter.Get(), name))) return nullptr;
    return filter;
}

// Stops at the first failure; the filters added so far stay in the list, where RemoveList finds
// them.
bool CCreateTSGraph::AddFilters(REFCLSID clsid, const wchar_t* name, FilterList* list, int count) {
    for (int i = 0; i < count; ++i) {
        ComPtr<IBaseFilter> filter = AddFilter(clsid, name);
        if (!filter) return false;
        list->push_back(std::move(filter));
    }
    return true;
}

bool CCreateTSGraph::AddVideoDecoders(int count) {
    for (int i = 0; i < count; ++i) {
        ComPtr<IBaseFilter> filter = AddFilter(CLSID_QuarnelMpegVideoDecoder, L"Video Decoder");
        if (!filter) return false;
        // Listed before its settings interface is asked for, so a decoder without one is still
        // removed by ReleaseAll.
        m_VideoDecoders.push_back(filter);
        ComPtr<IQuarnelVideoDecoder> settings;
        if (FAILED(filter.As(&settings)) || !settings) return false;
        settings->SetBrightness(0.0f);
        settings->SetContrast(1.0f);
        settings->SetHue(0.0f);
        settings->SetSaturation(1.0f);
        settings->SetSwitchA(1);
        settings->SetSwitchB(1);
        settings->SetSwitchC(1);
        settings->SetDecoding(1);
    }
    return true;
}

// Creates only what is missing, so a call after a failed creation goes on with the graph and
// filters already there. Without a program nothing is created at all.
BOOL CCreateTSGraph::ConnectSource() {
    if (ProgramCount() == 0) return 0;
    if (!m_pGraph) {
        // Comes before the creation below, which asks for the graph manager by its class
        // identifier.
        qn::graph::RegisterManagerClasses();
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    m_pGraph.PutVoid())) ||
            !m_pGraph) {
            m_pGraph = nullptr;
            Log("Create Graph failed!!");
            return 0;
        }
    }
    if (!m_pSource) {
        m_pSource = AddFilter(CLSID_TsSource, L"TS Source");
        if (!m_pSource) {
            Log("Create source failed!!");
            return 0;
        }
        // The control interface is optional: without it the source is used unconfigured,
        // StopSource returns 0 and GetSourceStatus reports 0. The settings are handed over once,
        // when the source is created and before it is connected, so later changes to these members
        // do not reach it.
        if (SUCCEEDED(m_pSource.As(&m_pSourceControl)) && m_pSourceControl) {
            m_pSourceControl->SetCardIndex(m_nCardIndex);
            m_pSourceControl->SetPacketSize(m_nPacketSize);
            m_pSourceControl->SetLogWriter(m_pLog);
        }
    }
    if (!m_pDemux) {
        m_pDemux = AddFilter(CLSID_TsDemultiplexer, L"Demux");
        if (!m_pDemux) {
            Log("Create demux failed!!");
            return 0;
        }
    }
    if (!ConnectFilterToFilter(m_pSource.Get(), m_pDemux.Get())) {
        Log("connect source demux failed!!");
        return 0;
    }
    return 1;
}

// Looks for one audio and one video pin by name, built from the first program's PIDs and the
// program number. Both are needed: if either is still absent after kPinWaitMs the result is 0 and
// neither list changes.
BOOL CCreateTSGraph::FindOutputPins() {
    if (!m_pDemux || ProgramCount() == 0) return 0;
    char audioName[64];
    char videoName[64];
    std::snprintf(audioName, sizeof audioName, kPinNameFormat, m_Info.programs[0].audioPid, m_Info.programNumber);
    std::snprintf(videoName, sizeof videoName, kPinNameFormat, m_Info.programs[0].videoPid, m_Info.programNumber);
    ComPtr<IPin> audio;
    ComPtr<IPin> video;
    const uint64_t start = qn::os::MonotonicTimeMs();
    for (;;) {
        // A pin once found is kept through the next rounds, and video is searched for only after
        // audio is there. The time is checked after the search, so at least one search is made
        // however short the limit.
        if (!audio) FindPin(m_pDemux.Get(), PINDIR_OUTPUT, audioName, audio.Put());
        if (audio && !video) FindPin(m_pDemux.Get(), PINDIR_OUTPUT, videoName, video.Put());
        if (audio && video) break;
        if (qn::os::MonotonicTimeMs() - start >= kPinWaitMs) return 0;
        qn::os::Sleep(1);
    }
    m_AudioPins.push_back(std::move(audio));
    m_VideoPins.push_back(std::move(video));
    return 1;
}

// Offers the output to each free input of the filter in turn until one connects. An output that is
// already connected is turned down at once.
BOOL CCreateTSGraph::ConnectPinToFilter(IPin* output, IBaseFilter* filter) {
    if (!m_pGraph || output == nullptr || filter == nullptr) return 0;
    if (!qn::graphs::HasDirection(output, PINDIR_OUTPUT) || !qn::graphs::IsFree(output)) return 0;
    bool connected = false;
    qn::graphs::WalkPins(filter, [&](IPin* input) {
        if (!qn::graphs::HasDirection(input, PINDIR_INPUT) || !qn::graphs::IsFree(input)) {
            return qn::graphs::PinVerdict::Pass;
        }
        // Only S_OK counts; a success code with a reservation is treated as a refusal and the next
        // input is tried.
        connected = m_pGraph->Connect(output, input) == S_OK;
        return connected ? qn::graphs::PinVerdict::Take : qn::graphs::PinVerdict::Pass;
    });
    return connected ? 1 : 0;
}

BOOL CCreateTSGraph::ConnectFilterToFilter(IBaseFilter* from, IBaseFilter* to) {
    if (from == nullptr || to == nullptr) return 0;
    bool connected = false;
    // Every pin can be passed on as it is, because ConnectPinToFilter itself rejects inputs and
    // connected pins.
    qn::graphs::WalkPins(from, [&](IPin* pin) {
        connected = ConnectPinToFilter(pin, to) != 0;
        return connected ? qn::graphs::PinVerdict::Take : qn::graphs::PinVerdict::Pass;
    });
    return connected ? 1 : 0;
}

void CCreateTSGraph::RemoveList(FilterList* list) {
    for (ComPtr<IBaseFilter>& filter : *list) {
        // The graph holds its own reference, so clearing the list alone would leave the filter in
        // the graph.
        if (m_pGraph && filter) m_pGraph->RemoveFilter(filter.Get());
    }
    list->clear();
}

// Filters are created per program but connected per pin, matched by index. With three programs and
// one video pin, three decoders and three renderers are added and only those at index 0 are
// connected.
BOOL CCreateTSGraph::ConnectFilters() {
    const int count = ProgramCount();
    if (!m_VideoPins.empty() && m_VideoDecoders.empty() && !AddVideoDecoders(count)) return 0;
    if (!m_VideoPins.empty() && m_VideoRenderers.empty() &&
        !AddFilters(CLSID_TsVideoRenderer, L"Video Render", &m_VideoRenderers, count)) {
        Log("Create Video Render failed!!");
        return 0;
    }
    if (!m_AudioPins.empty() && m_AudioDecoders.empty() &&
        !AddFilters(CLSID_ElecardAudioDecoder, L"Audio Decoder", &m_AudioDecoders, count)) {
        Log("Create Audio Decoder 0 failed!!");
        return 0;
    }
    if (!m_AudioPins.empty() && m_AudioRenderers.empty()) {
        for (int i = 0; i < count; ++i) {
            ComPtr<IBaseFilter> renderer = AddFilter(CLSID_QuarnelAudioRenderer, L"Audio Render");
            if (!renderer) {
                Log("Create Audio Render failed!!");
                // A missing audio renderer does not end the build, unlike a missing video
                // renderer. The list may then be shorter than the program count.
                continue;
            }
            m_AudioRenderers.push_back(std::move(renderer));
        }
    }
    for (size_t i = 0; i < m_VideoPins.size(); ++i) {
        // Each video pin needs a decoder and a renderer at its own index.
        if (i >= m_VideoDecoders.size() || i >= m_VideoRenderers.size()) return 0;
        if (!ConnectPinToFilter(m_VideoPins[i].Get(), m_VideoDecoders[i].Get())) return 0;
        if (!ConnectFilterToFilter(m_VideoDecoders[i].Get(), m_VideoRenderers[i].Get())) return 0;
    }
    for (size_t j = 0; j < m_AudioPins.size(); ++j) {
        if (j >= m_AudioDecoders.size()) return 0;
        if (!ConnectPinToFilter(m_AudioPins[j].Get(), m_AudioDecoders[j].Get())) {
            // The first choice does not take the stream: the second one in its place.
            RemoveList(&m_AudioDecoders);
            if (!AddFilters(CLSID_Ac3Filter, L"Audio Decoder", &m_AudioDecoders, count)) {
                Log("Create Audio decoder 1 failed!!");
                return 0;
            }
            // The list was filled anew, so the index is checked again before the second decoder is
            // tried; if that one refuses the pin too, the build fails.
            if (j >= m_AudioDecoders.size() || !ConnectPinToFilter(m_AudioPins[j].Get(), m_AudioDecoders[j].Get())) {
                return 0;
            }
        }
        // Without a renderer at this index the decoder's output stays unconnected and the build
        // still succeeds. A renderer that is there must connect.
        if (j < m_AudioRenderers.size() &&
            !ConnectFilterToFilter(m_AudioDecoders[j].Get(), m_AudioRenderers[j].Get())) {
            return 0;
        }
    }
    return 1;
}

// The result says only whether there was a control to call, not whether the source really stopped.
BOOL CCreateTSGraph::StopSource() {
    if (!m_pSourceControl) return 0;
    m_pSourceControl->StopSource();
    Log("StopCapture!!");
    return 1;
}

// 0 is also the answer when there is no source control, so it cannot be told apart from a source
// that reports 0.
LONG CCreateTSGraph::GetSourceStatus() {
    LONG status = 0;
    if (m_pSourceControl) m_pSourceControl->GetStatus(&status);
    return status;
}

// Takes the graph apart while m_pGraph is still held, since removing a filter needs it; the
// graph's own reference therefore goes last. Afterwards the lists are empty and the pointers null,
// so ConnectSource starts from nothing.
BOOL CCreateTSGraph::ReleaseAll() {
    RemoveFromRot();
    RemoveList(&m_VideoDecoders);
    RemoveList(&m_AudioDecoders);
    RemoveList(&m_VideoRenderers);
    RemoveList(&m_AudioRenderers);
    // The pins belong to the demultiplexer, so their references are dropped before it is removed.
    m_AudioPins.clear();
    m_VideoPins.clear();
    if (m_pDemux && m_pGraph) m_pGraph->RemoveFilter(m_pDemux.Get());
    m_pDemux = nullptr;
    // A second reference to the source filter: it must go as well, or the source would outlive the
    // release of m_pSource.
    m_pSourceControl = nullptr;
    if (m_pSource && m_pGraph) m_pGraph->RemoveFilter(m_pSource.Get());
    m_pSource = nullptr;
    m_pGraph = nullptr;
    return 1;
}
