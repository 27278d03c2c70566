// Steps the graph builders share: the audio renderer as the audio branch adds
// it, a file source loaded with the path, the direct video connection, the
// MPEG video decoder's set-up and the lists of demultiplexer pins.
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

// The two schedule modes end in different states: on the graph clock only the field is filled,
// while any other mode also sets m_pAudioRendererControl and, on request, m_pAudioSeeking. Code
// that uses the control must allow for the first case.
bool CFilterGraph::AddBranchAudioRenderer(FilterField* field, bool withSeeking) {
    if (m_nScheduleMode == kGraphClockSchedule) {
        // The system renderer plays on the graph clock; nothing to configure.
        return AddFilterByCLSID(CLSID_AudioRenderer, L"Audio Renderer", field->Put()) == S_OK;
    }
    if (AddFilterByCLSID(CLSID_QuarnelAudioRenderer, L"AudioRenderer", field->Put()) != S_OK ||
        field->As(&m_pAudioRendererControl) != S_OK) {
        return false;
    }
    IQuarnelAudioRenderer* control = m_pAudioRendererControl.Get();
    control->SetScheduleMode(static_cast<int32_t>(m_nScheduleMode));
    control->SetCardIndex(static_cast<int32_t>(m_nCardIndex));
    control->SetRenderChannel(static_cast<int32_t>(m_nRenderChannel));
    control->SetVolume(m_nVolume);
    // The result is not tested, so a renderer that does not offer the seeking interface still
    // counts as added.
    if (withSeeking) {
        field->As(&m_pAudioSeeking);
    }
    return true;
}

bool CFilterGraph::AddLoadedSource(REFCLSID clsid, const wchar_t* name, FilterField* field,
                                   ComPtr<IFileSourceFilter>* fileSource, const wchar_t* path) {
    // The order matters: *fileSource may be used only once As has filled it. A failed load undoes
    // nothing here, so the filter stays in the field and in the graph.
    return AddFilterByCLSID(clsid, name, field->Put()) == S_OK && field->As(fileSource) == S_OK &&
           SUCCEEDED((*fileSource)->Load(path, nullptr));
}

// Three results: 1 connected, 0 both pins found but the connection failed, -1 no free pin on one
// side. A plain test for non-zero would take -1 for success.
int CFilterGraph::ConnectVideoDirect(IBaseFilter* upstream, IBaseFilter* downstream, const CMediaType& type) {
    ComPtr<IPin> output;
    if (FindFreePinOfMajorType(upstream, PINDIR_OUTPUT, &MEDIATYPE_Video, output.Put()) != S_OK) {
        return -1;
    }
    ComPtr<IPin> input;
    if (FindFreePin(downstream, PINDIR_INPUT, input.Put()) != S_OK) {
        return -1;
    }
    return ConnectPins(output.Get(), input.Get(), &type) ? 1 : 0;
}

HRESULT CFilterGraph::SetUpMpegDecoder(IBaseFilter* decoder) {
    if (decoder == nullptr || decoder->QueryInterface(IID_IQuarnelVideoDecoder, m_pDecoderControl.PutVoid()) != S_OK ||
        !m_pDecoderControl) {
        // Clears the control on a null decoder too, where the query never ran and the field could
        // still name an earlier decoder.
        m_pDecoderControl = nullptr;
        return E_NOINTERFACE;
    }
    IQuarnelVideoDecoder* control = m_pDecoderControl.Get();
    // Neutral pictures: brightness and hue 0, contrast and saturation 1.
    control->SetBrightness(0.0f);
    control->SetContrast(1.0f);
    control->SetHue(0.0f);
    control->SetSaturation(1.0f);
    control->SetSwitchA(1);
    control->SetSwitchB(1);
    control->SetSwitchC(1);
    // Only this call decides the result; what the picture settings and switches return is ignored.
    return control->SetDecoding(1);
}

HRESULT CFilterGraph::CollectPinList(IBaseFilter* filter, REFGUID majorType, ComPtr<IPin>* list, int* count) {
    // Starts all null, so slots the search does not fill become null in the list, which must have
    // room for kStreamPins entries.
    IPin* pins[kStreamPins] = {};
    const HRESULT hr = CollectFreePinsOfMajorType(filter, PINDIR_OUTPUT, majorType, count, pins, kStreamPins);
    for (int i = 0; i < kStreamPins; ++i) {
        // Attach takes over the reference the search handed out without adding one. It runs even
        // when the search failed, so pins found before the failure are still owned.
        list[i].Attach(pins[i]);
    }
    return hr;
}

void CFilterGraph::SortPinList(ComPtr<IPin>* list, int count) {
    if (count < 2) {
        return;
    }
    IPin* pins[kStreamPins] = {};
    for (int i = 0; i < count && i < kStreamPins; ++i) {
        // Detach and the later Attach move each reference out and back, so sorting the raw
        // pointers changes no reference count.
        pins[i] = list[i].Detach();
    }
    SortPinsById(pins, count, 1);
    for (int i = 0; i < count && i < kStreamPins; ++i) {
        list[i].Attach(pins[i]);
    }
}
