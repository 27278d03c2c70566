// Media playback: the on-air file (Quarnel_Media...) and the cued file (Quarnel_MediaNext...).
#include "sdk/api/ExportFrame.h"

// Gives the media playback exports, for the on-air and the cued file, a body that does no work on
// the card. Each passes its card number to CallApi with a lambda that leaves the api object alone
// and returns 0. Paths, time codes, levels and output pointers are not captured, so they are
// neither read nor written. Nothing is remembered from one call to the next, so opening, seeking
// and playing depend on no order here. MediaExports.cpp defines the same names with working
// bodies, so a binary can link only one of the two files.
uint32_t QN_STDCALL Quarnel_InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The lambda takes no lock. A caller that gets 0 holds nothing and must not go on as if the
// picture were its own.
uint32_t QN_STDCALL Quarnel_VideoPlayLock(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// There is nothing to release, as the lock export of this file takes nothing. A call without a
// lock before it ends the same way as one with it.
uint32_t QN_STDCALL Quarnel_VideoPlayUnlock(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_EnableMediaFilePlayback(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_DisableMediaFilePlayback(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Neither output is written, so *failed says nothing after this call: a variable set to 0
// beforehand would still read 0. Only the returned value can be relied on. The path is not opened,
// and entry is not compared with a limit.
uint32_t QN_STDCALL Quarnel_GetAnalyzedMediaFileInformation(const wchar_t* path, uint32_t entry, uint32_t* failed, MediaFileInformation* info, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The path is neither read nor copied, so the caller may release its string as soon as the call
// returns.
uint32_t QN_STDCALL Quarnel_MediaNextOpen(const wchar_t* path, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The packed time codes are not unpacked or compared, so a stop ahead of the start makes no
// difference to the result.
uint32_t QN_STDCALL Quarnel_MediaNextSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSeek(PackedTimeCode start, PackedTimeCode stop, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The outputs are not cleared. A caller that reads them after a 0 result finds its own old values,
// not zeros.
uint32_t QN_STDCALL Quarnel_MediaNextPeek(uint32_t* start, uint32_t* stop, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaPeek(uint32_t* start, uint32_t* stop, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The rate is not examined, so 0.0, a negative number and a NaN give the same result as 1.0.
uint32_t QN_STDCALL Quarnel_MediaNextSetRate(double rate, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetRate(double rate, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// No setting is stored, so this call has no effect on a later Quarnel_MediaSwitch or on the
// matching disable export.
uint32_t QN_STDCALL Quarnel_MediaEnableAutoSwitch(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAutoSwitch(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSwitch(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Playing, pausing and stopping have the same body, and no playback state is changed by any of the
// three.
uint32_t QN_STDCALL Quarnel_MediaPlay(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaPause(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaStop(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaEnableFirstFramePause(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisableFirstFramePause(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The state is not written. A 0 in the result is not a playback state; the state would have been
// in *state, which keeps what the caller put there.
uint32_t QN_STDCALL Quarnel_MediaGetStatus(uint32_t* state, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextGetStatus(uint32_t* state, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaEnablePlaybackDve(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisablePlaybackDve(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaEnableWindowRatioAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisableWindowRatioAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The picture is an untyped pointer with no size beside it. It is not followed or kept here, so
// the memory can be freed right after the call.
uint32_t QN_STDCALL Quarnel_MediaSetBackgroundPicture(const void* picture, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The parameters are unsigned, so a negative position cannot be passed as such: -1 would arrive as
// 4294967295. The values are dropped without a check.
uint32_t QN_STDCALL Quarnel_MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The cued file has window exports of its own, with the same parameter order as the on-air ones.
// Neither pair stores a window, so nothing carries over from one file to the other.
uint32_t QN_STDCALL Quarnel_MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetAudioVolumn(uint32_t volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetBaseAudioVolumn(uint32_t volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// A caller that wants to save the level and put it back later gets no level from this call, since
// *volume is left as it was.
uint32_t QN_STDCALL Quarnel_MediaGetBaseAudioVolumn(uint32_t* volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaEnableAudioMute(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAudioMute(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The mode is not checked against a list of modes, and an unknown number is answered like a known
// one.
uint32_t QN_STDCALL Quarnel_MediaSetAudioChannel(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetAudioVolumn(uint32_t volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetAudioChannel(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaEnableAudioVolumnAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaDisableAudioVolumnAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// No range is applied to the picture settings: 0 and 4294967295 are dropped alike. The same goes
// for the cued file's settings further down.
uint32_t QN_STDCALL Quarnel_MediaSetContrast(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetBrightness(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetHue(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetSaturation(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetContrast(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetBrightness(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetHue(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetSaturation(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The index is not compared with the number of tracks, and it is not kept for a file opened later.
uint32_t QN_STDCALL Quarnel_MediaSetDvdAudioIndex(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetDvdSubPictureIndex(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDvdAudioIndex(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDvdSubPictureIndex(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// One export with a flag takes the place of an enable and a disable pair. The flag is not read, so
// 0 and 1 have the same effect.
uint32_t QN_STDCALL Quarnel_MediaSetDVDSubEnable(uint32_t flag, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The structure is neither cleared nor filled. A caller that did not initialise it must not read
// it after this call.
uint32_t QN_STDCALL Quarnel_MediaGetFileInformation(MediaFileInformation* info, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextGetFileInformation(MediaFileInformation* info, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaGetTimeCode(uint32_t* timecode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The array and its count are both ignored, so a null pointer with a count of 4 is not followed.
// No rectangle is written back either, although the pointer is not const.
uint32_t QN_STDCALL Quarnel_MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_MediaNextSetDemultiplexerNumber(uint32_t number, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Both level variables keep their contents. A meter fed from them would go on showing the last
// values its owner stored.
uint32_t QN_STDCALL Quarnel_MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
