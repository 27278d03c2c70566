// Opening a media file: the card's video renderer and the file source, the
// builder of the file's format (OpenDispatch.h), then the file information
// read from the built graph.
#include <cstddef>
#include <string>

#include "sdk/graphs/FilterGraph.h"
#include "sdk/graphs/MediaStart.h"
#include "sdk/graphs/OpenDispatch.h"
#include "sdk/graphs/TimeCode.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

using qn::com::ComPtr;
using qn::graphs::OpenBuilder;
using qn::graphs::OpenRow;
using qn::graphs::OpenSource;

namespace {

// What the video renderer's input format tells of the picture; `read` is
// false when the type carries no video header of the length its format
// type names.
struct PictureFormat {
    bool read = false;
    bool aspect = false;  // the header gives the picture aspect
    DWORD bitRate = 0;
    // In units of 100 ns, as AvgTimePerFrame gives it.
    REFERENCE_TIME frameTime = 0;
    DWORD aspectX = 0;
    DWORD aspectY = 0;
    BITMAPINFOHEADER bitmap{};
};

// The block is cast only after its length is checked against the header that the format type
// names. A FORMAT_VideoInfo2 block that is too short also fails the second test, because the
// format type differs, and `read` stays false. The older header carries no aspect, hence the two
// zeros.
PictureFormat ReadPictureFormat(const CMediaType& type) {
    PictureFormat p;
    const BYTE* block = type.Format();
    if (block == nullptr) {
        return p;
    }
    if (*type.FormatType() == FORMAT_VideoInfo2 && type.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
        const auto* h = reinterpret_cast<const VIDEOINFOHEADER2*>(block);
        p = {true, true, h->dwBitRate, h->AvgTimePerFrame, h->dwPictAspectRatioX, h->dwPictAspectRatioY, h->bmiHeader};
    } else if (*type.FormatType() == FORMAT_VideoInfo && type.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        const auto* h = reinterpret_cast<const VIDEOINFOHEADER*>(block);
        p = {true, false, h->dwBitRate, h->AvgTimePerFrame, 0, 0, h->bmiHeader};
    }
    return p;
}

// The stream kind of a row that reads the first pack header.
uint32_t PackTypeOf(const wchar_t* path) {
    // A file that cannot be opened, or in which no pack is found, gives the kPackTypeNone set
    // beforehand unless the analyser writes another value.
    CMpegStreamAnalyser analyser{std::wstring_view(path)};
    PackType type = kPackTypeNone;
    if (analyser.OpenFile() != 0) {
        uint64_t offset = 0;
        analyser.DetectPackType(&type, &offset);
        analyser.CloseFile();
    }
    return type;
}

}  // namespace

// Adds the file reader, loads the path into it and keeps the media type it reports. Open looks up
// the format by that type's subtype, so this must run before the row is chosen.
bool CFilterGraph::AddSourceOfFile(const wchar_t* path) {
    if (!AddLoadedSource(CLSID_AsyncReader, L"AsyncReader", &m_pSourceFilter, &m_pFileSource, path)) {
        return false;
    }
    LPOLESTR name = nullptr;
    CMediaType type;
    if (FAILED(m_pFileSource->GetCurFile(&name, &type)) || name == nullptr) {
        // GetCurFile allocates the name for the caller, so it is freed on both paths;
        // CoTaskMemFree accepts null.
        CoTaskMemFree(name);
        return false;
    }
    CoTaskMemFree(name);
    if (m_pSourceMediaType) {
        *m_pSourceMediaType = type;
    }
    return true;
}

// Hands the graph's stored settings to a newly added renderer. The control pointer is not tested,
// so Open calls this only after the interface was obtained. The source rectangle is replaced
// later, once the picture size is known.
void CFilterGraph::ConfigureVideoRenderer() {
    IQuarnelVideoRenderer* control = m_pVideoRendererControl.Get();
    control->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    control->SetVideoStandard(static_cast<int32_t>(m_nVideoStandard));
    control->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    control->SetRenderChannel(static_cast<int32_t>(m_nRenderChannel));
    control->SetSourceRect(RECT{0, 0, 0, 0});  // the whole picture
    control->SetDestRect(m_rcDest);
    control->SetRenderSuspended(0);
}

// Empties the graph and clears the file information after a failed build or an unreadable picture
// format. It returns 0 so that Open can return its result directly.
BOOL CFilterGraph::FailOpen() {
    Reset();
    m_FileInfo = GraphFileInformation{};
    return 0;
}

