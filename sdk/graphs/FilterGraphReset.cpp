// Emptying a graph: the whole graph with the opened file's state (Reset), or
// only the source branch of an MPEG graph that is built anew.
#include "sdk/graphs/FilterGraph.h"

// Drops both sets of pin references over the fixed range of kStreamPins slots, so slots that were
// never filled are cleared as well.
void CFilterGraph::ReleaseStreamPins() {
    for (int i = 0; i < kStreamPins; ++i) {
        m_pSubpicturePins[i] = nullptr;
        m_pAudioPins[i] = nullptr;
    }
}

// Clears the opened file's state first, then takes the filters out field by field. A filter that
// cannot be removed ends the reset with 0: the graph already reads as not opened, while the
// filters not yet reached stay in their fields.
BOOL CFilterGraph::Reset() {
    m_bOpened = 0;
    m_bRecorderBuilt = 0;
    m_bRangeEndEnabled = 0;
    m_nStreamMask = 0;
    m_nStreamKind = 0;
    m_dSavedPosition = 0.0;
    m_llDuration = 0;
    m_llInPoint = 0;
    m_llOutPoint = 0;
    if (m_hEvent3 != qn::os::kNullHandle) {
        qn::os::ResetEvent(m_hEvent3);
    }
    if (m_hEvent4 != qn::os::kNullHandle) {
        qn::os::ResetEvent(m_hEvent4);
    }
    // Both ends of the cell range are included; cells of the record outside it keep their values.
    for (uint32_t cell = GraphFileInformation::kAspectX; cell <= GraphFileInformation::kPictureHeight; ++cell) {
        m_FileInfo.cells[cell] = 0;
    }
    m_nAudioIndex = 0;
    m_nAudioCount = 0;
    m_nSubpictureIndex = 0;
    m_nSubpictureCount = 0;
    ReleaseStreamPins();

    m_pFileSource = nullptr;
    m_pSecondFileSource = nullptr;
    qn::com::ComPtr<IBaseFilter>* const sources[] = {&m_pSourceFilter,    &m_pSecondSource,     &m_pRealMediaSource,
                                                     &m_pColourConverter, &m_pVobDemultiplexer, &m_pVobSource,
                                                     &m_pDemultiplexer,   &m_pAudioParser};
    for (qn::com::ComPtr<IBaseFilter>* field : sources) {
        if (!RemoveAndReleaseFilter(field)) {
            return 0;
        }
    }
    // The control interface is let go before the decoder it belongs to; the renderers below follow
    // the same order.
    m_pDecoderControl = nullptr;
    if (!RemoveAndReleaseFilter(&m_pVideoDecoder) || !RemoveAndReleaseFilter(&m_pAudioDecoder)) {
        return 0;
    }
    m_pVideoRendererControl = nullptr;
    if (!RemoveAndReleaseFilter(&m_pVideoRenderer)) {
        return 0;
    }
    m_pAudioRendererControl = nullptr;
    m_pAudioSeeking = nullptr;
    if (!RemoveAndReleaseFilter(&m_pAudioRenderer) || !RemoveAndReleaseFilter(&m_pCaptureDevice)) {
        return 0;
    }
    // What the graph holds beyond the fields goes too (it stops first).
    RemoveAllFilters();
    return 1;
}

// Unlike Reset, leaves the renderers, the play range, the duration and the opened flag alone, so a
// new source branch can be joined to the renderers that stand.
BOOL CFilterGraph::ReleaseMpegBranch() {
    ReleaseStreamPins();
    m_pFileSource = nullptr;
    m_pSecondFileSource = nullptr;
    qn::com::ComPtr<IBaseFilter>* const branch[] = {&m_pSourceFilter, &m_pSecondSource, &m_pRealMediaSource,
                                                    &m_pDemultiplexer, &m_pAudioParser};
    for (qn::com::ComPtr<IBaseFilter>* field : branch) {
        if (!RemoveAndReleaseFilter(field)) {
            return 0;
        }
    }
    m_pDecoderControl = nullptr;
    // A video decoder that cannot be removed leaves the audio decoder untouched, as the && stops
    // there.
    return RemoveAndReleaseFilter(&m_pVideoDecoder) && RemoveAndReleaseFilter(&m_pAudioDecoder) ? 1 : 0;
}
