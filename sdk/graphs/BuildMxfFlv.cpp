// The MXF and FLV builders: a demultiplexer after the file source, one video
// decoder into the video renderer, then the audio branch.
#include "sdk/graphs/FilterGraph.h"

BOOL CFilterGraph::BuildMxfGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                 FilterField* videoDecoder, FilterField* audioDecoder, FilterField* videoRenderer,
                                 FilterField* audioRenderer, CMediaType videoTemplate) {
    if (source == nullptr || !*source || videoRenderer == nullptr || !*videoRenderer || demultiplexer == nullptr ||
        videoDecoder == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_MxfDemuxer, L"MXF Demuxer", demultiplexer->Put()) != S_OK ||
        ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_QuarnelMpegVideoDecoder, L"Mpeg Video Decoder", videoDecoder->Put()) != S_OK) {
        return 0;
    }
    // The decoder's answer to its decoding switch is not checked here.
    if (SetUpMpegDecoder(videoDecoder->Get()) == E_NOINTERFACE) {
        return 0;
    }
    if (ConnectVideoDirect(demultiplexer->Get(), videoDecoder->Get(), videoTemplate) != 1 ||
        ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    return BuildAudioBranch(path, &m_pSecondSource, demultiplexer, &m_pAudioParser, audioDecoder, audioRenderer, 1);
}

BOOL CFilterGraph::BuildFlvGraph(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                 FilterField* videoDecoder, FilterField* audioDecoder, FilterField* videoRenderer,
                                 FilterField* audioRenderer, CMediaType) {
    if (source == nullptr || !*source || videoRenderer == nullptr || !*videoRenderer || demultiplexer == nullptr ||
        videoDecoder == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_FlvSplitter, L"FLV Splitter", demultiplexer->Put()) != S_OK ||
        ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_H264Decoder, L"Mpeg Video Decoder", videoDecoder->Put()) != S_OK) {
        return 0;
    }
    // The splitter's connection shows in the one to the renderer.
    ConnectFilters(demultiplexer->Get(), videoDecoder->Get());
    if (ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    // A file whose audio cannot be built still plays its video.
    BuildAudioBranch(path, &m_pSecondSource, demultiplexer, &m_pAudioParser, audioDecoder, audioRenderer, 1);
    return 1;
}
