// A module's factory table and the class factory that serves it.
//
// Each module has one table: per class its friendly name, class id, creation
// function and, for a filter, the record registration writes. The same table
// serves a module loaded by class id (ModuleEntry.h) and classes a library
// registers in its own process (RegisterClassesInProcess).
#pragma once

#include <cstddef>

#include "platform/com/ObjectBase.h"
#include "platform/com/ServerRegistration.h"

namespace qn::com {

// Makes one object: `outer` is the aggregating object or null; a failure is
// written to `result` (the object, if any, is then deleted).
using CreateFunction = CUnknown* (*)(IUnknown* outer, HRESULT* result);

struct FactoryEntry {
    const wchar_t* name;
    const CLSID* clsid;
    CreateFunction create;
    const FilterSetup* filter;                   // null for a class that is no filter
    const wchar_t* const* extensions = nullptr;  // files it opens as their source (".asf", ..., null)
};

// A class factory for one entry of a table, asked for `riid`.
HRESULT CreateClassFactory(const FactoryEntry& entry, REFIID riid, void** object);

// The entry of a table that serves the class, or null.
const FactoryEntry* FindFactoryEntry(const FactoryEntry* table, std::size_t count, REFCLSID clsid);

// Registers every class of the table in the running process (CoRegisterClassObject);
// `cookies` (optional, `count` entries) receive the registrations. The first
// failure is returned; classes registered before it stay registered.
HRESULT RegisterClassesInProcess(const FactoryEntry* table, std::size_t count, DWORD* cookies);

}  // namespace qn::com
