// Preview target records: their check, the per-target state and its present,
// faults and counts.
#include <atomic>
#include <cstring>
#include <map>
#include <new>

#include "platform/display/Display.h"
#include "platform/display/TargetState.h"

namespace qn::display {
namespace {

// Guards only the map. What is inside a TargetState is guarded by that state's own lock, which is
// taken after this one has been let go.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// Keyed by the window's pointer value. An entry stays until ForgetTarget removes it, even when the
// target is no longer drawn to.
std::map<QnWindow, std::shared_ptr<detail::TargetState>>& Registry() {
    static std::map<QnWindow, std::shared_ptr<detail::TargetState>> targets;
    return targets;
}

// Each flag and count is atomic by itself only: a GetFaults or GetCounters that runs during a
// change may return some old and some new values.
std::atomic<bool> gFailGetDC{false};
std::atomic<bool> gFailCreate{false};
std::atomic<bool> gFailRestore{false};
std::atomic<bool> gFailLock{false};
std::atomic<bool> gFailBlit{false};
std::atomic<uint64_t> gDeviceContexts{0};
std::atomic<uint64_t> gPresents{0};
std::atomic<uint64_t> gPrimaryCreates{0};
std::atomic<uint64_t> gWorkCreates{0};
std::atomic<uint64_t> gBlits{0};

}  // namespace

// The checks run on a local copy, so the values that pass are the very ones handed out. The first
// check that fails decides the status. BindClipper passes a null record to have the check alone.
TargetStatus ReadTarget(QnWindow window, TargetRecord* record) {
    if (window == nullptr) return TargetStatus::NullWindow;
    // The size comes first and says how much of the record may be read.
    uint32_t size = 0;
    std::memcpy(&size, window, sizeof size);
    if (size != sizeof(QnPreviewTarget)) return TargetStatus::UnknownSize;
    QnPreviewTarget copy;
    std::memcpy(&copy, window, sizeof copy);
    if (copy.version != QN_PREVIEW_TARGET_VERSION) return TargetStatus::UnknownVersion;
    if (copy.pixelFormat != QN_PIXEL_FORMAT_BGRA32) return TargetStatus::UnknownFormat;
    if (copy.present == nullptr) return TargetStatus::NoPresent;
    // Zero is accepted: the client surface is then empty and PresentClient makes no callback.
    if (copy.clientWidth < 0 || copy.clientHeight < 0 || copy.clientWidth > kMaxClientSide ||
        copy.clientHeight > kMaxClientSide) {
        return TargetStatus::BadClientSize;
    }
    if (record != nullptr) {
        record->pixelFormat = copy.pixelFormat;
        record->clientWidth = copy.clientWidth;
        record->clientHeight = copy.clientHeight;
        record->screenX = copy.screenX;
        record->screenY = copy.screenY;
        record->user = copy.user;
        record->present = copy.present;
    }
    return TargetStatus::Ok;
}

void ForgetTarget(QnWindow window) {
    std::shared_ptr<detail::TargetState> dropped;  // freed outside the registry lock
    // Declared after `dropped`, so it is destroyed first and the state is freed with the registry
    // unlocked. A device context or blit in progress holds its own reference and finishes on the
    // old state.
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(window);
    if (it == Registry().end()) return;
    dropped = std::move(it->second);
    Registry().erase(it);
}

std::size_t TargetCount() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Registry().size();
}

void SetFaults(const Faults& faults) {
    gFailGetDC.store(faults.failGetDC);
    gFailCreate.store(faults.failCreate);
    gFailRestore.store(faults.failRestore);
    gFailLock.store(faults.failLock);
    gFailBlit.store(faults.failBlit);
}

Faults GetFaults() {
    Faults f;
    f.failGetDC = gFailGetDC.load();
    f.failCreate = gFailCreate.load();
    f.failRestore = gFailRestore.load();
    f.failLock = gFailLock.load();
    f.failBlit = gFailBlit.load();
    return f;
}

Counters GetCounters() {
    Counters c;
    c.deviceContexts = gDeviceContexts.load();
    c.presents = gPresents.load();
    c.primaryCreates = gPrimaryCreates.load();
    c.workCreates = gWorkCreates.load();
    c.blits = gBlits.load();
    return c;
}

void ResetCounters() {
    gDeviceContexts.store(0);
    gPresents.store(0);
    gPrimaryCreates.store(0);
    gWorkCreates.store(0);
    gBlits.store(0);
}

namespace detail {

bool Surface::Resize(int32_t newWidth, int32_t newHeight) {
    // Equal sizes keep the pixels, which is how one drawing builds on the last. A fresh 0 x 0
    // surface asked for 0 x 0 also returns here.
    if (newWidth == width && newHeight == height && pixels.size() == static_cast<size_t>(pitch) * height) return true;
    const size_t bytes = static_cast<size_t>(newWidth) * 4 * static_cast<size_t>(newHeight);
    std::vector<uint8_t> fresh;
    try {
        // The new memory is filled before the old is given up, so both exist for a moment. 640 x
        // 480 needs 640 * 4 * 480 = 1228800 bytes.
        fresh.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        width = height = pitch = 0;
        pixels.clear();
        return false;
    }
    pixels.swap(fresh);
    width = newWidth;
    height = newHeight;
    pitch = newWidth * 4;
    return true;
}

// The returned copy of the pointer keeps the state alive after the registry lock is gone, even if
// ForgetTarget runs. The caller must still take the state's lock before touching `client`.
std::shared_ptr<TargetState> AcquireTarget(QnWindow window) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    std::shared_ptr<TargetState>& slot = Registry()[window];
    if (!slot) slot = std::make_shared<TargetState>();
    return slot;
}

// Both callers, Blit and ReleaseDC, hold the target's lock here. It is not recursive, so a
// callback that drew to the same target would wait on its own thread. The pixel pointer belongs to
// the client surface, and a later Resize may replace that memory.
void PresentClient(const Surface& client, const TargetRecord& record) {
    if (client.width <= 0 || client.height <= 0) return;
    gPresents.fetch_add(1);
    record.present(record.user, client.pixels.data(), client.width, client.height, client.pitch);
}

void CountDeviceContext() { gDeviceContexts.fetch_add(1); }
void CountPrimaryCreate() { gPrimaryCreates.fetch_add(1); }
void CountWorkCreate() { gWorkCreates.fetch_add(1); }
void CountBlit() { gBlits.fetch_add(1); }

}  // namespace detail
}  // namespace qn::display
