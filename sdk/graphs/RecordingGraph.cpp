// The recording graph of a graph object: the two push sources, which pull the
// card's recorded output out of the SDK, connected to a writer of the kind
// asked for (an MPEG encoder, an AVI Mux into a File Writer, or an ASF writer
// configured with a profile built for the recording), and its clearing.
//
// Every step adds, connects or removes filters through the wrapper's helpers
// and stops at the first failure, leaving what was added in the graph: the
// next opening removes the push sources and the File Writer again, and a
// writer of another kind. A path that names something other than a regular
// file is refused before any of it.
#include <cstdint>
#include <limits>
#include <string>

#include "platform/avfilters/recording/RecordingInterfaces.h"
#include "platform/com/Catalogue.h"
#include "platform/os/PlainFiles.h"
#include "platform/wmprofile/ProfileFile.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

// The names the recorder filters are given in the graph.
constexpr const wchar_t* kVideoPushName = L"Quarnel VideoPush Source";
constexpr const wchar_t* kAudioPushName = L"Quarnel AudioPush Source";
constexpr const wchar_t* kLowMpegEncoderName = L"MainConcept Mpeg Encoder";
constexpr const wchar_t* kHighMpegEncoderName = L"HonestTech Mpeg Encoder";
constexpr const wchar_t* kAviMuxName = L"AVI Mux";
constexpr const wchar_t* kFileWriterName = L"FileWriter";
constexpr const wchar_t* kAsfWriterName = L"WM Asf Writer";
// The first picture height recorded by the high-definition MPEG encoder.
constexpr uint32_t kHighMpegHeight = 720;
// What the encoder's format is given: 25 frames a second.
constexpr REFERENCE_TIME kEncoderFrameTime = 400000;
// The AVI stream whose timing leads the interleaving: the audio, connected second.
constexpr LONG kAviMasterStream = 1;

// The folder part of `path` with its closing slash ("" when it names none).
std::wstring FolderOf(const wchar_t* path) {
    const std::wstring text(path);
    const std::size_t slash = text.find_last_of(L'/');
    return slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1);
}

}  // namespace

uint32_t CFilterGraph::ReservedOperation(uint32_t) { return 0; }

void CFilterGraph::SetRecordingSettings(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height) {
    m_nRecordBitRate = bitsPerSecond;
    m_nVbrQuality = quality;
    m_nRecordWidth = width;
    m_nRecordHeight = height;
}

BOOL CFilterGraph::ReleaseRecorderFilters(BOOL withWriter) {
    m_pVideoPushControl.Reset();
    if (!RemoveAndReleaseFilter(&m_pVideoPushSource)) {
        return 0;
    }
    m_pAudioPushControl.Reset();
    if (!RemoveAndReleaseFilter(&m_pAudioPushSource)) {
        return 0;
    }
    if (withWriter && !RemoveAndReleaseFilter(&m_pWriter)) {
        return 0;
    }
    return RemoveAndReleaseFilter(&m_pFileWriter);
}

BOOL CFilterGraph::SetSinkFileName(IBaseFilter* writer, const wchar_t* path) {
    ComPtr<IFileSinkFilter> sink;
    if (writer == nullptr || FAILED(writer->QueryInterface(QN_IID_PPV_ARGS(sink.Put())))) {
        return 0;
    }
    return SUCCEEDED(sink->SetFileName(path, nullptr)) ? 1 : 0;
}

