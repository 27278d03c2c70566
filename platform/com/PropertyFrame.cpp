/*
 * Answers every request for a property frame with E_NOTIMPL, reading no argument.
 */
#include "platform/com/PropertyFrame.h"

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD reserved, void* reserved2) {
    return E_NOTIMPL;
}
