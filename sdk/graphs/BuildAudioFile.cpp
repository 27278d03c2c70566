// The audio-file builder (MP3, MPA, WAV, WMA): no video; the reader and
// parser by extension, the audio renderer, and the decoder by the subtype of
// the selected pin; a WMA file is rendered by the graph itself.
#include "sdk/graphs/DecoderChoice.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

constexpr uint32_t kWmaAudioCode = 141;

}  // namespace

BOOL CFilterGraph::BuildAudioFileGraph(const wchar_t* path, FilterField* secondSource, FilterField* audioParser,
                                       FilterField* audioDecoder, FilterField* audioRenderer) {
    if (path == nullptr || secondSource == nullptr || *secondSource || audioParser == nullptr || *audioParser ||
        audioDecoder == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    const std::wstring extension = qn::graphs::PathExtension(path);
    const bool wma = extension == L"wma";
    int count = 1;
    if (!wma) {
        if (!AddLoadedSource(CLSID_AsyncReader, L"AsyncReader", secondSource, &m_pSecondFileSource, path)) {
            return 0;
        }
        if (extension == L"mp3" || extension == L"mpa") {
            AddFilterByCLSID(CLSID_Mpeg1StreamSplitter, L"MPEG-1 Stream Splitter", audioParser->Put());
        } else if (extension == L"wav") {
            AddFilterByCLSID(CLSID_WaveParser, L"Wave Parser", audioParser->Put());
        }
        // Without a parser the connection fails.
        if (ConnectFilters(secondSource->Get(), audioParser->Get()) != S_OK) {
            return 0;
        }
        IPin* pins[kPinListCapacity] = {};
        const HRESULT hr = CollectFreePinsOfMajorType(audioParser->Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, &count, pins,
                                                      kPinListCapacity);
        for (int i = 0; i < kPinListCapacity; ++i) {
            m_pAudioPins[i].Attach(pins[i]);
        }
        if (FAILED(hr)) {
            return 0;
        }
    }
    m_nAudioCount = static_cast<uint32_t>(count);
    if (count == 0) {
        return 1;
    }
    if (!AddBranchAudioRenderer(audioRenderer, true)) {
        return 0;
    }
    if (wma) {
        m_FileInfo.cells[GraphFileInformation::kAudioFormatCode] = kWmaAudioCode;
        return RenderFile(path);
    }
    if (m_nAudioIndex >= m_nAudioCount) {
        return 0;
    }
    IPin* const pin = m_pAudioPins[m_nAudioIndex].Get();
    GUID subtype = GUID_NULL;
    if (GetAudioSubtype(pin, &subtype) != S_OK) {
        return 0;
    }
    if (subtype == MEDIASUBTYPE_PCM || subtype == MEDIASUBTYPE_WAVE) {
        m_FileInfo.cells[GraphFileInformation::kAudioFormatCode] = 1;
        return ConnectPinToFilter(pin, audioRenderer->Get()) == S_OK ? 1 : 0;
    }
    const qn::graphs::AudioDecoderChoice* group = qn::graphs::FindAudioDecoderGroup(subtype);
    if (group == nullptr || (group->group != qn::graphs::AudioDecoderGroup::Ac3 &&
                             group->group != qn::graphs::AudioDecoderGroup::MpegAndLpcm)) {
        return 1;  // a type no decoder here takes: nothing is connected
    }
    m_FileInfo.cells[GraphFileInformation::kAudioFormatCode] = static_cast<uint32_t>(group->code);
    // A decoder that was not added fails the first connection.
    AddFilterByCLSID(group->decoder, group->name, audioDecoder->Put());
    return ConnectPinToFilter(pin, audioDecoder->Get()) == S_OK &&
                   ConnectFilters(audioDecoder->Get(), audioRenderer->Get()) == S_OK
               ? 1
               : 0;
}
