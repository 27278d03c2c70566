// The audio half of a playback graph: the audio pins of the file (or of a
// companion audio file beside it), the audio renderer, the decoder chosen by
// the selected pin's subtypes and the audio format code it records.
#include <cerrno>
#include <string>

#include "platform/os/Os.h"
#include "platform/os/PlainFiles.h"
#include "sdk/graphs/DecoderChoice.h"
#include "sdk/graphs/FilterGraph.h"

using qn::com::ComPtr;

namespace {

// A companion file is played only when it is a regular file: a link, a FIFO
// or a device beside the file counts as none (the log says so).
bool FileExists(const std::wstring& path) {
    const std::string name = qn::os::WideToUtf8(path);
    std::string refusal;
    if (qn::os::IsPlainFileToRead(name, &refusal)) return true;
    if (errno != ENOENT) qn::os::LogLine("Companion audio file \"" + name + "\" not played: " + refusal);
    return false;
}

}  // namespace

BOOL CFilterGraph::BuildAudioBranch(const wchar_t* path, FilterField* secondSource, FilterField* demultiplexer,
                                    FilterField* audioParser, FilterField* audioDecoder, FilterField* audioRenderer,
                                    uint32_t addRenderer) {
    if (path == nullptr || demultiplexer == nullptr || !*demultiplexer || secondSource == nullptr || *secondSource ||
        audioParser == nullptr || *audioParser || audioDecoder == nullptr || audioRenderer == nullptr) {
        return 0;
    }
    // The pins of the file itself, in the order of their ids.
    int count = 0;
    if (FAILED(CollectPinList(demultiplexer->Get(), MEDIATYPE_Audio, m_pAudioPins, &count))) {
        return 0;
    }
    SortPinList(m_pAudioPins, count);
    if (count > 0) {
        m_nStreamMask |= kMaskAudio;
    } else {
        // Else the pins of a companion audio file, when one lies beside it.
        const qn::graphs::CompanionAudio companion = qn::graphs::CompanionAudioFile(path);
        if (!companion.path.empty() && FileExists(companion.path)) {
            if (!AddLoadedSource(CLSID_AsyncReader, L"AsyncReader", secondSource, &m_pSecondFileSource,
                                 companion.path.c_str())) {
                return 0;
            }
            const bool streamParser = companion.parser == qn::graphs::CompanionParser::StreamParser;
            AddFilterByCLSID(streamParser ? CLSID_MainConceptStreamParser : CLSID_WaveParser,
                             streamParser ? L"MainConcept Stream Parser" : L"Wave Parser", audioParser->Put());
            if (ConnectFilters(secondSource->Get(), audioParser->Get()) != S_OK ||
                FAILED(CollectPinList(audioParser->Get(), MEDIATYPE_Audio, m_pAudioPins, &count))) {
                return 0;
            }
            if (count > 0) {
                m_nStreamMask |= kMaskCompanionAudio;
            }
        }
    }
    m_nAudioCount = static_cast<uint32_t>(count);
    if (count == 0) {
        return 1;  // the graph plays without audio
    }

    if (addRenderer != 0 && !AddBranchAudioRenderer(audioRenderer, true)) {
        return 0;
    }
    if (m_nAudioIndex >= m_nAudioCount) {
        return 0;
    }
    IPin* const pin = m_pAudioPins[m_nAudioIndex].Get();
    GUID subtypes[kPinListCapacity] = {};
    int subtypeCount = 0;
    if (FAILED(GetAudioSubtypes(pin, subtypes, &subtypeCount, kPinListCapacity))) {
        return 0;
    }
    const qn::graphs::AudioDecoderChoice choice = qn::graphs::ChooseAudioDecoder(subtypes, subtypeCount);
    if (choice.code != qn::graphs::kAudioCodeUnchanged) {
        m_FileInfo.cells[GraphFileInformation::kAudioFormatCode] = static_cast<uint32_t>(choice.code);
    }
    if (choice.group == qn::graphs::AudioDecoderGroup::Pcm) {
        return ConnectPinToFilter(pin, audioRenderer->Get()) == S_OK ? 1 : 0;
    }
    const HRESULT added = AddFilterByCLSID(choice.decoder, choice.name, audioDecoder->Put());
    if (choice.addChecked && added != S_OK) {
        return 0;
    }
    // A decoder that was not added fails the first connection.
    return ConnectPinToFilter(pin, audioDecoder->Get()) == S_OK &&
                   ConnectFilters(audioDecoder->Get(), audioRenderer->Get()) == S_OK
               ? 1
               : 0;
}
