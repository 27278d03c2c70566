// Builders that let the graph render the file itself, each checked by the
// renderer it must end in having no free input left.
#include <string>

#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

// The success of RenderFile alone is not enough, because the graph may have ended the video in
// some other renderer; the given one must have been used. The audio bit is set without looking at
// any audio pin.
BOOL CFilterGraph::RenderedInto(const wchar_t* path, FilterField* renderer) {
    if (path == nullptr || *path == L'\0' || renderer == nullptr || !*renderer || !RenderFile(path)) {
        return 0;
    }
    ComPtr<IPin> free;
    if (FindFreePin(renderer->Get(), PINDIR_INPUT, free.Put()) == S_OK) {
        return 0;  // the renderer was left with an input unconnected
    }
    m_nStreamMask |= kMaskAudio;
    return 1;
}

BOOL CFilterGraph::RenderFileAndCheck(const wchar_t* path, FilterField* renderer) {
    return RenderedInto(path, renderer);
}

// The audio renderer joins the graph before the file is rendered, so that it is already there when
// the graph looks for a place to end the audio.
BOOL CFilterGraph::RenderFileWithAudioRenderer(const wchar_t* path, FilterField*, FilterField* renderer,
                                               FilterField* audioRenderer) {
    if (path == nullptr || *path == L'\0' || renderer == nullptr || audioRenderer == nullptr ||
        !AddBranchAudioRenderer(audioRenderer, false)) {
        return 0;
    }
    return RenderedInto(path, renderer);
}

// Both helper filters go in before rendering, the audio renderer first. Nothing here connects the
// transform: whether it is used is left to the graph's own rendering.
BOOL CFilterGraph::RenderFileWithYuvTransform(const wchar_t* path, FilterField* transform, FilterField* renderer,
                                              FilterField* audioRenderer) {
    if (path == nullptr || *path == L'\0' || transform == nullptr || renderer == nullptr || audioRenderer == nullptr ||
        !AddBranchAudioRenderer(audioRenderer, false) ||
        AddFilterByCLSID(CLSID_YuvTransform, L"YUV Transform", transform->Put()) != S_OK) {
        return 0;
    }
    return RenderedInto(path, renderer);
}

// The demultiplexer serves only as a probe: its video pin's name decides whether the file is
// H.264, and it is removed again on either outcome before anything is rendered.
BOOL CFilterGraph::RenderH264MpegFile(const wchar_t* path, FilterField* source, FilterField* demultiplexer,
                                      FilterField* renderer, FilterField* audioRenderer, CMediaType) {
    if (path == nullptr || *path == L'\0' || source == nullptr || !*source || demultiplexer == nullptr ||
        renderer == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    if (AddFilterByCLSID(CLSID_QuarnelMpegDemultiplexer, L"Quarnel MPEG Demultiplexer", demultiplexer->Put()) != S_OK ||
        ConnectFilters(source->Get(), demultiplexer->Get()) != S_OK) {
        return 0;
    }
    IPin* raw[kPinListCapacity] = {};
    int count = 0;
    const HRESULT hr =
        CollectFreePinsOfMajorType(demultiplexer->Get(), PINDIR_OUTPUT, MEDIATYPE_Video, &count, raw, kPinListCapacity);
    ComPtr<IPin> pins[kPinListCapacity];
    for (int i = 0; i < kPinListCapacity; ++i) {
        pins[i].Attach(raw[i]);
    }
    bool h264 = false;
    // Exactly one free video output is required; with two, h264 stays false and the file is turned
    // down whatever the pins are called.
    if (SUCCEEDED(hr) && count == 1) {
        PIN_INFO info{};
        if (pins[0]->QueryPinInfo(&info) == S_OK) {
            if (info.pFilter != nullptr) {
                // QueryPinInfo hands out a counted reference to the pin's filter. Unless it is
                // released here, the demultiplexer would outlive its removal.
                info.pFilter->Release();
            }
            // The match is case-sensitive and may fall anywhere in the name: "H264 Video" passes,
            // "h264" does not.
            h264 = std::wstring(info.achName).find(L"H264") != std::wstring::npos;
        }
    }
    // The pin references are dropped before the demultiplexer is removed, on both paths below.
    for (ComPtr<IPin>& pin : pins) {
        pin = nullptr;
    }
    if (!h264) {
        // The source stays in the graph and in its field; only the probe is undone.
        RemoveAndReleaseFilter(demultiplexer);
        return 0;
    }
    // The graph renders the file from its own source.
    m_pFileSource = nullptr;
    // Source and probe must both be gone before rendering, or they would sit unused beside the
    // chain the graph builds. The audio renderer is added only now, so a file turned down above
    // leaves none behind.
    if (!RemoveAndReleaseFilter(source) || !RemoveAndReleaseFilter(demultiplexer) ||
        !AddBranchAudioRenderer(audioRenderer, false)) {
        return 0;
    }
    return RenderedInto(path, renderer);
}
