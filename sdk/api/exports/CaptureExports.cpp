// The captured stream and the previews: every export passes its arguments on
// unchanged, except the matting parameters, which are refused.
#include "sdk/api/ExportFrame.h"

namespace {

using qn::api::CallApi;
using qn::api::Out;
using Api = CVq8800playSdkApi;

}  // namespace

// The method takes no arguments, so the lambda captures nothing. Its return type is deduced from
// the api method, whose result is handed back to CallApi as it is.
uint32_t QN_STDCALL Quarnel_EnableCapturedStreamPlayback(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.EnableCapturedStreamPlayback(); });
}

uint32_t QN_STDCALL Quarnel_DisableCapturedStreamPlayback(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.DisableCapturedStreamPlayback(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableDelay(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamEnableDelay(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableDelay(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamDisableDelay(); });
}

// The capture by reference points at this function's own parameters. It holds only while the
// export is still running, so CallApi must be done with the lambda before it returns; keeping the
// lambda for later or for another thread would leave dangling references.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetDelayTime(seconds, frames); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnablePlaybackDve(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamEnablePlaybackDve(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisablePlaybackDve(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamDisablePlaybackDve(); });
}

// Here card picks the api object and is not passed on to the method, which gets x, y, width and
// height in the caller's order. No window is checked against a picture size at this level.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                           uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetDveDestWindow(x, y, width, height); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                                             uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetDveSourceWindow(x, y, width, height); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioVolumn(uint32_t volume, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetBaseAudioVolumn(uint32_t volume, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetBaseAudioVolumn(volume); });
}

// The pointer appears twice: Out names it to the frame, and the lambda gives it to the api method,
// which does the writing. An output added to an export has to be added in both places.
uint32_t QN_STDCALL Quarnel_CapturedStreamGetBaseAudioVolumn(uint32_t* volume, uint32_t card) {
    return CallApi(card, Out(volume), [&](Api& api) { return api.CapturedStreamGetBaseAudioVolumn(volume); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioChannel(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetAudioChannel(mode); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioMute(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamEnableAudioMute(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioMute(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamDisableAudioMute(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamEnableAudioVolumnAutoAdjust(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamDisableAudioVolumnAutoAdjust(); });
}

// The window handle goes to the api as given, with display and mode ahead of it. This export
// neither tests the handle nor closes it, so it stays the caller's.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window,
                                                               uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetVolumnShowBarMode(display, mode, window); });
}

// Out takes both pointers in one call, so the frame knows of the two outputs before the lambda can
// run.
uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second, uint32_t card) {
    return CallApi(card, Out(first, second), [&](Api& api) { return api.CapturedStreamGetAudioVolumn(first, second); });
}

// The count is not limited here: 0 or a very large number reaches the api method unchanged, and
// the method's result is what tells the caller whether it was taken.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoBufferNumber(uint32_t count, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetVideoBufferNumber(count); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamGetVideoBufferNumber(uint32_t* count, uint32_t card) {
    return CallApi(card, Out(count), [&](Api& api) { return api.CapturedStreamGetVideoBufferNumber(count); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamSetAudioBufferNumber(uint32_t count, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetAudioBufferNumber(count); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamGetAudioBufferNumber(uint32_t* count, uint32_t card) {
    return CallApi(card, Out(count), [&](Api& api) { return api.CapturedStreamGetAudioBufferNumber(count); });
}

// Matting parameters are not taken from applications: refused before the card is looked at.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoMattingParam(const void* parameters, uint32_t card) { return 0; }

// The floats are input only, so the pointer is not named with Out. The signature carries no
// element count, and neither null nor length is tested here before the api gets the pointer.
uint32_t QN_STDCALL Quarnel_CapturedStreamSetVideoKeyingParam(const float* parameters, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CapturedStreamSetVideoKeyingParam(parameters); });
}

// Switching the matting on or off is passed on to the api, although the export for its parameters
// returns 0 without calling it. The keying parameters do reach the api.
uint32_t QN_STDCALL Quarnel_CapturedStreamEnableVideoMatting(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamEnableVideoMatting(); });
}

uint32_t QN_STDCALL Quarnel_CapturedStreamDisableVideoMatting(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CapturedStreamDisableVideoMatting(); });
}

uint32_t QN_STDCALL Quarnel_EnableVideoPreviewWindow(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.EnableVideoPreviewWindow(index); });
}

uint32_t QN_STDCALL Quarnel_DisableVideoPreviewWindow(uint32_t index, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.DisableVideoPreviewWindow(index); });
}

// The coordinates stay signed all the way to the api, so an x of -10 arrives as -10.
uint32_t QN_STDCALL Quarnel_VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                                  int32_t height, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.VideoPreviewWindowSet(index, window, x, y, width, height); });
}

// There is no index here, unlike in the preview window exports: the setting is made for the card
// and cannot be aimed at one preview.
uint32_t QN_STDCALL Quarnel_EnableShowSafeMargins(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.EnableShowSafeMargins(); });
}

uint32_t QN_STDCALL Quarnel_DisableShowSafeMargins(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.DisableShowSafeMargins(); });
}
