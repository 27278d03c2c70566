// Card settings, versions, tests, field events, overlay buffer access and the log switches.
#include "sdk/api/ExportFrame.h"

// Answers the board group of the C interface: settings, versions, tests, field events, overlay
// access and log switches. Each export passes its card number and a small lambda to CallApi, which
// supplies the card's API object, and returns what CallApi gives back. Only the video mode, serial
// number and three version reads use that object. The other lambdas leave it unnamed and yield 0
// without touching the caller's arguments, so an output variable keeps its earlier contents. The
// exports share no variables here and need no order among themselves.
uint32_t QN_STDCALL Quarnel_GetCardTypeNumber(uint32_t* type, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_RestoreDefault(uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_InitialFieldEvent(const wchar_t* name, QnHandle* event, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CloseEndOfFilePlaybackEvent(QnHandle event, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CloseFieldEvent(QnHandle event, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetFieldNumber(uint32_t* value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// The caller's pointer goes straight to the API object and its result becomes the lambda's result
// unchanged. There is no local in between, unlike in the version reads, so what *mode holds after
// a failed read is decided by the API object's GetVideoMode.
uint32_t QN_STDCALL Quarnel_GetVideoMode(uint32_t* mode, uint32_t card) {
    // The capture is by reference, so the lambda refers to this call's own mode parameter and is
    // valid only until the export returns. It must not be stored or queued for later.
    return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) { return api.GetVideoMode(mode); });
}

uint32_t QN_STDCALL Quarnel_SetVideoMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoRelayMode(uint32_t* mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoRelayMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetAudioRelayMode(uint32_t* mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetAudioRelayMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetInnerOrExtraSync(uint32_t* sync, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetInnerOrExtraSync(uint32_t sync, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoSource(uint32_t* source, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoOutput(uint32_t* output, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputStatus(uint32_t* status, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoBlackLevel(uint32_t level, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoBlackLevel(uint32_t* level, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputLockMode(uint32_t* mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputLockMode(uint32_t mode, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputContrast(uint32_t* value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputContrast(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputBrightness(uint32_t* value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputBrightness(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputHue(uint32_t* value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputHue(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputSaturation(uint32_t* value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputSaturation(uint32_t value, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgGetBufferAddress(void** address, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Works like Quarnel_GetVideoMode: the API object writes through serial itself, and its return
// value is passed on as it is rather than reduced to 0 or 1.
uint32_t QN_STDCALL Quarnel_GetSerialNumber(uint32_t* serial, uint32_t card) {
    return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) { return api.GetSerialNumber(serial); });
}

uint32_t QN_STDCALL Quarnel_Test(uint32_t command, uint32_t argument, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

// Reads into a local first, so *version changes only after a successful read. If the caller's
// variable holds 7 and the read fails, it still holds 7 and the lambda gives 0; if the read
// delivers 3, it becomes 3 and the lambda gives 1. version must point to a writable uint32_t.
uint32_t QN_STDCALL Quarnel_GetBoardVersion(uint32_t* version, uint32_t card) {
    // The explicit return type is needed because the plain 0 and 1 below would otherwise make the
    // lambda return int.
    return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        // Starting at 0 keeps the stored result defined even if the read reports success without
        // writing a value.
        uint32_t value = 0;
        // Any nonzero result counts as success and reaches the caller as 1, so a different nonzero
        // code from the API object is not visible outside.
        if (!api.GetBoardVersion(&value)) return 0;
        *version = value;
        return 1;
    });
}

// Keeps the same rule as Quarnel_GetBoardVersion: the caller's variable is written only after the
// read succeeds. The two reads are independent, so one can fail while the other delivers a value.
uint32_t QN_STDCALL Quarnel_GetFPGAVersion(uint32_t* version, uint32_t card) {
    return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        uint32_t value = 0;
        // Leaving here skips the store below, which is what preserves the caller's earlier value
        // on failure.
        if (!api.GetFPGAVersion(&value)) return 0;
        *version = value;
        return 1;
    });
}

// Follows the same read, test, store order as the board and FPGA versions. Moving the store ahead
// of the test would overwrite the caller's value with the local's initial 0 when a failed read
// writes nothing.
uint32_t QN_STDCALL Quarnel_GetDriverVersion(uint32_t* version, uint32_t card) {
    return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        uint32_t value = 0;
        if (!api.GetDriverVersion(&value)) return 0;
        *version = value;
        // Reached only after the store, so 1 tells the caller that *version is fresh. A version of
        // 0 is therefore a valid answer, told apart from a failure by the return value alone.
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_SetWriteFlag(uint32_t flag, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}

uint32_t QN_STDCALL Quarnel_SetWriteLogFileName(const wchar_t* name, uint32_t card) {
    return qn::api::CallApi(card, [](CVq8800playSdkApi&) -> uint32_t { return 0; });
}
