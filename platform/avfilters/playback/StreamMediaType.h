// Media types of the playback filters: the type a demultiplexer announces for
// a stream, the stream description a decoder opens from a type it is given,
// the file source's byte-stream type, and the decoders' output types.
#pragma once

#include "platform/avfilters/core/ContainerProbe.h"
#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/core/StreamFormat.h"
#include "platform/com/MediaType.h"

namespace qn::av::filters {

// The subtype of a byte stream whose first bytes probed as `type` (GUID_NULL
// for none).
GUID ContainerSubtype(ContainerType type);

// The type of a demultiplexed stream. `programStream`: MPEG audio of an
// MPEG-2 program stream is announced as MPEG-2 audio, elsewhere as MPEG-1
// payload.
CMediaType StreamMediaType(const StreamFormat& format, bool programStream);

// The description of the stream a type carries; false when the type says too
// little (no format block of its kind, a block too short for what it claims)
// or names no codec FFmpeg knows.
bool StreamFormatOf(const AM_MEDIA_TYPE& type, StreamFormat* format);

// Packed YUY2 of that size: VIDEOINFOHEADER2 with the picture aspect when
// `withAspect`, else VIDEOINFOHEADER.
CMediaType Yuy2MediaType(int width, int height, REFERENCE_TIME frameTime, AVRational aspect, bool withAspect);
// Interleaved signed 16-bit PCM.
CMediaType PcmMediaType(int rate, int channels);

// The width, height and frame time of a video type with a VIDEOINFOHEADER or
// VIDEOINFOHEADER2; false for any other.
bool VideoGeometry(const AM_MEDIA_TYPE& type, int* width, int* height, REFERENCE_TIME* frameTime);

}  // namespace qn::av::filters
