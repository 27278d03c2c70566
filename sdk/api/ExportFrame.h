// The frame of every exported function that concerns a card: the card index
// (the last argument) must be below 16 and name a card that this process has
// opened; otherwise the export returns 0 at once and touches nothing, no output
// included. Then the export calls one operation of the card's API object and
// returns its result. No exception leaves an export.
//
//   uint32_t QN_STDCALL Quarnel_MediaPlay(uint32_t card) {
//       return qn::api::CallApi(card, [&](CVq8800playSdkApi& api) { return api.MediaPlay(); });
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"

namespace qn::api {

inline constexpr uint32_t kMaxCards = 16;

// The API object of an opened card, or null for an index of 16 or more and for a
// card that this process has not opened (the card table holds only opened cards).
CVq8800playSdkApi* FindOpenedApi(uint32_t card);

// Guard, then call: `call(api)` runs only for an opened card; its result comes
// back unchanged. An exception inside the call reports failure (0).
template <typename Call>
uint32_t CallApi(uint32_t card, Call&& call) {
    CVq8800playSdkApi* api = FindOpenedApi(card);
    if (api == nullptr) return 0;
    try {
        return static_cast<uint32_t>(call(*api));
    } catch (...) {
        return 0;
    }
}

// A path or name as the API layer takes it; a null pointer is an empty string.
inline std::wstring ToApiString(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Guard only: 1 for an opened card (for exports that do their own work around
// the call), else 0.
inline bool IsOpenedCard(uint32_t card) { return FindOpenedApi(card) != nullptr; }

}  // namespace qn::api
