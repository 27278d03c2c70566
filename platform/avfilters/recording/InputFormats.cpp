/*
 * Decides which media types the writers can take and reduces them to the sizes and rates they work
 * with; it also builds the types offered to a connecting pin. Both readers check the GUIDs and the
 * block length before they cast the format block, then check ranges, and fill the result only on
 * success. A null result pointer turns them into plain tests.
 */
#include "platform/avfilters/recording/InputFormats.h"

#include <cstdlib>

#include "platform/com/Catalogue.h"
#include "platform/com/MediaFormats.h"
#include "platform/graph/GraphResults.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace qn::rec {

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// In units of 100 ns: 10000000 / 400000 gives 25 frames a second.
constexpr REFERENCE_TIME kFrame25 = 400000;

// Two bytes a pixel, rounded up to a multiple of 4: width 3 gives 6, then 8. Even widths already
// fit, so 720 gives 1440.
std::ptrdiff_t Yuy2Stride(int width) { return (static_cast<std::ptrdiff_t>(width) * 2 + 3) & ~std::ptrdiff_t{3}; }

}  // namespace

bool ReadVideoInput(const CMediaType& type, VideoInput* input) {
    if (*type.Type() != MEDIATYPE_Video || *type.Subtype() != MEDIASUBTYPE_YUY2 ||
        *type.FormatType() != FORMAT_VideoInfo || type.Format() == nullptr ||
        type.FormatLength() < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    const LONG width = info->bmiHeader.biWidth;
    // A negative height marks the row order in a bitmap header, so -576 is read as 576 lines.
    const LONG height = std::labs(info->bmiHeader.biHeight);
    // YUY2 stores two pixels in one four-byte group with shared colour, so an odd width is
    // refused.
    if (width <= 0 || width > kMaxInputWidth || (width & 1) != 0 || height <= 0 || height > kMaxInputHeight) {
        return false;
    }
    VideoInput in;
    in.format.width = static_cast<int>(width);
    in.format.height = static_cast<int>(height);
    const REFERENCE_TIME frame = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : kFrame25;
    // Reduces units per second over frame duration to a small fraction: 400000 gives 25/1, while
    // 333667 has no common factor and stays 10000000/333667, about 29.97. The last argument caps
    // both terms and keeps them within int.
    av_reduce(&in.format.frameRate.num, &in.format.frameRate.den, kUnitsPerSecond, frame, kUnitsPerSecond);
    in.stride = Yuy2Stride(in.format.width);
    in.imageBytes = static_cast<std::size_t>(in.stride) * static_cast<std::size_t>(height);
    if (input != nullptr) {
        *input = in;
    }
    return true;
}

bool ReadAudioInput(const CMediaType& type, AudioInput* input, int onlyRate) {
    if (*type.Type() != MEDIATYPE_Audio || *type.Subtype() != MEDIASUBTYPE_PCM ||
        *type.FormatType() != FORMAT_WaveFormatEx || type.Format() == nullptr ||
        type.FormatLength() < sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    const int rate = static_cast<int>(wave->nSamplesPerSec);
    // Block align must agree with the channels, 4 bytes for stereo, because frameBytes is taken
    // from it. A rate too large for int has turned negative in the cast and fails the lower bound.
    if (wave->wFormatTag != WAVE_FORMAT_PCM || wave->wBitsPerSample != 16 || wave->nChannels < 1 ||
        wave->nChannels > 2 || wave->nBlockAlign != wave->nChannels * 2 || rate < 8000 || rate > 192000 ||
        (onlyRate != 0 && rate != onlyRate)) {
        return false;
    }
    if (input != nullptr) {
        input->format.sampleRate = rate;
        input->format.channels = wave->nChannels;
        input->frameBytes = wave->nBlockAlign;
    }
    return true;
}

HRESULT OfferedTypeAt(int position, CMediaType* type, std::initializer_list<const CMediaType*> types) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (type == nullptr) {
        return E_POINTER;
    }
    if (static_cast<std::size_t>(position) >= types.size()) {
        // This is a success code, so a caller walking the list must compare with S_OK; a SUCCEEDED
        // test would never see the end.
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = *types.begin()[position];
    return S_OK;
}

CMediaType OfferedVideoType() {
    constexpr int kWidth = 720;
    constexpr int kHeight = 576;
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info != nullptr) {
        info->AvgTimePerFrame = kFrame25;
        info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->bmiHeader.biWidth = kWidth;
        info->bmiHeader.biHeight = kHeight;
        info->bmiHeader.biPlanes = 1;
        info->bmiHeader.biBitCount = 16;
        // The first field of this subtype GUID is the FOURCC itself, which is what biCompression
        // holds.
        info->bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(Yuy2Stride(kWidth) * kHeight);
    }
    // 1440 bytes by 576 lines, 829440 in all, the same as imageBytes when ReadVideoInput reads
    // this type back.
    type.SetSampleSize(static_cast<ULONG>(Yuy2Stride(kWidth) * kHeight));
    return type;
}

CMediaType OfferedAudioType() {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wave != nullptr) {
        wave->wFormatTag = WAVE_FORMAT_PCM;
        wave->nChannels = 2;
        wave->nSamplesPerSec = 48000;
        // 48000 frames of 4 bytes each. The three fields depend on one another and must be changed
        // together, or ReadAudioInput may refuse the type.
        wave->nAvgBytesPerSec = 192000;
        wave->nBlockAlign = 4;
        wave->wBitsPerSample = 16;
    }
    // 1920 frames of 4 bytes, which is 40 ms at 48000 and so as long as one video frame at 25 a
    // second.
    type.SetSampleSize(7680);
    return type;
}

}  // namespace qn::rec
