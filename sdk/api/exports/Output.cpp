// Output sources, modes and transition effects.
#include "sdk/api/ExportFrame.h"

// The callback captures nothing, so source goes no further and card is the one argument that
// CallApi receives. The callback leaves the API object alone and yields 0.
uint32_t QN_STDCALL Quarnel_SetVideoSource(uint32_t source, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The explicit uint32_t return type matters, since a bare 0 would make the callback return int.
// deviceName is not dereferenced, so a null name takes the same path as a real one.
uint32_t QN_STDCALL Quarnel_SetVideoSourceEx(uint32_t source, const wchar_t* deviceName, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoOutput(uint32_t output, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoOverlayMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Neither mode nor source reaches the callback; two calls that differ only in those values behave
// alike.
uint32_t QN_STDCALL Quarnel_SetAudioPlayBackMode(uint32_t mode, uint32_t source, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffect(uint32_t effect, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// No range check or unit conversion happens here, and a duration of 0 is treated like every other
// value.
uint32_t QN_STDCALL Quarnel_VideoStreamSetTransformEffectDuration(uint32_t duration, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_VideoStreamTriggerTransform(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_HDMICaptureShowCrossbarProperty(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// This has the same body as the Disable export below, so the order and repetition of the two calls
// make no difference to what their callbacks do.
uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardEnable(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetPlayBackWriteCardDisable(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
