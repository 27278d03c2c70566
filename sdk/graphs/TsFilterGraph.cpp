/*
 * Plays a transport stream by having a builder assemble the filter graph and then taking that
 * graph over as its own. Opening turns the PIDs into a one-program record for BuildGraph, which
 * sets up the builder, runs the graph briefly to obtain the demultiplexer's pins, connects the
 * filters and passes the renderers their settings. The builder is used through a plain pointer
 * while the auxiliary member owns it, so the two are set and cleared together. Stop tears all of
 * this down, so playing again needs another open.
 */
#include "sdk/graphs/TsFilterGraph.h"

#include <memory>

#include "platform/com/Runtime.h"
#include "sdk/base/LogWriter.h"

CTSFilterGraph::CTSFilterGraph(uint32_t pushSourceReserved, uint32_t renderChannel)
    : CFilterGraph(pushSourceReserved, renderChannel) {}

// A teardown here can still write log lines, so the log writer, which is only borrowed, must
// outlive this object.
CTSFilterGraph::~CTSFilterGraph() { ReleaseAll(); }

void CTSFilterGraph::Log(const char* line) const {
    if (m_pTsLog != nullptr) m_pTsLog->WriteLineUtf8(line);
}

BOOL CTSFilterGraph::Create() { return JoinApartment(); }

BOOL CTSFilterGraph::Open(const wchar_t* path) {
    static_cast<void>(path);
    return OpenWithPids(kDefaultVideoPid, kDefaultAudioPid, 0, 0, kPacketSize, 0, nullptr);
}

BOOL CTSFilterGraph::OpenWithPids(int32_t videoPid, int32_t audioPid, int32_t audioStreamType, int32_t programNumber,
                                  int32_t packetSize, int32_t unused, CLogWriter* log) {
    static_cast<void>(unused);
    // The braces zero the whole record, so the 255 program entries not filled in below stay 0.
    TsProgramInfo info{};
    info.programCount = 1;
    info.programNumber = programNumber;
    info.programs[0].videoPid = videoPid;
    info.programs[0].audioPid = audioPid;
    info.programs[0].audioStreamType = audioStreamType;
    if (!BuildGraph(info, packetSize, log)) return 0;
    m_bOpened = 1;
    if (m_pGraph) m_pGraph->SetDefaultSyncSource();
    return 1;
}

BOOL CTSFilterGraph::BuildGraph(const TsProgramInfo& info, int32_t packetSize, CLogWriter* log) {
    // Taken before the cleanup below, so that its lines already reach the new writer; a null
    // argument keeps the earlier one.
    if (log != nullptr) m_pTsLog = log;
    // What an earlier build left (it failed, or was never stopped) goes
    // first: every build starts from an empty graph.
    if (m_pTsGB != nullptr && m_pTsGB->GetGraph() != nullptr) ReleaseAll();
    if (m_pTsGB == nullptr) {
        auto builder = std::make_unique<CCreateTSGraph>();
        m_pTsGB = builder.get();
        m_pAuxiliary = std::move(builder);
    }
    m_pTsGB->SetProgramInfo(info);
    m_pTsGB->SetSourceCardIndex(static_cast<int32_t>(m_nCardIndex));
    m_pTsGB->SetPacketSize(packetSize);
    m_pTsGB->SetLogWriter(m_pTsLog);
    if (!m_pTsGB->ConnectSource()) {
        Log("Connect Source  Failed!!");
        return 0;
    }
    // The builder's graph becomes this object's, with its control interfaces.
    IGraphBuilder* graph = m_pTsGB->GetGraph();
    if (graph == nullptr || !Attach(graph) || !m_pMediaControl) {
        Log("Create Graph failed!!");
        return 0;
    }
    // The demultiplexer offers its program's pins once the stream runs.
    CFilterGraph::Play();
    const BOOL found = m_pTsGB->FindOutputPins();
    // The base class's Stop is named on purpose: this class's own ends in ReleaseAll, which would
    // destroy the builder still needed below. It runs before the result is tested, so the graph is
    // stopped even when no pins were found.
    CFilterGraph::Stop();
    if (!found) {
        Log("Create OutputPIN  Failed!!");
        return 0;
    }
    if (!m_pTsGB->ConnectFilters()) {
        Log("ConnectFilter Failed!!");
        return 0;
    }
    // Only the first filter of each list is kept, and an empty list gives null. A missing decoder
    // is let through here, while a missing renderer fails the build below.
    m_pVideoDecoder = m_pTsGB->GetVideoDecoders().empty() ? nullptr : m_pTsGB->GetVideoDecoders().front();
    m_pVideoRenderer = m_pTsGB->GetVideoRenderers().empty() ? nullptr : m_pTsGB->GetVideoRenderers().front();
    m_pAudioDecoder = m_pTsGB->GetAudioDecoders().empty() ? nullptr : m_pTsGB->GetAudioDecoders().front();
    m_pAudioRenderer = m_pTsGB->GetAudioRenderers().empty() ? nullptr : m_pTsGB->GetAudioRenderers().front();

    if (!m_pVideoRenderer || FAILED(m_pVideoRenderer.As(&m_pVideoRendererControl)) || !m_pVideoRendererControl) {
        return 0;
    }
    m_pVideoRendererControl->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    m_pVideoRendererControl->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    m_pVideoRendererControl->SetRenderChannel(kRenderChannel);
    m_pVideoRendererControl->SetSourceRect(RECT{0, 0, 0, 0});
    m_pVideoRendererControl->SetDestRect(m_rcDest);
    m_pVideoRendererControl->SetRenderSuspended(0);
    if (!m_pAudioRenderer || FAILED(m_pAudioRenderer.As(&m_pAudioRendererControl)) || !m_pAudioRendererControl) {
        return 0;
    }
    m_pAudioRendererControl->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    m_pAudioRendererControl->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    m_pAudioRendererControl->SetRenderChannel(kRenderChannel);
    m_pAudioRendererControl->SetVolume(m_nVolume);
    Log("ConnectFilter Successed!!");
    return 1;
}

