// The registry calls: open keys are handles to a path and the rights asked for;
// every call sees the file as it is now, and every change is one transaction on it.
#include "platform/com/Registry.h"

#include <cstring>
#include <cwchar>
#include <mutex>
#include <unordered_set>

#include "platform/com/RegistryStore.h"

using qn::com::registry::Key;
using qn::com::registry::Path;
using qn::com::registry::Snapshot;
using qn::com::registry::Tree;
using qn::com::registry::Value;

struct RegistryKey {
    Path path;
    REGSAM access = 0;
};

namespace {

// In characters, for one name of a path and not for the path as a whole.
constexpr std::size_t kLongestName = 255;

// The handles now open. Membership is what proves a handle valid, so a handle is looked up here
// before it is dereferenced.
struct OpenKeys {
    std::mutex lock;
    std::unordered_set<RegistryKey*> keys;
};

// Made on first use and never freed, so calls made while static objects are destroyed at exit
// still find it.
OpenKeys& TheOpenKeys() {
    static auto* open = new OpenKeys();
    return *open;
}

// The path and rights behind a handle; false for anything but a root or an open key.
bool Resolve(HKEY key, Path* path, REGSAM* access) {
    // The roots are small constants cast to pointers: they are never in the set and must never be
    // dereferenced.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        *path = {key == HKEY_CLASSES_ROOT ? L"HKCR" : L"HKCU"};
        *access = KEY_ALL_ACCESS;
        return true;
    }
    OpenKeys& open = TheOpenKeys();
    // The lock stays held while the fields are copied. RegCloseKey erases under the same lock
    // before it deletes, so the key cannot vanish halfway through the copy.
    std::lock_guard<std::mutex> g(open.lock);
    if (open.keys.count(key) == 0) {
        return false;
    }
    *path = key->path;
    *access = key->access;
    return true;
}

