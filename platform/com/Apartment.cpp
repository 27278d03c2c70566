// Per-thread initialisation counts and the threading model each thread chose.
#include "platform/com/Runtime.h"

namespace {

// While count is 0 the model means nothing; the next successful initialisation overwrites it.
struct ThreadState {
    int count = 0;
    DWORD model = COINIT_MULTITHREADED;
};

// One copy per thread, so no lock is needed and one thread's model never limits another's.
thread_local ThreadState t_state;

// Reduces the flags to one of two models, so that calls differing only in other flag bits still
// agree.
DWORD ModelOf(DWORD flags) {
    return (flags & COINIT_APARTMENTTHREADED) != 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
}

}  // namespace

// The first call on a thread fixes its model and later calls must ask for the same one.
// Multithreaded, multithreaded, then apartment gives S_OK, S_FALSE and RPC_E_CHANGED_MODE, with
// the count left at 2.
HRESULT CoInitializeEx(void* reserved, DWORD model) {
    const DWORD wanted = ModelOf(model);
    if (t_state.count == 0) {
        t_state.count = 1;
        t_state.model = wanted;
        return S_OK;
    }
    // A refused call is not counted, so its caller must not pair it with CoUninitialize: that
    // would take away a count that belongs to an earlier call.
    if (t_state.model != wanted) {
        return RPC_E_CHANGED_MODE;
    }
    ++t_state.count;
    return S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Surplus calls are ignored, which keeps the count from going negative. At 0 the thread may
    // choose the other model.
    if (t_state.count > 0) {
        --t_state.count;
    }
}

// Shares the thread's count and model with CoInitializeEx, so a thread that is already
// multithreaded gets RPC_E_CHANGED_MODE here.
HRESULT OleInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }
