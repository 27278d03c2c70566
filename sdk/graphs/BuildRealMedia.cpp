// The RealMedia builders: video from the RealMedia source (or the splitter
// after it) into the video renderer, and the audio half of their own, which
// refuses a file without audio and records audio format code 131.
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

constexpr uint32_t kRealMediaAudioCode = 131;

}  // namespace

// Unlike BuildAudioBranch, this looks for no companion file and chooses no decoder by subtype: the
// selected pin always goes to the RealAudio decoder. It sees free pins only, so it has to run
// after the video has taken its own output.
BOOL CFilterGraph::BuildRealMediaAudio(IBaseFilter* source, FilterField* audioDecoder, FilterField* audioRenderer) {
    IPin* pins[kPinListCapacity] = {};
    int count = 0;
    if (FAILED(CollectFreePinsOfMajorType(source, PINDIR_OUTPUT, MEDIATYPE_Audio, &count, pins, kPinListCapacity))) {
        return 0;
    }
    // The list holds one reference of each pin until the builder returns.
    ComPtr<IPin> held[kPinListCapacity];
    // Attach takes over the reference the collector handed out without adding another. The loop
    // covers the full capacity, because slots past the count are null from the initialiser.
    for (int i = 0; i < kPinListCapacity; ++i) {
        held[i].Attach(pins[i]);
    }
    // Stored before the checks below, so the count is up to date even when the build then fails, 0
    // for a file without audio.
    m_nAudioCount = static_cast<uint32_t>(count);
    // The order matters: with no audio pins no renderer is added, but an index out of range is
    // found only after the renderer has joined the graph. With two pins, indexes 0 and 1 pass and
    // 2 is refused.
    if (count == 0 || !AddBranchAudioRenderer(audioRenderer, false) || m_nAudioIndex >= m_nAudioCount) {
        return 0;
    }
    // Written before the connections are tried, so the code stays recorded when one of them fails.
    m_FileInfo.cells[GraphFileInformation::kAudioFormatCode] = kRealMediaAudioCode;
    // In the source's order: the pins are not sorted.
    AddFilterByCLSID(CLSID_RealAudioDecoder, L"RealAudio Decoder", audioDecoder->Put());
    if (ConnectPinToFilter(held[m_nAudioIndex].Get(), audioDecoder->Get()) != S_OK ||
        ConnectFilters(audioDecoder->Get(), audioRenderer->Get()) != S_OK) {
        return 0;
    }
    // The audio bit is set last, once both connections stand; no failed return above sets it.
    m_nStreamMask |= kMaskAudio;
    return 1;
}

// Here the source gives out the separate streams itself, so no demultiplexer is involved. A failed
// audio half fails the whole build, even with the video already connected.
BOOL CFilterGraph::BuildRealMediaGraph(FilterField* realMediaSource, FilterField* videoDecoder,
                                       FilterField* audioDecoder, FilterField* videoRenderer,
                                       FilterField* audioRenderer, CMediaType, CMediaType) {
    if (realMediaSource == nullptr || !*realMediaSource || videoRenderer == nullptr || !*videoRenderer ||
        videoDecoder == nullptr || audioDecoder == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    // The decoder has to be in the graph before it can be connected. Matching by major type takes
    // a video output and leaves the audio outputs free for the audio half.
    if (AddFilterByCLSID(CLSID_RealVideoDecoder, L"RealVideo Decoder", videoDecoder->Put()) != S_OK ||
        ConnectFiltersByMajorType(realMediaSource->Get(), videoDecoder->Get(), MEDIATYPE_Video) != S_OK ||
        ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    return BuildRealMediaAudio(realMediaSource->Get(), audioDecoder, audioRenderer);
}

BOOL CFilterGraph::BuildRealMediaSplitterGraph(FilterField* source, FilterField* splitter, FilterField* videoDecoder,
                                               FilterField* audioDecoder, FilterField* videoRenderer,
                                               FilterField* audioRenderer, CMediaType, CMediaType) {
    if (source == nullptr || !*source || videoRenderer == nullptr || !*videoRenderer || splitter == nullptr ||
        videoDecoder == nullptr || audioDecoder == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_RealMediaSplitter, L"RealMedia Splitter", splitter->Put()) != S_OK ||
        ConnectFilters(source->Get(), splitter->Get()) != S_OK) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_RealVideoDecoder, L"RealVideo Decoder", videoDecoder->Put()) != S_OK ||
        ConnectFiltersByMajorType(splitter->Get(), videoDecoder->Get(), MEDIATYPE_Video) != S_OK ||
        ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    // The audio pins belong to the splitter, not to the file source, so the splitter is what gets
    // searched.
    return BuildRealMediaAudio(splitter->Get(), audioDecoder, audioRenderer);
}