// Appends the names of a backslash-separated sub-key; empty names are skipped.
LONG Append(Path* path, LPCWSTR subKey) {
    if (subKey == nullptr) {
        return ERROR_SUCCESS;
    }
    // Takes one name per round: `\A\\B\` appends A and B, since the leading, doubled and trailing
    // separators only give empty names. When a name is too long, the names before it are already
    // in the path, so a caller must drop the path on failure.
    std::wstring_view rest(subKey);
    while (!rest.empty()) {
        const std::size_t slash = rest.find(L'\\');
        const std::wstring_view name = rest.substr(0, slash);
        if (name.size() > kLongestName) {
            return ERROR_INVALID_PARAMETER;
        }
        if (!name.empty()) {
            path->emplace_back(name);
        }
        if (slash == std::wstring_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return ERROR_SUCCESS;
}

// The path behind a handle that holds the `needed` rights (and its rights).
LONG Use(HKEY key, REGSAM needed, Path* path, REGSAM* access = nullptr) {
    REGSAM held = 0;
    if (!Resolve(key, path, &held)) {
        return ERROR_INVALID_HANDLE;
    }
    // All needed bits must be held: a KEY_READ handle (0x9) asked for KEY_SET_VALUE (0x2) leaves 0
    // and is denied. A need of 0 accepts any valid handle.
    if ((held & needed) != needed) {
        return ERROR_ACCESS_DENIED;
    }
    if (access != nullptr) {
        *access = held;
    }
    return ERROR_SUCCESS;
}

// The key below a handle named by `subKey` (which may be null or empty).
LONG Target(HKEY key, LPCWSTR subKey, Path* path, REGSAM* parentAccess) {
    // No right is demanded here; the parent's rights go back to the caller, and RegCreateKeyExW
    // checks them once it knows that a key must be made.
    if (const LONG r = Use(key, 0, path, parentAccess); r != ERROR_SUCCESS) {
        return r;
    }
    return Append(path, subKey);
}

// Reads the file and finds the key of `path` in it.
LONG ReadKey(const Path& path, Snapshot* tree, const Key** key) {
    // The key found belongs to the tree behind the snapshot, so callers keep the snapshot for as
    // long as they read the key.
    if (const LONG r = qn::com::registry::Read(tree); r != ERROR_SUCCESS) {
        return r;
    }
    *key = (*tree)->Find(path);
    return *key != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// The caller owns the handle until RegCloseKey. It enters the set before it is returned, since
// Resolve refuses a handle that is not there.
HKEY NewHandle(Path path, REGSAM access) {
    auto* key = new RegistryKey{std::move(path), access};
    OpenKeys& open = TheOpenKeys();
    std::lock_guard<std::mutex> g(open.lock);
    open.keys.insert(key);
    return key;
}

// The shared size protocol of value queries. For a 12-byte value, null data sets the size to 12
// and succeeds; an 8-byte buffer also gets 12, but with ERROR_MORE_DATA and no bytes copied; a
// 20-byte buffer receives the 12 bytes and the size 12.
LONG Copy(const void* bytes, DWORD needed, BYTE* data, DWORD* size) {
    if (data == nullptr) {
        if (size != nullptr) {
            *size = needed;
        }
        return ERROR_SUCCESS;
    }
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const DWORD room = *size;
    *size = needed;
    if (room < needed) {
        return ERROR_MORE_DATA;
    }
    // An empty value may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (needed > 0) {
        std::memcpy(data, bytes, needed);
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    Path path;
    REGSAM parentAccess = 0;
    if (const LONG r = Target(key, subKey, &path, &parentAccess); r != ERROR_SUCCESS) {
        return r;
    }
    Snapshot tree;
    const Key* found = nullptr;
    if (const LONG r = ReadKey(path, &tree, &found); r != ERROR_SUCCESS) {
        return r;
    }
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     const void* security, PHKEY result, DWORD* disposition) {
    if (result == nullptr || options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    Path path;
    REGSAM parentAccess = 0;
    if (const LONG r = Target(key, subKey, &path, &parentAccess); r != ERROR_SUCCESS) {
        return r;
    }
    bool created = false;
    // The lookup and the creation run in one transaction, so no other writer can make the key in
    // between. An existing key returns before the rights check: opening it needs no
    // KEY_CREATE_SUB_KEY, and `created` stays false for the disposition.
    const LONG r = qn::com::registry::Modify([&](Tree& tree) {
        if (tree.Find(path) != nullptr) {
            return ERROR_SUCCESS;
        }
        if ((parentAccess & KEY_CREATE_SUB_KEY) == 0) {
            return ERROR_ACCESS_DENIED;
        }
        return tree.Create(path, &created);
    });
    if (r != ERROR_SUCCESS) {
        return r;
    }
    if (disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = NewHandle(std::move(path), access);
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    Path path;
    if (const LONG r = Use(key, KEY_SET_VALUE, &path); r != ERROR_SUCCESS) {
        return r;
    }
    // Null data is accepted with size 0 only, which stores an empty text or empty binary value; a
    // REG_DWORD of that size fails its own check below.
    if (data == nullptr && size != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    Value value;
    value.name = name != nullptr ? name : L"";
    value.type = type;
    if (type == REG_SZ) {
        // The division drops an incomplete last character: with a 4-byte wchar_t, 14 bytes give 3
        // characters. The text need not be terminated, because the wstring adds its own terminator
        // for the wcslen below.
        const std::size_t count = size / sizeof(wchar_t);
        std::wstring text(count, L'\0');
        if (count > 0) {
            std::memcpy(text.data(), data, count * sizeof(wchar_t));
        }
        text.resize(std::wcslen(text.c_str()));  // up to the first terminator
        value.text = std::move(text);
    } else if (type == REG_DWORD) {
        if (size != sizeof(DWORD)) {
            return ERROR_INVALID_PARAMETER;
        }
        std::memcpy(&value.number, data, sizeof(DWORD));
    } else if (type == REG_BINARY) {
        value.data.assign(data, data + size);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    return qn::com::registry::Modify([&](Tree& tree) { return tree.SetValue(path, std::move(value)); });
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    Path path;
    if (const LONG r = Use(key, KEY_QUERY_VALUE, &path); r != ERROR_SUCCESS) {
        return r;
    }
    Snapshot tree;
    const Key* found = nullptr;
    if (const LONG r = ReadKey(path, &tree, &found); r != ERROR_SUCCESS) {
        return r;  // also a key deleted since it was opened
    }
    // Values are keyed by folded name, which makes the lookup ignore case; a null name becomes the
    // empty name of the default value.
    const auto it = found->values.find(qn::com::registry::Fold(name != nullptr ? name : L""));
    if (it == found->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const Value& value = it->second;
    // Set before the copy, so the caller learns the type even when it only asks for the size or
    // its buffer is short.
    if (type != nullptr) {
        *type = value.type;
    }
    if (value.type == REG_SZ) {
        // The terminator counts: with a 4-byte wchar_t, "AB" needs (2 + 1) * 4 = 12 bytes.
        return Copy(value.text.c_str(), static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)), data, size);
    }
    if (value.type == REG_DWORD) {
        return Copy(&value.number, sizeof(DWORD), data, size);
    }
    return Copy(value.data.data(), static_cast<DWORD>(value.data.size()), data, size);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, void* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Path path;
    if (const LONG r = Use(key, KEY_ENUMERATE_SUB_KEYS, &path); r != ERROR_SUCCESS) {
        return r;
    }
    Snapshot tree;
    const Key* found = nullptr;
    if (const LONG r = ReadKey(path, &tree, &found); r != ERROR_SUCCESS) {
        return r;
    }
    // The list is built anew on each call, so a key added or deleted between two calls can shift
    // the later indexes.
    const std::vector<const Key*> children = tree->Children(path);
    if (index >= children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::wstring& child = children[index]->path.back();
    // The length counts the terminator on the way in and on failure, but not on success. For
    // "Foo", room for 3 returns 4 with ERROR_MORE_DATA, and room for 4 returns 3.
    if (*nameLength < child.size() + 1) {
        *nameLength = static_cast<DWORD>(child.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::wmemcpy(name, child.c_str(), child.size() + 1);
    *nameLength = static_cast<DWORD>(child.size());
    if (classLength != nullptr) {
        *classLength = 0;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    Path path;
    if (const LONG r = Use(key, KEY_SET_VALUE, &path); r != ERROR_SUCCESS) {
        return r;
    }
    const std::size_t own = path.size();
    if (const LONG r = Append(&path, subKey); r != ERROR_SUCCESS) {
        return r;
    }
    // Compares lengths instead of testing for null, so an empty sub-key, or one made of
    // backslashes alone, also empties the key and keeps it.
    const bool keepKey = path.size() == own;
    return qn::com::registry::Modify([&](Tree& tree) { return tree.Delete(path, keepKey); });
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    OpenKeys& open = TheOpenKeys();
    {
        std::lock_guard<std::mutex> g(open.lock);
        // Of two threads closing the same handle only one erases it; the other gets
        // ERROR_INVALID_HANDLE and never reaches the delete.
        if (open.keys.erase(key) == 0) {
            return ERROR_INVALID_HANDLE;
        }
    }
    // Needs no lock: once the handle is out of the set, Resolve no longer reads through it.
    delete key;
    return ERROR_SUCCESS;
}

namespace qn::com {

void RefuseRegistryWritesForTesting(HKEY root, LPCWSTR subKey) {
    Path path;
    REGSAM access = 0;
    // A root or sub-key that does not resolve adds no refusal, and the caller is not told.
    if (Target(root, subKey, &path, &access) == ERROR_SUCCESS) {
        registry::RefuseWrites(path);
    }
}

void ClearRegistryRefusalsForTesting() { registry::ClearRefusals(); }

}  // namespace qn::com
