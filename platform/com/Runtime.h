// The component-object runtime of a process: thread initialisation, object
// creation by class id, class registration in the process, and task memory.
//
// One copy per process (this is a shared library): the class table, the
// loaded modules, task memory and the running-object table are shared by every
// module of the process.
#pragma once

#include <cstddef>

#include "platform/com/Unknown.h"

// ------------------------------------------------------------ thread initialisation

// Threading models recorded per thread. No apartments are kept beyond the
// record: every class is free-threaded.
enum : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};

// S_OK for the first call on a thread, S_FALSE for each further call with the
// same model (each needs its CoUninitialize), RPC_E_CHANGED_MODE for the other
// model (no count taken).
HRESULT CoInitializeEx(void* reserved, DWORD model);
HRESULT CoInitialize(void* reserved);  // single-threaded model
void CoUninitialize();
// As CoInitialize; the user-interface services it would add do not exist here.
HRESULT OleInitialize(void* reserved);
void OleUninitialize();

// ------------------------------------------------------------ creation

// Where a class may be served from. Only servers in the process exist: a request
// that allows neither in-process kind fails as an unknown class.
enum : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// Creates an object of a class: classes registered in the process first, then
// the registry's in-process server (HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32,
// an absolute module path, loaded once and never unloaded). Works on any thread,
// initialised or not. REGDB_E_CLASSNOTREG for an unknown class; CO_E_DLLNOTFOUND
// and CO_E_ERRORINDLL (both logged) for a module that is missing, registered by a
// relative path, or lacks its entry point.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);

enum : DWORD {
    REGCLS_SINGLEUSE = 0,
    REGCLS_MULTIPLEUSE = 1,
};
// Registers a class object (normally an IClassFactory) for the process; the
// table holds a reference until CoRevokeClassObject. A class registered twice is
// served by its latest registration. E_POINTER, E_INVALIDARG for a bad argument.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie);
// E_INVALIDARG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);

// ------------------------------------------------------------ task memory

// Memory that crosses interfaces (names, identifiers, format blocks, lists):
// whoever receives it frees it with CoTaskMemFree, whichever module made it.
void* CoTaskMemAlloc(std::size_t size);
// A null block allocates; size 0 frees the block and returns null.
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);  // ignores null

namespace qn::com {

// Task-memory blocks allocated and not yet freed in this process.
std::size_t TaskMemoryBlocksInUse();

}  // namespace qn::com
