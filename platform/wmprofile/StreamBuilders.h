// Builders of the streams of a recording profile: each makes a stream of the
// profile (CreateNewStream) with its codec, format, rate control and language,
// and hands it to the caller, who numbers and names it and adds it.
//
// The codec and format indices are looked up in the codec table
// (CodecTable.h); indices it does not hold fail with NS_E_CODEC_UNAVAILABLE.
// `codecInfo` stands for a codec list of the caller's: only the built-in
// table is served, so it must be null (E_NOTIMPL otherwise).
#pragma once

#include "platform/wmprofile/ProfileInterfaces.h"

namespace qn::wm {

// An audio stream of a constant-bit-rate format in one pass (a variable bit
// rate or more passes name no format of the table).
HRESULT CreateAudioStream(IWMStreamConfig** config, IUnknown* codecInfo, IWMProfile* profile, DWORD bufferWindow,
                          DWORD codecIndex, DWORD formatIndex, BOOL vbr, DWORD passes, LCID language);

// A video stream: `bitrate` bits a second, `bufferWindow` ms, the picture
// size, `framesPerSecond`, `quality` (0..100), a key frame at least every
// `secondsPerKeyFrame` seconds; with `vbr` the mode and its quality (0..100),
// and the peak bit rate and buffer window that the constrained mode keeps.
// E_INVALIDARG for a size or rate of 0, or a variable bit rate without a mode.
HRESULT CreateVideoStream(IWMStreamConfig** config, IUnknown* codecInfo, IWMProfile* profile, DWORD codecIndex,
                          DWORD bitrate, DWORD bufferWindow, DWORD width, DWORD height, DWORD framesPerSecond,
                          DWORD quality, DWORD secondsPerKeyFrame, BOOL vbr, VIDEO_VBR_MODE vbrMode, DWORD vbrQuality,
                          DWORD maxBitrate, DWORD maxBufferWindow, LCID language);

}  // namespace qn::wm
