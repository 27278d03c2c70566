// Interfaces of the FFmpeg playback filters that callers and peers use beside
// the graph interfaces: the byte pull of the file source's output, the MPEG
// video decoder's settings, the media-object wrapper's set-up, the null
// audio renderer's count of what it rendered, the transport-stream source's
// control, and the packet reader of a card's transport stream that the
// source takes its packets from.
#pragma once

#include <string>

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

// The control interface of the transport-stream source ("TS Source"); its
// methods stand in this order.
struct ITsSourceControl : IUnknown {
    // The card whose transport stream the source delivers, 0 to 15
    // (E_INVALIDARG for another); it takes effect at the next packets.
    virtual HRESULT STDMETHODCALLTYPE SetCardIndex(LONG card) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved(LONG value) = 0;
    // The size of the packets it delivers: 188, or 192 or 204 with the
    // packet's 188 bytes first and zeros after them (E_INVALIDARG for
    // another).
    virtual HRESULT STDMETHODCALLTYPE SetPacketSize(LONG size) = 0;
    // Ends the stream: no more packets until the source next starts from
    // stopped.
    virtual HRESULT STDMETHODCALLTYPE StopSource() = 0;
    // 1 while the source runs and takes its card's stream, else 0.
    virtual HRESULT STDMETHODCALLTYPE GetStatus(LONG* status) = 0;
    // The caller's log writer, kept as given; the source writes nothing to it.
    virtual HRESULT STDMETHODCALLTYPE SetLogWriter(void* log) = 0;

protected:
    ~ITsSourceControl() = default;
};

// The transport stream a card's recorder writes into memory, as its reader
// takes it out: the SDK registers one for each card it plays out in the
// process's running-object table, under the item moniker of
// kTsPacketReaderDelimiter and TsPacketReaderItem(card), and revokes it
// before the card's recorder goes.
struct IQnTsPacketReader : IUnknown {
    // Moves up to `count` waiting 188-byte packets to `destination`, `stride`
    // bytes apart: S_OK with the number in `moved` (0 when none waits or no
    // stream is open); E_INVALIDARG for a count below 1 or a stride below
    // 188, E_POINTER for a null pointer.
    virtual HRESULT STDMETHODCALLTYPE ReadPackets(BYTE* destination, LONG count, LONG stride, LONG* moved) = 0;

protected:
    ~IQnTsPacketReader() = default;
};

inline constexpr wchar_t kTsPacketReaderDelimiter[] = L"!";
inline std::wstring TsPacketReaderItem(LONG card) { return L"QuarnelVq8800play TsPackets " + std::to_wstring(card); }

inline constexpr IID IID_IQnByteStream = Guid("{5A0F3C1E-8B2D-4E77-9A41-3C6D2E8F0B11}");
inline constexpr IID IID_IQnRenderedAudio = Guid("{5A0F3C1E-8B2D-4E77-9A41-3C6D2E8F0B12}");
inline constexpr IID IID_IQnTsPacketReader = Guid("{5A0F3C1E-8B2D-4E77-9A41-3C6D2E8F0B13}");

QN_COM_INTERFACE_ID(IQnByteStream, IID_IQnByteStream);
QN_COM_INTERFACE_ID(IQuarnelVideoDecoder, IID_IQuarnelVideoDecoder);
QN_COM_INTERFACE_ID(IDMOWrapperFilter, IID_IDMOWrapperFilter);
QN_COM_INTERFACE_ID(IQnRenderedAudio, IID_IQnRenderedAudio);
QN_COM_INTERFACE_ID(ITsSourceControl, IID_ITsSourceControl);
QN_COM_INTERFACE_ID(IQnTsPacketReader, IID_IQnTsPacketReader);
