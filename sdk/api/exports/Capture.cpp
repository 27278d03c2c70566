// The captured stream and the previews.
#include "sdk/api/ExportFrame.h"

// Gives the captured-stream and preview exports a body that does no work on the card. Each one
// hands CallApi the card number and a lambda that ignores the api object and returns 0, so the
// remaining arguments go no further than the signature. No state is kept between calls, and no
// order of calls matters here. CaptureExports.cpp defines the same names with bodies that reach
// the api, so one binary can link only one of the two files.
uint32_t QN_STDCALL Quarnel_EnableCapturedStreamPlayback(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_DisableCapturedStreamPlayback(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableDelay(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableDelay(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The lambda has an empty capture list, so seconds and frames cannot reach it. A delay of 2
// seconds and 12 frames gives the same result as 0 and 0.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnablePlaybackDve(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisablePlaybackDve(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The four window values and card share one type, so the compiler does not notice swapped
// arguments; card comes last. No bounds are checked, as the values are not read.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioVolumn(uint32_t volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetBaseAudioVolumn(uint32_t volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Nothing is written through volume: a variable set to 7 before the call still holds 7 after it.
// Callers must look at the result before they use the value.
uint32_t QN_STDCALL Quarnel_CapturedStreamGetBaseAudioVolumn(uint32_t* volume, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioChannel(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioMute(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioMute(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Neither pointer is handed to CallApi, so both variables keep the caller's values, and null is as
// good as an address.
uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoBufferNumber(uint32_t count, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamGetVideoBufferNumber(uint32_t* count, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioBufferNumber(uint32_t count, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioBufferNumber(uint32_t* count, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The pointer is not followed, so its size and layout do not matter here. The call still goes
// through CallApi with the card, unlike the export of this name in CaptureExports.cpp, which
// returns 0 without it.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoMattingParam(const void* parameters, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoKeyingParam(const float* parameters, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableVideoMatting(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableVideoMatting(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_EnableVideoPreviewWindow(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_DisableVideoPreviewWindow(uint32_t index, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The position and size are signed, unlike those of the Dve windows. An x of -10 can be expressed
// here; in a uint32_t parameter it would arrive as 4294967286.
uint32_t QN_STDCALL Quarnel_VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_EnableShowSafeMargins(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The explicit return type keeps the lambda's result a uint32_t; a bare return 0 would make it an
// int.
uint32_t QN_STDCALL Quarnel_DisableShowSafeMargins(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
