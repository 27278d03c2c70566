// The SDK library's exports the filters call, as one table of function
// pointers: the card timer, the renderer frame exchange and the recorder's
// frames. A filter is made over a table (LibraryExchange() by default), so
// that a test can hand it a scripted one or one that records each call.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::filters {

struct ExchangeTable {
    // The card's 64-bit timer in 10-microsecond ticks.
    uint32_t (*getDirectShowTimer)(uint64_t* time, uint32_t card);
    // A free video frame of playback graph 0, graph 1 or the captured stream,
    // and the hand-back of a filled one.
    uint32_t (*render0GetVideoFrameBuffer)(MediaFrame* out, uint32_t card);
    uint32_t (*render1GetVideoFrameBuffer)(MediaFrame* out, uint32_t card);
    uint32_t (*renderCaptureGetVideoFrameBuffer)(MediaFrame* out, uint32_t card);
    uint32_t (*render0RenderOneVideoFrame)(MediaFrame frame, uint32_t card);
    uint32_t (*render1RenderOneVideoFrame)(MediaFrame frame, uint32_t card);
    uint32_t (*renderCaptureRenderOneVideoFrame)(MediaFrame frame, uint32_t card);
    // The same for the audio frames of playback graphs 0 and 1.
    uint32_t (*render0GetAudioFrameBuffer)(MediaFrame* out, uint32_t card);
    uint32_t (*render1GetAudioFrameBuffer)(MediaFrame* out, uint32_t card);
    uint32_t (*render0RenderOneAudioFrame)(MediaFrame frame, uint32_t card);
    uint32_t (*render1RenderOneAudioFrame)(MediaFrame frame, uint32_t card);
    // The next recorded output frame, copied into the record's buffer.
    uint32_t (*recorderGetOneVideoFrame)(MediaFrame* frame, uint32_t bytes, uint32_t card);
    uint32_t (*recorderGetOneAudioFrame)(MediaFrame* frame, uint32_t bytes, uint32_t card);
};

// The SDK library's own exports.
const ExchangeTable& LibraryExchange();

}  // namespace qn::filters
