// The library's own exports: card count, SDK version, card open and close.
#include <new>

#include "sdk/api/Card.h"
#include "sdk/api/CardTable.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/base/LogWriter.h"
#include "sdk/hardware/PciBridge.h"

namespace {
constexpr uint32_t kSdkVersion = 0x40000;
// How long a close waits for the card's calls under way to leave: as long as
// the engine's close waits for its threads.
constexpr uint32_t kCloseCallsWaitMs =
    CPlayCardMainFunc::kDefaultThreadWaitRounds * CPlayCardMainFunc::kThreadWaitRoundMs;
}  // namespace

uint32_t QN_STDCALL Quarnel_GetTotalCardNumber(uint32_t* count) {
    return qn::api::CallWithoutCard(qn::api::Out(count), [&] {
        // A bridge of its own for the call, always probing the bus.
        CVq8800playPciBridge bridge;
        return bridge.GetCardCount(count);
    });
}

uint32_t QN_STDCALL Quarnel_GetSdkVersion(uint32_t* version) {
    return qn::api::CallWithoutCard(qn::api::Out(version), [&] {
        *version = kSdkVersion;
        return 1u;
    });
}

uint32_t QN_STDCALL Quarnel_OpenCard(uint32_t mode, uint32_t card) {
    if (card >= qn::api::kMaxCards) return 0;
    // A card this process holds open is not opened a second time.
    if (qn::api::GetOpenedCard(card) != nullptr) return 0;
    try {
        CVq8800playCard* object = new (std::nothrow) CVq8800playCard(card);
        if (object == nullptr) return 0;
        if (!object->Open(mode)) {
            if (object->MustStayAlive()) {
                qn::api::KeepAlive(object);
            } else {
                delete object;  // its failed open has given back everything it took
            }
            return 0;
        }
        if (!qn::api::StoreOpenedCard(card, object)) {
            object->Close();
            delete object;
            return 0;
        }
        qn::api::PinLibraryInMemory();
        return 1;
    } catch (...) {
        return 0;
    }
}

uint32_t QN_STDCALL Quarnel_CloseCard(uint32_t card) {
    CVq8800playCard* object = qn::api::BeginCardClose(card);
    if (object == nullptr) return 0;
    // From here on no call of the card is admitted. Those inside that wait for
    // something the close can end stop waiting; the close goes ahead once
    // every call has left.
    object->CancelCallerWaits(true);
    if (!qn::api::WaitForCardCalls(card, kCloseCallsWaitMs)) {
        // A call that does not leave keeps the card open: it must not be
        // deleted under that call.
        GetLogWriter().WriteFormat("card %u: close refused: a call of the card did not end within %u ms", card,
                                   kCloseCallsWaitMs);
        object->CancelCallerWaits(false);
        qn::api::EndCardClose(card, false);
        return 0;
    }
    uint32_t result = 0;
    try {
        result = object->Close();
    } catch (...) {
        result = 0;
    }
    qn::api::EndCardClose(card, true);
    if (object->MustStayAlive()) {
        qn::api::KeepAlive(object);  // its engine may still run
    } else {
        delete object;
    }
    return result;
}
