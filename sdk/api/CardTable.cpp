#include "sdk/api/CardTable.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sdk/api/Card.h"
#include "sdk/api/ExportFrame.h"

namespace qn::api {
namespace {

// One entry. A call counts itself in `calls` before it looks at `closing` and
// `card`; a close sets `closing` before it looks at `calls`. With every one of
// these accesses sequentially consistent, either the call sees the close and
// leaves, or the close sees the call and waits for it.
struct Entry {
    std::atomic<CVq8800playCard*> card{nullptr};
    std::atomic<bool> closing{false};
    std::atomic<uint32_t> calls{0};
    // Serialises the changes of `card` and `closing` (opens and closes).
    std::mutex change;
    // A close waits here for the last call to leave; the call that leaves
    // last while the entry is closing wakes it.
    std::mutex leaving;
    std::condition_variable left;
};

Entry g_entries[kMaxCards];
// Card objects that must outlive every close (a plain array: nothing runs at exit).
constexpr uint32_t kMaxKept = 64;
CVq8800playCard* g_kept[kMaxKept];
std::atomic<uint32_t> g_keptCount{0};

}  // namespace

CVq8800playCard* GetOpenedCard(uint32_t card) {
    if (card >= kMaxCards) return nullptr;
    return g_entries[card].card.load();
}

bool StoreOpenedCard(uint32_t card, CVq8800playCard* object) {
    if (card >= kMaxCards) return false;
    Entry& e = g_entries[card];
    std::lock_guard<std::mutex> lock(e.change);
    if (e.closing.load() || e.card.load() != nullptr) return false;
    e.card.store(object);
    return true;
}

CardCall::CardCall(uint32_t card) : card_(card) {
    if (card_ >= kMaxCards) return;
    Entry& e = g_entries[card_];
    e.calls.fetch_add(1);
    if (!e.closing.load()) object_ = e.card.load();
}

CardCall::~CardCall() {
    if (card_ >= kMaxCards) return;
    Entry& e = g_entries[card_];
    // Decremented before `closing` is looked at (see Entry): a close that
    // began before this sees either the count without this call or the wake-up.
    if (e.calls.fetch_sub(1) == 1 && e.closing.load()) {
        std::lock_guard<std::mutex> lock(e.leaving);
        e.left.notify_all();
    }
}

CVq8800playCard* BeginCardClose(uint32_t card) {
    if (card >= kMaxCards) return nullptr;
    Entry& e = g_entries[card];
    std::lock_guard<std::mutex> lock(e.change);
    CVq8800playCard* object = e.card.load();
    if (object == nullptr || e.closing.load()) return nullptr;
    e.closing.store(true);
    return object;
}

bool WaitForCardCalls(uint32_t card, uint32_t maxMs) {
    if (card >= kMaxCards) return true;
    Entry& e = g_entries[card];
    std::unique_lock<std::mutex> lock(e.leaving);
    return e.left.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return e.calls.load() == 0; });
}

void EndCardClose(uint32_t card, bool closed) {
    if (card >= kMaxCards) return;
    Entry& e = g_entries[card];
    std::lock_guard<std::mutex> lock(e.change);
    if (closed) e.card.store(nullptr);
    e.closing.store(false);
}

uint32_t CardCallsInside(uint32_t card) { return card < kMaxCards ? g_entries[card].calls.load() : 0; }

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
