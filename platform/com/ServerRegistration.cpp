/*
 * Stores class, filter and file-extension registrations as keys and typed values in a registry
 * tree, and reads them back. Registering and unregistering each do their work inside a single
 * registry::Modify callback, whose return code carries the first failure out to be turned into an
 * HRESULT. The lookups take a snapshot with registry::Read and search that instead. Both
 * directions build their paths with the same helpers, so a change of layout there reaches writers
 * and readers together.
 */
#include "platform/com/ServerRegistration.h"

#include <cstdio>

#include "platform/com/RegistryStore.h"
#include "platform/os/Os.h"

namespace qn::com {

namespace {

using registry::Key;
using registry::Path;
using registry::Tree;
using registry::Value;

Path ClassPath(const CLSID& clsid) { return {L"HKCR", L"CLSID", GuidToString(clsid)}; }

// Accepts "asf" and ".asf" alike; both end in the key ".asf". The empty test comes first, so an
// empty extension gets no dot.
Path ExtensionPath(const std::wstring& extension) {
    return {L"HKCR", L"Media Type", L"Extensions",
            extension.empty() || extension[0] == L'.' ? extension : L"." + extension};
}

Path FilterRecordsPath() { return {L"HKCR", L"CLSID", GuidToString(CLSID_FilterCategory), L"Instance"}; }

Path Below(Path path, std::initializer_list<std::wstring> names) {
    path.insert(path.end(), names.begin(), names.end());
    return path;
}

// Zero padding makes text order match numeric order up to 999: "002" sorts before "010", whereas
// "10" would sort before "2".
std::wstring Index(unsigned i) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%03u", i);
    return text;
}

Value Text(const wchar_t* name, const std::wstring& text) {
    Value v;
    v.name = name;
    v.type = REG_SZ;
    v.text = text;
    return v;
}

Value Number(const wchar_t* name, DWORD number) {
    Value v;
    v.name = name;
    v.type = REG_DWORD;
    v.number = number;
    return v;
}

// Creates the key and sets its values; the first failure is the result.
LONG Write(Tree& tree, const Path& path, std::initializer_list<Value> values) {
    if (const LONG r = tree.Create(path, nullptr); r != ERROR_SUCCESS) {
        return r;
    }
    for (const Value& v : values) {
        if (const LONG r = tree.SetValue(path, v); r != ERROR_SUCCESS) {
            return r;
        }
    }
    return ERROR_SUCCESS;
}

// Stores a null pointer as GUID_NULL, the "matches any" identity. The value is thus always
// present, which ReadPin needs.
std::wstring GuidOrNull(const GUID* guid) { return GuidToString(guid != nullptr ? *guid : GUID_NULL); }

// The filter's clsid must not be null. Once r holds an error, both loops stop and it is returned.
// For two pins of which the second has one media type, the keys below the record are Pins\000,
// Pins\001 and Pins\001\Types\000.
LONG WriteFilter(Tree& tree, const FilterSetup& filter) {
    const Path record = Below(FilterRecordsPath(), {GuidToString(*filter.clsid)});
    tree.Delete(record, false);  // a record written again replaces the old one whole
    LONG r = Write(tree, record,
                   {Text(L"FriendlyName", filter.name != nullptr ? filter.name : L""),
                    Text(L"CLSID", GuidToString(*filter.clsid)), Number(L"Merit", filter.merit)});
    for (unsigned p = 0; r == ERROR_SUCCESS && p < filter.pinCount; ++p) {
        const PinSetup& pin = filter.pins[p];
        const Path pinPath = Below(record, {L"Pins", Index(p)});
        // All seven values are written, even when empty or zero, because ReadPin rejects a pin
        // that lacks one.
        r = Write(tree, pinPath,
                  {Text(L"Name", pin.name != nullptr ? pin.name : L""), Number(L"Rendered", pin.rendered ? 1 : 0),
                   Number(L"Output", pin.output ? 1 : 0), Number(L"Zero", pin.zero ? 1 : 0),
                   Number(L"Many", pin.many ? 1 : 0), Text(L"ConnectsToFilter", GuidOrNull(pin.connectsToFilter)),
                   Text(L"ConnectsToPin", pin.connectsToPin != nullptr ? pin.connectsToPin : L"")});
        for (unsigned t = 0; r == ERROR_SUCCESS && t < pin.typeCount; ++t) {
            r = Write(tree, Below(pinPath, {L"Types", Index(t)}),
                      {Text(L"Major", GuidOrNull(pin.types[t].major)), Text(L"Minor", GuidOrNull(pin.types[t].minor))});
        }
    }
    return r;
}

// Only a denied access keeps its own result; the other registry errors all become E_FAIL.
HRESULT ResultOf(LONG r) {
    if (r == ERROR_SUCCESS) {
        return S_OK;
    }
    return r == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : E_FAIL;
}

const Value* Find(const Key& key, const wchar_t* name) {
    // Values are keyed by their folded names, so the name asked for has to be folded the same way.
    // The returned pointer refers into the key and is good only while the key exists.
    const auto it = key.values.find(registry::Fold(name));
    return it == key.values.end() ? nullptr : &it->second;
}

bool ReadText(const Key& key, const wchar_t* name, std::wstring* text) {
    const Value* v = Find(key, name);
    // A value of another type counts as missing, and the caller's text is then left untouched.
    if (v == nullptr || v->type != REG_SZ) {
        return false;
    }
    *text = v->text;
    return true;
}

bool ReadGuid(const Key& key, const wchar_t* name, GUID* guid) {
    std::wstring text;
    return ReadText(key, name, &text) && ParseGuid(text, guid);
}

bool ReadNumber(const Key& key, const wchar_t* name, DWORD* number) {
    const Value* v = Find(key, name);
    if (v == nullptr || v->type != REG_DWORD) {
        return false;
    }
    *number = v->number;
    return true;
}

bool ReadFlag(const Key& key, const wchar_t* name, bool* flag) {
    DWORD n = 0;
    if (!ReadNumber(key, name, &n)) {
        return false;
    }
    *flag = n != 0;
    return true;
}

// One missing or mistyped value, or one bad media type, fails the whole pin, and ReadFilter then
// fails the whole filter. The output may be half filled at that point, so callers must discard it
// on false.
bool ReadPin(const Tree& tree, const Key& key, RegisteredPin* pin) {
    if (!ReadText(key, L"Name", &pin->name) || !ReadFlag(key, L"Rendered", &pin->rendered) ||
        !ReadFlag(key, L"Output", &pin->output) || !ReadFlag(key, L"Zero", &pin->zero) ||
        !ReadFlag(key, L"Many", &pin->many) || !ReadGuid(key, L"ConnectsToFilter", &pin->connectsToFilter) ||
        !ReadText(key, L"ConnectsToPin", &pin->connectsToPin)) {
        return false;
    }
    for (const Key* type : tree.Children(Below(key.path, {L"Types"}))) {
        std::pair<GUID, GUID> t;
        if (!ReadGuid(*type, L"Major", &t.first) || !ReadGuid(*type, L"Minor", &t.second)) {
            return false;
        }
        pin->types.push_back(t);
    }
    return true;
}

bool ReadFilter(const Tree& tree, const Key& key, RegisteredFilter* filter) {
    if (!ReadGuid(key, L"CLSID", &filter->clsid) || !ReadText(key, L"FriendlyName", &filter->name) ||
        !ReadNumber(key, L"Merit", &filter->merit)) {
        return false;
    }
    for (const Key* pinKey : tree.Children(Below(key.path, {L"Pins"}))) {
        RegisteredPin pin;
        if (!ReadPin(tree, *pinKey, &pin)) {
            return false;
        }
        filter->pins.push_back(std::move(pin));
    }
    return true;
}

}  // namespace

