// FFmpeg's own messages. The libraries print warnings about damaged input to
// standard error by default; inside the kit they go to a sink the filters'
// module may install (its log), and are dropped without one.
#pragma once

namespace qn::av {

// Receives one message line (without its line end) and FFmpeg's level.
using AvLogSink = void (*)(int level, const char* line);

// Routes FFmpeg's messages of `level` and more severe (AV_LOG_ERROR by
// default) to `sink`; null drops them. Safe from any thread.
void SetAvLogSink(AvLogSink sink, int level);

// Takes FFmpeg's messages over once; the demultiplexer, decoders and writers
// call it before they open anything.
void RouteAvLog();

}  // namespace qn::av
