// Inside of the registry: the tree of keys and values, its text form and the
// transactions on the registry file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Registry.h"

namespace qn::com::registry {

// A key path: the root's name ("HKCR" or "HKCU") first, then the key names.
using Path = std::vector<std::wstring>;

struct Value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::wstring text;          // REG_SZ
    DWORD number = 0;           // REG_DWORD
    std::vector<uint8_t> data;  // REG_BINARY
};

struct Key {
    Path path;
    std::map<std::wstring, Value> values;  // by folded name
};

// Names compare without regard to ASCII case.
std::wstring Fold(std::wstring_view name);

class Tree {
public:
    Tree();

    const Key* Find(const Path& path) const;
    // Creates the key and every missing key above it; `created` tells whether the
    // key itself is new.
    LONG Create(const Path& path, bool* created);
    LONG SetValue(const Path& path, Value value);
    // Removes the key and everything below it, or with `keepKey` its values and
    // everything below it.
    LONG Delete(const Path& path, bool keepKey);
    // The keys right below `path`, in folded-name order.
    std::vector<const Key*> Children(const Path& path) const;
    bool changed() const { return changed_; }
    // The tree now matches the file it was written to.
    void MarkSaved() { changed_ = false; }

    std::string Serialise() const;
    // False when the text is not a registry file; `out` is then unusable.
    static bool Parse(std::string_view text, Tree* out);

private:
    Key* FindMutable(const Path& path);
    // The key to change at `path`, or null with the reason (missing, refused).
    Key* ForChange(const Path& path, LONG* result);
    bool Refused(const Path& path) const;
    std::map<std::wstring, Key> keys_;  // by folded, joined path
    bool changed_ = false;
    bool loading_ = false;  // parsing the file: refusals do not apply
};

// A parsed file, shared by the readers of this process until the file changes.
using Snapshot = std::shared_ptr<const Tree>;

// The tree in the file: ERROR_SUCCESS (an empty tree when there is no file yet),
// ERROR_REGISTRY_CORRUPT, ERROR_ACCESS_DENIED when the file cannot be read. The
// file is parsed again only when it has changed since this process last read or
// wrote it (another process's write included).
LONG Read(Snapshot* tree);
// Reads, changes and writes the file back under its lock; the file is replaced
// only when `change` succeeds and changed something.
LONG Modify(const std::function<LONG(Tree&)>& change);

bool IsRoot(const Path& path);

// Writes at or below `prefix` fail with ERROR_ACCESS_DENIED until cleared.
void RefuseWrites(const Path& prefix);
void ClearRefusals();

}  // namespace qn::com::registry
