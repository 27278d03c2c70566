// What tests of the graph object set and read that the graph builders set:
// the state an opened file leaves, and the filter and interface fields of a
// branch a test builds by hand.
#pragma once

#include "sdk/graphs/FilterGraph.h"

// Gives tests direct hold of a graph's fields. Most accessors return a reference to the field
// itself, so a write through them changes the graph at once, without the checks or side effects of
// its public methods. A test that sets up a branch by hand therefore has to set each field the
// code under test reads. The graph is only referred to and must outlive this object.
struct CFilterGraphTestAccess {
    explicit CFilterGraphTestAccess(CFilterGraph& graph) : g(graph) {}

    // What Open sets for a file: opened, its duration and frame time (as the
    // file information holds it), the stream mask.
    void SetOpened(int64_t duration, int64_t frameTime, uint32_t mask) {
        // The opened flag goes up before the other values are in place, so call this before
        // another thread looks at the graph.
        g.m_bOpened = 1;
        g.m_llDuration = duration;
        // The frame time goes through the graph's own setter; the other three values are written
        // straight to their fields.
        g.SetAverageFrameTime(frameTime);
        g.m_nStreamMask = mask;
    }

    // The atomic itself is returned, not a copy of its value, so a test's loads and stores stay
    // atomic against the graph's threads.
    std::atomic<uint32_t>& opened() { return g.m_bOpened; }
    uint32_t& recorderBuilt() { return g.m_bRecorderBuilt; }
    uint32_t& rangeEndEnabled() { return g.m_bRangeEndEnabled; }
    uint32_t& streamMask() { return g.m_nStreamMask; }
    uint32_t& streamKind() { return g.m_nStreamKind; }
    std::atomic<int64_t>& duration() { return g.m_llDuration; }
    int64_t& inPoint() { return g.m_llInPoint; }
    std::atomic<int64_t>& outPoint() { return g.m_llOutPoint; }
    double& savedPosition() { return g.m_dSavedPosition; }
    int64_t& timeBase() { return g.m_llTimeBase; }
    uint32_t& volume() { return g.m_nVolume; }
    uint32_t& videoStandard() { return g.m_nVideoStandard; }
    uint32_t& scheduleMode() { return g.m_nScheduleMode; }
    uint32_t& demuxNumber() { return g.m_nDemuxNumber; }
    std::atomic<uint32_t>& subpictureEnabled() { return g.m_bSubpictureEnabled; }
    uint32_t& cardIndex() { return g.m_nCardIndex; }
    uint32_t& renderChannel() { return g.m_nRenderChannel; }
    uint32_t& subpictureIndex() { return g.m_nSubpictureIndex; }
    uint32_t& subpictureCount() { return g.m_nSubpictureCount; }
    uint32_t& audioIndex() { return g.m_nAudioIndex; }
    uint32_t& audioCount() { return g.m_nAudioCount; }
    uint32_t& writerKind() { return g.m_nWriterKind; }
    RECT& sourceRect() { return g.m_rcSource; }
    RECT& destRect() { return g.m_rcDest; }
    GraphFileInformation& fileInfo() { return g.m_FileInfo; }
    qn::os::Handle& event3() { return g.m_hEvent3; }
    qn::os::Handle& event4() { return g.m_hEvent4; }
    // A borrowed pointer: no reference is added for the caller, who must not release it. It is
    // null while the graph holds no such interface.
    IMediaEventEx* mediaEvents() { return g.m_pMediaEvents.Get(); }
    IWMProfileManager* profileManager() { return g.m_pProfileManager.Get(); }
    // The smart pointer itself, for tests that replace or clear the manager; profileManager() only
    // looks at it.
    qn::com::ComPtr<IWMProfileManager>& profileManagerField() { return g.m_pProfileManager; }
    uint32_t& vbr() { return g.m_bVbr; }
    // True only when both records are there.
    bool hasMediaTypeRecords() { return g.m_pFileMediaType && g.m_pSourceMediaType; }

    // From here on the smart pointers themselves are handed out, so a test can fill, swap or empty
    // them. Filling one neither adds the filter to a graph nor connects its pins.
    qn::com::ComPtr<IBaseFilter>& sourceFilter() { return g.m_pSourceFilter; }
    qn::com::ComPtr<IFileSourceFilter>& fileSource() { return g.m_pFileSource; }
    qn::com::ComPtr<IBaseFilter>& demultiplexer() { return g.m_pDemultiplexer; }
    qn::com::ComPtr<IBaseFilter>& videoDecoder() { return g.m_pVideoDecoder; }
    // A field apart from videoDecoder(): setting the filter does not set its control interface, so
    // a test needing both sets both. The renderers and push sources are split in the same way.
    qn::com::ComPtr<IQuarnelVideoDecoder>& decoderControl() { return g.m_pDecoderControl; }
    qn::com::ComPtr<IBaseFilter>& audioDecoder() { return g.m_pAudioDecoder; }
    qn::com::ComPtr<IBaseFilter>& colourConverter() { return g.m_pColourConverter; }
    qn::com::ComPtr<IBaseFilter>& vobDemultiplexer() { return g.m_pVobDemultiplexer; }
    qn::com::ComPtr<IBaseFilter>& vobSource() { return g.m_pVobSource; }
    qn::com::ComPtr<IBaseFilter>& videoRenderer() { return g.m_pVideoRenderer; }
    qn::com::ComPtr<IQuarnelVideoRenderer>& videoRendererControl() { return g.m_pVideoRendererControl; }
    qn::com::ComPtr<IBaseFilter>& audioRenderer() { return g.m_pAudioRenderer; }
    qn::com::ComPtr<IQuarnelAudioRenderer>& audioRendererControl() { return g.m_pAudioRendererControl; }
    qn::com::ComPtr<IMediaSeeking>& audioSeeking() { return g.m_pAudioSeeking; }
    qn::com::ComPtr<IBaseFilter>& secondSource() { return g.m_pSecondSource; }
    qn::com::ComPtr<IFileSourceFilter>& secondFileSource() { return g.m_pSecondFileSource; }
    qn::com::ComPtr<IBaseFilter>& audioParser() { return g.m_pAudioParser; }
    qn::com::ComPtr<IBaseFilter>& realMediaSource() { return g.m_pRealMediaSource; }
    // One cell of the record that fileInfo() returns, so overwriting the whole record changes this
    // value too.
    uint32_t& audioFormatCode() { return g.m_FileInfo.cells[GraphFileInformation::kAudioFormatCode]; }
    // The index is not checked; it must lie within the graph's array of subpicture pins.
    qn::com::ComPtr<IPin>& subpicturePin(int i) { return g.m_pSubpicturePins[i]; }
    qn::com::ComPtr<IBaseFilter>& videoPushSource() { return g.m_pVideoPushSource; }
    qn::com::ComPtr<IQuarnelVideoPushSource>& videoPushControl() { return g.m_pVideoPushControl; }
    qn::com::ComPtr<IBaseFilter>& audioPushSource() { return g.m_pAudioPushSource; }
    qn::com::ComPtr<IQuarnelAudioPushSource>& audioPushControl() { return g.m_pAudioPushControl; }
    qn::com::ComPtr<IBaseFilter>& writer() { return g.m_pWriter; }
    qn::com::ComPtr<IBaseFilter>& fileWriter() { return g.m_pFileWriter; }
    // As with subpicturePin, the caller keeps the index within the array.
    qn::com::ComPtr<IPin>& audioPin(int i) { return g.m_pAudioPins[i]; }

    CFilterGraph& g;
};
