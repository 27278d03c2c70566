// Registration of in-process servers: the classes a module serves and the
// records of the filters among them, which the graph manager reads to build
// connections on its own.
//
// A class:   HKEY_CLASSES_ROOT\CLSID\{clsid}            default value: friendly name
//            ...\InprocServer32                         default value: absolute module path,
//                                                       "ThreadingModel": "Both"
// A filter:  HKEY_CLASSES_ROOT\CLSID\{CLSID_FilterCategory}\Instance\{clsid}
//            "FriendlyName", "CLSID", "Merit"; a key "Pins\NNN" per pin with
//            "Name", "Rendered", "Output", "Zero", "Many", "ConnectsToFilter",
//            "ConnectsToPin", and a key "Types\NNN" per media type with "Major"
//            and "Minor" (the null identity matches any).
// A source:  HKEY_CLASSES_ROOT\Media Type\Extensions\.ext  "Source Filter": {clsid}
//            for each file extension whose files the class opens.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Unknown.h"

// Merits: automatic connection uses only filters above MERIT_DO_NOT_USE.
inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

namespace qn::com {

// One media type of a registered pin; a null pointer matches any.
struct PinTypeSetup {
    const GUID* major;
    const GUID* minor;
};

struct PinSetup {
    const wchar_t* name;
    bool rendered;
    bool output;
    bool zero;                      // the filter may have no instance of the pin
    bool many;                      // the filter may have several instances
    const CLSID* connectsToFilter;  // null: any
    const wchar_t* connectsToPin;   // null: any
    unsigned typeCount;
    const PinTypeSetup* types;
};

struct FilterSetup {
    const CLSID* clsid;
    const wchar_t* name;
    DWORD merit;
    unsigned pinCount;
    const PinSetup* pins;
};

// A class a module serves: its id and friendly name, its filter record (null
// for a class that is no filter), and the file extensions (".asf"; a list ended
// by null, or null) whose files it opens as their source.
struct ServerClass {
    const CLSID* clsid;
    const wchar_t* name;
    const FilterSetup* filter;
    const wchar_t* const* extensions = nullptr;
};

// Writes (register) or removes (unregister) every class and filter record in
// one change of the registry. Registering needs an absolute module path;
// removing what is not registered succeeds.
HRESULT RegisterServerClasses(const std::wstring& modulePath, const ServerClass* classes, std::size_t count);
HRESULT UnregisterServerClasses(const ServerClass* classes, std::size_t count);

// The source registered for a file extension (with or without its dot, any
// case): S_OK, or REGDB_E_CLASSNOTREG when none is.
HRESULT FindExtensionSource(const std::wstring& extension, CLSID* source);

// The module path registered for a class (its InprocServer32 default value):
// S_OK, or REGDB_E_CLASSNOTREG when none is (or it is empty).
HRESULT FindClassServer(REFCLSID clsid, std::wstring* modulePath);

// The filter records as they were registered.
struct RegisteredPin {
    std::wstring name;
    bool rendered = false;
    bool output = false;
    bool zero = false;
    bool many = false;
    CLSID connectsToFilter{};
    std::wstring connectsToPin;
    std::vector<std::pair<GUID, GUID>> types;  // major, minor; GUID_NULL matches any
};

struct RegisteredFilter {
    CLSID clsid{};
    std::wstring name;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

// Every filter record of the registry, in class-id order; a record that cannot
// be read whole is left out.
HRESULT ReadRegisteredFilters(std::vector<RegisteredFilter>* filters);

}  // namespace qn::com
