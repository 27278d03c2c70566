/*
 * Wraps kernel mutexes and gives each card four of them, under names built from the card's name
 * and index. CreateMutexes fills the empty slots and ReleaseMutexes unlocks, closes and clears
 * them; the destructor deletes whatever is still held. The name has to be set before
 * CreateMutexes, because a filled slot keeps the name it was created with.
 */
#include "sdk/base/GlobalVars.h"

#include <cstdio>

CNamedMutex::CNamedMutex(const std::string& name) : name_(name) {
    handle_ = qn::os::CreateMutex(name_.c_str(), false, &existed_);
}

CNamedMutex::~CNamedMutex() {
    if (handle_ != qn::os::kNullHandle) qn::os::CloseHandle(handle_);
}

qn::os::WaitResult CNamedMutex::Lock(uint32_t timeoutMs) {
    if (handle_ == qn::os::kNullHandle) return qn::os::WaitResult::Failed;
    return qn::os::WaitForSingleObject(handle_, timeoutMs);
}

bool CNamedMutex::Unlock() {
    if (handle_ == qn::os::kNullHandle) return false;
    return qn::os::ReleaseMutex(handle_);
}

CGlobalVars::CGlobalVars(uint32_t cardIndex) : cardIndex_(cardIndex) {}

CGlobalVars::~CGlobalVars() {
    // A card that is deleted without its close still gives its handles back.
    delete mcuMutex_;
    delete iicMasterMutex1_;
    delete iicMasterMutex0_;
    delete fpgaMutex_;
}

// The format must take exactly one unsigned argument. With index 3, "McuMutex_%u" adds
// "McuMutex_3"; a suffix beyond 63 characters is cut by snprintf.
std::string CGlobalVars::MutexName(const char* suffixFormat) const {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, suffixFormat, static_cast<unsigned>(cardIndex_));
    return name_ + suffix;
}

namespace {

// Creates the mutex unless the slot holds one; false when it cannot be created.
bool CreateInto(CNamedMutex*& slot, const std::string& name) {
    if (slot != nullptr) return true;
    auto* mutex = new CNamedMutex(name);
    if (!mutex->IsValid()) {
        delete mutex;
        return false;
    }
    slot = mutex;
    return true;
}

void ReleaseOnce(CNamedMutex* mutex) {
    if (mutex != nullptr) mutex->Unlock();  // harmless when this thread does not hold it
}

void DeleteFrom(CNamedMutex*& slot) {
    delete slot;
    slot = nullptr;
}

}  // namespace

uint32_t CGlobalVars::CreateMutexes() {
    bool ok = true;
    // Using &= without short-circuit lets the later mutexes be tried after a failure, so a 0 can
    // leave some slots filled; calling again tries just the empty ones.
    ok &= CreateInto(mcuMutex_, MutexName("McuMutex_%u"));
    ok &= CreateInto(fpgaMutex_, MutexName("FpgaMutex_%u"));
    ok &= CreateInto(iicMasterMutex0_, MutexName("IicMasterMutex0_%u"));
    ok &= CreateInto(iicMasterMutex1_, MutexName("IicMasterMutex1_%u"));
    return ok ? 1 : 0;
}

uint32_t CGlobalVars::ReleaseMutexes() {
    // Unlocking has to precede the deletes, which close the handles.
    ReleaseOnce(mcuMutex_);
    ReleaseOnce(iicMasterMutex0_);
    ReleaseOnce(iicMasterMutex1_);
    ReleaseOnce(fpgaMutex_);
    DeleteFrom(mcuMutex_);
    DeleteFrom(iicMasterMutex1_);
    DeleteFrom(iicMasterMutex0_);
    DeleteFrom(fpgaMutex_);
    return 1;
}
