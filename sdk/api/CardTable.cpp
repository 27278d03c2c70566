#include "sdk/api/CardTable.h"

#include <dlfcn.h>

#include <atomic>

#include "sdk/api/Card.h"
#include "sdk/api/ExportFrame.h"

namespace qn::api {
namespace {

std::atomic<CVq8800playCard*> g_cards[kMaxCards];
// Card objects that must outlive every close (a plain array: nothing runs at exit).
constexpr uint32_t kMaxKept = 64;
CVq8800playCard* g_kept[kMaxKept];
std::atomic<uint32_t> g_keptCount{0};

}  // namespace

CVq8800playCard* GetOpenedCard(uint32_t card) {
    if (card >= kMaxCards) return nullptr;
    return g_cards[card].load(std::memory_order_acquire);
}

bool StoreOpenedCard(uint32_t card, CVq8800playCard* object) {
    if (card >= kMaxCards) return false;
    CVq8800playCard* expected = nullptr;
    return g_cards[card].compare_exchange_strong(expected, object, std::memory_order_acq_rel);
}

CVq8800playCard* TakeOpenedCard(uint32_t card) {
    if (card >= kMaxCards) return nullptr;
    return g_cards[card].exchange(nullptr, std::memory_order_acq_rel);
}

CVq8800playSdkApi* FindOpenedApi(uint32_t card) {
    CVq8800playCard* object = GetOpenedCard(card);
    return object != nullptr ? object->GetApi() : nullptr;
}

void KeepAlive(CVq8800playCard* object) {
    const uint32_t slot = g_keptCount.fetch_add(1);
    if (slot < kMaxKept) g_kept[slot] = object;
    // Past the array the object is still not deleted; it is only not listed.
}

void PinLibraryInMemory() {
    static std::atomic<bool> pinned{false};
    if (pinned.exchange(true)) return;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&PinLibraryInMemory), &info) == 0 || info.dli_fname == nullptr) return;
    // A second reference that is never dropped, and no unmapping at dlclose.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace qn::api
