// The manager's classes, registered in the process when the library loads.
#include <mutex>

#include "platform/com/ClassFactory.h"
#include "platform/graph/SystemClock.h"
#include "platform/graph/manager/CaptureGraphBuilder.h"
#include "platform/graph/manager/DeviceEnumerator.h"
#include "platform/graph/manager/FilterGraph.h"
#include "platform/graph/manager/SyntheticDevice.h"

namespace qn::graph {

namespace {

// Lists the manager's classes with their ids and creation functions and registers the table once
// per process. Loading the library and calling RegisterManagerClasses both lead to RegisterOnce,
// so whichever comes first does the work.
const com::FactoryEntry kManagerClasses[] = {
    {L"Filter Graph", &CLSID_FilterGraph, &CFilterGraph::CreateInstance, nullptr},
    {L"Capture Graph Builder", &CLSID_CaptureGraphBuilder2, &CCaptureGraphBuilder::CreateInstance, nullptr},
    {L"System Device Enumerator", &CLSID_SystemDeviceEnum, &CDeviceEnumerator::CreateInstance, nullptr},
    {L"Synthetic Capture Device", &CLSID_SyntheticCaptureDevice, &CSyntheticDevice::CreateInstance, nullptr},
    {L"System Clock", &CLSID_SystemClock, &CSystemClock::CreateInstance, nullptr},
};

HRESULT RegisterOnce() {
    static std::once_flag once;
    static HRESULT result = S_OK;
    // Concurrent callers wait here until the first has finished, so each reads a result already
    // written. A failure code is kept as well and not retried.
    std::call_once(once, [] {
        result = com::RegisterClassesInProcess(kManagerClasses, sizeof(kManagerClasses) / sizeof(kManagerClasses[0]),
                                               nullptr);
    });
    return result;
}

// The loader calls this by its attribute, where no caller can take the result;
// RegisterManagerClasses reports it later.
[[maybe_unused]] __attribute__((constructor)) void RegisterAtLoad() { RegisterOnce(); }

}  // namespace

HRESULT RegisterManagerClasses() { return RegisterOnce(); }

}  // namespace qn::graph
