// The ASF/WMV and the MP4 (also Matroska and transport-stream) builders: a
// self-loading reader, the video decoder chosen by the subtype of its video
// pins, then the ASF audio media object or the audio branch.
#include "sdk/graphs/DecoderChoice.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

// The reader's free video outputs (one reference each, released with the
// list) and the media type of the last one.
struct VideoPins {
    ComPtr<IPin> pins[CDXGraph::kPinListCapacity];
    int count = 0;
    CMediaType type;

    bool Collect(IBaseFilter* reader) {
        IPin* raw[CDXGraph::kPinListCapacity] = {};
        const HRESULT hr = CDXGraph::CollectFreePinsOfMajorTypeEx(reader, PINDIR_OUTPUT, MEDIATYPE_Video, &type, &count,
                                                                  raw, CDXGraph::kPinListCapacity);
        for (int i = 0; i < CDXGraph::kPinListCapacity; ++i) {
            pins[i].Attach(raw[i]);
        }
        return SUCCEEDED(hr);
    }
    IPin* First() const { return pins[0].Get(); }
};

}  // namespace

BOOL CFilterGraph::BuildAsfGraph(const wchar_t* path, FilterField*, FilterField* videoDecoder,
                                 FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer) {
    if (path == nullptr || *path == L'\0' || videoDecoder == nullptr || audioDecoder == nullptr ||
        videoRenderer == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    // The card's renderer whatever the schedule mode, configured in its own order.
    if (AddFilterByCLSID(CLSID_QuarnelAudioRenderer, L"AudioRenderer", audioRenderer->Put()) != S_OK ||
        audioRenderer->As(&m_pAudioRendererControl) != S_OK) {
        return 0;
    }
    m_pAudioRendererControl->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    m_pAudioRendererControl->SetVolume(m_nVolume);
    m_pAudioRendererControl->SetRenderChannel(static_cast<int32_t>(m_nRenderChannel));
    m_pAudioRendererControl->SetCardIndex(static_cast<int32_t>(m_nCardIndex));

    if (!AddLoadedSource(CLSID_AsfReader, L"ASF Reader", &m_pSourceFilter, &m_pFileSource, path)) {
        return 0;
    }
    VideoPins video;
    if (!video.Collect(m_pSourceFilter.Get())) {
        return 0;
    }
    const qn::graphs::VideoDecoderChoice choice =
        qn::graphs::ChooseAsfVideoDecoder(video.count > 0 ? video.type.subtype : GUID_NULL);
    if (AddDmoFilter(choice.decoder, DMOCATEGORY_VIDEO_DECODER, choice.name, videoDecoder->Put()) != S_OK ||
        ConnectPinToFilter(video.First(), videoDecoder->Get()) != S_OK ||
        ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    // The reader's first output still free is its audio stream: none fails.
    if (AddDmoFilter(CLSID_AsfAudioDecoderDmo, DMOCATEGORY_AUDIO_DECODER, L"ASF Audio DMO", audioDecoder->Put()) !=
            S_OK ||
        ConnectFilters(m_pSourceFilter.Get(), audioDecoder->Get()) != S_OK ||
        ConnectFilters(audioDecoder->Get(), audioRenderer->Get()) != S_OK) {
        return 0;
    }
    return 1;
}

BOOL CFilterGraph::BuildMp4Graph(const wchar_t* path, FilterField*, FilterField* videoDecoder,
                                 FilterField* audioDecoder, FilterField* videoRenderer, FilterField* audioRenderer) {
    if (path == nullptr || *path == L'\0' || videoDecoder == nullptr || audioDecoder == nullptr ||
        videoRenderer == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    if (!AddLoadedSource(CLSID_ContainerSource, L"AsyncReader", &m_pSourceFilter, &m_pFileSource, path)) {
        return 0;
    }
    VideoPins video;
    if (!video.Collect(m_pSourceFilter.Get())) {
        return 0;
    }
    const qn::graphs::Mp4VideoDecoderChoice choice =
        qn::graphs::ChooseMp4VideoDecoder(video.count > 0 ? video.type.subtype : GUID_NULL);
    const qn::graphs::VideoDecoderChoice& decoder = choice.decoder;
    const HRESULT added = decoder.mediaObject ? AddDmoFilter(decoder.decoder, DMOCATEGORY_VIDEO_DECODER, decoder.name,
                                                             videoDecoder->Put())
                                              : AddFilterByCLSID(decoder.decoder, decoder.name, videoDecoder->Put());
    if (added != S_OK) {
        return 0;
    }
    if (choice.connection == qn::graphs::VideoConnection::FirstOutputWithMpegSetup) {
        // A decoder that refuses to decode fails the build.
        if (FAILED(SetUpMpegDecoder(videoDecoder->Get())) ||
            ConnectFilters(m_pSourceFilter.Get(), videoDecoder->Get()) != S_OK) {
            return 0;
        }
    } else if (ConnectPinToFilter(video.First(), videoDecoder->Get()) != S_OK) {
        return 0;
    }
    if (ConnectFilters(videoDecoder->Get(), videoRenderer->Get()) != S_OK) {
        return 0;
    }
    return BuildAudioBranch(path, &m_pSecondSource, &m_pSourceFilter, &m_pAudioParser, audioDecoder, audioRenderer, 1);
}
