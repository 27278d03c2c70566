// Result codes of the component-object layer.
//
// A result is a signed 32-bit value: negative for failure, zero or positive for
// success. The codes the kit's callers test by value keep their customary
// numbers; the others are the layer's own (0x80A5xxxx failures, 0x00A5xxxx
// successes, 0x80A501xx and up left to the media-graph layers).
#pragma once

#include <cstdint>

using HRESULT = int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT QnResult(uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT NOERROR = S_OK;

inline constexpr HRESULT E_FAIL = QnResult(0x80004005u);
inline constexpr HRESULT E_POINTER = QnResult(0x80004003u);
inline constexpr HRESULT E_UNEXPECTED = QnResult(0x8000FFFFu);
// A pin refuses a media type.
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = QnResult(0x8004022Au);

inline constexpr HRESULT E_NOTIMPL = QnResult(0x80A50001u);
inline constexpr HRESULT E_NOINTERFACE = QnResult(0x80A50002u);
inline constexpr HRESULT E_OUTOFMEMORY = QnResult(0x80A50003u);
inline constexpr HRESULT E_INVALIDARG = QnResult(0x80A50004u);
inline constexpr HRESULT E_ACCESSDENIED = QnResult(0x80A50005u);

// Creation: an aggregated request for anything but the inner unknown.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = QnResult(0x80A50010u);
// A module asked for a class it does not serve.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = QnResult(0x80A50011u);
// The class is neither registered in the process nor in the registry (also
// every request for a server outside the process).
inline constexpr HRESULT REGDB_E_CLASSNOTREG = QnResult(0x80A50012u);
// The registered module file is missing, not absolute or does not load.
inline constexpr HRESULT CO_E_DLLNOTFOUND = QnResult(0x80A50013u);
// The module loads but lacks its class-object entry point.
inline constexpr HRESULT CO_E_ERRORINDLL = QnResult(0x80A50014u);
// A text that is no class id.
inline constexpr HRESULT CO_E_CLASSSTRING = QnResult(0x80A50015u);
// The thread is already initialised for the other threading model.
inline constexpr HRESULT RPC_E_CHANGED_MODE = QnResult(0x80A50016u);
// The running-object table holds no object under that name.
inline constexpr HRESULT MK_E_UNAVAILABLE = QnResult(0x80A50017u);

// Recording profiles.
// A text buffer too short; the length it needs is given back.
inline constexpr HRESULT ASF_E_BUFFERTOOSMALL = QnResult(0x80A50020u);
// A stream number that is out of range, taken already, or not in the profile.
inline constexpr HRESULT NS_E_INVALID_STREAM = QnResult(0x80A50021u);
// No codec or format at the indices asked for.
inline constexpr HRESULT NS_E_CODEC_UNAVAILABLE = QnResult(0x80A50022u);
// A profile with a stream the writer cannot make.
inline constexpr HRESULT NS_E_INCOMPATIBLE_PROFILE = QnResult(0x80A50023u);
