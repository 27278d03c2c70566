// Overlay graphics.
#include "sdk/api/ExportFrame.h"

namespace {

using qn::api::CallApi;
using Api = CVq8800playSdkApi;

}  // namespace

// The API's own result becomes the callback's result, with no mapping to other codes here.
uint32_t QN_STDCALL Quarnel_EnableCgOverlay(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.EnableCgOverlay(); });
}

uint32_t QN_STDCALL Quarnel_DisableCgOverlay(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.DisableCgOverlay(); });
}

uint32_t QN_STDCALL Quarnel_CgClearScreen(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CgClearScreen(); });
}

// The mode is forwarded as given, without translation or a refused value, unlike
// Quarnel_SetVideoOverlayMode.
uint32_t QN_STDCALL Quarnel_CgSetOverlayMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](Api& api) { return api.CgSetOverlayMode(mode); });
}

// The result is 1 for an opened card. The engine keeps no overlay mode and
// writes none; the caller reads 0 then.
uint32_t QN_STDCALL Quarnel_CgGetOverlayMode(uint32_t* mode, uint32_t card) {
    return CallApi(card, qn::api::Optional(mode), [&](Api& api) -> uint32_t {
        // The zero start value is what the caller receives when the engine leaves the variable
        // alone: value stays 0, Store gets 0 and the callback returns 1.
        uint32_t value = 0;
        // The API writes to a local, so it gets a valid address whatever the caller passed. Its
        // return value is dropped, because the result reports the opened card and not this query.
        api.CgGetOverlayMode(&value);
        qn::api::Store(mode, value);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_CgUpdateOneFrame(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CgUpdateOneFrame(); });
}

uint32_t QN_STDCALL Quarnel_CgUpdateOneField(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.CgUpdateOneField(); });
}

// The field update switch is a pair of calls without a flag, separate from the CgUpdateOneField
// request above.
uint32_t QN_STDCALL Quarnel_EnableCGUpdateField(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.EnableCGUpdateField(); });
}

uint32_t QN_STDCALL Quarnel_DisableCGUpdateField(uint32_t card) {
    return CallApi(card, [](Api& api) { return api.DisableCGUpdateField(); });
}