BOOL CTSFilterGraph::Play() {
    const BOOL result = CFilterGraph::Play();
    Log("Filter Run!!");
    return result;
}

BOOL CTSFilterGraph::PlayRange(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

BOOL CTSFilterGraph::Stop() {
    if (m_pTsGB == nullptr) return 0;
    BOOL stopped = 0;
    // When the source does not stop, the base Stop is skipped and the result is 0; ReleaseAll
    // below still stops the graph through its media control.
    if (m_pTsGB->StopSource() && CFilterGraph::Stop()) {
        Log("Stop Successed!!");
        stopped = 1;
    }
    ReleaseAll();
    return stopped;
}

BOOL CTSFilterGraph::GetCurrentFrame(LONGLONG* frame) {
    // Cleared first so that the caller reads 0 if the base call fails without writing a value.
    if (frame != nullptr) *frame = 0;
    return CFilterGraph::GetCurrentFrame(frame);
}

BOOL CTSFilterGraph::GetCurrentPosition(LONGLONG* position) {
    if (position != nullptr) *position = 0;
    return CFilterGraph::GetCurrentPosition(position);
}

BOOL CTSFilterGraph::Pause() { return CFilterGraph::Pause(); }

// Each release is guarded or merely clears a pointer, so this also serves a half-built graph. The
// graph is stopped first, then the filter references go, then the builder, and the graph itself
// last.
BOOL CTSFilterGraph::ReleaseAll() {
    if (m_pMediaControl) {
        m_pMediaControl->Stop();
        Log("mMediaControl Successed!!");
    }
    // The renderers' controls go before their filters.
    m_pVideoRendererControl = nullptr;
    m_pAudioRendererControl = nullptr;
    m_pVideoDecoder = nullptr;
    m_pVideoRenderer = nullptr;
    m_pAudioDecoder = nullptr;
    m_pAudioRenderer = nullptr;
    if (m_pTsGB != nullptr) {
        m_pTsGB->ReleaseAll();
        Log("m_TsGB Successed!!");
        // Cleared before the owner deletes the builder, so the plain pointer is not left dangling;
        // Stop and GetSourceStatus test it for null.
        m_pTsGB = nullptr;
        m_pAuxiliary.reset();
    }
    if (m_pGraph) {
        CDXGraph::Release();
        Log("m_pGraph Successed!!");
    }
    m_bOpened = 0;
    return 1;
}

LONG CTSFilterGraph::GetSourceStatus() { return m_pTsGB != nullptr ? m_pTsGB->GetSourceStatus() : 0; }
