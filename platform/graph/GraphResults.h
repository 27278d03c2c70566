// Result and event codes of the media-graph layers (the base classes here, the
// graph manager and the filters built on them).
//
// Failures are 0x80A501xx, successes 0x00A501xx; the one code callers test by
// its customary value, VFW_E_TYPE_NOT_ACCEPTED, comes from the object layer.
#pragma once

#include <cstdint>

#include "platform/com/Result.h"

// ------------------------------------------------------------------ failures

// A pin is connected already / is not connected.
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = QnResult(0x80A50101u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = QnResult(0x80A50102u);
// Two pins of the same direction.
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = QnResult(0x80A50103u);
// The call needs a stopped filter.
inline constexpr HRESULT VFW_E_NOT_STOPPED = QnResult(0x80A50104u);
// The call is not valid in the filter's state (a sample while stopped).
inline constexpr HRESULT VFW_E_WRONG_STATE = QnResult(0x80A50105u);
// Connection: no media type both pins accept.
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = QnResult(0x80A50106u);
// Neither pin has an allocator to offer.
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = QnResult(0x80A50107u);
// Allocator: buffers asked for while decommitted; properties changed while
// committed or while samples are out; a size that was never set; an alignment
// that is no power of two.
inline constexpr HRESULT VFW_E_NOT_COMMITTED = QnResult(0x80A50108u);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = QnResult(0x80A50109u);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = QnResult(0x80A5010Au);
inline constexpr HRESULT VFW_E_SIZENOTSET = QnResult(0x80A5010Bu);
inline constexpr HRESULT VFW_E_BADALIGN = QnResult(0x80A5010Cu);
// A data length beyond the buffer.
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = QnResult(0x80A5010Du);
// A sample without stream or media times.
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = QnResult(0x80A5010Eu);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = QnResult(0x80A5010Fu);
// The pins or types changed since the enumerator was made or reset.
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = QnResult(0x80A50110u);
// A streaming error stopped the stream earlier.
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = QnResult(0x80A50111u);
// A sample arrived after end of stream.
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = QnResult(0x80A50112u);
// Stream time asked for without a clock.
inline constexpr HRESULT VFW_E_NO_CLOCK = QnResult(0x80A50113u);
// No object of that name or id.
inline constexpr HRESULT VFW_E_NOT_FOUND = QnResult(0x80A50114u);
// A buffer was asked for without waiting and none was free.
inline constexpr HRESULT VFW_E_TIMEOUT = QnResult(0x80A50115u);
// A sample carries a media type the pin refuses.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = QnResult(0x80A50116u);
// Graph building: no chain joins the two pins / renders the pin.
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = QnResult(0x80A50117u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = QnResult(0x80A50118u);
// A filter name is taken / a filter is not in the graph.
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = QnResult(0x80A50119u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = QnResult(0x80A5011Au);
// Seeking in a time format the object does not use.
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT = QnResult(0x80A5011Bu);
// The object cannot seek.
inline constexpr HRESULT VFW_E_NOT_SEEKABLE = QnResult(0x80A5011Cu);
// A wait for an event (or another wait with a time-out) ended with nothing.
inline constexpr HRESULT E_ABORT = QnResult(0x80A5011Du);

// ------------------------------------------------------------------ successes

// A state change has not completed yet (a renderer waits for its first sample).
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = QnResult(0x00A50101u);
// A position past the last item of a list.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = QnResult(0x00A50102u);
// A sample has a start time but no stop time.
inline constexpr HRESULT VFW_S_NO_STOP_TIME = QnResult(0x00A50103u);
// A filter paused without being able to cue data.
inline constexpr HRESULT VFW_S_CANT_CUE = QnResult(0x00A50104u);
// Some streams of a file were rendered, not all.
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = QnResult(0x00A50105u);
// A filter was added under its name with a suffix (the name was taken).
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = QnResult(0x00A50106u);

// ------------------------------------------------------------------ events

// Codes a filter sends to its graph's event sink (IMediaEventSink::Notify).
// EC_COMPLETE: a renderer has rendered its whole stream (parameters: a result
// and the renderer's IBaseFilter). EC_ERRORABORT: a streaming error stopped a
// stream (parameter 1: the failure).
inline constexpr int32_t EC_COMPLETE = 0x01;
inline constexpr int32_t EC_ERRORABORT = 0x0A501;
