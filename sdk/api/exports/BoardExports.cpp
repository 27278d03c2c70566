// Card settings, versions, tests, field events, overlay buffer access and the log switches.
//
// Channel 0 is fixed for every operation that takes a channel (the video output
// read asks for channel 1, index 0). Every pointer an export writes through is
// named to the frame (ExportFrame.h). The getters that translate or copy a board
// value read it into a local first and write the caller's value only when the
// board read succeeded. The exports with a fixed result of 1 always write their
// output when it is given, a defined value when the target gives none.
#include "sdk/api/BoardTranslations.h"
#include "sdk/api/ExportFrame.h"

namespace {

using qn::api::CallApi;

using qn::api::Optional;
using qn::api::Out;
using qn::api::Store;

// Reads a board value into a local and, when the read succeeds, writes the
// translated value to the caller.
template <typename Read, typename Translate>
uint32_t ReadTranslated(uint32_t* out, uint32_t card, Read&& read, Translate&& translate) {
    return CallApi(card, Out(out), [&](CVq8800playSdkApi& api) -> uint32_t {
        uint32_t value = 0;
        if (read(api, &value) == 0) return 0;
        *out = translate(value);
        return 1;
    });
}

uint32_t Same(uint32_t value) { return value; }

}  // namespace

uint32_t QN_STDCALL Quarnel_GetCardTypeNumber(uint32_t* type, uint32_t card) {
    return CallApi(card, Optional(type), [&](CVq8800playSdkApi& api) -> uint32_t {
        uint32_t value = 0;  // written also when the register read fails
        api.GetCardTypeNumber(&value);
        Store(type, value);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_RestoreDefault(uint32_t card) {
    return CallApi(card, [](CVq8800playSdkApi& api) -> uint32_t {
        api.RestoreDefault();
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_InitialFieldEvent(const wchar_t* name, QnHandle* event, uint32_t card) {
    return CallApi(card, Out(event), [&](CVq8800playSdkApi& api) {
        return qn::api::WithApplicationName(
            name, [&](const wchar_t* scoped) { return api.InitialFieldEvent(scoped, event); });
    });
}

uint32_t QN_STDCALL Quarnel_CloseEndOfFilePlaybackEvent(QnHandle event, uint32_t card) {
    // Only the card's own end-of-file event is closed, and only after the engine
    // has let go of it; any other handle is left alone.
    return CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        api.CloseEndOfFilePlaybackEvent(event);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_CloseFieldEvent(QnHandle event, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        api.UnregisterFieldEvent(event);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_GetFieldNumber(uint32_t* value, uint32_t card) {
    return CallApi(card, Out(value), [&](CVq8800playSdkApi& api) { return api.GetFieldNumber(value); });
}

uint32_t QN_STDCALL Quarnel_GetVideoMode(uint32_t* mode, uint32_t card) {
    return CallApi(card, Out(mode), [&](CVq8800playSdkApi& api) { return api.GetVideoMode(mode); });
}

uint32_t QN_STDCALL Quarnel_SetVideoMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoMode(mode); });
}

uint32_t QN_STDCALL Quarnel_GetVideoRelayMode(uint32_t* mode, uint32_t card) {
    return CallApi(card, Out(mode), [&](CVq8800playSdkApi& api) { return api.GetVideoRelayMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_SetVideoRelayMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoRelayMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_GetAudioRelayMode(uint32_t* mode, uint32_t card) {
    return CallApi(card, Out(mode), [&](CVq8800playSdkApi& api) { return api.GetAudioRelayMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_SetAudioRelayMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetAudioRelayMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_GetInnerOrExtraSync(uint32_t* sync, uint32_t card) {
    return ReadTranslated(
        sync, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetInnerOrExtraSync(value); },
        qn::api::SyncFromBoard);
}

uint32_t QN_STDCALL Quarnel_SetInnerOrExtraSync(uint32_t sync, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetInnerOrExtraSync(qn::api::SyncToBoard(sync)); });
}

uint32_t QN_STDCALL Quarnel_GetVideoSource(uint32_t* source, uint32_t card) {
    return ReadTranslated(
        source, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetVideoSource(0, value); },
        qn::api::VideoSourceFromBoard);
}

// Output index 0 is stored with channel 0 as its owner (Quarnel_SetVideoOutput, the
// factory defaults and the stored settings all use channel 0), so it is read back as channel 0.
uint32_t QN_STDCALL Quarnel_GetVideoOutput(uint32_t* output, uint32_t card) {
    return ReadTranslated(
        output, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetVideoOutput(0, 0, value); },
        qn::api::VideoOutputFromBoard);
}

uint32_t QN_STDCALL Quarnel_GetVideoInputStatus(uint32_t* status, uint32_t card) {
    return CallApi(card, Out(status), [&](CVq8800playSdkApi& api) { return api.GetVideoInputStatus(0, status); });
}

uint32_t QN_STDCALL Quarnel_SetVideoBlackLevel(uint32_t level, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        api.SetVideoBlackLevel(0, level);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_GetVideoBlackLevel(uint32_t* level, uint32_t card) {
    // The black level is kept nowhere: the caller always gets 0.
    return CallApi(card, Optional(level), [&](CVq8800playSdkApi& api) -> uint32_t {
        uint32_t value = 0;
        api.GetVideoBlackLevel(0, &value);
        Store(level, value);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputLockMode(uint32_t* mode, uint32_t card) {
    return CallApi(card, Out(mode), [&](CVq8800playSdkApi& api) { return api.GetVideoInputLockMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputLockMode(uint32_t mode, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoInputLockMode(0, mode); });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputContrast(uint32_t* value, uint32_t card) {
    return CallApi(card, Out(value), [&](CVq8800playSdkApi& api) { return api.GetVideoInputContrast(0, value); });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputContrast(uint32_t value, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoInputContrast(0, value); });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputBrightness(uint32_t* value, uint32_t card) {
    return CallApi(card, Out(value), [&](CVq8800playSdkApi& api) { return api.GetVideoInputBrightness(0, value); });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputBrightness(uint32_t value, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoInputBrightness(0, value); });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputHue(uint32_t* value, uint32_t card) {
    return CallApi(card, Out(value), [&](CVq8800playSdkApi& api) { return api.GetVideoInputHue(0, value); });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputHue(uint32_t value, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoInputHue(0, value); });
}

uint32_t QN_STDCALL Quarnel_GetVideoInputSaturation(uint32_t* value, uint32_t card) {
    return CallApi(card, Out(value), [&](CVq8800playSdkApi& api) { return api.GetVideoInputSaturation(0, value); });
}

uint32_t QN_STDCALL Quarnel_SetVideoInputSaturation(uint32_t value, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.SetVideoInputSaturation(0, value); });
}

uint32_t QN_STDCALL Quarnel_CgGetBufferAddress(void** address, uint32_t card) {
    // A null address when the engine has no overlay buffer to give.
    return CallApi(card, Optional(address), [&](CVq8800playSdkApi& api) -> uint32_t {
        void* buffer = nullptr;
        api.CgGetBufferAddress(&buffer);
        Store(address, buffer);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_CgGetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels,
                                           uint32_t card) {
    return CallApi(card, Out(pixels),
                   [&](CVq8800playSdkApi& api) { return api.CgGetRectangle(x, y, width, height, pixels); });
}

uint32_t QN_STDCALL Quarnel_CgSetRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                           const uint32_t* pixels, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.CgSetRectangle(x, y, width, height, pixels); });
}

uint32_t QN_STDCALL Quarnel_GetSerialNumber(uint32_t* serial, uint32_t card) {
    return CallApi(card, Out(serial), [&](CVq8800playSdkApi& api) { return api.GetSerialNumber(serial); });
}

uint32_t QN_STDCALL Quarnel_Test(uint32_t command, uint32_t argument, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) { return api.Test(command, argument); });
}

uint32_t QN_STDCALL Quarnel_GetBoardVersion(uint32_t* version, uint32_t card) {
    return ReadTranslated(
        version, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetBoardVersion(value); }, Same);
}

uint32_t QN_STDCALL Quarnel_GetFPGAVersion(uint32_t* version, uint32_t card) {
    return ReadTranslated(
        version, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetFPGAVersion(value); }, Same);
}

uint32_t QN_STDCALL Quarnel_GetDriverVersion(uint32_t* version, uint32_t card) {
    return ReadTranslated(
        version, card, [](CVq8800playSdkApi& api, uint32_t* value) { return api.GetDriverVersion(value); }, Same);
}

uint32_t QN_STDCALL Quarnel_SetWriteFlag(uint32_t flag, uint32_t card) {
    return CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        api.SetWriteFlag(flag);
        return 1;
    });
}

uint32_t QN_STDCALL Quarnel_SetWriteLogFileName(const wchar_t* name, uint32_t card) {
    // A null name becomes an empty one, which the log writer refuses.
    return CallApi(card, [&](CVq8800playSdkApi& api) -> uint32_t {
        api.SetWriteLogFileName(qn::api::ToApiString(name));
        return 1;
    });
}
