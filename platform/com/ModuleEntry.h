// The entry points of a module that serves classes by class id (an in-process
// server), over the module's factory table.
//
// A module names its table once, in one source file:
//
//   const qn::com::FactoryEntry kFactories[] = {...};
//   QN_COM_MODULE(kFactories);
//
// and is built with qn_add_com_module (platform/com/CMakeLists.txt), which
// exports the four entry points below and nothing else:
//   DllGetClassObject    a class factory for a class of the table
//   DllCanUnloadNow      S_OK when no object of the module lives and no lock is held, else S_FALSE
//   DllRegisterServer    writes the table's classes and filter records with the module's path
//   DllUnregisterServer  removes them
#pragma once

#include <cstddef>

#include "platform/com/ClassFactory.h"

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
__attribute__((visibility("default"))) HRESULT DllRegisterServer();
__attribute__((visibility("default"))) HRESULT DllUnregisterServer();
}

namespace qn::com {

// Defined by QN_COM_MODULE in the module.
extern const FactoryEntry* const kModuleFactories;
extern const std::size_t kModuleFactoryCount;

// The module's absolute path (empty when it cannot be found).
std::wstring ModulePath();

}  // namespace qn::com

// Names the module's table; the anchor makes the linker keep the entry points.
#define QN_COM_MODULE(table)                                                             \
    const qn::com::FactoryEntry* const qn::com::kModuleFactories = table;                \
    const std::size_t qn::com::kModuleFactoryCount = sizeof(table) / sizeof((table)[0]); \
    [[maybe_unused]] __attribute__((used)) static auto* const qnComModuleEntryAnchor = &DllGetClassObject
