// What the writers' inputs take: YUY2 pictures in a VIDEOINFOHEADER (up to
// 1920x1080) and 16-bit PCM, and the types their inputs offer.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/avfilters/core/MediaWriter.h"
#include "platform/com/MediaType.h"
#include "platform/com/Result.h"

namespace qn::rec {

inline constexpr int kMaxInputWidth = 1920;
inline constexpr int kMaxInputHeight = 1080;

struct VideoInput {
    av::VideoInputFormat format;
    std::ptrdiff_t stride = 0;  // bytes a row: width x 2 rounded up to 4
    std::size_t imageBytes = 0;
};

struct AudioInput {
    av::AudioInputFormat format;
    std::size_t frameBytes = 0;  // one sample of every channel
};

// True for a YUY2 type of an even width up to 1920 and a height up to 1080
// (rows top down either way) with its frame rate (25 when it gives none).
bool ReadVideoInput(const CMediaType& type, VideoInput* input);
// True for 16-bit PCM of one or two channels; `onlyRate` (when not 0) is the
// one sample rate taken.
bool ReadAudioInput(const CMediaType& type, AudioInput* input, int onlyRate = 0);

// A pin's offered types by position: E_INVALIDARG below 0, E_POINTER for no
// type, VFW_S_NO_MORE_ITEMS past the last.
HRESULT OfferedTypeAt(int position, CMediaType* type, std::initializer_list<const CMediaType*> types);

// The types the inputs offer: YUY2 720x576 at 25 pictures a second, PCM
// 48 kHz stereo.
CMediaType OfferedVideoType();
CMediaType OfferedAudioType();

}  // namespace qn::rec