BOOL CFilterGraph::RecorderOpen(const wchar_t* path, uint32_t kind, uint32_t width, uint32_t height) {
    // Whatever happens below, the graph of an earlier recording is gone.
    m_bRecorderBuilt = 0;
    m_bRecorderAborted = 0;
    if (!ReleaseRecorderFilters(kind != m_nWriterKind ? 1 : 0)) {
        return 0;
    }
    if (path == nullptr) {
        return 0;
    }
    // Only a new file or a regular file takes a recording (and the profile
    // beside it): a link, a FIFO or a device is refused now, before any
    // filter. Whether the file can be made shows when the graph runs.
    std::string refusal;
    if (!qn::os::IsNewNameOrPlainFile(qn::os::WideToUtf8(path), &refusal)) {
        qn::os::LogLine("RecorderOpen: \"" + qn::os::WideToUtf8(path) + "\" refused: " + refusal);
        return 0;
    }

    if (FAILED(AddFilterByCLSID(CLSID_QuarnelVideoPushSource, kVideoPushName, m_pVideoPushSource.Put())) ||
        FAILED(m_pVideoPushSource.As(&m_pVideoPushControl))) {
        return 0;
    }
    // The sources' answers to their settings are not the opening's.
    m_pVideoPushControl->SetReservedValue2(static_cast<int32_t>(m_nPushSourceReserved));
    m_pVideoPushControl->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    m_pVideoPushControl->SetFrameSize(width, height);

    if (FAILED(AddFilterByCLSID(CLSID_QuarnelAudioPushSource, kAudioPushName, m_pAudioPushSource.Put())) ||
        FAILED(m_pAudioPushSource.As(&m_pAudioPushControl))) {
        return 0;
    }
    m_pAudioPushControl->SetReservedValue2(static_cast<int32_t>(m_nPushSourceReserved));
    m_pAudioPushControl->SetCardIndex(static_cast<int32_t>(m_nCardIndex));

    switch (kind) {
        case kWriterMpeg: {
            const bool added = !m_pWriter;
            if (added) {
                const bool high = height >= kHighMpegHeight;
                if (FAILED(AddFilterByCLSID(high ? CLSID_HonestTechMpegEncoder : CLSID_MainConceptMpegEncoder,
                                            high ? kHighMpegEncoderName : kLowMpegEncoderName, m_pWriter.Put()))) {
                    return 0;
                }
            }
            if (!SetSinkFileName(m_pWriter.Get(), path)) {
                return 0;
            }
            // Media time is the graph manager's own: this selection is not checked.
            SelectTimeFormat(TIME_FORMAT_MEDIA_TIME);
            if (!ConnectEncoderInputs()) {
                return 0;
            }
            if (added) {
                // An encoder's settings page, once, when it comes into the graph;
                // the recording goes on whether or not one is shown.
                ShowPropertyPages(m_pWriter.Get(), L"Mpeg Encoder");
            }
            break;
        }
        case kWriterAvi: {
            if (!m_pWriter && FAILED(AddFilterByCLSID(CLSID_AviMux, kAviMuxName, m_pWriter.Put()))) {
                return 0;
            }
            if (FAILED(AddFilterByCLSID(CLSID_FileWriter, kFileWriterName, m_pFileWriter.Put())) ||
                !SetSinkFileName(m_pFileWriter.Get(), path)) {
                return 0;
            }
            SelectTimeFormat(TIME_FORMAT_MEDIA_TIME);
            if (!ConnectAviChain()) {
                return 0;
            }
            ComPtr<IConfigAviMux> mux;
            if (SUCCEEDED(m_pWriter.As(&mux))) {
                mux->SetMasterStream(kAviMasterStream);
            }
            break;
        }
        case kWriterAsf: {
            if (!m_pWriter && FAILED(AddFilterByCLSID(CLSID_AsfWriter, kAsfWriterName, m_pWriter.Put()))) {
                return 0;
            }
            if (!SetSinkFileName(m_pWriter.Get(), path)) {
                return 0;
            }
            // The graph manager serves media time only: this selection fails
            // there, without effect on the recording.
            SelectTimeFormat(TIME_FORMAT_BYTE);
            if (!ConnectAsfWriterInputs()) {
                return 0;
            }
            ComPtr<IWMProfile> profile;
            if (FAILED(BuildRecordingProfile(profile.Put()))) {
                return 0;
            }
            SaveProfileBeside(profile.Get(), path);
            ComPtr<IConfigAsfWriter> config;
            if (FAILED(m_pWriter.As(&config)) || FAILED(config->ConfigureFilterUsingProfile(profile.Get()))) {
                return 0;
            }
            break;
        }
        default:
            // The push sources stay until the next opening or the close.
            return 0;
    }
    m_nWriterKind = kind;
    m_bRecorderBuilt = 1;
    return 1;
}

BOOL CFilterGraph::ConnectEncoderInputs() {
    if (!m_pVideoPushSource || !m_pAudioPushSource || !m_pWriter) {
        return 0;
    }
    if (FAILED(ConnectFiltersByMajorType(m_pVideoPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Video))) {
        return 0;
    }
    return SUCCEEDED(ConnectFiltersByMajorType(m_pAudioPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Audio)) ? 1 : 0;
}