HRESULT RegisterServerClasses(const std::wstring& modulePath, const ServerClass* classes, std::size_t count) {
    // Absolute means starting with '/'. The empty test guards the look at the first character, and
    // a null class list is accepted only with a count of 0, which writes nothing and succeeds.
    if (modulePath.empty() || modulePath[0] != L'/' || (classes == nullptr && count > 0)) {
        return E_INVALIDARG;
    }
    const LONG r = registry::Modify([&](Tree& tree) {
        for (std::size_t i = 0; i < count; ++i) {
            const ServerClass& c = classes[i];
            const Path cls = ClassPath(*c.clsid);
            // The empty value name stands for the key's default value. Each later step for this
            // class runs only while w is still ERROR_SUCCESS.
            LONG w = Write(tree, cls, {Text(L"", c.name != nullptr ? c.name : L"")});
            if (w == ERROR_SUCCESS) {
                w = Write(tree, Below(cls, {L"InprocServer32"}),
                          {Text(L"", modulePath), Text(L"ThreadingModel", L"Both")});
            }
            if (w == ERROR_SUCCESS && c.filter != nullptr) {
                w = WriteFilter(tree, *c.filter);
            }
            // The list ends at its null entry, and e itself is null for a class without
            // extensions, so it is tested before it is dereferenced.
            for (const wchar_t* const* e = c.extensions; w == ERROR_SUCCESS && e != nullptr && *e != nullptr; ++e) {
                w = Write(tree, ExtensionPath(*e), {Text(L"Source Filter", GuidToString(*c.clsid))});
            }
            if (w != ERROR_SUCCESS) {
                return w;
            }
        }
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) {
        // The log line keeps the exact registry error, which ResultOf reduces to one of two
        // failure codes.
        os::LogLine("COM: registering '" + os::WideToUtf8(modulePath) + "' failed (registry error " +
                    std::to_string(r) + ")");
    }
    return ResultOf(r);
}

HRESULT UnregisterServerClasses(const ServerClass* classes, std::size_t count) {
    if (classes == nullptr && count > 0) {
        return E_INVALIDARG;
    }
    const LONG r = registry::Modify([&](Tree& tree) {
        for (std::size_t i = 0; i < count; ++i) {
            const ServerClass& c = classes[i];
            // The filter record is listed even for a class that has none; the deletion below
            // accepts a path that is not found.
            std::vector<Path> paths = {ClassPath(*c.clsid), Below(FilterRecordsPath(), {GuidToString(*c.clsid)})};
            // An extension goes only while it still names this class.
            for (const wchar_t* const* e = c.extensions; e != nullptr && *e != nullptr; ++e) {
                const Key* key = tree.Find(ExtensionPath(*e));
                GUID source{};
                if (key != nullptr && ReadGuid(*key, L"Source Filter", &source) && source == *c.clsid) {
                    // Copies the path, so the deletions below do not depend on the key pointer. If
                    // another class has since taken over ".asf", the comparison above fails and
                    // its entry stays.
                    paths.push_back(key->path);
                }
            }
            for (const Path& path : paths) {
                const LONG d = tree.Delete(path, false);
                // An absent key counts as removed, which lets a second unregistration succeed.
                if (d != ERROR_SUCCESS && d != ERROR_FILE_NOT_FOUND) {
                    return d;
                }
            }
        }
        return ERROR_SUCCESS;
    });
    return ResultOf(r);
}

HRESULT FindExtensionSource(const std::wstring& extension, CLSID* source) {
    if (source == nullptr) {
        return E_POINTER;
    }
    *source = CLSID_NULL;
    // Must outlive the key pointer found below, which refers into this tree. A registry that
    // cannot be read is reported like an extension that is not registered.
    registry::Snapshot tree;
    if (extension.empty() || registry::Read(&tree) != ERROR_SUCCESS) {
        return REGDB_E_CLASSNOTREG;
    }
    const Key* key = tree->Find(ExtensionPath(extension));
    return key != nullptr && ReadGuid(*key, L"Source Filter", source) ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT FindClassServer(REFCLSID clsid, std::wstring* modulePath) {
    if (modulePath == nullptr) {
        return E_POINTER;
    }
    modulePath->clear();
    registry::Snapshot tree;
    if (registry::Read(&tree) != ERROR_SUCCESS) {
        return REGDB_E_CLASSNOTREG;
    }
    const Key* key = tree->Find(Below(ClassPath(clsid), {L"InprocServer32"}));
    // A default value that is missing, not text or empty gives the same result as a class with no
    // server key.
    return key != nullptr && ReadText(*key, L"", modulePath) && !modulePath->empty() ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT ReadRegisteredFilters(std::vector<RegisteredFilter>* filters) {
    if (filters == nullptr) {
        return E_POINTER;
    }
    filters->clear();
    registry::Snapshot tree;
    // Unlike the two lookups above, this passes a read failure on, so a caller can tell it from a
    // registry without filters.
    if (const LONG r = registry::Read(&tree); r != ERROR_SUCCESS) {
        return ResultOf(r);
    }
    for (const Key* key : tree->Children(FilterRecordsPath())) {
        RegisteredFilter filter;
        // A record that fails to read is skipped and the rest are still returned, so S_OK does not
        // mean that every record was usable.
        if (ReadFilter(*tree, *key, &filter)) {
            filters->push_back(std::move(filter));
        }
    }
    return S_OK;
}

}  // namespace qn::com
