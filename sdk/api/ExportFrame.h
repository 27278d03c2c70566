// The frame of every exported function that concerns a card: the card index
// (the last argument) must be below 16 and name a card that this process has
// opened; otherwise the export returns 0 at once and touches nothing, no output
// included. Then the export calls one operation of the card's API object and
// returns its result. No exception leaves an export.
//
// Each call is counted for its whole length in the card table (CardTable.h):
// once a close of the card has begun, a new call returns 0 at once, and the
// close waits for the calls inside before it deletes the card. Waits inside an
// operation that the close can end (the overlay answer, the video-play lock,
// a free frame of the exchange, a recorder frame) end with 0 then.
//
//   uint32_t QN_STDCALL Quarnel_MediaPlay(uint32_t card) {
//       return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) { return api.MediaPlay(); });
//   }
//
// Out-arguments. An export that writes through pointers names them to the
// frame with Out(...); a null one among them refuses the call: 0, the
// operation is not called and nothing is written.
//
//   uint32_t QN_STDCALL Quarnel_GetVideoMode(uint32_t* mode, uint32_t card) {
//       return qn::api::CallApi(card, qn::api::Out(mode), [&](CVq8800playSdkApi& api) { ... });
//   }
//
// The exports whose result is fixed at 1 (Quarnel_GetCardTypeNumber,
// Quarnel_GetVideoBlackLevel, Quarnel_CgGetBufferAddress,
// Quarnel_CgGetOverlayMode, and Quarnel_GetAnalyzedMediaFileInformation once
// its entry is accepted) keep that result for a null output: they name it with
// Optional(...), the call goes ahead and each null output is skipped.
//
// Pointer arguments that only carry input (names, paths, pixels to draw, the
// background picture, mosaic rectangles, keying parameters, the recorder's
// settings, windows) are passed on as they are.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "platform/os/Os.h"
#include "sdk/api/Card.h"
#include "sdk/api/CardTable.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"

namespace qn::api {

inline constexpr uint32_t kMaxCards = 16;

// The API object of an opened card, or null for an index of 16 or more and for a
// card that this process has not opened (the card table holds only opened cards).
CVq8800playSdkApi* FindOpenedApi(uint32_t card);

// Guard, then call: `call(api)` runs only for an opened card that is not
// closing; its result comes back unchanged. An exception inside the call
// reports failure (0).
template <typename Call>
uint32_t CallApi(uint32_t card, Call&& call) {
    const CardCall admitted(card);
    CVq8800playSdkApi* api = admitted.Card() != nullptr ? admitted.Card()->GetApi() : nullptr;
    if (api == nullptr) return 0;
    try {
        return static_cast<uint32_t>(call(*api));
    } catch (...) {
        return 0;
    }
}

// The pointers an export writes through. Required ones refuse the call when
// null; optional ones (exports with a fixed result) are only skipped.
template <bool Required, typename... T>
struct Outputs {
    std::tuple<T*...> pointers;
    bool AllGiven() const {
        return std::apply([](auto*... p) { return ((p != nullptr) && ...); }, pointers);
    }
};

template <typename... T>
Outputs<true, T...> Out(T*... pointers) {
    return {{pointers...}};
}

template <typename... T>
Outputs<false, T...> Optional(T*... pointers) {
    return {{pointers...}};
}

// Guard, out-arguments, then call.
template <bool Required, typename... T, typename Call>
uint32_t CallApi(uint32_t card, const Outputs<Required, T...>& outputs, Call&& call) {
    if constexpr (Required) {
        if (!outputs.AllGiven()) return 0;
    }
    return CallApi(card, std::forward<Call>(call));
}

// Writes a value to an optional output that the caller gave.
template <typename T, typename V>
void Store(T* out, const V& value) {
    if (out != nullptr) *out = value;
}

// The frame of the two exports that need no card: a null output is refused
// before anything runs; an exception reports failure.
template <typename... T, typename Call>
uint32_t CallWithoutCard(const Outputs<true, T...>& outputs, Call&& call) {
    if (!outputs.AllGiven()) return 0;
    try {
        return static_cast<uint32_t>(call());
    } catch (...) {
        return 0;
    }
}

// Calls `call` with the event name an application chose, moved into the
// applications' own namespace of named objects (qn::os::ApplicationObjectName),
// so that it can never name one of the kit's objects. A null name stays null.
template <typename Call>
auto WithApplicationName(const wchar_t* name, Call&& call) {
    if (name == nullptr) return call(static_cast<const wchar_t*>(nullptr));
    const std::wstring scoped = qn::os::ApplicationObjectName(name);
    return call(scoped.c_str());
}

// A path or name as the API layer takes it; a null pointer is an empty string.
inline std::wstring ToApiString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Guard only: 1 for an opened card (for exports that do their own work around
// the call), else 0.
inline bool IsOpenedCard(uint32_t card) { return FindOpenedApi(card) != nullptr; }

}  // namespace qn::api
