// Scalar types of the component-object layer: the 32-bit integer types of the
// object interfaces (never `long`, which is 64-bit here), wide text and window
// handles.
#pragma once

#include <cstddef>
#include <cstdint>

// Interface methods use the platform's default calling convention.
#define STDMETHODCALLTYPE

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LCID = uint32_t;
using REFERENCE_TIME = int64_t;  // 100-ns units

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Wide text is wchar_t throughout the kit.
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;

// A window of the host's windowing system; the layer never draws into one.
using HWND = void*;
