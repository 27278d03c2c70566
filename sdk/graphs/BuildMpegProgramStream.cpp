// The MPEG program-stream graph: file source -> demultiplexer -> MPEG video
// decoder (with the DVD sub-pictures of a VOB file) -> video renderer, and
// the demultiplexer's audio through the audio branch; and its rebuild when
// the audio stream of an opened file changes.
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

// Chroma formats from 4:2:2 up need the decoder's 4:2:2 form.
constexpr int32_t kChroma422 = 2;

}  // namespace

BOOL CFilterGraph::BuildMpegProgramStreamGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                               FilterField* videoDecoder, FilterField* audioDecoder,
                                               FilterField* videoRenderer, FilterField* audioRenderer,
                                               CMediaType, CMediaType, uint32_t streamKind, uint32_t addRenderer) {
    if (path == nullptr || source == nullptr || !*source || videoRenderer == nullptr || !*videoRenderer ||
        demultiplexer == nullptr || videoDecoder == nullptr || audioDecoder == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    // The demultiplexer of the stream kind.
    HRESULT added = E_FAIL;
    if (streamKind == 1) {
        added = AddFilterByCLSID(CLSID_QuarnelMpegDemultiplexer, L"Quarnel MPEG Demultiplexer", demultiplexer->Put());
    } else if (streamKind == 2 || streamKind == 3) {
        added = m_nDemuxNumber == 0 ? AddFilterByCLSID(CLSID_ElecardMpegDemultiplexer, L"Elecard MPEG Demultiplexer",
                                                       demultiplexer->Put())
                                    : AddFilterByCLSID(CLSID_MpegSplitter, L"MPEG-Splitter", demultiplexer->Put());
    } else {
        return 0;
    }
    if (added != S_OK || ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
        return 0;
    }

    // The decoder of the chroma format; only the 4:2:0 one is set up.
    if (ProbeMpegChromaFormat(demultiplexer->Get()) >= kChroma422) {
        if (AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder422, L"Quarnel MPEG Video Decoder", videoDecoder->Put()) !=
            S_OK) {
            return 0;
        }
    } else if (AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Quarnel MPEG Video Decoder", videoDecoder->Put()) !=
                   S_OK ||
               FAILED(SetUpMpegDecoder(videoDecoder->Get()))) {
        return 0;
    }

    // A demultiplexer that shows no audio is replaced by the maker's.
    int audioPins = 0;
    if (FAILED(CollectPinList(demultiplexer->Get(), MEDIATYPE_Audio, m_pAudioPins, &audioPins))) {
        return 0;
    }
    if (audioPins == 0) {
        RemoveFilter(demultiplexer->Get());
        demultiplexer->Reset();
        if (AddFilterByCLSID(CLSID_QuarnelMpegDemultiplexer, L"MPEG-Splitter", demultiplexer->Put()) != S_OK ||
            ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
            return 0;
        }
    }
    for (ComPtr<IPin>& pin : m_pAudioPins) {
        pin = nullptr;
    }

    if (streamKind == 3) {
        if (ConnectMainVideo(demultiplexer->Get(), videoDecoder->Get()) != S_OK) {
            return 0;
        }
        // The free video outputs left are the sub-picture streams.
        int count = 0;
        if (FAILED(CollectPinList(demultiplexer->Get(), MEDIATYPE_Video, m_pSubpicturePins, &count))) {
            return 0;
        }
        SortPinList(m_pSubpicturePins, count);
        if (count == 0 && m_bSubpictureEnabled) {
            // The demultiplexer shows none: the VOB demultiplexer reads them.
            if (!BuildVobGraph(path, &m_pVobSource, &m_pVobDemultiplexer) ||
                FAILED(CollectPinList(m_pVobDemultiplexer.Get(), MEDIATYPE_Video, m_pSubpicturePins, &count))) {
                return 0;
            }
            SortPinList(m_pSubpicturePins, count);
            if (count == 0) {
                RemoveAndReleaseFilter(&m_pVobDemultiplexer);
                RemoveAndReleaseFilter(&m_pVobSource);
            }
        }
        m_nSubpictureCount = static_cast<uint32_t>(count);
        if (!m_bSubpictureEnabled) {
            m_nSubpictureCount = 0;
        } else if (count > 0) {
            const uint32_t chosen = m_nSubpictureIndex < m_nSubpictureCount ? m_nSubpictureIndex : 0;
            if (ConnectPinToFilter(m_pSubpicturePins[chosen].Get(), videoDecoder->Get()) != S_OK) {
                return 0;
            }
        }
    } else if (ConnectFiltersByMajorType(demultiplexer->Get(), videoDecoder->Get(), MEDIATYPE_Video) != S_OK) {
        return 0;
    }

    if (ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK ||
        !BuildAudioBranch(path, &m_pSecondSource, demultiplexer, &m_pAudioParser, audioDecoder, audioRenderer,
                          addRenderer)) {
        return 0;
    }
    m_nStreamKind = streamKind;
    return 1;
}

BOOL CFilterGraph::ReopenMpeg(const wchar_t* path) {
    // Only a file the open built through this graph has a kind to build with
    // (a transport stream, say, went to the container source).
    const uint32_t kind = m_nStreamKind;
    if (path == nullptr || kind == 0 || !m_pVideoRenderer) {
        return 0;
    }
    if (!ReleaseMpegBranch()) {
        return 0;
    }
    // The sub-picture branch of the previous build goes too: the new build
    // adds its own when it needs one.
    if (!RemoveAndReleaseFilter(&m_pVobDemultiplexer) || !RemoveAndReleaseFilter(&m_pVobSource)) {
        return 0;
    }
    if (!AddSourceOfFile(path)) {
        return 0;
    }
    return BuildMpegProgramStreamGraph(path, &m_pSourceFilter, &m_pDemultiplexer, &m_pVideoDecoder, &m_pAudioDecoder,
                                       &m_pVideoRenderer, &m_pAudioRenderer, CMediaType(&MEDIATYPE_Video),
                                       CMediaType(&MEDIATYPE_Audio), kind, 0);
}
