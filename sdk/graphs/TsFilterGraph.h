// The transport-stream graph: a graph object whose graph a CCreateTSGraph
// builds (source, demultiplexer, decoders, the kit's renderers on render
// channel 2) instead of the file-open dispatcher. The media graph manager has
// a place for one but nothing opens it; it is driven directly.
//
// Results are 1 for success and 0 for failure. Log lines go to the log writer
// given to BuildGraph or OpenWithPids (none when there is none).
#pragma once

#include <cstdint>

#include "sdk/graphs/CreateTsGraph.h"
#include "sdk/graphs/FilterGraph.h"

class CLogWriter;

class CTSFilterGraph : public CFilterGraph {
public:
    static constexpr int32_t kDefaultVideoPid = 0x100;
    static constexpr int32_t kDefaultAudioPid = 0x101;
    static constexpr int32_t kPacketSize = 188;
    // The render channel the renderers of this graph deliver on.
    static constexpr int32_t kRenderChannel = 2;

    CTSFilterGraph(uint32_t pushSourceReserved, uint32_t renderChannel);
    ~CTSFilterGraph() override;

    // Only joins the thread to a single-threaded apartment: the builder makes
    // the graph. 1 when that succeeds.
    BOOL Create() override;
    // Builds the graph for program 0 with video PID 256 and audio PID 257 of
    // 188-byte packets, without a log writer (the path is not used): the
    // build's result; opened only when built.
    BOOL Open(const wchar_t* path) override;
    // Runs the graph (as the graph object does), then logs "Filter Run!!".
    BOOL Play() override;
    // Ranges are not served: 0, nothing changed.
    BOOL PlayRange(uint32_t inHours, uint32_t inMinutes, uint32_t inSeconds, uint32_t inFrames, uint32_t outHours,
                   uint32_t outMinutes, uint32_t outSeconds, uint32_t outFrames) override;
    // Tells the source to stop, stops the graph ("Stop Successed!!" when both
    // did) and releases everything: 1 when both stopped; 0 without a builder.
    BOOL Stop() override;
    // Zero first, then the graph object's.
    BOOL GetCurrentFrame(LONGLONG* frame) override;
    BOOL GetCurrentPosition(LONGLONG* position) override;

    // Builds the graph: a log writer given replaces the one kept. Runs the
    // graph until the demultiplexer offers its pins, stops it, connects the
    // decoders and renderers and configures the renderers; 0, with a log line
    // naming the step, at the first that fails.
    virtual BOOL BuildGraph(const TsProgramInfo& info, int32_t packetSize, CLogWriter* log);
    // Builds the graph for one program of these PIDs and number: 1 when built
    // (then opened), 0 otherwise.
    virtual BOOL OpenWithPids(int32_t videoPid, int32_t audioPid, int32_t audioStreamType, int32_t programNumber,
                              int32_t packetSize, int32_t unused, CLogWriter* log);
    // The graph object's pause.
    virtual BOOL Pause();

    // Stops and releases the graph, the builder and what it added; 1.
    BOOL ReleaseAll();
    // The source's status; 0 without a builder.
    LONG GetSourceStatus();

    // ---- views for tests
    CCreateTSGraph* Builder() const { return m_pTsGB; }
    BOOL IsOpened() const { return m_bOpened; }

private:
    void Log(const char* line) const;

    CLogWriter* m_pTsLog = nullptr;
    // The builder, owned as the graph object's auxiliary.
    CCreateTSGraph* m_pTsGB = nullptr;
};
