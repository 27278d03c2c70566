// Output sources, modes and transition effects.
//
// The routing exports translate the application's codes into the board's
// routing values (BoardTranslations.h); their API operations route the board
// first and tell the engine only when the board accepted the value.
#include "sdk/api/BoardTranslations.h"
#include "sdk/api/ExportFrame.h"

using qn::api::CallApi;

// The code is translated inside the callback, so that work happens only if CallApi runs it. The
// callback holds source by reference and therefore has to run before this function returns.
uint32_t QN_STDCALL Quarnel_SetVideoSource(uint32_t source, uint32_t card) {
    return CallApi(card,
                   [&](CVq8800playSdkApi& api) { return api.SetVideoSource(qn::api::VideoSourceToBoard(source)); });
}

// The API method takes the name first and the source second, the reverse of the export. The code
// goes through VideoSourceExToBoard, a different translation from the one in
// Quarnel_SetVideoSource, so a change to one does not carry over to the other.
uint32_t QN_STDCALL Quarnel_SetVideoSourceEx(uint32_t source, const wchar_t* deviceName, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) {
        return api.SetVideoSourceEx(qn::api::ToApiString(deviceName), qn::api::VideoSourceExToBoard(source));
    });
}

uint32_t QN_STDCALL Quarnel_SetVideoOutput(uint32_t output, uint32_t card) {
    return CallApi(card,
                   [&](CVq8800playSdkApi& api) { return api.SetVideoOutput(qn::api::VideoOutputToBoard(output)); });
}

// Unlike the source and output codes, mode reaches the API untranslated. Because the refused mode
// returns 0 early, that 0 tells the caller nothing about whether the card is open.
uint32_t QN_STDCALL Quarnel_SetVideoOverlayMode(uint32_t mode, uint32_t card) {
    if (mode == qn::api::kRefusedOverlayMode) return 0;  // before the card is looked at
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoOverlayMode(mode); });
}

// Both values pass through unchanged and in the same order; source is not run through the video
// source translation.
uint32_t QN_STDCALL Quarnel_SetAudioPlayBackMode(uint32_t mode, uint32_t source, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetAudioPlayBackMode(mode, source); });
}

uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffect(uint32_t effect, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.VideoStreamSetTransformEffect(effect); });
}

uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.VideoStreamSetTransformMode(mode); });
}

uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffectDuration(uint32_t duration, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.VideoStreamSetTransformEffectDuration(duration); });
}

// The call carries no settings of its own; effect, mode and duration travel through the three
// separate setters above.
uint32_t QN_STDCALL Quarnel_VideoStreamTriggerTransform(uint32_t card) {
    return CallApi(card, [](CVq8800playSdkApi& api) { return api.VideoStreamTriggerTransform(); });
}

uint32_t QN_STDCALL Quarnel_HDMICaptureShowCrossbarProperty(uint32_t card) {
    return CallApi(card, [](CVq8800playSdkApi& api) { return api.HDMICaptureShowCrossbarProperty(); });
}

// On and off are separate API operations rather than one with a flag, so a change in behaviour has
// to be made on both paths.
uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardEnable(uint32_t card) {
    return CallApi(card, [](CVq8800playSdkApi& api) { return api.SetPlayBackWriteCardEnable(); });
}

uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardDisable(uint32_t card) {
    return CallApi(card, [](CVq8800playSdkApi& api) { return api.SetPlayBackWriteCardDisable(); });
}
