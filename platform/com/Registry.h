// The registry: keys with named values, kept per user in one text file.
//
// The file lives in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config, then "quarnel/registry"), or where QN_COM_REGISTRY names it. It is
// private to the user (0600) and replaced whole under a file lock, so writers in
// parallel processes lose nothing; names and values are escaped in it, so none
// can add or change another entry; a file that cannot be parsed is never
// overwritten (every call then fails with ERROR_REGISTRY_CORRUPT).
//
// Two roots: HKEY_CLASSES_ROOT (classes, servers, filter and device records)
// and HKEY_CURRENT_USER. Key and value names compare without regard to ASCII
// case; a key path separates its names with backslashes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Types.h"

struct RegistryKey;
using HKEY = RegistryKey*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x2)))

// Results of the registry calls.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 0x7A01;     // no such key or value
inline constexpr LONG ERROR_ACCESS_DENIED = 0x7A02;      // the handle lacks the right, or writes are refused
inline constexpr LONG ERROR_INVALID_HANDLE = 0x7A03;     // not an open key
inline constexpr LONG ERROR_INVALID_PARAMETER = 0x7A04;  // a missing output, a bad type or size
inline constexpr LONG ERROR_MORE_DATA = 0x7A05;          // the buffer is short; the size needed is returned
inline constexpr LONG ERROR_NO_MORE_ITEMS = 0x7A06;      // enumeration past the last key
inline constexpr LONG ERROR_REGISTRY_CORRUPT = 0x7A07;   // the file cannot be parsed (it is left as it is)
inline constexpr LONG ERROR_WRITE_FAULT = 0x7A08;        // the file cannot be written

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;      // wide text; sizes in bytes, the terminator included
inline constexpr DWORD REG_BINARY = 2;  // bytes
inline constexpr DWORD REG_DWORD = 3;   // 4 bytes

// Access rights of an open key.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x1;
inline constexpr REGSAM KEY_SET_VALUE = 0x2;  // also needed to delete
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x4;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x8;
inline constexpr REGSAM KEY_READ = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
inline constexpr REGSAM KEY_WRITE = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr REGSAM KEY_ALL_ACCESS = KEY_READ | KEY_WRITE;

// Key options (only keys that persist exist) and creation dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` (a null or empty sub-key opens `key` again).
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens or creates a key and every missing key above it; `disposition` (optional)
// tells which. Creating needs KEY_CREATE_SUB_KEY on `key`; options other than
// REG_OPTION_NON_VOLATILE are refused.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     const void* security, PHKEY result, DWORD* disposition);
// A null or empty name is the key's default value.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// `size` in: the buffer's bytes; out: the value's bytes. A null `data` asks for
// the size; a short buffer gives ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// The index-th sub-key name (ordered without regard to case). `nameLength` in:
// the buffer's characters; out: the name's characters without the terminator.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                   DWORD* classLength, void* lastWriteTime);
// Deletes a sub-key with everything below it; with a null sub-key the values and
// sub-keys of `key` itself (the key stays).
LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Closing a root handle does nothing; an unknown handle fails and touches nothing.
LONG RegCloseKey(HKEY key);

namespace qn::com {

// The registry file this process uses.
std::string RegistryFilePath();

// Makes every write at or below the key fail with ERROR_ACCESS_DENIED, until the
// refusals are cleared (tests of the failure paths).
void RefuseRegistryWritesForTesting(HKEY root, LPCWSTR subKey);
void ClearRegistryRefusalsForTesting();

// This process keeps the file's parsed tree and checks on every call that the
// file is the same (device, inode, size and times); within a few seconds of the
// file's last change it also compares the file's bytes, since a change in place
// within one tick of the file system's clock leaves the times as they were.
// Tests of the check set that window (0: the identity alone; negative: the default).
void SetRegistryRecheckWindowForTesting(int seconds);

}  // namespace qn::com