// Runs in a fixed order: refuse bad names, stop and empty the graph, add renderer and source,
// choose the table row, build, then read the file information. Once the graph has been reset, a
// failure no longer brings back the earlier file.
BOOL CFilterGraph::Open(const wchar_t* path) {
    if (path == nullptr) {
        return 0;
    }
    const std::wstring file(path);
    // What can be refused is refused before the graph is stopped and
    // emptied: a name of no readable regular file, or of a file that no
    // format of the open table reads, leaves the file this graph holds (the
    // item cued before a mistyped one stays cued).
    const std::string named = qn::os::WideToUtf8(file);
    std::string refusal;
    if (!qn::graphs::IsReadableMediaFile(named, &refusal)) {
        qn::os::LogLine("CFilterGraph::Open: \"" + named + "\" refused: " + refusal);
        return 0;
    }
    const std::string extension = qn::graphs::OpenExtension(file);
    const CMediaType videoTemplate(&MEDIATYPE_Video);
    const CMediaType audioTemplate(&MEDIATYPE_Audio);

    if (!IsStopped()) {
        Stop();
    }
    if (!Reset()) {
        return 0;
    }
    // Nothing of an earlier file survives in the file information.
    m_FileInfo = GraphFileInformation{};

    if (AddFilterByCLSID(CLSID_QuarnelVideoRenderer, L"VideoRenderer", m_pVideoRenderer.Put()) != S_OK ||
        m_pVideoRenderer.As(&m_pVideoRendererControl) != S_OK) {
        return 0;
    }
    ConfigureVideoRenderer();
    if (!AddSourceOfFile(path)) {
        return 0;
    }
    // Both counts are zeroed before the builder runs, since they are copied to the file
    // information after it.
    m_nSubpictureCount = 0;
    m_nAudioCount = 0;
    m_nStreamMask |= kMaskVideo;

    // Without a stored media type the lookup gets GUID_NULL and the file's extension.
    const GUID subtype = m_pSourceMediaType ? *m_pSourceMediaType->Subtype() : GUID_NULL;
    const OpenRow& row = qn::graphs::FindOpenRow(subtype, extension);
    // The file reader was needed to learn the subtype; a row that does not keep it has it removed
    // here. The file source interface is let go before the filter it was obtained with.
    if (row.source != OpenSource::Kept) {
        m_pFileSource = nullptr;
        if (!RemoveAndReleaseFilter(&m_pSourceFilter)) {
            return 0;
        }
    }
    if (row.source == OpenSource::RealMedia) {
        if (AddFilterByCLSID(CLSID_RealMediaSource, L"RealMedia Source", m_pRealMediaSource.Put()) != S_OK ||
            m_pRealMediaSource.As(&m_pFileSource) != S_OK) {
            return 0;
        }
        m_pFileSource->Load(path, nullptr);
        m_nStreamMask |= kMaskRealMedia;
    } else if (row.source == OpenSource::NoVideoRender) {
        // Dropping the control interface also steers the rest of Open: with it null, the picture
        // format, source rectangle, video stream duration and source format steps are skipped, so
        // an audio file is not refused for lack of a picture.
        m_pVideoRendererControl = nullptr;
        if (!RemoveAndReleaseFilter(&m_pVideoRenderer)) {
            return 0;
        }
        // Assigned rather than added, so that the video bit set above is cleared.
        m_nStreamMask = kMaskAudio;
    }

    BOOL built = 0;
    switch (row.builder) {
        case OpenBuilder::MpegProgramStream: {
            // The pack header is read only for rows that ask for it, because that opens the file
            // once more; other rows pass 0 to StreamKindOf.
            const uint32_t pack = row.kind == qn::graphs::OpenKind::ByPackHeader ? PackTypeOf(path) : 0;
            built = BuildMpegProgramStreamGraph(path, &m_pSourceFilter, &m_pDemultiplexer, &m_pVideoDecoder,
                                                &m_pAudioDecoder, &m_pVideoRenderer, &m_pAudioRenderer, videoTemplate,
                                                audioTemplate, qn::graphs::StreamKindOf(row.kind, extension, pack), 1);
            break;
        }
        case OpenBuilder::Mp4:
            built =
                BuildMp4Graph(path, nullptr, &m_pVideoDecoder, &m_pAudioDecoder, &m_pVideoRenderer, &m_pAudioRenderer);
            break;
        case OpenBuilder::RealMedia:
            built = BuildRealMediaGraph(&m_pRealMediaSource, &m_pVideoDecoder, &m_pAudioDecoder, &m_pVideoRenderer,
                                        &m_pAudioRenderer, videoTemplate, audioTemplate);
            break;
        case OpenBuilder::Avi:
            // The builder tells the renderer its copy mode, and the open tells
            // it once more.
            built = BuildAviGraph(path, &m_pSourceFilter, &m_pDemultiplexer, &m_pVideoDecoder, &m_pAudioDecoder,
                                  &m_pVideoRenderer, &m_pAudioRenderer, videoTemplate, audioTemplate, 0);
            if (m_pVideoRendererControl) {
                m_pVideoRendererControl->SetCopyMode(0);
            }
            break;
        case OpenBuilder::Asf:
            built =
                BuildAsfGraph(path, nullptr, &m_pVideoDecoder, &m_pAudioDecoder, &m_pVideoRenderer, &m_pAudioRenderer);
            break;
        case OpenBuilder::Mxf:
            built = BuildMxfGraph(path, &m_pSourceFilter, &m_pDemultiplexer, &m_pVideoDecoder, &m_pAudioDecoder,
                                  &m_pVideoRenderer, &m_pAudioRenderer, videoTemplate);
            break;
        case OpenBuilder::Flv:
            built = BuildFlvGraph(path, &m_pSourceFilter, &m_pDemultiplexer, &m_pVideoDecoder, &m_pAudioDecoder,
                                  &m_pVideoRenderer, &m_pAudioRenderer, videoTemplate);
            break;
        case OpenBuilder::AudioFile:
            built = BuildAudioFileGraph(path, &m_pSecondSource, &m_pAudioParser, &m_pAudioDecoder, &m_pAudioRenderer);
            break;
        // No builder runs, so `built` stays 0 and the open ends in FailOpen.
        case OpenBuilder::None:
            m_nStreamMask = 0;
            break;
    }
    if (!built) {
        return FailOpen();
    }

    m_bOpened = 1;
    if (m_pFileMediaType && m_pSourceMediaType) {
        *m_pFileMediaType = *m_pSourceMediaType;
    }
    m_dSavedPosition = 0.0;
    uint32_t* const cells = m_FileInfo.cells;
    cells[GraphFileInformation::kAudioCount] = m_nAudioCount;
    cells[GraphFileInformation::kSubpictureCount] = m_nSubpictureCount;

    if (m_pVideoRendererControl) {
        // A picture format the renderer does not have (a builder that left it
        // unconnected) or cannot be read whole: the file can show nothing.
        CMediaType type;
        const bool answered = m_pVideoRendererControl->GetMediaType(&type) == qn::filters::kSettingAccepted;
        const PictureFormat picture = answered ? ReadPictureFormat(type) : PictureFormat{};
        if (!picture.read) {
            return FailOpen();
        }
        // A negative height in a bitmap header marks a top-down picture. The size is what counts
        // here, so -1080 becomes 1080, and with a width of 1920 the source rectangle is 0, 0,
        // 1920, 1080.
        const LONG height = picture.bitmap.biHeight < 0 ? -picture.bitmap.biHeight : picture.bitmap.biHeight;
        cells[GraphFileInformation::kBitRate] = picture.bitRate;
        SetAverageFrameTime(picture.frameTime);
        // A header without an aspect leaves the two cells as they are.
        if (picture.aspect) {
            cells[GraphFileInformation::kAspectX] = picture.aspectX;
            cells[GraphFileInformation::kAspectY] = picture.aspectY;
        }
        cells[GraphFileInformation::kPictureWidth] = static_cast<uint32_t>(picture.bitmap.biWidth);
        cells[GraphFileInformation::kPictureHeight] = static_cast<uint32_t>(height);
        cells[GraphFileInformation::kBitCount] = picture.bitmap.biBitCount;
        cells[GraphFileInformation::kCompression] = picture.bitmap.biCompression;
        cells[GraphFileInformation::kImageSize] = picture.bitmap.biSizeImage;
        m_rcSource = RECT{0, 0, picture.bitmap.biWidth, height};
        m_pVideoRendererControl->SetSourceRect(m_rcSource);
    }
    // The frame time is read back from its cells, passed through CountedFrameTime and stored
    // again. The time code below uses the same value, so the stored frame time and the duration in
    // frames agree.
    const int64_t frameTime = qn::graphs::CountedFrameTime(AverageFrameTime());
    SetAverageFrameTime(frameTime);

    LONGLONG duration = 0;
    // A duration that cannot be had counts as 0 and does not fail the open; the renderers are then
    // told nothing.
    if (!GetMediaDuration(&duration)) {
        duration = 0;
    }
    m_llDuration = duration;
    if (duration > 0) {
        // The renderers take the 64-bit duration as two 32-bit halves. Ten minutes are 6000000000
        // units: a high half of 1 and a low half of 1705032704.
        const qn::filters::Halves halves = qn::filters::SplitHalves(duration);
        if (m_pAudioRendererControl) {
            m_pAudioRendererControl->SetStreamDuration(halves.low, halves.high);
        }
        if (m_pVideoRendererControl) {
            m_pVideoRendererControl->SetStreamDuration(halves.low, halves.high);
        }
    }
    const MediaTimeCode code = qn::graphs::UnitsToTimeCode(duration, frameTime);
    cells[GraphFileInformation::kDurationHours] = code.hours;
    cells[GraphFileInformation::kDurationMinutes] = code.minutes;
    cells[GraphFileInformation::kDurationSeconds] = code.seconds;
    cells[GraphFileInformation::kDurationFrames] = code.frames;
    // Copied only now, after the source step and the builder, so that the cell holds the final
    // mask.
    cells[GraphFileInformation::kStreamMask] = m_nStreamMask;
    cells[GraphFileInformation::kFileFormat] = row.fileFormat;
    SelectTimeFormat(TIME_FORMAT_MEDIA_TIME);
    cells[GraphFileInformation::kDemultiplexer] = m_nDemuxNumber;
    // A row marked kNoSourceFormat leaves the renderer's own setting alone.
    if (m_pVideoRendererControl && row.sourceFormat != qn::graphs::kNoSourceFormat) {
        m_pVideoRendererControl->SetSourceFormat(row.sourceFormat);
    }
    // The path is recorded last, so a failed open does not store the name of a file that was not
    // opened.
    m_strFilePath = file;
    return 1;
}
