/*
 * Holds the registry's keys in one flat sorted map, indexed by the folded names joined with
 * backslashes, so that a subtree is a contiguous run of entries. Lookups, creation, deletion and
 * listing all rely on that index form. Changes are checked against a process-wide list of refused
 * prefixes, which has its own mutex, and they mark the tree so that Modify knows whether to write
 * it. A tree itself has no lock: threads share it as a const snapshot, and Modify changes a
 * private copy.
 */
#include "platform/com/RegistryStore.h"

#include <mutex>
#include <string>

namespace qn::com::registry {

namespace {

// Builds the index of `keys_`: {"HKCR", "CLSID"} gives hkcr\clsid.
std::wstring JoinFolded(const Path& path) {
    std::wstring joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            joined.push_back(L'\\');
        }
        joined += Fold(path[i]);
    }
    return joined;
}

// Compares whole names, so HKCR\CL is no prefix of HKCR\CLSID. A path is a prefix of itself, and
// an empty prefix matches every path.
bool IsPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(prefix[i]) != Fold(path[i])) {
            return false;
        }
    }
    return true;
}

struct Refusals {
    std::mutex lock;
    std::vector<Path> prefixes;
};

Refusals& TheRefusals() {
    static auto* r = new Refusals();
    return *r;
}

bool WritesRefused(const Path& path) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    for (const Path& prefix : r.prefixes) {
        if (IsPrefix(prefix, path)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Only A to Z change; letters outside ASCII stay distinct by case. The result does not depend on
// the locale, so map indexes agree between processes.
std::wstring Fold(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return folded;
}

bool IsRoot(const Path& path) { return path.size() == 1; }

void RefuseWrites(const Path& prefix) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    r.prefixes.push_back(prefix);
}

void ClearRefusals() {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    r.prefixes.clear();
}

// ------------------------------------------------------------------ tree

Tree::Tree() {
    // Create accepts only paths under these two, and Delete leaves them in place.
    for (const wchar_t* root : {L"HKCR", L"HKCU"}) {
        Key key;
        key.path = {root};
        keys_.emplace(Fold(root), std::move(key));
    }
}

bool Tree::Refused(const Path& path) const { return !loading_ && WritesRefused(path); }

const Key* Tree::Find(const Path& path) const {
    const auto it = keys_.find(JoinFolded(path));
    return it == keys_.end() ? nullptr : &it->second;
}

Key* Tree::FindMutable(const Path& path) {
    const auto it = keys_.find(JoinFolded(path));
    return it == keys_.end() ? nullptr : &it->second;
}

// Walks down from the first level below the root, adding what is missing. A refusal part way
// leaves the parents already added, so a change function should return the error, which makes
// Modify drop its copy. Keys that exist are passed over without asking for refusals.
LONG Tree::Create(const Path& path, bool* created) {
    if (path.empty() || Find({path[0]}) == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    bool keyIsNew = false;
    for (std::size_t n = 2; n <= path.size(); ++n) {
        const Path prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
        const std::wstring folded = JoinFolded(prefix);
        if (keys_.count(folded) != 0) {
            continue;
        }
        if (Refused(prefix)) {
            return ERROR_ACCESS_DENIED;
        }
        Key key;
        key.path = prefix;
        keys_.emplace(folded, std::move(key));
        changed_ = true;
        keyIsNew = n == path.size();
    }
    if (created != nullptr) {
        *created = keyIsNew;
    }
    return ERROR_SUCCESS;
}

Key* Tree::ForChange(const Path& path, LONG* result) {
    Key* key = FindMutable(path);
    *result = key == nullptr ? ERROR_FILE_NOT_FOUND : Refused(path) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    return *result == ERROR_SUCCESS ? key : nullptr;
}

LONG Tree::SetValue(const Path& path, Value value) {
    LONG result = ERROR_SUCCESS;
    Key* key = ForChange(path, &result);
    if (key == nullptr) {
        return result;
    }
    // The name is folded before the assignment moves `value`. An existing value is replaced whole,
    // including the spelling of its name.
    key->values[Fold(value.name)] = std::move(value);
    changed_ = true;
    return ERROR_SUCCESS;
}

LONG Tree::Delete(const Path& path, bool keepKey) {
    LONG result = ERROR_SUCCESS;
    Key* key = ForChange(path, &result);
    if (key == nullptr) {
        return result;
    }
    key->values.clear();
    const std::wstring below = JoinFolded(path) + L'\\';
    for (auto it = keys_.lower_bound(below); it != keys_.end() && it->first.compare(0, below.size(), below) == 0;) {
        it = keys_.erase(it);
    }
    if (!keepKey && !IsRoot(path)) {
        keys_.erase(JoinFolded(path));
    }
    changed_ = true;
    return ERROR_SUCCESS;
}

// The pointers lead into the map and hold until the key is erased or the tree goes away; a caller
// must keep its snapshot meanwhile. A missing path gives an empty list.
std::vector<const Key*> Tree::Children(const Path& path) const {
    std::vector<const Key*> children;
    const std::wstring below = JoinFolded(path) + L'\\';
    for (auto it = keys_.lower_bound(below); it != keys_.end() && it->first.compare(0, below.size(), below) == 0;
         ++it) {
        // Another backslash after the prefix marks a deeper key: below hkcr, clsid is taken and
        // clsid\x is passed over.
        if (it->first.find(L'\\', below.size()) == std::wstring::npos) {
            children.push_back(&it->second);
        }
    }
    return children;
}

}  // namespace qn::com::registry
