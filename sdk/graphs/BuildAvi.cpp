// The AVI builder: splitter, a video decoder tried in turn (DV, the AVI
// decompressor, the Canopus DV decoder), the video renderer, the audio branch.
#include "sdk/graphs/FilterGraph.h"

// Tries the DV decoder first, then the replacements, and joins the one that connects to the video
// renderer before any audio is built. A return of 0 removes nothing here: filters added up to that
// point stay in the graph and in their fields.
BOOL CFilterGraph::BuildAviGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                 FilterField* videoDecoder, FilterField* audioDecoder, FilterField* videoRenderer,
                                 FilterField* audioRenderer, CMediaType videoTemplate, CMediaType, uint32_t) {
    if (source == nullptr || !*source || videoRenderer == nullptr || !*videoRenderer || demultiplexer == nullptr ||
        videoDecoder == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_AviSplitter, L"Avi Spliter", demultiplexer->Put()) != S_OK ||
        ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_DvVideoDecoder, L"DV Video Decoder", videoDecoder->Put()) != S_OK) {
        return 0;
    }
    // The result has three cases: negative ends the build, 0 means this decoder did not fit and
    // starts the replacement loop, and a positive value goes straight on to the renderer.
    const int direct = ConnectVideoDirect(demultiplexer->Get(), videoDecoder->Get(), videoTemplate);
    if (direct < 0) {
        return 0;  // no video pin: no other decoder is tried
    }
    if (direct == 0) {
        // Not DV: the general decompressor, else the Canopus DV decoder.
        struct Replacement {
            const CLSID* clsid;
            const wchar_t* name;
        };
        const Replacement replacements[] = {{&CLSID_AviDecompressor, L"Avi Decompressor"},
                                            {&CLSID_CanopusDvDecoder, L"CanopusDv Video Decoder"}};
        bool connected = false;
        for (const Replacement& r : replacements) {
            // One field serves all the candidates, so the previous decoder leaves the graph before
            // Put() fills the field again: the DV decoder on the first pass, the AVI decompressor
            // on the second.
            RemoveAndReleaseFilter(videoDecoder);
            // Only a refused connection moves on to the next candidate. A decoder that cannot be
            // added ends the build, so without the AVI decompressor the Canopus decoder is not
            // tried.
            if (AddFilterByCLSID(*r.clsid, r.name, videoDecoder->Put()) != S_OK) {
                return 0;
            }
            if (ConnectFiltersByMajorType(demultiplexer->Get(), videoDecoder->Get(), MEDIATYPE_Video) == S_OK) {
                connected = true;
                break;
            }
        }
        if (!connected) {
            return 0;
        }
    }
    if (ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    // A file with no audio pins still passes, since the branch returns 1 for a count of 0. A null
    // path, which the checks at the top let through, is refused here.
    if (!BuildAudioBranch(path, &m_pSecondSource, demultiplexer, &m_pAudioParser, audioDecoder, audioRenderer, 1)) {
        return 0;
    }
    if (m_pVideoRendererControl) {
        m_pVideoRendererControl->SetCopyMode(0);
    }
    return 1;
}
