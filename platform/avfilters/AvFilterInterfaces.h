// Interfaces of the FFmpeg playback filters that callers and peers use beside
// the graph interfaces: the byte pull of the file source's output, the MPEG
// video decoder's settings, the media-object wrapper's set-up and the null
// audio renderer's count of what it rendered.
#pragma once

#include "platform/graph/Graph.h"

// The file source's output pin offers this to the parser connected to it: the
// file's length and reads at an offset, from any thread.
struct IQnByteStream : IUnknown {
    // The length in bytes (S_OK), or E_FAIL when it is not known.
    virtual HRESULT STDMETHODCALLTYPE Length(LONGLONG* length) = 0;
    // Up to `size` bytes at `offset`: S_OK with the whole count, S_FALSE with
    // fewer at the end of the file, E_FAIL on a read error.
    virtual HRESULT STDMETHODCALLTYPE ReadAt(LONGLONG offset, LONG size, BYTE* buffer, LONG* read) = 0;

protected:
    ~IQnByteStream() = default;
};

// The MPEG video decoder's settings. The picture settings (slots 3 to 6)
// take effect on the next decoded picture; the switches of slots 1, 11, 13
// and 15 are accepted and kept; the other slots are not implemented.
struct IQuarnelVideoDecoder : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetDecoding(LONG on) = 0;  // 1
    virtual HRESULT STDMETHODCALLTYPE Slot2(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBrightness(float value) = 0;  // 3: -255 .. 253.0078125
    virtual HRESULT STDMETHODCALLTYPE SetContrast(float value) = 0;    // 4: 0 .. 10
    virtual HRESULT STDMETHODCALLTYPE SetHue(float value) = 0;         // 5: -180 .. 178.59375
    virtual HRESULT STDMETHODCALLTYPE SetSaturation(float value) = 0;  // 6: 0 .. 10
    virtual HRESULT STDMETHODCALLTYPE Slot7(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot8(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot9(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot10(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSwitchA(LONG on) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE Slot12(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSwitchB(LONG on) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE Slot14(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSwitchC(LONG on) = 0;  // 15

protected:
    ~IQuarnelVideoDecoder() = default;
};

// The media-object wrapper: Init chooses the object it hosts (by its class id
// and category) before the filter connects.
struct IDMOWrapperFilter : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Init(REFCLSID dmo, REFCLSID category) = 0;

protected:
    ~IDMOWrapperFilter() = default;
};

// What the null audio renderer has rendered since it was made.
struct IQnRenderedAudio : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetRendered(LONGLONG* samples, LONG* blocks) = 0;

protected:
    ~IQnRenderedAudio() = default;
};

inline constexpr IID IID_IQnByteStream = Guid("{5A0F3C1E-8B2D-4E77-9A41-3C6D2E8F0B11}");
inline constexpr IID IID_IQnRenderedAudio = Guid("{5A0F3C1E-8B2D-4E77-9A41-3C6D2E8F0B12}");

QN_COM_INTERFACE_ID(IQnByteStream, IID_IQnByteStream);
QN_COM_INTERFACE_ID(IQuarnelVideoDecoder, IID_IQuarnelVideoDecoder);
QN_COM_INTERFACE_ID(IDMOWrapperFilter, IID_IDMOWrapperFilter);
QN_COM_INTERFACE_ID(IQnRenderedAudio, IID_IQnRenderedAudio);