BOOL CFilterGraph::ConnectAviChain() {
    if (!m_pVideoPushSource || !m_pAudioPushSource || !m_pWriter || !m_pFileWriter) {
        return 0;
    }
    if (FAILED(ConnectFiltersByMajorType(m_pVideoPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Video)) ||
        FAILED(ConnectFiltersByMajorType(m_pAudioPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Audio))) {
        return 0;
    }
    return SUCCEEDED(ConnectFilters(m_pWriter.Get(), m_pFileWriter.Get())) ? 1 : 0;
}

BOOL CFilterGraph::ConnectAsfWriterInputs() {
    if (!m_pVideoPushSource || !m_pAudioPushSource || !m_pWriter) {
        return 0;
    }
    if (FAILED(
            ConnectFiltersByMajorTypes(m_pVideoPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Video, MEDIATYPE_Video)) ||
        FAILED(ConnectFiltersByMajorType(m_pAudioPushSource.Get(), m_pWriter.Get(), MEDIATYPE_Audio))) {
        return 0;
    }
    // The writer stamps what it is given: the graph runs without a clock.
    return m_pMediaFilter && SUCCEEDED(m_pMediaFilter->SetSyncSource(nullptr)) ? 1 : 0;
}

void CFilterGraph::SaveProfileBeside(IWMProfile* profile, const wchar_t* path) {
    if (!m_pProfileManager) {
        return;
    }
    DWORD length = 0;
    if (FAILED(m_pProfileManager->SaveProfile(profile, nullptr, &length)) || length == 0) {
        return;
    }
    std::wstring text(length + 1, L'\0');
    if (FAILED(m_pProfileManager->SaveProfile(profile, text.data(), &length))) {
        return;
    }
    const std::wstring file = FolderOf(path) + L"Card_" + std::to_wstring(m_nCardIndex) + L".prx";
    // A profile file that cannot be written does not stop the recording.
    qn::wm::WriteProfileFile(file.c_str(), text.c_str(), length);
}

BOOL CFilterGraph::RecorderClose() {
    // The graph object's stop waits itself; a stop that gave up has waited its
    // time already.
    if (Stop()) {
        WaitUntilStopped("RecorderClose");
    }
    // Removing a filter stops it, so the recorder filters go also from a
    // graph that did not report stopped in time.
    ReleaseRecorderFilters(1);
    m_bRecorderBuilt = 0;
    return 1;
}

BOOL CFilterGraph::SetEncoderFormat(RecorderConfiguration config, uint32_t, uint32_t) {
    if (!m_pWriter) {
        return 1;
    }
    ComPtr<IPin> input;
    if (FAILED(FindConnectedPin(m_pWriter.Get(), PINDIR_INPUT, input.Put()))) {
        return 0;
    }
    ComPtr<IAMStreamConfig> streamConfig;
    if (FAILED(m_pWriter.As(&streamConfig))) {
        return 0;
    }
    const uint64_t bitRate = static_cast<uint64_t>(config.bitRate) * 1000u;
    if (bitRate > std::numeric_limits<DWORD>::max()) {
        return 0;
    }
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(streamConfig->GetFormat(&type)) || type == nullptr) {
        return 0;
    }
    if (type->formattype == FORMAT_VideoInfo2 && type->pbFormat != nullptr &&
        type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
        info->dwBitRate = static_cast<DWORD>(bitRate);
        info->AvgTimePerFrame = kEncoderFrameTime;
        const bool standard = config.aspect == 1;
        info->dwPictAspectRatioX = standard ? 4 : 16;
        info->dwPictAspectRatioY = standard ? 3 : 9;
    } else if (type->formattype == FORMAT_VideoInfo && type->pbFormat != nullptr &&
               type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        info->dwBitRate = static_cast<DWORD>(bitRate);
        info->AvgTimePerFrame = kEncoderFrameTime;
    }
    const HRESULT hr = streamConfig->SetFormat(type);
    DeleteMediaType(type);
    return SUCCEEDED(hr) ? 1 : 0;
}
