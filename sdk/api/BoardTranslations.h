// Value translations between the exported card-setting calls and the board
// support. The exports speak a small set of application codes; the board
// support stores and routes its own codes (decoder group in the high nibble of
// the low byte, input code in the low nibble, bit 31 for sources that come from
// a DirectShow capture device and not through a decoder).
#pragma once

#include <cstdint>

namespace qn::api {

// Board codes of the routing values that do not pass through a decoder; the
// low four bits select the picture size (5: 1,280 x 720, 6: 1,920 x 1,080).
inline constexpr uint32_t kCaptureDevice720 = 0x80000005u;
inline constexpr uint32_t kCaptureDevice1080 = 0x80000006u;

// Board sync code of the card's own (free-running) sync.
inline constexpr uint32_t kInternalSync = 0x80u;

// Sync, application code -> board code: 0 internal (0x80), 1 decoder group 1
// (0x10), 2 decoder 0's input (0x00); anything else internal.
uint32_t SyncToBoard(uint32_t sync);
// Sync, board code -> application code: 0x80 -> 0, 0x00 or 0x01 -> 2,
// 0x10 -> 1, anything else 0.
uint32_t SyncFromBoard(uint32_t boardValue);

// Video source of channel 0, board code -> application code: 7 -> 2, 1 -> 1,
// the two capture-device codes -> 10 and 11, anything else 0.
uint32_t VideoSourceFromBoard(uint32_t boardValue);
// Video source, application code -> board code for the decoder inputs only:
// 2 -> 7, 1 -> 1, anything else (10 and 11 included) 0.
uint32_t VideoSourceToBoard(uint32_t source);
// Video source, application code -> board code, capture devices included:
// as VideoSourceToBoard, and 10 / 11 -> the capture-device codes.
uint32_t VideoSourceExToBoard(uint32_t source);

// Video output, board code -> application code: the capture-device codes ->
// 10 and 11, anything else 1 (the card's own output).
uint32_t VideoOutputFromBoard(uint32_t boardValue);
// Video output, application code -> board code: 10 / 11 -> the capture-device
// codes, anything else (1 included) 0.
uint32_t VideoOutputToBoard(uint32_t output);

// The overlay mode that the exported call refuses before it looks at the card
// (the matting form, whose library is not offered).
inline constexpr uint32_t kRefusedOverlayMode = 3u;

}  // namespace qn::api
