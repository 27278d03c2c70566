#include "platform/avfilters/recording/MpegEncoder.h"

#include <algorithm>

#include "platform/avfilters/core/WriterSettings.h"

namespace qn::rec {

namespace {

constexpr int kHighLevelLines = 720;
constexpr int kMainLevelMaxWidth = 720;
constexpr int kMainLevelMaxHeight = 576;
constexpr int kMpegAudioRate = 48000;

CUnknown* Create(IUnknown* outer, HRESULT* result, REFCLSID clsid, bool high) {
    if (outer != nullptr) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    *result = S_OK;
    return new MpegEncoder(clsid, high);
}

}  // namespace

MpegEncoder::MpegEncoder(REFCLSID clsid, bool highLevel)
    : EncodingSink(L"MPEG encoder", clsid, L"Video", L"Audio", kMpegAudioRate), highLevel_(highLevel) {}

CUnknown* MpegEncoder::CreateStandard(IUnknown* outer, HRESULT* result) {
    return Create(outer, result, CLSID_MainConceptMpegEncoder, false);
}

CUnknown* MpegEncoder::CreateHigh(IUnknown* outer, HRESULT* result) {
    return Create(outer, result, CLSID_HonestTechMpegEncoder, true);
}

HRESULT MpegEncoder::Settings(const std::optional<VideoInput>& video, const std::optional<AudioInput>&,
                              av::WriterSettings* settings) {
    int lines = highLevel_ ? kHighLevelLines : 0;
    if (video) {
        const bool tooLarge = video->format.width > kMainLevelMaxWidth || video->format.height > kMainLevelMaxHeight;
        lines = std::max(lines, tooLarge ? std::max(kHighLevelLines, video->format.height) : video->format.height);
    }
    *settings = av::MpegProgramWriterSettings(lines);
    return S_OK;
}

}  // namespace qn::rec
