// The DVD sub-picture and audio streams of an MPEG program stream, changed at
// the current position: the graph is stopped, the branch of the stream built
// anew and the range set from the position read, to the end of the file. The
// caller runs the graph again when it was running.
#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/TimeCode.h"

using qn::com::ComPtr;

bool CFilterGraph::ReadPositionTimeCode(MediaTimeCode* code) {
    LONGLONG current = 0;
    LONGLONG stop = 0;
    if (!GetMediaPositions(&current, &stop)) {
        return false;
    }
    *code = qn::graphs::UnitsToTimeCode(current, qn::graphs::CountedFrameTime(AverageFrameTime()));
    return true;
}

BOOL CFilterGraph::SetDvdSubPictureIndex(uint32_t index) {
    if (index == m_nSubpictureIndex) {
        return 1;
    }
    if (!IsRunning() && !m_bOpened) {
        m_nSubpictureIndex = index;
        return 1;
    }
    if (index >= m_nSubpictureCount || index >= static_cast<uint32_t>(kStreamPins)) {
        return 0;
    }
    MediaTimeCode at{};
    if (!ReadPositionTimeCode(&at)) {
        return 0;
    }
    Stop();

    // The selected stream's pin comes off the decoder, and the decoder out.
    if (m_nSubpictureIndex < static_cast<uint32_t>(kStreamPins)) {
        if (IPin* pin = m_pSubpicturePins[m_nSubpictureIndex].Get()) {
            ComPtr<IPin> peer;
            if (pin->ConnectedTo(peer.Put()) == S_OK && peer) {
                DisconnectPin(peer.Get());
                DisconnectPin(pin);
            }
        }
    }
    m_pDecoderControl = nullptr;
    if (m_pVideoDecoder) {
        RemoveFilter(m_pVideoDecoder.Get());
        m_pVideoDecoder = nullptr;
    }

    // A new decoder with the other stream; a failure leaves the graph stopped
    // and the stored index as it was.
    if (AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder", m_pVideoDecoder.Put()) != S_OK ||
        FAILED(SetUpMpegDecoder(m_pVideoDecoder.Get()))) {
        return 0;
    }
    if (FAILED(ConnectMainVideo(m_pDemultiplexer.Get(), m_pVideoDecoder.Get())) ||
        FAILED(ConnectPinToFilter(m_pSubpicturePins[index].Get(), m_pVideoDecoder.Get())) ||
        FAILED(ConnectFilters(m_pVideoDecoder.Get(), m_pVideoRenderer.Get()))) {
        return 0;
    }
    PlayRange(at.hours, at.minutes, at.seconds, at.frames, 0, 0, 0, 0);
    m_nSubpictureIndex = index;
    return 1;
}

BOOL CFilterGraph::SetDvdAudioIndex(uint32_t index) {
    if (index == m_nAudioIndex) {
        return 1;
    }
    if (!IsRunning() && !m_bOpened) {
        m_nAudioIndex = index;
        return 1;
    }
    // Only a file the program-stream graph built can have its audio branch
    // built anew; any other keeps playing as it is.
    if (index >= m_nAudioCount || m_nStreamKind == 0) {
        return 0;
    }
    MediaTimeCode at{};
    if (!ReadPositionTimeCode(&at)) {
        return 0;
    }
    Stop();
    // The rebuild connects the selected stream; a rebuild that fails leaves
    // the index as it was.
    const uint32_t previous = m_nAudioIndex;
    m_nAudioIndex = index;
    if (!ReopenMpeg(m_strFilePath.c_str())) {
        m_nAudioIndex = previous;
        return 0;
    }
    PlayRange(at.hours, at.minutes, at.seconds, at.frames, 0, 0, 0, 0);
    return 1;
}
