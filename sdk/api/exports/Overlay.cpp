// Overlay graphics.
#include "sdk/api/ExportFrame.h"

// The callback ignores the API object and yields 0, so enabling here leaves no state for the
// Disable export to undo.
uint32_t QN_STDCALL Quarnel_EnableCgOverlay(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_DisableCgOverlay(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgClearScreen(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// mode is not captured, so no value of it is rejected or remembered.
uint32_t QN_STDCALL Quarnel_CgSetOverlayMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The pointer is given neither to CallApi nor to the callback. The caller's variable keeps the
// value it had before the call, and a null pointer is not dereferenced.
uint32_t QN_STDCALL Quarnel_CgGetOverlayMode(uint32_t* mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgUpdateOneFrame(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgUpdateOneField(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_EnableCGUpdateField(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_DisableCGUpdateField(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
