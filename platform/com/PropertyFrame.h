// Property pages: a counted list of page class ids, and the frame that would
// show them.
#pragma once

#include "platform/com/Unknown.h"

// A counted list of identities in task memory (the receiver frees pElems with
// CoTaskMemFree).
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

// The library opens no window (least of all on a caller that holds locks), so
// no frame is shown: E_NOTIMPL, and nothing of the arguments is touched.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD reserved, void* reserved2);
